// Interruption of orv: Ctrl-C (SIGINT) or SIGTERM while children and their
// own children run ends every process of every child's group, and the run
// ends with "Canceled by the demand."; a second one ends orv at once, and its
// children before it.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "orvTest.h"

namespace {

using namespace orvtest;

struct tFamily {
  std::vector<fs::path> vPidFiles;
  std::vector<pid_t> vPids;
  void read() {
    vPids.clear();
    for (auto& p : vPidFiles) vPids.push_back(static_cast<pid_t>(std::stol(waitForFile(p))));
  }
};

// n lines of children that ignore SIGTERM, each with a grandchild that
// ignores it too, and one more line that must never start.
std::string stubbornLines(const tScratch& s, int n, tFamily* pFamily, const std::string& szTermOption) {
  std::string cmd;
  const fs::path rec = s / "rec";
  for (int i = 1; i <= n; ++i) {
    const fs::path p = s / ("p" + std::to_string(i)), g = s / ("g" + std::to_string(i));
    pFamily->vPidFiles.push_back(p);
    pFamily->vPidFiles.push_back(g);
    cmd += childLine(rec, "k" + std::to_string(i)) + " " + szTermOption + " --pidfile " + p.string() +
           " --grandchild " + g.string() + " --forever\n";
  }
  return cmd + childLine(rec, "never") + "\n";
}

void expectAllDead(const tFamily& f) {
  for (pid_t p : f.vPids) EXPECT_TRUE(dead(p)) << "pid " << p;
}

// Whether every process of the family was alive (the signal then lands
// while they all run, as the test means it to).
bool bAllAlive(const tFamily& f) {
  for (pid_t p : f.vPids)
    if (dead(p)) return false;
  return !f.vPids.empty();
}

TEST(OrvInterrupt, CtrlCEndsEveryChildAndGrandchild) {
  tScratch s;
  tFamily f;
  writeFile(s / "cmd.txt", stubbornLines(s, 3, &f, "--ignore-term"));
  bool bAlive = false, bSent = false;
  tRun r = runOrv({"/pa", "3", "/m", childPath(), "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t pid) {
    f.read();  // all three children and their children run
    bAlive = bAllAlive(f);
    bSent = kill(pid, SIGINT) == 0;
  });
  ASSERT_EQ(f.vPids.size(), 6u);
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bAlive) << "the signal came while every child and grandchild ran";
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_FALSE(r.signaled);
  EXPECT_TRUE(contains(r.out, "\nCanceled.\n"));
  auto v = lines(r.out);
  EXPECT_EQ(std::count(v.begin(), v.end(), "Warning - Process will be terminated."), 3);
  for (int i = 1; i <= 3; ++i)
    // Stubborn children end by SIGKILL after the grace time: 128 + 9.
    EXPECT_TRUE(contains(r.out, "    " + std::to_string(i) + "/   4 failed with rc=137.")) << r.out;
  EXPECT_TRUE(contains(r.out, "Continuation halt.\nCanceled by the demand.\n"));
  EXPECT_EQ(lastLine(r.out), "Canceled by the demand.");
  EXPECT_FALSE(recordOf(records(s / "rec"), "never"));
  // Ended within the grace time: gone by the time orv has ended.
  expectAllDead(f);
}

TEST(OrvInterrupt, TerminationSignalEndsALineOfTheMainThread) {
  tScratch s;
  tFamily f;
  writeFile(s / "cmd.txt", stubbornLines(s, 1, &f, ""));
  bool bAlive = false, bSent = false;
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t pid) {
    f.read();
    bAlive = bAllAlive(f);
    bSent = kill(pid, SIGTERM) == 0;
  });
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bAlive) << "the signal came while the child and its grandchild ran";
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "\nCanceled.\n"));
  // Ended by SIGTERM: 128 + 15.
  EXPECT_TRUE(contains(r.out, "    1/   2 failed with rc=143.")) << r.out;
  EXPECT_EQ(lastLine(r.out), "Canceled by the demand.");
  // The trace has the status line and the final line as well.
  const std::string tr = traceOf(s.dir);
  EXPECT_TRUE(contains(tr, "] Warning - Process will be terminated.\n"));
  EXPECT_TRUE(contains(tr, "] Canceled by the demand.\n"));
  expectAllDead(f);
}

TEST(OrvInterrupt, ASecondCtrlCEndsTheChildrenThenOrv) {
  tScratch s;
  tFamily f;
  writeFile(s / "cmd.txt", stubbornLines(s, 2, &f, "--ignore-term"));
  bool bAlive = false, bHandled = false, bAliveAtSecond = false, bSent = false;
  tRun r = runOrv({"/pa", "2", "/m", childPath(), "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t pid) {
    f.read();
    bAlive = bAllAlive(f);
    kill(pid, SIGINT);
    // The first one is handled ("Canceled."): the children ignore SIGTERM,
    // so orv is still in their grace time when the second one comes.
    for (int i = 0; i < 1000 && !bHandled; ++i) {
      bHandled = contains(readFile(s / ".orv-stdout"), "Canceled.");
      if (!bHandled) usleep(10000);
    }
    bAliveAtSecond = bAllAlive(f);
    bSent = kill(pid, SIGINT) == 0;
  });
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bAlive) << "the first signal came while the children ran";
  EXPECT_TRUE(bHandled) << "the second signal came after the first was handled";
  EXPECT_TRUE(bAliveAtSecond) << "the second signal came within the children's grace time";
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.exitCode, 128 + SIGINT);
  EXPECT_TRUE(contains(r.out, "\nCanceled.\n"));
  expectAllDead(f);
}

}  // namespace

namespace {

TEST(OrvInterrupt, CtrlCEndsTheMinimumIntervalPause) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + "\n" + childLine(rec, "b") + "\n");
  bool bPausing = false, bSent = false;
  tRun r = runOrv({"/mi", "600000", "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t pid) {
    // Line 1 has ended: orv pauses ten minutes before line 2.
    for (int i = 0; i < 1000 && !bPausing; ++i) {
      bPausing = contains(readFile(s / "log.txt"), "\r\n[   1/   2] ");
      if (!bPausing) usleep(10000);
    }
    bSent = kill(pid, SIGINT) == 0;
  });
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bPausing) << "the signal came in the pause after line 1";
  EXPECT_TRUE(recordOf(records(rec), "a")) << "line 1 ran before the pause";
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_EQ(lastLine(r.out), "Canceled by the demand.");
  EXPECT_FALSE(recordOf(records(rec), "b"));
}

}  // namespace

namespace {

TEST(OrvInterrupt, AChildThatNeverReadsItsInputCanBeStopped) {
  // More child input than a pipe holds, to a child that never reads it.
  tScratch s;
  const fs::path pidFile = s / "pid";
  writeFile(s / "cmd.txt", childPath() + " --pidfile " + pidFile.string() + " --forever\n");
  bool bAlive = false, bSent = false;
  tRun r = runOrv({"/csi", std::string(100000, 'k'), "/cso", "log.txt", "cmd.txt"}, s.dir, {}, [&](pid_t pid) {
    const std::string szChild = waitForFile(pidFile);
    usleep(100000);
    bAlive = !szChild.empty() && !dead(static_cast<pid_t>(std::stol(szChild)));
    bSent = kill(pid, SIGINT) == 0;
  });
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bAlive) << "the signal came while the child ran, its input not read";
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "    1/   1 failed with rc=143.")) << r.out;
  EXPECT_EQ(lastLine(r.out), "Canceled by the demand.");
  EXPECT_TRUE(dead(std::stoi(readFile(pidFile))));
}

}  // namespace
