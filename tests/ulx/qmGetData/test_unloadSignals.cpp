// Ctrl-C (SIGINT) and a termination request (SIGTERM) at any moment of a
// run, `ulx` as a process: before the signals are hooked, while the tables
// are selected, while a stream's child does not read, and at random moments
// of a ROWID split, a LOB, a streamed and a query run. Every stop ends the
// run as interrupted (130), leaves under a final name only files equal to a
// clean run's, no temporary, and no process of the run's children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "unloadWorld.h"

namespace unloadsignals {

using namespace unloadworld;
using tClock = std::chrono::steady_clock;

// Waits until fn holds; false when it did not within a minute (a generous
// bound that only keeps a broken run from hanging the test).
bool bWaitFor(const std::function<bool()>& fn) {
  const auto tEnd = tClock::now() + std::chrono::seconds(60);
  while (!fn()) {
    if (tClock::now() > tEnd) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether process pid has a handler of its own for iSignal (the "SigCgt"
// mask of /proc/<pid>/status).
bool bCatches(pid_t pid, int iSignal) {
  std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long iMask = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (iMask >> (iSignal - 1)) & 1u;
  }
  return false;
}

// The processes the run started as stream children, by the trace's lines
// "[LocProc] <command> [<pid>:<pid>]" (hexadecimal). Each leads a session of
// its own.
std::vector<pid_t> streamChildren(const std::string& trace) {
  std::vector<pid_t> v;
  for (size_t p = 0; (p = trace.find("[LocProc] ", p)) != std::string::npos; p++) {
    const size_t e = trace.find('\n', p);
    const std::string line = trace.substr(p, e == std::string::npos ? std::string::npos : e - p);
    const size_t b = line.rfind(" [");
    if (b == std::string::npos || line.find(':', b) == std::string::npos || line.back() == '.') continue;
    char* pEnd = nullptr;
    const long iPid = std::strtol(line.c_str() + b + 2, &pEnd, 16);
    if (pEnd != nullptr && *pEnd == ':' && iPid > 0) v.push_back(static_cast<pid_t>(iPid));
  }
  return v;
}

// Processes still alive (zombies aside) in session iSid.
int iLiveInSession(pid_t iSid) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(e.path() / "stat");
    const size_t r = stat.rfind(')');
    if (r == std::string::npos) continue;
    // After the name: state, ppid, pgrp, session.
    std::istringstream in(stat.substr(r + 2));
    std::string state;
    long ppid = 0, pgrp = 0, sid = 0;
    in >> state >> ppid >> pgrp >> sid;
    if (in && sid == iSid && state != "Z") n++;
  }
  return n;
}

// Whether the input pipe of process pid holds as much as it can take (its
// pages are all in use, the last one perhaps not to its end): its writer
// waits for room.
bool bInputPipeFull(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int iHeld = 0;
  const int iSize = fcntl(fd, F_GETPIPE_SZ);
  const bool bFull = ioctl(fd, FIONREAD, &iHeld) == 0 && iSize > 0 && iHeld > iSize - 4096;
  close(fd);
  return bFull;
}

// Every file of dir with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const std::string& n : names(dir)) m[n] = readFile(dir / n);
  return m;
}

const char* szName(int iSignal) { return iSignal == SIGINT ? "SIGINT" : "SIGTERM"; }

// A table of n rows (ID, TXT), ID 1..n.
void addRowsTable(ocifx::Fixture& fx, bool bRows, const std::string& szTable, long long n) {
  auto& t = fx.table("SCOTT", szTable).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(80)");
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= n; i++) rows.push_back({i, "row " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'y')});
  t.rows(rows);
}

// A stream whose child neither reads nor ends held the run until the child
// ended by itself (then 7, a broken pipe): a stop now ends the wait at once,
// the run ends as interrupted, the child and its group are ended, and no
// file of the table stays.
TEST(UnloadSignals, AStopEndsTheWaitForAStreamChildThatDoesNotRead) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addRowsTable(fx, bRows, "ST", 4000); });
  const fs::path trace = w.out.parent_path() / "trace.log";
  for (int iSignal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(szName(iSignal));
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(trace);
    bool bFull = false, bSent = false;
    pid_t iChild = 0;
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ST", "STDOUT=1", "STREAM_LOCATOR=ipc_pipe:sleep 30"}),
                      [&](pid_t pid) {
                        // The child runs and its input is full: the unit waits for room.
                        bFull = bWaitFor([&] {
                          std::vector<pid_t> v = streamChildren(readFile(trace));
                          if (!v.empty()) iChild = v[0];
                          return iChild != 0 && bInputPipeFull(iChild);
                        });
                        bSent = kill(pid, iSignal) == 0;
                      });
    ASSERT_TRUE(bSent);
    EXPECT_TRUE(bFull) << "the run waited for the child to read\n" << readFile(trace);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    EXPECT_FALSE(contains(r.out, "Error -")) << r.out;
    for (const std::string& n : names(w.out))
      EXPECT_TRUE(n == "_stdout.log" || n == "_stderr.log") << n << ": no file of the table, no temporary";
    ASSERT_NE(iChild, 0);
    EXPECT_EQ(iLiveInSession(iChild), 0) << "the child and its group were ended";
  }
}

