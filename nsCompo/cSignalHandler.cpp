/*
** Run and cancel flags, and the signal thread of orv; see cSignalHandler.h.
*/
#include "nsCompo/cSignalHandler.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "nsCompo/cOstream.h"
#include "platform/pfProcess.h"

namespace nsCompo {

std::atomic<bool> runFlag{true};
std::atomic<bool> cancelFlag{false};

int runFlagFd() {
  static int iFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return iFd;
}

void clearRunFlag() {
  runFlag = false;
  uint64_t u = 1;
  ssize_t r = write(runFlagFd(), &u, sizeof u);  // never read: stays readable
  (void)r;
}

void cSignalHandler::interrupt() {
  cLockGuard g(consoleLock());
  clearRunFlag();
  cancelFlag = true;
  cConsole::instance() << '\n' << "Canceled." << std::endl;
}

namespace {
std::atomic<int> gReceived{0};
std::atomic<void (*)()> gFatalHook{nullptr};
}  // namespace

void cSignalHandler::raiseInterruption() { onSignal(SIGINT); }

void cSignalHandler::setFatalHook(void (*fn)()) { gFatalHook = fn; }

void cSignalHandler::runFatalHook() {
  if (void (*fn)() = gFatalHook.load()) fn();
}

void cSignalHandler::onSignal(int iSig) {
  if (++gReceived == 1) {
    interrupt();
    return;
  }
  // A second signal: nobody waits for the run any longer. Kill every
  // child's group at once, then end the program as the signal would have.
  runFatalHook();
  pf::vTerminateAllGroups(0);
  signal(iSig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, iSig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(iSig);
  // Still here (the signal is ignored where it was raised): end anyway.
  _exit(128 + iSig);
}

cSignalHandler::cSignalHandler() {
  runFlagFd();
  sigemptyset(&m_handled);
  for (int iSig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa;
    if (sigaction(iSig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) continue;
    sigaddset(&m_handled, iSig);
  }
  pthread_sigmask(SIG_BLOCK, &m_handled, &m_oldMask);
  m_signalFd = signalfd(-1, &m_handled, SFD_CLOEXEC);
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  m_thread = std::thread([this] { loop(); });
}

cSignalHandler::~cSignalHandler() {
  uint64_t u = 1;
  ssize_t r = write(m_stopFd, &u, sizeof u);
  (void)r;
  if (m_thread.joinable()) m_thread.join();
  close(m_signalFd);
  close(m_stopFd);
  pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

void cSignalHandler::loop() {
  for (;;) {
    struct pollfd a[2] = {{m_signalFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    int r = poll(a, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (a[1].revents & POLLIN)) return;
    struct signalfd_siginfo si;
    if (read(m_signalFd, &si, sizeof si) != static_cast<ssize_t>(sizeof si)) continue;
    onSignal(static_cast<int>(si.ssi_signo));
  }
}

}  // namespace nsCompo
