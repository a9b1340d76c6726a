// Child processes: start without a shell, pipes and files, sessions, nice
// values, exit codes, and ending whole process groups.
#include "platform/pfProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/pfError.h"
#include "qmTestKit.h"

namespace {

namespace fs = std::filesystem;

pf::tSpawnSpec spec(std::vector<std::string> vArgs) {
  pf::tSpawnSpec s;
  s.vArgs = std::move(vArgs);
  return s;
}

std::string readAll(int iFd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(iFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

// Gone, or a zombie waiting for its reaper: it runs no more.
bool bDead(pid_t iPid) {
  std::ifstream f("/proc/" + std::to_string(iPid) + "/stat");
  if (!f) return true;
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  return p == std::string::npos || p + 2 >= s.size() || s[p + 2] == 'Z' || s[p + 2] == 'X';
}

// Reads one line (the pid a script prints) from a pipe.
pid_t readPid(int iFd) {
  std::string s;
  char c;
  while (read(iFd, &c, 1) == 1 && c != '\n') s += c;
  return static_cast<pid_t>(std::atoi(s.c_str()));
}

TEST(PfProcess, ExitCodesAsTheChildGivesThem) {
  struct {
    std::vector<std::string> vArgs;
    uint32_t uCode;
  } cases[] = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "exit 255"}, 255},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
  };
  for (auto& c : cases) {
    pf::cChildProcess p;
    pf::tSpawnSpec s = spec(c.vArgs);
    s.eStdin = s.eStdout = s.eStderr = pf::kStdioNull;
    ASSERT_EQ(p.uStart(s), 0u) << c.vArgs.back();
    EXPECT_EQ(p.iWait(-1), 1);
    EXPECT_EQ(p.uExitCode(), c.uCode) << c.vArgs.back();
  }
}

TEST(PfProcess, StartFailuresGiveWindowsNumbers) {
  qmtest::tScratch d("pfProcess");
  fs::path pNoExec = d.dir / "noexec";
  std::ofstream(pNoExec) << "#!/bin/sh\n";
  fs::permissions(pNoExec, fs::perms::owner_read | fs::perms::owner_write);
  struct {
    std::vector<std::string> vArgs;
    uint32_t uCode;
  } cases[] = {
      {{}, pf::kErrFileNotFound},
      {{""}, pf::kErrFileNotFound},
      {{"no-such-program-anywhere"}, pf::kErrFileNotFound},
      {{"/no/such/dir/prog"}, pf::kErrFileNotFound},
      {{pNoExec.string()}, pf::kErrAccessDenied},
  };
  for (auto& c : cases) {
    pf::cChildProcess p;
    EXPECT_EQ(p.uStart(spec(c.vArgs)), c.uCode);
    EXPECT_EQ(pf::uGetLastError(), c.uCode);
    EXPECT_EQ(p.iPid(), -1);
    EXPECT_EQ(p.iStdinFd(), -1);
    EXPECT_EQ(p.iStdoutFd(), -1);
  }
}

TEST(PfProcess, ArgumentsReachTheProgramUnchanged) {
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"printf", "[%s]", "a b", "*", "$HOME", "\"q\"", "日本"});
  s.eStdin = pf::kStdioNull;
  s.eStderr = pf::kStdioToStdout;
  ASSERT_EQ(p.uStart(s), 0u);
  EXPECT_EQ(readAll(p.iStdoutFd()), "[a b][*][$HOME][\"q\"][日本]");
  EXPECT_EQ(p.iWait(-1), 1);
  EXPECT_EQ(p.uExitCode(), 0u);
}

TEST(PfProcess, StandardErrorJoinsStandardOutputInOrder) {
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"sh", "-c", "echo one; echo two >&2; echo three; echo four >&2"});
  s.eStderr = pf::kStdioToStdout;
  ASSERT_EQ(p.uStart(s), 0u);
  p.vCloseStdin();
  EXPECT_EQ(readAll(p.iStdoutFd()), "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(p.iWait(-1), 1);
}

TEST(PfProcess, SeparateStandardErrorPipe) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"sh", "-c", "echo out; echo err >&2"})), 0u);
  ASSERT_GE(p.iStderrFd(), 0);
  EXPECT_EQ(readAll(p.iStdoutFd()), "out\n");
  EXPECT_EQ(readAll(p.iStderrFd()), "err\n");
  EXPECT_EQ(p.iWait(-1), 1);
}

TEST(PfProcess, InputPipeEndsWhenClosed) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"cat"})), 0u);
  const std::string szText = "scott/tiger@db\r\n";
  ASSERT_EQ(write(p.iStdinFd(), szText.data(), szText.size()), static_cast<ssize_t>(szText.size()));
  p.vCloseStdin();  // cat ends at the end of its input
  EXPECT_EQ(p.iStdinFd(), -1);
  EXPECT_EQ(readAll(p.iStdoutFd()), szText);
  EXPECT_EQ(p.iWait(-1), 1);
  EXPECT_EQ(p.uExitCode(), 0u);
}

