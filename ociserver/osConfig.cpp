/*
** Settings of the stand-in taken from the environment, the alias map, the
** call log and fault injection.
**
** Environment variables (read when an environment handle is created):
**   OCISERVER_BANNER          server banner (default: the fixture's setting
**                             "banner", else a release 19.0.0.0.0 banner)
**   OCISERVER_CLIENT_VERSION  client version "a.b.c.d.e" (default 19.3.0.0.0)
**   OCISERVER_ALIASES         key=value file: connect alias -> database file
**   OCISERVER_LOG             call log file (appended; one line per event)
**   OCISERVER_FAULTS          fault rules, see vSetFaults
**   OCISERVER_CHARSET_ID      client character set id (default 873 AL32UTF8)
**   OCISERVER_SYSDATE         a fixed SYSDATE, "YYYY-MM-DD HH24:MI:SS"
**   OCISERVER_SHUFFLE         a seed: queries without ORDER BY deliver their
**                             rows in an order shuffled by it
**   OCISERVER_MMAP_SIZE       bytes of the database file a session reads
**                             through a memory map (0: none)
**
** Thread-safety: the configuration is replaced under a mutex and read as a
** snapshot; the log and the fault counters have their own mutexes (a call
** takes the counters' mutex only while a rule names an entry point).
*/
#include "ociserver/osCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace os {

namespace {
std::mutex gCfgMutex;
std::shared_ptr<Config> gCfg;

std::mutex gLogMutex;
std::string gLogPath;
int gLogFd = -1;

const char* szEnv(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : nullptr;
}
}  // namespace

