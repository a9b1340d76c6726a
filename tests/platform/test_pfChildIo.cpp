// Pipe I/O with a child process: writes that wait for room beside the
// child's end and a stop event, waits for output that end with the child,
// reads of what a pipe holds, and the pipe facts.
#include "platform/pfChildIo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"
#include "platform/pfProcess.h"

namespace pfChildIoTest {

pf::tSpawnSpec spec(std::vector<std::string> vArgs) {
  pf::tSpawnSpec s;
  s.vArgs = std::move(vArgs);
  s.eStderr = pf::kStdioNull;
  s.bNonBlockingReads = true;
  return s;
}

// Everything the child writes until its pipe ends.
std::string drain(pf::cChildProcess* pChild, int iFd) {
  std::string s;
  char buf[4096];
  for (;;) {
    long n = pf::iReadAvailable(iFd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || n == -2) return s;
    if (pf::iWaitChild(pChild, iFd, nullptr, -1) < 0) return s;
  }
}

// Reads the child's output until it holds sWant (or the pipe ends).
bool bReadUntil(pf::cChildProcess* pChild, int iFd, const std::string& sWant) {
  std::string s;
  char buf[256];
  while (s.find(sWant) == std::string::npos) {
    long n = pf::iReadAvailable(iFd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || n == -2) return false;
    if (pf::iWaitChild(pChild, iFd, nullptr, -1) < 0) return false;
  }
  return true;
}

// Waits (with a generous limit) until the pipe holds iBytes.
bool bPipeHolds(int iFd, int iBytes) {
  for (int i = 0; i < 20000; ++i) {
    if (pf::iBytesInPipe(iFd) >= iBytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(PfChildIo, AWriteLargerThanThePipeReachesAChildThatReads) {
  pf::cChildProcess c;
  ASSERT_EQ(c.uStart(spec({"cat"})), 0u);
  ASSERT_TRUE(pf::bSetNonBlocking(c.iStdinFd()));
  const std::string sText(1 << 20, 'x');
  std::string sRead;
  std::thread tReader([&] { sRead = drain(&c, c.iStdoutFd()); });
  size_t iWritten = 0;
  EXPECT_EQ(pf::eWriteToChild(&c, c.iStdinFd(), sText.data(), sText.size(), nullptr, false, &iWritten),
            pf::kChildWriteDone);
  EXPECT_EQ(iWritten, sText.size());
  c.vCloseStdin();
  tReader.join();
  EXPECT_EQ(sRead.size(), sText.size());
  EXPECT_EQ(c.iWait(-1), 1);
  EXPECT_EQ(c.uExitCode(), 0u);
}

TEST(PfChildIo, AChildThatEndsWithAFullPipeEndsTheWrite) {
  for (bool bEndStops : {false, true}) {
    // A grandchild keeps the pipe open (and full) after the child's end. The
    // child says when the grandchild exists: killed before, it would leave
    // the pipe without a reader.
    pf::cChildProcess c;
    ASSERT_EQ(c.uStart(spec({"sh", "-c", "exec 3<&0; sleep 1000 <&3 & echo started; wait"})), 0u);
    ASSERT_TRUE(bReadUntil(&c, c.iStdoutFd(), "started"));
    ASSERT_TRUE(pf::bSetNonBlocking(c.iStdinFd()));
    const int iSize = pf::iSetPipeSize(c.iStdinFd(), 4096);
    ASSERT_GE(iSize, 4096);
    const std::string sText(static_cast<size_t>(iSize) * 4, 'y');
    pf::eChildWrite e = pf::kChildWriteDone;
    size_t iWritten = 0;
    std::thread tWriter([&] {
      e = pf::eWriteToChild(&c, c.iStdinFd(), sText.data(), sText.size(), nullptr, bEndStops, &iWritten);
    });
    ASSERT_TRUE(bPipeHolds(c.iStdinFd(), iSize));
    ASSERT_EQ(kill(c.iPid(), SIGKILL), 0);
    tWriter.join();
    EXPECT_EQ(e, pf::kChildWriteEnded) << bEndStops;
    EXPECT_EQ(iWritten, static_cast<size_t>(iSize)) << bEndStops;
    kill(-c.iPid(), SIGKILL);  // the grandchild
  }
}

TEST(PfChildIo, TheStopEventEndsAWriteToAChildThatNeverReads) {
  pf::cChildProcess c;
  ASSERT_EQ(c.uStart(spec({"sleep", "1000"})), 0u);
  ASSERT_TRUE(pf::bSetNonBlocking(c.iStdinFd()));
  pf::tPollEvent stop;
  ASSERT_TRUE(stop.bValid());
  const std::string sText(1 << 20, 'z');
  pf::eChildWrite e = pf::kChildWriteDone;
  std::thread tWriter([&] {
    e = pf::eWriteToChild(&c, c.iStdinFd(), sText.data(), sText.size(), &stop, true, nullptr);
  });
  ASSERT_TRUE(bPipeHolds(c.iStdinFd(), 4096));
  stop.vSet();
  tWriter.join();
  EXPECT_EQ(e, pf::kChildWriteStopped);
  c.vTerminateGroup(7, 0);
}

TEST(PfChildIo, AWriteToAChildThatClosedItsInputFailsWithBrokenPipe) {
  pf::vIgnoreBrokenPipeSignal();
  pf::cChildProcess c;
  ASSERT_EQ(c.uStart(spec({"sh", "-c", "exec 0<&-; printf closed; sleep 1000"})), 0u);
  // The child has closed its input once it says so.
  std::string sSaid;
  char buf[16];
  while (sSaid != "closed") {
    ASSERT_GE(pf::iWaitChild(&c, c.iStdoutFd(), nullptr, -1), 0);
    long n = pf::iReadAvailable(c.iStdoutFd(), buf, sizeof buf);
    ASSERT_NE(n, 0) << "the pipe ended early";
    if (n > 0) sSaid.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(pf::eWriteToChild(&c, c.iStdinFd(), "x", 1, nullptr, false, nullptr), pf::kChildWriteFailed);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrBrokenPipe);
  c.vCloseStdin();
  EXPECT_EQ(pf::eWriteToChild(&c, c.iStdinFd(), "x", 1, nullptr, false, nullptr), pf::kChildWriteFailed);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrInvalidHandle);
  c.vTerminateGroup(7, 0);
}

TEST(PfChildIo, WaitsSeeOutputTheChildsEndTheStopAndTheTime) {
  pf::cChildProcess c;
  ASSERT_EQ(c.uStart(spec({"sleep", "1000"})), 0u);
  char buf[8];
  EXPECT_EQ(pf::iReadAvailable(c.iStdoutFd(), buf, sizeof buf), -1) << "nothing there yet";
  EXPECT_EQ(pf::iWaitChild(&c, c.iStdoutFd(), nullptr, 20), 0) << "the time ran out";
  pf::tPollEvent stop;
  stop.vSet();
  EXPECT_EQ(pf::iWaitChild(&c, c.iStdoutFd(), &stop, -1), pf::kChildStopped);
  c.vTerminateGroup(7, 0);
  const int iSeen = pf::iWaitChild(&c, -1, nullptr, -1);
  EXPECT_EQ(iSeen, pf::kChildEnded);

  pf::cChildProcess d;
  ASSERT_EQ(d.uStart(spec({"printf", "hello"})), 0u);
  EXPECT_EQ(drain(&d, d.iStdoutFd()), "hello");
  EXPECT_NE(pf::iWaitChild(&d, d.iStdoutFd(), nullptr, -1) & pf::kChildPipeReady, 0) << "its end reads";
  EXPECT_EQ(d.iWait(-1), 1);
}

TEST(PfChildIo, PipeFacts) {
  int a[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  EXPECT_EQ(pf::iBytesInPipe(a[0]), 0);
  ASSERT_EQ(write(a[1], "abc", 3), 3);
  EXPECT_EQ(pf::iBytesInPipe(a[0]), 3);
  EXPECT_FALSE(pf::bPipeReaderGone(a[1]));
  EXPECT_GE(pf::iSetPipeSize(a[1], 65536 * 2), 65536 * 2);
  close(a[0]);
  EXPECT_TRUE(pf::bPipeReaderGone(a[1]));
  close(a[1]);
  EXPECT_EQ(pf::iBytesInPipe(a[1]), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrInvalidHandle);
}

}  // namespace pfChildIoTest