// A stop while the tables are selected broke the selection off, and the
// empty list ended the run with 8 ("no table to unload"): any stop now ends
// it as interrupted, with no error.
TEST(UnloadSignals, AStopWhileTheTablesAreSelectedEndsAsInterrupted) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addRowsTable(fx, bRows, "SEL", 100); });
  for (int iSignal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(szName(iSignal));
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    auto h = w.unloadInterruptedAtGate(unloadEnv(w.out, {"LISTTABLE=SEL"}), "into :b_num_tabs", iSignal);
    ASSERT_TRUE(h.bHeld) << h.r.out;
    ASSERT_TRUE(h.bSent);
    EXPECT_FALSE(h.r.signaled);
    EXPECT_EQ(h.r.exitCode, 130) << h.r.out << h.r.err;
    EXPECT_TRUE(contains(h.r.out, "要求により中断しました。")) << h.r.out;
    EXPECT_FALSE(contains(h.r.out, "出力対象の表がありません")) << h.r.out;
    EXPECT_FALSE(contains(h.r.out, "Error -")) << h.r.out;
    EXPECT_EQ(joined(names(w.out)), "");
  }
}

// A signal that comes before the program has hooked it (SIGTERM ended the
// process by its default action, Ctrl-C too before the connection) is kept
// from the first moment and handled once the hooks are made: the run ends
// as interrupted and never connects. The program is held in its start-up by
// its log file, a FIFO that the test opens only after the signal was sent.
TEST(UnloadSignals, AStopBeforeTheSignalsAreHookedEndsAsInterrupted) {
  for (int iSignal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(szName(iSignal));
    tWorld w;
    const fs::path fifo = w.s.dir / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool bKept = false, bSent = false;
    std::string log;
    tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                    w.env({"FILELOG=" + fifo.string() + " append", "EXEC_PLSQL=begin null; end;"}), [&](pid_t pid) {
                      // The program keeps the signal (its first act); its
                      // log's open then holds it before its hooks.
                      bKept = bWaitFor([&] { return bCatches(pid, iSignal); });
                      bSent = bKept && kill(pid, iSignal) == 0;
                      std::ifstream in(fifo, std::ios::binary);
                      std::ostringstream all;
                      all << in.rdbuf();
                      log = all.str();
                    });
    ASSERT_TRUE(bKept) << "the program keeps the signal from its start";
    ASSERT_TRUE(bSent);
    EXPECT_FALSE(r.signaled) << "not ended by the signal's default action";
    EXPECT_EQ(r.exitCode, 130) << log << r.out << r.err;
    EXPECT_TRUE(contains(log, "要求により中断しました。")) << log;
    EXPECT_FALSE(w.connected()) << "no connection after the stop";
  }
}

// One kind of run for the random signals: its command, environment and
// clean result.
struct tKind {
  const char* szName;
  const char* szFunc;
  std::vector<std::string> vEnv;
  std::map<std::string, std::string> clean;  // the clean run's files
  std::chrono::microseconds tClean{0};       // and its duration
};