TEST(PfProcess, FilesAndNullAsStandardStreams) {
  qmtest::tScratch d("pfProcess");
  std::ofstream(d.dir / "in.txt") << "from the file\n";
  int iIn = open((d / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  int iOut = open((d / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(iIn, 0);
  ASSERT_GE(iOut, 0);
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"sh", "-c", "cat; echo to-null >&2"});
  s.eStdin = pf::kStdioFd;
  s.iStdinFd = iIn;
  s.eStdout = pf::kStdioFd;
  s.iStdoutFd = iOut;
  s.eStderr = pf::kStdioNull;
  ASSERT_EQ(p.uStart(s), 0u);
  close(iIn);
  close(iOut);
  EXPECT_EQ(p.iStdinFd(), -1);
  EXPECT_EQ(p.iStdoutFd(), -1);
  EXPECT_EQ(p.iStderrFd(), -1);
  EXPECT_EQ(p.iWait(-1), 1);
  std::ifstream f(d / "out.txt");
  std::string szGot((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(szGot, "from the file\n");
}

TEST(PfProcess, ChildGetsOnlyItsThreeStreams) {
  // Two children at once: the second must not hold the first one's pipes.
  pf::cChildProcess a, b;
  ASSERT_EQ(a.uStart(spec({"sleep", "5"})), 0u);
  ASSERT_EQ(b.uStart(spec({"sleep", "5"})), 0u);
  // The dynamic loader of the new program opens its libraries for a moment;
  // a leaked descriptor stays.
  std::set<std::string> vFds;
  for (int i = 0; i < 200; ++i) {
    vFds.clear();
    for (auto& e : fs::directory_iterator("/proc/" + std::to_string(b.iPid()) + "/fd"))
      vFds.insert(e.path().filename().string());
    if (vFds.size() == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(vFds, (std::set<std::string>{"0", "1", "2"}));
  a.vTerminateGroup(1, 1000);
  b.vTerminateGroup(1, 1000);
}

TEST(PfProcess, OwnSessionAndProcessGroup) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"sleep", "5"})), 0u);
  EXPECT_EQ(getsid(p.iPid()), p.iPid());
  EXPECT_EQ(getpgid(p.iPid()), p.iPid());
  EXPECT_EQ(pf::iLiveGroupMembers(p.iPid()), 1);
  p.vTerminateGroup(1, 1000);

  pf::cChildProcess q;
  pf::tSpawnSpec s = spec({"sleep", "5"});
  s.bNewSession = false;
  ASSERT_EQ(q.uStart(s), 0u);
  EXPECT_EQ(getpgid(q.iPid()), getpgid(0));
  q.vTerminateGroup(7, 1000);
  EXPECT_EQ(q.uExitCode(), 7u);
}

TEST(PfProcess, NiceValue) {
  const int iOwn = getpriority(PRIO_PROCESS, 0);
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"sleep", "5"});
  s.bSetNice = true;
  s.iNice = 19;  // lowering is always allowed
  ASSERT_EQ(p.uStart(s), 0u);
  EXPECT_FALSE(p.bNiceRefused());
  EXPECT_EQ(getpriority(PRIO_PROCESS, p.iPid()), 19);
  p.vTerminateGroup(1, 1000);

  // Raising needs privilege: refused without it, and the child still runs.
  pf::cChildProcess q;
  s.iNice = iOwn - 5 < -20 ? -20 : iOwn - 5;
  ASSERT_EQ(q.uStart(s), 0u);
  if (geteuid() == 0) {
    EXPECT_FALSE(q.bNiceRefused());
    EXPECT_EQ(getpriority(PRIO_PROCESS, q.iPid()), s.iNice);
  } else {
    EXPECT_TRUE(q.bNiceRefused());
    EXPECT_EQ(getpriority(PRIO_PROCESS, q.iPid()), iOwn);
  }
  q.vTerminateGroup(1, 1000);
}

TEST(PfProcess, WaitTimesOutWhileRunningAndStillActiveCode) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"sleep", "5"})), 0u);
  EXPECT_EQ(p.iWait(0), 0);
  EXPECT_EQ(p.iWait(20), 0);
  EXPECT_EQ(p.uExitCode(), pf::cChildProcess::kStillActive);
  // The pidfd polls readable once the child has ended.
  kill(p.iPid(), SIGKILL);
  struct pollfd fd = {p.iPidFd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, -1), 1);
  EXPECT_EQ(p.iWait(0), 1);
  EXPECT_EQ(p.uExitCode(), 128u + SIGKILL);
}