void vReloadConfig() {
  auto c = std::make_shared<Config>();
  if (const char* v = szEnv("OCISERVER_BANNER")) c->szBanner = v;
  if (const char* v = szEnv("OCISERVER_CLIENT_VERSION")) {
    int parts[5] = {0, 0, 0, 0, 0};
    int n = sscanf(v, "%d.%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4]);
    if (n >= 1)
      for (int i = 0; i < 5; i++) c->clientVersion[i] = parts[i];
  }
  if (const char* v = szEnv("OCISERVER_ALIASES")) c->szAliasFile = v;
  if (const char* v = szEnv("OCISERVER_LOG")) c->szLogFile = v;
  if (const char* v = szEnv("OCISERVER_SYSDATE")) c->szSysdate = v;
  if (const char* v = szEnv("OCISERVER_SHUFFLE")) c->szShuffle = v;
  if (const char* v = szEnv("OCISERVER_MMAP_SIZE")) c->szMmapSize = v;
  if (const char* v = szEnv("OCISERVER_CHARSET_ID")) {
    int id = atoi(v);
    if (szCharsetName((ub2)id)) c->csid = (ub2)id;
  }
  static std::string lastFaults;
  static bool first = true;
  const char* f = getenv("OCISERVER_FAULTS");
  std::string faults = f ? f : "";
  {
    std::lock_guard<std::mutex> lk(gCfgMutex);
    gCfg = c;
    // rules are installed once per distinct value, so that counting goes on
    // across the environments of one run
    if (first || faults != lastFaults) {
      first = false;
      lastFaults = faults;
      vSetFaults(faults);
    }
  }
}

std::shared_ptr<const Config> pConfig() {
  {
    std::lock_guard<std::mutex> lk(gCfgMutex);
    if (gCfg) return gCfg;
  }
  // Calls made before the first environment (OCIClientVersion) still see
  // the settings of the environment variables.
  vReloadConfig();
  std::lock_guard<std::mutex> lk(gCfgMutex);
  return gCfg;
}

/*------------------------------------------------------------------------
** Alias map
*/
static std::string szTrim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

static bool bIsFile(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string szResolveAlias(const std::string& szAliasIn) {
  std::string alias = szTrim(szAliasIn);
  if (alias.empty()) {
    const char* sid = szEnv("ORACLE_SID");
    if (!sid) return {};
    alias = sid;
  }
  auto pcfg = pConfig();
  const Config& cfg = *pcfg;
  if (!cfg.szAliasFile.empty()) {
    std::ifstream in(cfg.szAliasFile);
    std::string line;
    std::string dir;
    size_t slash = cfg.szAliasFile.rfind('/');
    if (slash != std::string::npos) dir = cfg.szAliasFile.substr(0, slash + 1);
    while (std::getline(in, line)) {
      line = szTrim(line);
      if (line.empty() || line[0] == '#') continue;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = szTrim(line.substr(0, eq));
      std::string val = szTrim(line.substr(eq + 1));
      if (szUpper(key) == szUpper(alias)) {
        if (!val.empty() && val[0] != '/') val = dir + val;
        return bIsFile(val) ? val : std::string();
      }
    }
  }
  return bIsFile(alias) ? alias : std::string();
}

/*------------------------------------------------------------------------
** Call log
*/
bool bLogOn() { return !pConfig()->szLogFile.empty(); }

void vLog(const std::string& line) {
  auto pcfg = pConfig();
  const Config& cfg = *pcfg;
  if (cfg.szLogFile.empty()) return;
  std::lock_guard<std::mutex> lk(gLogMutex);
  if (gLogFd < 0 || gLogPath != cfg.szLogFile) {
    if (gLogFd >= 0) close(gLogFd);
    gLogFd = open(cfg.szLogFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    gLogPath = cfg.szLogFile;
  }
  if (gLogFd < 0) return;
  std::string s = line;
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  s += '\n';
  // one write per line: lines of concurrent sessions never mix
  ssize_t w = write(gLogFd, s.data(), s.size());
  (void)w;
}

std::string szRender(const Value& v) {
  switch (v.kind) {
    case Value::kNull: return "NULL";
    case Value::kInt: return std::to_string(v.i);
    case Value::kReal: return szDecimalText(decFromDouble(v.d));
    case Value::kText: {
      std::string s = "'";
      for (char c : v.s) {
        if (c == '\'') s += "''";
        else if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else s += c;
      }
      return s + "'";
    }
    case Value::kBlob: {
      static const char hex[] = "0123456789ABCDEF";
      std::string s = "X'";
      for (unsigned char c : v.s) {
        s += hex[c >> 4];
        s += hex[c & 15];
      }
      return s + "'";
    }
  }
  return {};
}

/*------------------------------------------------------------------------
** Fault injection. Rules, separated by ';', each a list of key=value pairs
** separated by ',' (a backslash escapes ',' ';' and '\'):
**   call=<entry point>  the nth call of the entry point fails
**   stmt=<text>         a statement whose normalised text contains <text>
**                       fails at execute (or, with rows=, during the fetch)
**   nth=<n>             which call counts (default 1)
**   count=<n>           how many times the rule fires (default 1; 0 always)
**   rows=<n>            statement rule: the fetch fails after n rows
**   ora=<a>/<b>/...     the error records (ORA numbers), first on top
**   status=<n>          the status returned (default -1, OCI_ERROR); with
**                       status=1 the call does its work and reports info
**   fo=<e>/<e>/...      failover events given to the registered failover
**                       callback when the connection is lost (8 begin,
**                       16 error, 1 end, 4 reauth, 2 abort)
**   offset=<n>          statement rule failing at execute: the statement's
**                       OCI_ATTR_PARSE_ERROR_OFFSET becomes n
**   at=prepare          statement rule: the statement fails when it is
**                       prepared (OCIStmtPrepare), not at execute
**   gate=<path>         a rule that fires first creates "<path>.waiting" and
**                       waits until <path> exists (at most a minute), so
**                       that a test can let the program's other threads
**                       reach a point before the failure lands (a rows=
**                       rule: when its failure lands in the fetch)
*/
namespace {
struct Rule {
  std::string call, stmt;
  long nth = 1, count = 1, rows = -1, offset = -1;
  long shrink = 0;  // a length call that succeeds, n less than the value's
  bool bAtPrepare = false;
  std::string gate;
  long seen = 0, fired = 0;
  std::vector<int> ora;
  sword status = OCI_ERROR;
  std::string fo;
};
std::mutex gFaultMutex;
std::vector<Rule> gRules;
// Whether a rule names an entry point: every call asks, and without such a
// rule (the usual case) the answer comes without the process-wide mutex.
std::atomic<bool> gCallRules{false};

std::vector<std::string> vSplit(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      cur += '\\';
      cur += s[++i];
    } else if (s[i] == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  out.push_back(cur);
  return out;
}

std::string szUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) i++;
    out += s[i];
  }
  return out;
}

bool bFires(Rule& r) {
  if (r.count != 0 && r.fired >= r.count) return false;
  if (r.seen < r.nth) return false;
  if (r.count == 0 || r.seen == r.nth + r.fired) {
    r.fired++;
    return true;
  }
  return false;
}

}  // namespace

void vWaitFaultGate(const std::string& gate) {
  if (gate.empty()) return;
  if (FILE* f = fopen((gate + ".waiting").c_str(), "w")) fclose(f);
  struct stat st;
  for (int i = 0; i < 6000 && stat(gate.c_str(), &st) != 0; i++) usleep(10000);
}

