// The process object: references, continue flag and caught failure from
// several threads, console lines under the lock, trace lines and their
// format, the environment trace and the exit-time teardown.
#include "qmLibs/cSingleton.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pfSystem.h"
#include "qmLibs/cSystemInfo.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"
#include "platform/pfThread.h"

namespace {

// Debugger output captured for the tests of the no-trace-file path.
std::mutex gSinkMutex;
std::vector<std::string> gPieces;
void CapturePiece(const char* sz) {
  std::lock_guard<std::mutex> g(gSinkMutex);
  gPieces.push_back(sz);
}

TEST(cSingleton, TwoHoldersShareOneObjectAndBalanceTheirReferences) {
  cSingleton* a = nullptr;
  cSingleton* b = nullptr;
  ASSERT_EQ(rcSingleton(&a), 0);
  int32_t iBase = a->iNumRefs;
  ASSERT_EQ(rcSingleton(&b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->iNumRefs, iBase + 1);
  cSingleton* keep = a;
  vSingleton(&a);
  vSingleton(&b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(keep->iNumRefs, iBase - 1);
  // Still usable at count 0, and the same object when taken again.
  cSingleton* c = nullptr;
  ASSERT_EQ(rcSingleton(&c), 0);
  EXPECT_EQ(c, keep);
  EXPECT_EQ(iGetContinueFlag(c), 1u);
  vSingleton(&c);
  cSingleton* n = nullptr;
  vSingleton(&n);  // a null holder only stays null
  EXPECT_EQ(n, nullptr);
}

TEST(cSingleton, ReferencesFromManyThreadsBalance) {
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  int32_t iBase = o->iNumRefs;
  std::vector<std::thread> th;
  for (int t = 0; t < 8; t++) {
    th.emplace_back([] {
      for (int i = 0; i < 2000; i++) {
        cSingleton* p = nullptr;
        ASSERT_EQ(rcSingleton(&p), 0);
        vSingleton(&p);
      }
    });
  }
  for (auto& t : th) t.join();
  EXPECT_EQ(o->iNumRefs, iBase);
  vSingleton(&o);
}

TEST(cSingleton, SerialNumbersAreUniqueAcrossThreads) {
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  std::vector<std::vector<uint32_t>> got(8);
  std::vector<std::thread> th;
  for (int t = 0; t < 8; t++)
    th.emplace_back([&, t] {
      for (int i = 0; i < 1000; i++) got[t].push_back(iNewSerial(o));
    });
  for (auto& t : th) t.join();
  std::vector<uint32_t> all;
  for (auto& v : got) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(all.size(), 8000u);
  vSingleton(&o);
}

TEST(cSingleton, CmpStringIsBytewiseUnsigned) {
  struct { const char* a; const char* b; int want; } cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
      {"", "", 0},       {"\xE3\x81\x82", "z", 1},  // 0xE3 sorts after 'z'
      {"Z", "a", -1},
  };
  for (auto& c : cases) EXPECT_EQ(iCmpString(c.a, c.b), c.want) << c.a << " vs " << c.b;
  EXPECT_EQ(rcNoOperation(), 0);
  EXPECT_EQ(rcNoOperation(nullptr), 0);
}

TEST(cSingleton, TraceBeforeTheTraceFileGoesToTheDebuggerInTwoPieces) {
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  ASSERT_EQ(o->fpTrace, nullptr);
  pf::tDebugSink prev = pf::vSetDebugSink(CapturePiece);
  gPieces.clear();
  int n = iTraceA(o, "[%s] %s\n", "Test", "hello");
  pf::vSetDebugSink(prev);
  ASSERT_EQ(gPieces.size(), 2u);
  std::regex re(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[[0-9a-f]{4}\] $)");
  EXPECT_TRUE(std::regex_match(gPieces[0], re)) << gPieces[0];
  EXPECT_EQ(gPieces[1], "[Test] hello\n");
  EXPECT_EQ(n, static_cast<int>(gPieces[0].size() + gPieces[1].size()));
  // A text longer than the 2048-byte buffer still goes out whole.
  std::string sLong(5000, 'x');
  gPieces.clear();
  pf::vSetDebugSink(CapturePiece);
  n = iTraceA(o, "[%s] %s\n", "Test", sLong.c_str());
  pf::vSetDebugSink(prev);
  ASSERT_EQ(gPieces.size(), 2u);
  EXPECT_EQ(gPieces[1], "[Test] " + sLong + "\n");
  EXPECT_EQ(n, static_cast<int>(gPieces[0].size() + gPieces[1].size()));
  vSingleton(&o);
}

TEST(cSingleton, ContinueFlagAndFirstCaughtFailureFromManyThreads) {
  // Runs in a child: the flag never returns to 1 in a process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    cSingleton* o = nullptr;
    if (rcSingleton(&o) != 0 || iGetContinueFlag(o) != 1 || iGetException(o) != 0) _exit(10);
    rc_t rcZero = 0;
    vLockedCall(o->oFlagLock, vCatchException, o, &rcZero);  // 0 changes nothing
    if (iGetContinueFlag(o) != 1 || iGetException(o) != 0) _exit(11);
    std::vector<std::thread> th;
    for (int t = 0; t < 8; t++)
      th.emplace_back([o, t] {
        rc_t rc = t == 0 ? 44 : 5;
        if (t != 0) std::this_thread::yield();
        vLockedCall(o->oFlagLock, vCatchException, o, &rc);
      });
    for (auto& t : th) t.join();
    uint32_t e = iGetException(o);
    if (e != 44 && e != 5) _exit(12);  // exactly one of the codes, the first
    if (iGetContinueFlag(o) != 0) _exit(13);
    rc_t rcLater = 7;
    vLockedCall(o->oFlagLock, vCatchException, o, &rcLater);
    if (iGetException(o) != e) _exit(14);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

// A stop the user asks for clears the flag and sets the stop event (what a
// wait on a child process ends on); it is recorded as the run's own stop
// only when no failure was caught before it.
TEST(cSingleton, AStopRequestBeforeAnyFailureIsRecordedAndSetsTheStopEvent) {
  for (bool bFailureFirst : {false, true}) {
    SCOPED_TRACE(bFailureFirst ? "a failure caught first" : "the stop first");
    // In a child: the flag never returns to 1 in a process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      cSingleton* o = nullptr;
      if (rcSingleton(&o) != 0 || iGetContinueFlag(o) != 1 || bStopRequested(o)) _exit(10);
      if (!pStopEvent(o)->bValid() || pStopEvent(o)->bWait(0)) _exit(11);
      if (bFailureFirst) {
        rc_t rc = 7;
        vLockedCall(o->oFlagLock, vCatchException, o, &rc);
        if (!pStopEvent(o)->bWait(0)) _exit(12);  // a caught failure stops the run too
      }
      vRequestStop(o);
      if (iGetContinueFlag(o) != 0 || !pStopEvent(o)->bWait(0)) _exit(13);
      if (bStopRequested(o) == bFailureFirst) _exit(14);
      // A failure caught after the request leaves it recorded.
      rc_t rcLater = 44;
      vLockedCall(o->oFlagLock, vCatchException, o, &rcLater);
      if (bStopRequested(o) == bFailureFirst) _exit(15);
      _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
}

TEST(cSingleton, ConsoleLinesFromManyThreadsNeverInterleave) {
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  qmtest::tCaptureStream oCap(gOut);
  std::vector<std::thread> th;
  for (int t = 0; t < 8; t++)
    th.emplace_back([o, t] {
      std::string sBody(100 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < 300; i++) iPrintSafeConsole(o, "<%d:%s:%d>\n", t, sBody.c_str(), t);
    });
  for (auto& t : th) t.join();
  std::istringstream in(oCap.sStop());
  std::string sLine;
  int iLines = 0;
  std::regex re(R"(^<(\d):([a-h]+):(\d)>$)");
  while (std::getline(in, sLine)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sLine, m, re)) << sLine.substr(0, 80);
    int t = std::stoi(m[1]);
    EXPECT_EQ(m[3], m[1]);
    EXPECT_EQ(m[2].str(), std::string(100 + t * 37, static_cast<char>('a' + t)));
    iLines++;
  }
  EXPECT_EQ(iLines, 8 * 300);
  vSingleton(&o);
}

// The trace file: mode 0600, the start line, every environment string under
// "ENV", the entries of PATH (any spelling) under "PATH", the account lines
// and the platform summary, in this order; each line with the exact prefix.
// Progress lines (texts ending in a carriage return) rewrite themselves on
// a terminal; a log file or a pipe gets complete lines only.
TEST(cSingleton, ProgressLinesReachALogOnlyAsCompleteLines) {
  qmtest::tScratch dir;
  std::string sLog = dir.sFile("log.txt");
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  FILE* fpSaved = gOut;
  gOut = fopen(sLog.c_str(), "w");
  ASSERT_NE(gOut, nullptr);
  iPrintSafeConsole(o, "%-10s:%5s\r", "tables", "Executing");
  iPrintSafeConsole(o, "%-10s:%5s\r", "tables", "100");
  iPrintSafeConsole(o, "%-10s:%5s\n", "tables", "123");
  iPrintSafeConsole(o, "%s", "\nOCIBreak\nplease wait...\r");
  iPrintSafeConsole(o, "%s", std::string(3000, 'x').append("\r").c_str());
  iPrintSafeConsole(o, "%s\r\n", "a line with CR LF");
  fclose(gOut);
  gOut = fpSaved;
  EXPECT_EQ(qmtest::readFile(sLog), "tables    :  123\n\nOCIBreak\na line with CR LF\r\n");
  vSingleton(&o);
}

TEST(cSingleton, ProgressLinesStayOnATerminal) {
  qmtest::tRawPty rPty;
  ASSERT_TRUE(rPty.bOpen());
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  FILE* fpSaved = gOut;
  gOut = fdopen(dup(rPty.iSlave()), "w");
  ASSERT_NE(gOut, nullptr);
  iPrintSafeConsole(o, "%s\r", "Executing");
  iPrintSafeConsole(o, "%s\n", "done");
  fclose(gOut);
  gOut = fpSaved;
  rPty.vCloseSlave();
  EXPECT_EQ(rPty.sRead(15), "Executing\rdone\n");
  vSingleton(&o);
}

TEST(cSingletonTrace, StartLinesEnvironmentAndAccount) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild([&] {
    clearenv();
    setenv("QM_ONE", "first value", 1);
    setenv("Path", "/usr/bin::/opt/x", 1);  // an empty entry in the middle
    setenv("QM_TWO", "2", 1);
    cSingleton* o = nullptr;
    if (rcSingleton(&o) != 0) return 90;
    return rcBgnTraceA(o, sTrace.c_str(), "w") == 0 ? 0 : 91;
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(qmtest::FileMode(sTrace), 0600);
  std::istringstream in(qmtest::readFile(sTrace));
  std::vector<std::string> lines;
  std::string sLine;
  std::regex rePrefix(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[[0-9a-f]{4}\] \[([A-Za-z_]+)\] (.*)$)");
  std::vector<std::string> tags, texts;
  while (std::getline(in, sLine)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sLine, m, rePrefix)) << sLine;
    tags.push_back(m[1]);
    texts.push_back(m[2]);
  }
  ASSERT_GE(tags.size(), 12u);
  EXPECT_EQ(tags[0], "Tracing");
  EXPECT_TRUE(std::regex_match(texts[0], std::regex("Start\\. PID:[0-9]+ " + sTrace))) << texts[0];
  std::vector<std::string> want = {"ENV", "QM_ONE=first value", "PATH", "/usr/bin", "PATH", "",
                                   "PATH", "/opt/x", "ENV", "QM_TWO=2"};
  for (size_t i = 0; i < want.size() / 2; i++) {
    EXPECT_EQ(tags[1 + i], want[2 * i]) << i;
    EXPECT_EQ(texts[1 + i], want[2 * i + 1]) << i;
  }
  EXPECT_EQ(tags[6], "Command");
  EXPECT_EQ(tags[7], "Account");
  EXPECT_EQ(texts[7].rfind("Computer name ", 0), 0u);
  EXPECT_EQ(tags[8], "Account");
  EXPECT_EQ(texts[8].rfind("User name ", 0), 0u);
  EXPECT_EQ(tags[9], "directory");
  EXPECT_EQ(tags[10], "Platform");
  EXPECT_EQ(std::count(tags.begin(), tags.end(), std::string("Platform")), 6);
}

// The environment listing masks the password of every value that holds a
// connect string; other values stand as they are.
TEST(cSingletonTrace, TheEnvironmentListingMasksConnectStringPasswords) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild([&] {
    clearenv();
    setenv("DST_INFO", "scott/secret@db", 1);
    setenv("SRC_INFO", "system/hidden2 as sysdba", 1);
    setenv("LOADER", "sqlldr userid=scott/hidden3@db control=x.ctl", 1);
    setenv("ROLE_TAIL", "scott/ti as hidden4@db", 1);
    setenv("QM_DIR", "/usr/local/lib", 1);
    cSingleton* o = nullptr;
    if (rcSingleton(&o) != 0) return 90;
    return rcBgnTraceA(o, sTrace.c_str(), "w") == 0 ? 0 : 91;
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  std::string sText = qmtest::readFile(sTrace);
  for (const char* szSecret : {"secret", "hidden2", "hidden3", "hidden4"})
    EXPECT_EQ(sText.find(szSecret), std::string::npos) << szSecret << "\n" << sText;
  for (const char* szShown : {"[ENV] DST_INFO=scott/******@db\n", "[ENV] SRC_INFO=system/", "@db control=x.ctl\n",
                              "[ENV] LOADER=sqlldr userid=scott/", "[ENV] QM_DIR=/usr/local/lib\n"})
    EXPECT_NE(sText.find(szShown), std::string::npos) << szShown << "\n" << sText;
}

TEST(cSingletonTrace, TooLongAndUnopenableTracePathsAreRefused) {
  qmtest::tScratch dir;
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  std::string sLong(kMaxPath, 'a');
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcBgnTraceA(o, sLong.c_str(), "w"), 15);
    EXPECT_NE(cap.sStop().find("現在の長さは 260 です。半角文字 259 字以内で指定して下さい。"), std::string::npos);
  }
  std::string sBad = dir.sFile("no/such/dir/trace.txt");
  std::string sOut = dir.sFile("stdout.txt");
  int st = qmtest::RunInChild([&] { return rcBgnTraceA(o, sBad.c_str(), "w"); }, sOut);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 6);
  EXPECT_NE(qmtest::readFile(sOut).find("Error - ファイルのオープンに失敗しました。" + sBad + ":No such file or directory\n"),
            std::string::npos)
      << qmtest::readFile(sOut);
  EXPECT_EQ(o->fpTrace, nullptr);
  vSingleton(&o);
}

