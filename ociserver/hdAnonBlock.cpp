/*
** Handler of simple anonymous blocks that a user hands to a program (ulx's
** EXEC_PLSQL): "begin <statement>; ... end;" in which every statement is one
** of
**   dbms_output.put_line('<text>')       a line of server output
**   null
**   dbms_session.sleep(<seconds>)        also dbms_lock.sleep; a break ends
**                                        it with ORA-01013, as on the server
**   insert ... / update ... / delete ...  run as the stand-in runs DML
** Any other block stays unknown (ORA-00900), so a test never passes on a
** block that was not run.
*/
#include <chrono>
#include <string>
#include <thread>

#include "ociserver/osHandlers.h"

namespace os {
namespace {

// The statements of the body, split at "; " outside quotes.
std::vector<std::string> vSplitBody(const std::string& body) {
  std::vector<std::string> v;
  std::string cur;
  bool bQuoted = false;
  for (size_t i = 0; i < body.size(); i++) {
    char c = body[i];
    if (c == '\'') bQuoted = !bQuoted;
    if (!bQuoted && c == ';') {
      v.push_back(cur);
      cur.clear();
      if (i + 1 < body.size() && body[i + 1] == ' ') i++;
      continue;
    }
    cur += c;
  }
  return v;
}

// The text of a quoted literal ('' stands for one quote).
std::string szUnquote(const std::string& lit) {
  std::string s;
  for (size_t i = 1; i + 1 < lit.size(); i++) {
    s += lit[i];
    if (lit[i] == '\'' && lit[i + 1] == '\'') i++;
  }
  return s;
}

void vSleep(Call& call, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (call.ses->bBreakPending.exchange(false)) call.fail(1013);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

OS_PATTERN(kAnonBlock,
           "^begin ((?:(?:dbms_output\\.put_line\\('(?:[^']|'')*'\\)|null|dbms_(?:session|lock)\\.sleep\\("
           "\\d+(?:\\.\\d+)?\\)|(?:insert|update|delete) [^;']*(?:'(?:[^']|'')*'[^;']*)*); )+)end;$") {
  for (const std::string& s : vSplitBody(call.groups[1])) {
    if (s.rfind("dbms_output.put_line(", 0) == 0) {
      call.output(szUnquote(s.substr(21, s.size() - 22)));
    } else if (s.rfind("dbms_session.sleep(", 0) == 0 || s.rfind("dbms_lock.sleep(", 0) == 0) {
      size_t open = s.find('(');
      vSleep(call, std::stod(s.substr(open + 1, s.size() - open - 2)));
    } else if (s != "null") {
      call.oracleRows(s);
    }
  }
}

}  // namespace os