// 30 signals (SIGINT or SIGTERM) at random moments of four kinds of run: a
// table split by ROWID ranges, a table with LOB columns (values merged into
// files of their own), a table streamed to a child process, and a query.
// Each run is held at its end (the stand-in's gate on the last statement of
// the function, POST_REP_EXEC_PLS) until the signal was handled, so that
// every signal lands in the run, wherever the drawn delay puts it: in the
// start-up, the connection, the selection, the units, the close. The
// moments are drawn from a seed (QM_SIGNAL_SEED, or a fresh one), named in
// every failure.
TEST(UnloadSignals, ThirtySignalsAtRandomMomentsEndAsInterruptedAndTearNothing) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addRowsTable(fx, bRows, "SPLT", 4000);
    auto& l = fx.table("SCOTT", "LOBS").column("ID", "NUMBER(10)", false).column("C", "CLOB").column("B", "BLOB");
    if (bRows) {
      for (long long i = 1; i <= 24; i++) {
        const std::string s(static_cast<size_t>(i * 700), static_cast<char>('a' + i % 26));
        l.row({i, i % 5 == 0 ? ocifx::V(nullptr) : ocifx::V(s), ocifx::Bytes{s + "\x01\x02"}});
      }
    }
  });
  const fs::path qdir = w.s.dir / "q", trace = w.out.parent_path() / "trace.log", gate = w.s.dir / "end.gate";
  const fs::path waiting = gate.string() + ".waiting";
  fs::create_directories(qdir);
  writeFile(qdir / "QS.sql", "select ID, TXT from SPLT where ID <= 3000;\n");
  const std::vector<std::string> vEnd = {"POST_REP_EXEC_PLS=begin null; end;", "OCISERVER_STMT_GATE_ON=begin null; end",
                                         "OCISERVER_STMT_GATE=" + gate.string()};
  std::vector<tKind> kinds = {
      {"ROWID split", "unload",
       {"LISTTABLE=SPLT", "ROWID_SPLIT_MIN_SIZE=1", "ROWID_SPLIT_NUM_PARTS=4", "PARTITIONING=2", "PARALLELISM=2"},
       {},
       {}},
      {"LOB", "unload", {"LISTTABLE=LOBS", "MERGE_LOBS_INTO_SDF=1", "MAXLONGSIZE=16000000"}, {}, {}},
      {"stream", "unload", {"LISTTABLE=SPLT", "STDOUT=1", "STREAM_LOCATOR=ipc_pipe:cat"}, {}, {}},
      {"query", "query", {"QUERYVAR=" + (qdir / "QS.sql").string(), "PARALLELISM=2"}, {}, {}},
  };
  auto run = [&](const tKind& k, const std::function<void(pid_t)>& fn) {
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(trace);
    fs::remove(gate);
    fs::remove(waiting);
    std::vector<std::string> env = withEnv(unloadEnv(w.out, k.vEnv), vEnd);
    env.push_back(w.aliases);
    return runUlx({"scott/tiger@src", k.szFunc}, w.s.dir, env, fn);
  };
  for (tKind& k : kinds) {
    SCOPED_TRACE(k.szName);
    const auto t0 = tClock::now();
    tRun r = run(k, [&](pid_t) {
      bWaitFor([&] { return fs::exists(waiting); });
      writeFile(gate, "");
    });
    k.tClean = std::chrono::duration_cast<std::chrono::microseconds>(tClock::now() - t0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    k.clean = filesOf(w.out);
    ASSERT_FALSE(k.clean.empty());
  }
  const char* szSeed = getenv("QM_SIGNAL_SEED");
  const unsigned long iSeed = szSeed != nullptr ? std::strtoul(szSeed, nullptr, 10) : std::random_device{}();
  std::mt19937_64 rng(iSeed);
  for (int i = 0; i < 30; i++) {
    const tKind& k = kinds[static_cast<size_t>(i) % kinds.size()];
    const int iSignal = (rng() & 1u) != 0 ? SIGTERM : SIGINT;
    const auto tDelay = std::chrono::microseconds(rng() % static_cast<unsigned long long>(k.tClean.count() + 1));
    std::ostringstream what;
    what << "QM_SIGNAL_SEED=" << iSeed << ", run " << i << " (" << k.szName << "), " << szName(iSignal) << " after "
         << tDelay.count() << " us";
    SCOPED_TRACE(what.str());
    bool bKept = false, bSent = false, bHandled = false;
    const std::string szHandled = std::string("[Signal] ") + szName(iSignal) + " handler is invoken.";
    tRun r = run(k, [&](pid_t pid) {
      bKept = bWaitFor([&] { return bCatches(pid, iSignal); });
      // The moment: the drawn delay, or the run's end if it comes first.
      const auto tAt = tClock::now() + tDelay;
      while (tClock::now() < tAt && !fs::exists(waiting)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      bSent = kill(pid, iSignal) == 0;
      bHandled = w.waitForTrace(szHandled);
      writeFile(gate, "");
    });
    ASSERT_TRUE(bKept && bSent) << r.out;
    EXPECT_TRUE(bHandled) << readFile(trace);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    // Nothing torn: what has a final name equals the clean run's file (a
    // control file that joins pieces lists their files in the order they
    // closed).
    for (const auto& f : filesOf(w.out)) {
      if (f.first == "_stdout.log" || f.first == "_stderr.log") continue;  // the child's logs, with times
      auto c = k.clean.find(f.first);
      ASSERT_NE(c, k.clean.end()) << f.first << ": not a file of the clean run (a temporary?)";
      if (fs::path(f.first).extension() == ".ctl") {
        EXPECT_EQ(ctlInfilesInAnyOrder(f.second), ctlInfilesInAnyOrder(c->second)) << f.first << " differs";
      } else {
        EXPECT_TRUE(c->second == f.second) << f.first << " differs from the clean run's";
      }
    }
    for (pid_t iChild : streamChildren(readFile(trace)))
      EXPECT_EQ(iLiveInSession(iChild), 0) << "a process of the stream's child " << iChild << " is left";
  }
}

}  // namespace unloadsignals
