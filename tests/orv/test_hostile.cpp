// orv under hostile conditions: quotes around redirection operators, signals
// at any moment and twice, low process limits and absurd degrees, secrets in
// the argument list, planted symbolic links, shared and read-only working
// directories, outputs that name the command file, NUL bytes in a line, and a
// child that writes a lot.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "orvTest.h"

namespace hostileTest {

using namespace orvtest;

std::string child() { return childPath(); }

// ---- quotes ----------------------------------------------------------------

TEST(OrvHostile, OperatorsInsideDoubleQuotesAreText) {
  tScratch s;
  // The child prints its arguments back; none of them is a redirection.
  writeFile(s / "cmd.txt", child() + " --out \"a > b.txt\" --out \"c < d\" --out \"e >> f\"\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(readFile(s / "log.txt"), "a > b.txt\nc < d\ne >> f\n")) << readFile(s / "log.txt");
  EXPECT_FALSE(fs::exists(s / "b.txt"));
  EXPECT_FALSE(fs::exists(s / "f\""));
}

TEST(OrvHostile, AShellLineKeepsItsOwnRedirectionAndExitCode) {
  tScratch s;
  writeFile(s / "cmd.txt", "sh -c \"echo hi > x.txt; exit 3\"\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "    1/   1 failed with rc=3.")) << r.out;
  EXPECT_TRUE(contains(r.out, "s elapsed.; sh -c \"echo hi > x.txt; exit 3\"\n")) << r.out;
  EXPECT_EQ(readFile(s / "x.txt"), "hi\n");
  EXPECT_FALSE(fs::exists(s / "x.txt;"));
  EXPECT_EQ(lastLine(r.out), "Failed with an error.");
}

TEST(OrvHostile, AnOperatorOutsideTheQuotesStillRedirects) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + " --out \"1 > 2\" > \"out file.txt\"\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(s / "out file.txt"), "1 > 2\n");
}

// ---- interruption: one rule -------------------------------------------------

struct tSignalCase {
  const char* name;
  int sig;
};

class OrvEverySignal : public ::testing::TestWithParam<tSignalCase> {};

TEST_P(OrvEverySignal, EndsTheRunAsCanceledWithCodeSeven) {
  tScratch s;
  const fs::path pid = s / "pid", rec = s / "rec";
  writeFile(s / "cmd.txt", child() + " --pidfile " + pid.string() + " --forever\n" + childLine(rec, "never") + "\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t orv) {
    waitForFile(pid);
    kill(orv, GetParam().sig);
  });
  EXPECT_FALSE(r.signaled) << GetParam().name;
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "\nCanceled.\n")) << r.out;
  // The child was ended by SIGTERM: 128 + 15, not a made-up code.
  EXPECT_TRUE(contains(r.out, "    1/   2 failed with rc=143.")) << r.out;
  EXPECT_TRUE(contains(r.out, "Continuation halt.\nCanceled by the demand.\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "Completed successfully.")) << r.out;
  EXPECT_FALSE(recordOf(records(rec), "never"));
}

INSTANTIATE_TEST_SUITE_P(Signals, OrvEverySignal,
                         ::testing::Values(tSignalCase{"SIGINT", SIGINT}, tSignalCase{"SIGTERM", SIGTERM},
                                           tSignalCase{"SIGHUP", SIGHUP}, tSignalCase{"SIGQUIT", SIGQUIT}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(OrvHostile, ASignalAsTheLastChildEndsIsNeverASuccess) {
  // The last line's child interrupts orv and ends with 0 at once: the
  // signal lands while orv sees the child end, finishes the run or writes
  // its last line. Whenever it is seen, the run is canceled.
  for (int i = 0; i < 5; ++i) {
    tScratch s;
    writeFile(s / "cmd.txt", child() + " --out first\n" + child() + " --signal-parent " + std::to_string(SIGINT) +
                                 " --exit 0\n");
    tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
    EXPECT_FALSE(r.signaled) << r.out;
    EXPECT_EQ(r.exitCode, 7) << r.out;
    EXPECT_TRUE(contains(r.out, "\nCanceled.\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "Completed successfully.")) << r.out;
    EXPECT_EQ(lastLine(r.out), "Canceled by the demand.") << r.out;
  }
}

TEST(OrvHostile, ASecondSignalKillsAGrandchildWhoseParentWasAlreadyReaped) {
  tScratch s;
  const fs::path p = s / "p", g = s / "g";
  // The child ends at the first SIGTERM (and is reaped); its own child
  // ignores SIGTERM and lives on in the child's group.
  writeFile(s / "cmd.txt", child() + " --ignore-term --grandchild " + g.string() + " --default-term --pidfile " +
                               p.string() + " --forever\n");
  pid_t iChild = 0, iGrandchild = 0;
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t orv) {
    iChild = std::stoi(waitForFile(p));
    iGrandchild = std::stoi(waitForFile(g));
    kill(orv, SIGINT);
    for (int i = 0; i < 1000 && !dead(iChild); ++i) usleep(10000);
    ASSERT_FALSE(dead(iGrandchild));
    kill(orv, SIGINT);
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.exitCode, 128 + SIGINT);
  EXPECT_TRUE(dead(iChild));
  // orv has sent SIGKILL before it ended; the kernel may still be tearing
  // the grandchild down, so give it a moment, never an unbounded wait.
  for (int i = 0; i < 500 && !dead(iGrandchild); ++i) usleep(10000);
  EXPECT_TRUE(dead(iGrandchild)) << "pid " << iGrandchild;
  if (!dead(iGrandchild)) kill(iGrandchild, SIGKILL);
}

// ---- workers, threads and degrees -------------------------------------------

TEST(OrvHostile, ADegreeTheMachineCannotHoldIsRefused) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + "\n");
  for (const char* szDegree : {"2147483647", "100000"}) {
    tRun r = runOrv({"/pa", szDegree, "/cso", "log.txt", "cmd.txt"}, s.dir);
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_TRUE(contains(r.out, "Parallel degree is " + std::string(szDegree) + ".\n"));
    EXPECT_TRUE(contains(r.out, "Error - Expected value for the parallelism is at most ")) << r.out;
    EXPECT_TRUE(contains(r.out, "Actually " + std::string(szDegree) + " specified.\nFailed with an error.\n"))
        << r.out;
  }
}

// Threads of a running process.
int threadsOf(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != fs::directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(OrvHostile, WorkersAreMadeAsTheRunNeedsThem) {
  tScratch s;
  const fs::path go = s / "go", pid = s / "pid";
  writeFile(s / "cmd.txt", child() + " --pidfile " + pid.string() + " --wait-file " + go.string() + "\n");
  int iThreads = 0;
  tRun r = runOrv({"/pa", "1000", "/m", child(), "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t orv) {
    waitForFile(pid);
    iThreads = threadsOf(orv);
    writeFile(go, "go");
  });
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Main, signal delivery, one worker, one reader: not a thousand.
  EXPECT_GE(iThreads, 3);
  EXPECT_LE(iThreads, 6);
}

// orv as a user of its own (so that the process limit applies) with at
// most iProcs processes and threads.
tRun runOrvLimited(int iProcs, const std::vector<std::string>& vArgs, const fs::path& cwd) {
  const std::string szUid = std::to_string(60000 + getpid() % 5000);
  std::vector<std::string> v = {"--nproc=" + std::to_string(iProcs) + ":" + std::to_string(iProcs),
                                "/usr/bin/setpriv",
                                "--reuid=" + szUid,
                                "--regid=" + szUid,
                                "--clear-groups",
                                orvPath()};
  v.insert(v.end(), vArgs.begin(), vArgs.end());
  return runOrvAt("/usr/bin/prlimit", v, cwd);
}

bool limitsUsable() {
  return getuid() == 0 && access("/usr/bin/prlimit", X_OK) == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

TEST(OrvHostile, AThreadThatCannotStartFailsTheRunWithItsMessage) {
  if (!limitsUsable()) QM_SKIP_UNLESS_CI("needs root, prlimit and setpriv to run orv under a process limit");
  // Under a rising limit on processes and threads, each run fails at the
  // first thread or process that cannot start, and ends: for a multiplexed
  // line the worker or the child, for a line of the main thread the child
  // or its reader. Some limit in the range leaves room for the child but
  // not for the next thread.
  for (bool bMultiplexed : {true, false}) {
    int iThreadFailures = 0;
    for (int iProcs = 2; iProcs <= 7; ++iProcs) {
      tScratch s;
      fs::permissions(s.dir, fs::perms::all);
      const fs::path rec = s / "rec";
      writeFile(s / "cmd.txt", childLine(rec, "a") + " --sleep 100\n" + childLine(rec, "b") + "\n");
      fs::permissions(s / "cmd.txt", fs::perms::all);
      std::vector<std::string> v = {"/cso", "log.txt", "cmd.txt"};
      if (bMultiplexed) v.insert(v.begin(), {"/m", child()});
      tRun r = runOrvLimited(iProcs, v, s.dir);
      if (r.exitCode == 0) continue;  // room enough for the whole run
      EXPECT_EQ(r.exitCode, 7) << iProcs << r.out << r.err;
      EXPECT_EQ(lastLine(r.out), "Failed with an error.") << r.out;
      EXPECT_FALSE(recordOf(records(rec), "b"));
      if (contains(r.out, "Error - Failed initialization of a Thread.\n")) ++iThreadFailures;
    }
    EXPECT_GE(iThreadFailures, 1) << (bMultiplexed ? "multiplexed" : "main thread");
  }
}

// ---- secrets, links, shared and read-only directories -----------------------

TEST(OrvHostile, TheChildInputIsMaskedInTheArgumentList) {
  tScratch s;
  const fs::path go = s / "go", pid = s / "pid";
  writeFile(s / "cmd.txt", child() + " --stdin --pidfile " + pid.string() + " --wait-file " + go.string() + "\n");
  std::string szCmdline;
  tRun r = runOrv({"/csi", "scott/secret@db", "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t orv) {
    waitForFile(pid);
    szCmdline = readFile("/proc/" + std::to_string(orv) + "/cmdline");
    writeFile(go, "go");
  });
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(contains(szCmdline, "secret")) << szCmdline;
  EXPECT_TRUE(contains(szCmdline, std::string("/csi\0***************\0", 21))) << szCmdline;
  // The children still get the text itself.
  EXPECT_TRUE(contains(readFile(s / "log.txt"), "stdin:[scott/secret@db\n]")) << readFile(s / "log.txt");
}

TEST(OrvHostile, TwoRunsInOneDirectoryKeepTheirOwnTraces) {
  tScratch s;
  fs::create_directory(s / "gate");
  fs::create_directory(s / "a");
  fs::create_directory(s / "b");
  // Both runs are alive at once: each child waits until two are.
  for (const char* d : {"a", "b"})
    writeFile(s / d / "cmd.txt", child() + " --gate " + (s / "gate").string() + " 2 --out " + d + "\n");
  // The second run under another name, so that the two keep their own
  // captured output.
  fs::create_symlink(orvPath(), s / "orv2");
  tRun rb;
  tRun ra = runOrv({"/cso", "a/log.txt", "/trc", "a/", "a/cmd.txt"}, s.dir, {}, [&](pid_t) {
    rb = runOrvAt((s / "orv2").string(), {"/cso", "b/log.txt", "/trc", "b/", "b/cmd.txt"}, s.dir);
  });
  EXPECT_EQ(ra.exitCode, 0) << ra.out;
  EXPECT_EQ(rb.exitCode, 0) << rb.out;
  EXPECT_EQ(readFile(s / "gate" / "max"), "2");
  EXPECT_TRUE(contains(traceOf(s / "a"), "Reading \"a/cmd.txt\"."));
  EXPECT_TRUE(contains(traceOf(s / "b"), "Reading \"b/cmd.txt\"."));
  EXPECT_EQ(temporaryTrace(s.dir), fs::path());
}

TEST(OrvHostile, ALinkPlantedAtALogNameIsNeverFollowed) {
  tScratch s;
  writeFile(s / "target", "precious\n");
  writeFile(s / "cmd.txt", child() + " --out hi\n");
  // The default log (no terminal) and a /cso log.
  for (const char* szLog : {"_stdout.log", "mine.log"}) {
    fs::create_symlink(s / "target", s / szLog);
    std::vector<std::string> v = {"cmd.txt"};
    if (std::string(szLog) != "_stdout.log") v = {"/cso", szLog, "cmd.txt"};
    tRun r = runOrv(v, s.dir);
    EXPECT_EQ(r.exitCode, 6) << r.out;
    EXPECT_TRUE(contains(r.out, "Error - \"" + std::string(szLog) + "\" doesn't exist or the name is invalid.\n"))
        << r.out;
    EXPECT_EQ(readFile(s / "target"), "precious\n");
    fs::remove(s / szLog);
  }
  // A link at the trace's final name is replaced by the trace itself.
  fs::create_symlink(s / "target", s / "t.log");
  tRun r = runOrv({"/trc", "t.log", "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(s / "target"), "precious\n");
  EXPECT_FALSE(fs::is_symlink(s / "t.log"));
  EXPECT_TRUE(contains(readFile(s / "t.log"), "] Completed successfully.\n"));
}

TEST(OrvHostile, ExistingLogsAreMadeOwnerOnly) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + " --out hi\n");
  for (const char* szLog : {"_stdout.log", "mine.log"}) {
    writeFile(s / szLog, "old\n");
    fs::permissions(s / szLog, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    std::vector<std::string> v = {"cmd.txt"};
    if (std::string(szLog) != "_stdout.log") v = {"/cso", szLog, "cmd.txt"};
    tRun r = runOrv(v, s.dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(fs::status(s / szLog).permissions(), fs::perms::owner_read | fs::perms::owner_write) << szLog;
    EXPECT_TRUE(contains(readFile(s / szLog), "hi\n"));
  }
}

TEST(OrvHostile, AReadOnlyWorkingDirectoryDoesNotFailARunThatWritesElsewhere) {
  if (!limitsUsable()) QM_SKIP_UNLESS_CI("needs root, prlimit and setpriv to run orv as a user of its own");
  tScratch s;
  fs::create_directory(s / "ro");
  fs::create_directory(s / "work");
  fs::permissions(s.dir, fs::perms::all);
  fs::permissions(s / "work", fs::perms::all);
  fs::permissions(s / "ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  writeFile(s / "work" / "cmd.txt", child() + " --out hi\n");
  fs::permissions(s / "work" / "cmd.txt", fs::perms::all);
  tRun r = runOrvLimited(1000, {"/d", (s / "work").string(), "/trc", (s / "work" / "t.log").string(), "/cso",
                                "log.txt", "cmd.txt"},
                         s / "ro");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The lines written before the trace had its place are in it as well.
  const std::string t = readFile(s / "work" / "t.log");
  EXPECT_TRUE(contains(t, "] Reading \"cmd.txt\".\n")) << t;
  EXPECT_TRUE(contains(t, "] Completed successfully.\n")) << t;
  EXPECT_EQ(readFile(s / "work" / "log.txt").find("hi\n") != std::string::npos, true);
}

// ---- outputs that are the command file, NUL bytes ---------------------------

TEST(OrvHostile, AnOutputThatIsTheCommandFileIsRefused) {
  struct tCase {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<tCase> vCases = {
      {"trace of the same name", {"/trc", "cmd.txt", "cmd.txt"}},
      {"log of the same name", {"/cso", "cmd.txt", "cmd.txt"}},
      {"log through a hard link", {"/cso", "link.txt", "cmd.txt"}},
      {"trace through another path", {"/trc", "./sub/../cmd.txt", "cmd.txt"}},
  };
  for (const tCase& c : vCases) {
    tScratch s;
    fs::create_directory(s / "sub");
    const fs::path rec = s / "rec";
    const std::string szCmd = childLine(rec, "a") + "\n";
    writeFile(s / "cmd.txt", szCmd);
    fs::create_hard_link(s / "cmd.txt", s / "link.txt");
    tRun r = runOrv(c.args, s.dir);
    EXPECT_EQ(r.exitCode, 5) << c.name << r.out;
    EXPECT_TRUE(contains(r.out, "\" is the command file \"cmd.txt\".\nFailed with an error.\n")) << c.name << r.out;
    EXPECT_EQ(readFile(s / "cmd.txt"), szCmd) << c.name;
    EXPECT_FALSE(fs::exists(rec)) << c.name;
  }
}

TEST(OrvHostile, ALineWithANulByteIsRefusedWithItsNumber) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + "\n" + childLine(rec, "b") + " a" + std::string(1, '\0') + "b c\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 5) << r.out;
  EXPECT_TRUE(contains(r.out, "Error - Line 2 of \"cmd.txt\" holds a NUL byte.\nFailed with an error.\n")) << r.out;
  // The whole file is refused before any line runs.
  EXPECT_FALSE(fs::exists(rec));
}

// ---- memory and progress lines ----------------------------------------------

// The peak resident size of a running process, in KiB.
long peakKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string l;
  while (std::getline(f, l))
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

TEST(OrvHostile, AChildsLargeOutputIsHeldOnce) {
  tScratch s;
  const long kBytes = 100L * 1024 * 1024;
  const fs::path go = s / "go";
  writeFile(s / "cmd.txt", child() + " --bytes " + std::to_string(kBytes) + "\n" + child() + " --wait-file " +
                               go.string() + "\n");
  long iPeak = -1;
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t orv) {
    // The first block is in the log: its output has come and gone.
    for (int i = 0; i < 6000 && !contains(readFile(s / ".orv-stdout"), "    1/   2 completed."); ++i) usleep(10000);
    iPeak = peakKiB(orv);
    writeFile(go, "go");
  });
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(static_cast<long>(fs::file_size(s / "log.txt")) > kBytes, true);
  // One copy of the output and the program itself; three copies would be
  // 300 MiB.
  ASSERT_GT(iPeak, 0);
  EXPECT_LT(iPeak, 180L * 1024) << "peak " << iPeak << " KiB";
}

TEST(OrvHostile, OffATerminalTheRunningLineIsWrittenOnceWhenComplete) {
  tScratch s;
  // Longer than the first wait step of 2 s: at least one running line.
  writeFile(s / "cmd.txt", child() + " --sleep 2500\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  auto v = lines(r.out);
  int iRunning = 0;
  for (const auto& l : v)
    if (l.rfind("    1/   1 runing.   ", 0) == 0) ++iRunning;
  EXPECT_EQ(iRunning, 1) << r.out;
}

}  // namespace hostileTest