TEST(cSingletonTrace, AppendKeepsTheOldLinesAndTheWideTwinWritesUtf8) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  {
    FILE* fp = fopen(sTrace.c_str(), "w");
    fputs("old line\n", fp);
    fclose(fp);
    chmod(sTrace.c_str(), 0644);
  }
  int st = qmtest::RunInChild([&] {
    cSingleton* o = nullptr;
    if (rcSingleton(&o) != 0 || rcBgnTraceA(o, sTrace.c_str(), "a") != 0) return 90;
    iTraceW(o, L"[%ls] %ls %d\n", L"Wide", L"日本語", 7);
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  std::string s = qmtest::readFile(sTrace);
  EXPECT_EQ(s.rfind("old line\n", 0), 0u);
  EXPECT_NE(s.find("] [Wide] 日本語 7\n"), std::string::npos);
  EXPECT_EQ(qmtest::FileMode(sTrace), 0600);
}

// The exit-time teardown: the allocator's counts, the equilibrium line with
// the difference, then the end line, last in the file.
TEST(cSingletonTrace, TeardownWritesStatisticsEquilibriumAndEnd) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild([&] {
    cSingleton* o = nullptr;
    cSingleton* extra = nullptr;
    if (rcSingleton(&o) != 0 || rcBgnTraceA(o, sTrace.c_str(), "w") != 0) return 90;
    rcSingleton(&extra);  // one more reference than releases
    rcSingleton(&extra);
    vSingleton(&extra);
    if (rcGlobalTmStart(o, 3) != 0 || rcGlobalTmStop(o, 3) != 0) return 91;
    exit(0);
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  std::string s = qmtest::readFile(sTrace);
  size_t iPeriod = s.find("[Stat] Period[    3]           1 times passed.");
  size_t iMalloc = s.find("[Stat]          Malloc: ");
  size_t iRealloc = s.find("[Stat]         Realloc: ");
  size_t iFree = s.find("[Stat]            Free: ");
  size_t iEq = s.find("[Tracing] vSingleton and rcSingleton are not in equilibrium. iNumRefs = 2 \n");
  size_t iEnd = s.find("[Tracing] End. \n");
  ASSERT_NE(iPeriod, std::string::npos) << s;
  ASSERT_NE(iMalloc, std::string::npos);
  ASSERT_NE(iEq, std::string::npos) << s;
  ASSERT_NE(iEnd, std::string::npos);
  EXPECT_LT(iPeriod, iMalloc);
  EXPECT_LT(iMalloc, iRealloc);
  EXPECT_LT(iRealloc, iFree);
  EXPECT_LT(iFree, iEq);
  EXPECT_LT(iEq, iEnd);
  EXPECT_EQ(iEnd + strlen("[Tracing] End. \n"), s.size());
}

rc_t PrintPair(void* arg, va_list ap) {
  const char* sz = va_arg(ap, const char*);
  int i = va_arg(ap, int);
  fprintf(gOut, "%s %s=%d\n", static_cast<const char*>(arg), sz, i);
  return i == 0 ? 0 : 7;
}

TEST(cSingleton, ConsoleCallbackRunsUnderTheLockAndItsFailureIsReported) {
  qmtest::tScratch dir;
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  qmtest::tCaptureStream cap(gOut);
  char szLabel[] = "label";
  EXPECT_EQ(rcRunCritSecConsole(o, PrintPair, szLabel, "rows", 0), 0);
  EXPECT_EQ(rcRunCritSecConsole(o, PrintPair, szLabel, "bad", 3), 7);
  std::string s = cap.sStop();
  EXPECT_NE(s.find("label rows=0\nlabel bad=3\n関数 rcRunCritSecConsole() が異常終了しました。"),
            std::string::npos)
      << s;
  vSingleton(&o);
}

}  // namespace