namespace {
// Fires a rule: success with information returns its records; every other
// status is thrown.
std::vector<ErrRec> vFire(const Rule& r, const std::string& where) {
  vWaitFaultGate(r.gate);
  OraError e;
  e.status = r.status;
  for (int c : r.ora) e.recs.push_back({c, szOraText(c)});
  std::string codes;
  for (int c : r.ora) codes += " ORA-" + std::to_string(c);
  vLog("FAULT " + where + " status=" + std::to_string(r.status) + codes);
  if (r.status == OCI_SUCCESS_WITH_INFO || r.status == OCI_SUCCESS) return e.recs;
  throw e;
}
}  // namespace

void vSetFaults(const std::string& rules) {
  std::vector<Rule> parsed;
  for (const std::string& rs : vSplit(rules, ';')) {
    if (szTrim(rs).empty()) continue;
    Rule r;
    for (const std::string& kv : vSplit(rs, ',')) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos) continue;
      std::string k = szLower(szTrim(kv.substr(0, eq)));
      std::string v = szUnescape(kv.substr(eq + 1));
      if (k == "call") r.call = szTrim(v);
      else if (k == "stmt") r.stmt = szNormalize(v);
      else if (k == "nth") r.nth = atol(v.c_str());
      else if (k == "count") r.count = atol(v.c_str());
      else if (k == "rows") r.rows = atol(v.c_str());
      else if (k == "offset") r.offset = atol(v.c_str());
      else if (k == "shrink") r.shrink = atol(v.c_str());
      else if (k == "status") r.status = (sword)atol(v.c_str());
      else if (k == "fo") r.fo = v;
      else if (k == "at") r.bAtPrepare = szLower(szTrim(v)) == "prepare";
      else if (k == "gate") r.gate = v;
      else if (k == "ora") {
        for (const std::string& c : vSplit(v, '/'))
          if (!szTrim(c).empty()) r.ora.push_back(atoi(c.c_str()));
      }
    }
    if (r.call.empty() && r.stmt.empty()) continue;
    if (r.status == OCI_ERROR && r.ora.empty()) r.ora.push_back(600);
    parsed.push_back(r);
  }
  bool calls = false;
  for (const Rule& r : parsed) calls = calls || !r.call.empty();
  std::lock_guard<std::mutex> lk(gFaultMutex);
  gRules = parsed;
  gCallRules.store(calls, std::memory_order_release);
}

std::vector<ErrRec> vFaultCall(const char* szEntry) {
  if (!gCallRules.load(std::memory_order_acquire)) return {};
  std::unique_lock<std::mutex> lk(gFaultMutex);
  for (Rule& r : gRules) {
    if (r.call.empty() || r.call != szEntry) continue;
    r.seen++;
    if (bFires(r)) {
      Rule copy = r;
      lk.unlock();
      if (copy.shrink > 0) {
        tlLengthShrink = copy.shrink;
        vLog("FAULT " + std::string(szEntry) + " shrink=" + std::to_string(copy.shrink));
        return {};
      }
      return vFire(copy, szEntry);
    }
  }
  return {};
}

thread_local long tlLengthShrink = 0;

ub8 iShrunkLength(ub8 iLen) {
  long d = tlLengthShrink;
  tlLengthShrink = 0;
  return static_cast<ub8>(d) < iLen ? iLen - static_cast<ub8>(d) : 0;
}

std::vector<ErrRec> vFaultPrepare(Stmt* stmt) {
  std::unique_lock<std::mutex> lk(gFaultMutex);
  for (Rule& r : gRules) {
    if (r.stmt.empty() || !r.bAtPrepare || stmt->szNorm.find(r.stmt) == std::string::npos) continue;
    r.seen++;
    if (!bFires(r)) continue;
    Rule copy = r;
    lk.unlock();
    return vFire(copy, "prepare " + stmt->szNorm);
  }
  return {};
}

std::vector<ErrRec> vFaultStatement(Stmt* stmt) {
  std::unique_lock<std::mutex> lk(gFaultMutex);
  for (Rule& r : gRules) {
    if (r.stmt.empty() || r.bAtPrepare || stmt->szNorm.find(r.stmt) == std::string::npos) continue;
    r.seen++;
    if (!bFires(r)) continue;
    if (r.rows >= 0) {
      stmt->faultRowsLeft = r.rows;
      stmt->faultCode = r.ora.empty() ? 3113 : r.ora[0];
      stmt->faultFo = r.fo;
      stmt->faultGate = r.gate;
      continue;
    }
    Rule copy = r;
    lk.unlock();
    if (copy.offset >= 0) stmt->parseErrorOffset = (ub2)copy.offset;
    return vFire(copy, "stmt " + stmt->szNorm);
  }
  return {};
}

}  // namespace os
