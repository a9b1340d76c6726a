// Shared helpers of orv's tests; see orvTest.h.
#include "orvTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvtest {

std::string orvPath() { return ORV_PROGRAM; }
std::string childPath() { return ORV_CHILD; }

tRun runOrv(const std::vector<std::string>& vArgs, const fs::path& cwd, const std::vector<std::string>& vEnv,
            const std::function<void(pid_t)>& fnWhile) {
  return runOrvAt(orvPath(), vArgs, cwd, vEnv, fnWhile);
}

tRun runOrvAt(const std::string& szProgram, const std::vector<std::string>& vArgs, const fs::path& cwd,
              const std::vector<std::string>& vEnv, const std::function<void(pid_t)>& fnWhile) {
  std::vector<std::string> vAll = {szProgram};
  vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
  // The extra entries replace those of the same name.
  std::vector<std::string> vEnvAll;
  for (char** e = environ; *e; ++e) {
    std::string szName = qmtest::envName(*e);
    bool bReplaced = false;
    for (auto& x : vEnv) bReplaced = bReplaced || qmtest::envName(x) == szName;
    if (!bReplaced) vEnvAll.push_back(*e);
  }
  // Entries go in unfiltered, so a name given twice in vEnv is passed on twice.
  for (auto& x : vEnv) vEnvAll.push_back(x);
  return qmtest::runProgram(vAll, cwd, vEnvAll, fnWhile);
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream ss(s);
  std::string l;
  // A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", "",
  // "b", and empty text gives no lines.
  while (std::getline(ss, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

std::vector<std::string> withoutHeaders(const std::vector<std::string>& v) {
  std::vector<std::string> r;
  for (const auto& l : v) {
    size_t p = l.find("] ");
    // Cut after the first "] ", so "[   1/   2] hi" becomes "hi"; a line that lacks the opening
    // bracket or the "] " stays whole.
    r.push_back(!l.empty() && l[0] == '[' && p != std::string::npos ? l.substr(p + 2) : l);
  }
  return r;
}

std::string lastLine(const std::string& s) {
  auto v = lines(s);
  while (!v.empty() && v.back().empty()) v.pop_back();
  return v.empty() ? std::string() : v.back();
}

// An "arg" line carries no tag and goes to the latest "start", so a child's arguments must come
// before the next child's start. "end" lines name their tag and may come in any order.
std::vector<tRecord> records(const fs::path& p) {
  std::vector<tRecord> v;
  for (const auto& l : lines(readFile(p))) {
    std::istringstream is(l);
    std::string kind;
    is >> kind;
    if (kind == "start") {
      tRecord r;
      is >> r.tag >> r.pid >> r.pgid >> r.start;
      v.push_back(r);
    } else if (kind == "arg" && !v.empty()) {
      // Cut from the raw line, not read from the stream, so that blanks inside an argument
      // survive.
      v.back().args.push_back(l.substr(4));
    } else if (kind == "end") {
      std::string tag;
      long long t = 0;
      is >> tag >> t;
      // An end of 0 marks a record still open; when a tag occurs twice, the first end time closes
      // the earlier record.
      for (auto& r : v)
        if (r.tag == tag && r.end == 0) {
          r.end = t;
          break;
        }
    }
  }
  return v;
}

// The pointer leads into v: with a temporary vector it may only be tested for null within the same
// expression.
const tRecord* recordOf(const std::vector<tRecord>& v, const std::string& tag) {
  for (const auto& r : v)
    if (r.tag == tag) return &r;
  return nullptr;
}

bool dead(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  if (!f) return true;
  // The process may vanish between the open and the read: the read then
  // fails with ESRCH, which the stream reports by throwing.
  std::string s;
  try {
    s.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return true;
  }
  // The program name stands in parentheses and may itself hold blanks or ')', so the last ')' is
  // sought; the state letter is two characters on.
  size_t p = s.rfind(')');
  return p == std::string::npos || p + 2 >= s.size() || s[p + 2] == 'Z' || s[p + 2] == 'X';
}

std::string waitForFile(const fs::path& p) {
  for (int i = 0; i < 3000; ++i) {
    std::string s = readFile(p);
    // The first content seen is returned, even if the writer has more to come.
    if (!s.empty()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::string();
}

std::string childLine(const fs::path& rec, const std::string& tag) {
  return childPath() + " --record " + rec.string() + " --tag " + tag;
}

std::string traceOf(const fs::path& dir) {
  // Directory order is unspecified: with several traces, any one may be returned.
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("_orv_", 0) == 0) return readFile(e.path());
  return std::string();
}

fs::path temporaryTrace(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The prefix has 10 characters and ".log" has 4, so more than 14 means something stands
    // between them.
    if (n.rfind("_trc_temp_", 0) == 0 && n.size() > 14 && n.substr(n.size() - 4) == ".log") return e.path();
  }
  return fs::path();
}

}  // namespace orvtest
