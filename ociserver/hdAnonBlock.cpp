/*
** Handler of simple anonymous blocks that a user hands to a program (ulx's
** EXEC_PLSQL): "begin <statement>; ... end;" in which every statement is one
** of
**   dbms_output.put_line('<text>')       a line of server output
**   dbms_output.enable[(<size>)]         server output on (the size is not kept)
**   dbms_output.disable                  server output off, its lines dropped
**   null
**   dbms_session.sleep(<seconds>)        also dbms_lock.sleep; a break ends
**                                        it with ORA-01013, as on the server
**   insert ... / update ... / delete ...  run as the stand-in runs DML
** The block's changes join the session's transaction; a failing block
** undoes all of them, as the server undoes a failed call.
** Any other block stays unknown (ORA-00900), so a test never passes on a
** block that was not run.
*/
#include <cctype>
#include <chrono>
#include <cstring>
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

// Whether lit is a quoted literal: '...' in which a quote stands only
// doubled.
bool bIsLiteral(const std::string& lit) {
  if (lit.size() < 2 || lit.front() != '\'' || lit.back() != '\'') return false;
  for (size_t i = 1; i + 1 < lit.size(); i++) {
    if (lit[i] != '\'') continue;
    if (i + 2 >= lit.size() || lit[i + 1] != '\'') return false;
    i++;
  }
  return true;
}

// Whether s is "<digits>" or "<digits>.<digits>".
bool bIsSeconds(const std::string& s) {
  size_t i = 0, iDigits = 0;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) i++;
  iDigits = i;
  if (iDigits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != '.') return false;
  while (++i < s.size())
    if (!isdigit(static_cast<unsigned char>(s[i]))) return false;
  return s.size() > iDigits + 1;
}

bool bStartsWith(const std::string& s, const char* szPrefix) { return s.rfind(szPrefix, 0) == 0; }

bool bIsDml(const std::string& s) {
  return bStartsWith(s, "insert ") || bStartsWith(s, "update ") || bStartsWith(s, "delete ");
}

// One statement of a block this handler runs (see the file's head). A DML
// statement needs no further check: the split keeps quotes balanced and
// semicolons only inside them.
bool bIsKnownStatement(const std::string& s) {
  if (s == "null" || s == "dbms_output.enable" || s == "dbms_output.disable") return true;
  if (bStartsWith(s, "dbms_output.enable(")) return s.back() == ')' && bIsSeconds(s.substr(19, s.size() - 20));
  if (bStartsWith(s, "dbms_output.put_line(")) {
    return s.size() > 22 && s.back() == ')' && bIsLiteral(s.substr(21, s.size() - 22));
  }
  for (const char* szSleep : {"dbms_session.sleep(", "dbms_lock.sleep("}) {
    size_t n = strlen(szSleep);
    if (bStartsWith(s, szSleep)) return s.back() == ')' && bIsSeconds(s.substr(n, s.size() - n - 1));
  }
  return bIsDml(s);
}

// "begin <statement>; ... <statement>; end;" with known statements only,
// each followed by "; ". A scan instead of a regex: a user's block may be
// tens of thousands of characters long. groups[1] is the body with its last
// "; ".
bool bIsAnonBlock(const std::string& norm, std::vector<std::string>& groups) {
  static const char kBegin[] = "begin ", kEnd[] = "end;";
  const size_t iBegin = sizeof kBegin - 1, iEnd = sizeof kEnd - 1;
  if (norm.size() <= iBegin + iEnd || !bStartsWith(norm, kBegin) ||
      norm.compare(norm.size() - iEnd, iEnd, kEnd) != 0)
    return false;
  const std::string body = norm.substr(iBegin, norm.size() - iBegin - iEnd);
  size_t iStart = 0;
  bool bQuoted = false;
  for (size_t i = 0; i < body.size(); i++) {
    if (body[i] == '\'') bQuoted = !bQuoted;
    if (bQuoted || body[i] != ';') continue;
    if (i + 1 >= body.size() || body[i + 1] != ' ') return false;
    if (!bIsKnownStatement(body.substr(iStart, i - iStart))) return false;
    iStart = i + 2;
    i++;
  }
  // the body ends right after a statement's "; "
  if (bQuoted || iStart == 0 || iStart != body.size()) return false;
  groups = {norm, body};
  return true;
}

}  // namespace

// Undoes the changes of a failed block. SQLite may have rolled back the
// whole transaction already (an interrupt does): the session then has none
// open. The block's own failure is what the caller reports.
void vUndoBlock(Session* ses) {
  if (sqlite3_get_autocommit(ses->db) == 0) {
    sqlite3_exec(ses->db, "ROLLBACK TO os_anon_block; RELEASE os_anon_block", nullptr, nullptr, nullptr);
  }
  if (sqlite3_get_autocommit(ses->db) != 0) {
    ses->bTxnOpen = false;
    ses->bReadOnly = false;
  }
}

// Runs the statements in order. The block's changes form one unit: they
// join the session's transaction, and a block that fails undoes all of
// them (a savepoint around the block), as the server undoes a failed call.
OS_MATCHER(kAnonBlock, bIsAnonBlock) {
  const std::vector<std::string> stmts = vSplitBody(call.groups[1]);
  bool bDml = false;
  for (const std::string& s : stmts) bDml = bDml || bIsDml(s);
  if (bDml) {
    vBeginWrite(call.ses);
    call.exec("SAVEPOINT os_anon_block");
  }
  try {
    for (const std::string& s : stmts) {
      if (s.rfind("dbms_output.put_line(", 0) == 0) {
        call.output(szUnquote(s.substr(21, s.size() - 22)));
      } else if (s.rfind("dbms_output.enable", 0) == 0) {
        call.ses->bOutputEnabled = true;
      } else if (s == "dbms_output.disable") {
        call.ses->bOutputEnabled = false;
        call.ses->output.clear();
      } else if (s.rfind("dbms_session.sleep(", 0) == 0 || s.rfind("dbms_lock.sleep(", 0) == 0) {
        size_t open = s.find('(');
        vSleep(call, std::stod(s.substr(open + 1, s.size() - open - 2)));
      } else if (s != "null") {
        call.oracleRows(s);
      }
    }
  } catch (...) {
    if (bDml) vUndoBlock(call.ses);
    throw;
  }
  if (bDml) call.exec("RELEASE os_anon_block");
}

}  // namespace os