TEST(PfProcess, TerminateEndsTheWholeGroupAfterGrace) {
  // The child ignores SIGTERM and has a grandchild that ignores it too:
  // both must be gone once vTerminateGroup returns.
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"sh", "-c", "trap '' TERM; sh -c 'trap \"\" TERM; echo $$; exec sleep 100'; wait"});
  s.eStderr = pf::kStdioNull;
  ASSERT_EQ(p.uStart(s), 0u);
  pid_t iGrand = readPid(p.iStdoutFd());
  ASSERT_GT(iGrand, 0);
  EXPECT_EQ(getpgid(iGrand), p.iPid());
  p.vTerminateGroup(4294967295u, 200);
  EXPECT_EQ(p.uExitCode(), 4294967295u);
  EXPECT_TRUE(bDead(iGrand));
  EXPECT_EQ(pf::iLiveGroupMembers(p.iPid()), 0);
}

TEST(PfProcess, TerminateOfAPoliteChildEndsWithinGrace) {
  pf::cChildProcess p;
  pf::tSpawnSpec s = spec({"sh", "-c", "sleep 100 & echo $!; wait"});
  ASSERT_EQ(p.uStart(s), 0u);
  pid_t iGrand = readPid(p.iStdoutFd());
  ASSERT_GT(iGrand, 0);
  p.vTerminateGroup(4294967294u, 60000);  // SIGTERM is enough: no 60 s wait
  EXPECT_EQ(p.uExitCode(), 4294967294u);
  EXPECT_TRUE(bDead(iGrand));
}

TEST(PfProcess, TerminateAfterTheEndKeepsTheExitCode) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"sh", "-c", "exit 5"})), 0u);
  EXPECT_EQ(p.iWait(-1), 1);
  p.vTerminateGroup(1, 100);
  EXPECT_EQ(p.uExitCode(), 5u);
}

// Ended the moment it started: the start returns only once the child has
// its own group, also where vfork is a plain fork that does not hold the
// parent until the exec (as under the thread sanitizer), so the end reaches
// it. A stuck end is freed by a kill of our own and fails.
TEST(PfProcess, TerminateRightAfterTheStartEndsTheChild) {
  for (int i = 0; i < 20; ++i) {
    pf::cChildProcess p;
    ASSERT_EQ(p.uStart(spec({"sleep", "1000"})), 0u);
    std::atomic<bool> bEnded{false};
    std::thread t([&] {
      p.vTerminateGroup(9, 0);
      bEnded = true;
    });
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bEnded && std::chrono::steady_clock::now() < tDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool bInTime = bEnded;
    if (!bInTime) kill(p.iPid(), SIGKILL);
    t.join();
    ASSERT_TRUE(bInTime) << "start " << i << ": the end did not reach the child";
    EXPECT_EQ(p.iWait(0), 1);
    EXPECT_EQ(p.uExitCode(), 9u);
  }
}

TEST(PfProcess, WaitAndTerminateFromTwoThreads) {
  pf::cChildProcess p;
  ASSERT_EQ(p.uStart(spec({"sleep", "100"})), 0u);
  int iWaited = 0;
  std::thread t([&] { iWaited = p.iWait(-1); });
  p.vTerminateGroup(42, 1000);
  t.join();
  EXPECT_EQ(iWaited, 1);
  EXPECT_EQ(p.uExitCode(), 42u);
}

TEST(PfProcess, DestructorEndsARunningChild) {
  pid_t iPid;
  {
    pf::cChildProcess p;
    ASSERT_EQ(p.uStart(spec({"sleep", "100"})), 0u);
    iPid = p.iPid();
  }
  EXPECT_TRUE(bDead(iPid));
}

TEST(PfProcess, TerminateAllGroupsEndsEveryRegisteredGroup) {
  pf::cChildProcess a, b;
  pf::tSpawnSpec s = spec({"sh", "-c", "trap '' TERM; sleep 100 & echo $!; wait"});
  ASSERT_EQ(a.uStart(s), 0u);
  ASSERT_EQ(b.uStart(s), 0u);
  pid_t ga = readPid(a.iStdoutFd()), gb = readPid(b.iStdoutFd());
  pf::vTerminateAllGroups(200);
  EXPECT_EQ(a.iWait(5000), 1);
  EXPECT_EQ(b.iWait(5000), 1);
  EXPECT_EQ(a.uExitCode(), 128u + SIGKILL);  // ignored SIGTERM, then killed
  // The grandchildren are reaped by init: wait (bounded) until they are.
  for (int i = 0; i < 3000 && !(bDead(ga) && bDead(gb)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(bDead(ga));
  EXPECT_TRUE(bDead(gb));
}

TEST(PfProcess, KillAllGroupsNowIsImmediate) {
  pf::cChildProcess a;
  ASSERT_EQ(a.uStart(spec({"sleep", "100"})), 0u);
  pf::vKillAllGroupsNow();
  EXPECT_EQ(a.iWait(5000), 1);
  EXPECT_EQ(a.uExitCode(), 128u + SIGKILL);
}

}  // namespace
