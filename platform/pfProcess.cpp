/*
** Child processes on vfork/execvp with pipes, setsid, nice values and pidfds;
** see pfProcess.h. Used by orv's external processes and the foundation's
** child-process files.
*/
#include "platform/pfProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/pfError.h"

namespace pf {
namespace {

using tClock = std::chrono::steady_clock;

// ---- registry of the groups of running children --------------------------

constexpr int kMaxGroups = 4096;
std::atomic<pid_t> gGroups[kMaxGroups];
std::atomic<int> gGroupsHigh{0};  // slots in use lie below this

void vRegisterGroup(pid_t iPgid) {
  for (int iPass = 0; iPass < 2; ++iPass) {
    for (int i = 0; i < kMaxGroups; ++i) {
      pid_t iFree = 0;
      if (gGroups[i].compare_exchange_strong(iFree, iPgid)) {
        int iHigh = gGroupsHigh.load();
        while (iHigh < i + 1 && !gGroupsHigh.compare_exchange_weak(iHigh, i + 1)) {
        }
        return;
      }
    }
    // Full: forget the groups that hold no live process any more.
    for (int i = 0; i < kMaxGroups; ++i) {
      pid_t iOld = gGroups[i].load();
      if (iOld > 0 && iLiveGroupMembers(iOld) == 0) gGroups[i].compare_exchange_strong(iOld, 0);
    }
  }
  // Still full: the group is still ended by its own owner, only not by the
  // process-wide clean-up.
}

void vUnregisterGroup(pid_t iPgid) {
  const int iHigh = gGroupsHigh.load();
  for (int i = 0; i < iHigh; ++i) {
    pid_t iExpected = iPgid;
    if (gGroups[i].compare_exchange_strong(iExpected, 0)) return;
  }
}

// ---- small helpers --------------------------------------------------------

int iSysPidfdOpen(pid_t iPid) { return static_cast<int>(syscall(SYS_pidfd_open, iPid, 0)); }

int iSysPidfdSignal(int iPidFd, int iSig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, iPidFd, iSig, nullptr, 0));
}

void vCloseFd(int* pFd) {
  if (*pFd >= 0) {
    close(*pFd);
    *pFd = -1;
  }
}

int iRemainingMs(tClock::time_point tDeadline) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - tClock::now()).count();
  return d < 0 ? 0 : static_cast<int>(d);
}

void vSleepMs(int iMs) { std::this_thread::sleep_for(std::chrono::milliseconds(iMs)); }

// Everything the child needs, prepared before vfork so that the child runs
// only async-signal-safe calls (and execvp) on memory it shares with us.
struct tChildSetup {
  char* const* pArgv;
  int aiSrc[3];       // descriptor for stdin/stdout/stderr, -1 inherit
  bool bErrToOut;
  bool bNewSession;
  bool bSetNice;
  int iNice;
  // The write end of the report pipe (close-on-exec): the child writes a
  // tReport for a refused nice value and for a failed start; its exec or
  // exit closes it, which ends the parent's read.
  int iReportFd;
};

// What the child reports through the pipe: kNice (it runs on, at its old
// nice value) or kExec (it exits, not started), with errno.
struct tReport {
  int iKind;
  int iErrno;
};
enum { kReportNice = 1, kReportExec = 2 };

// Runs in the child: a report of whole records (a pipe takes up to
// PIPE_BUF bytes in one piece).
void vChildReport(int iReportFd, int iKind, int iErrno) {
  const tReport r = {iKind, iErrno};
  while (write(iReportFd, &r, sizeof r) < 0 && errno == EINTR) {
  }
}

// Moves a descriptor that sits on 0, 1 or 2 above them, so that the dup2
// calls below never overwrite a source still needed.
int iChildLift(int iFd) {
  if (iFd < 0 || iFd > 2) return iFd;
  return fcntl(iFd, F_DUPFD_CLOEXEC, 3);
}

[[noreturn]] void vChildFail(int iReportFd, int iErrno) {
  vChildReport(iReportFd, kReportExec, iErrno ? iErrno : EINVAL);
  _exit(127);
}

// Runs in the vforked child: nothing here may return, allocate or touch
// state of the parent; what it has to say goes through the report pipe.
[[noreturn]] void vChildExec(tChildSetup* s) {
  // Signals: default actions (a handler of ours must never run in this
  // shared memory) and an empty mask, whatever the parent blocks (its
  // signal thread) or ignores (SIGPIPE).
  struct sigaction sa, old;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int iSig = 1; iSig < NSIG; ++iSig) {
    if (iSig == SIGKILL || iSig == SIGSTOP) continue;
    if (sigaction(iSig, nullptr, &old) != 0) continue;
    if (old.sa_handler != SIG_DFL) sigaction(iSig, &sa, nullptr);
  }
  sigset_t tEmpty;
  sigemptyset(&tEmpty);
  sigprocmask(SIG_SETMASK, &tEmpty, nullptr);

  if (s->bNewSession) setsid();
  // the report pipe leaves 0-2 to the streams below (its descriptor is the
  // child's own: s is the parent's memory)
  const int iReportFd = iChildLift(s->iReportFd);
  if (iReportFd < 0) _exit(127);
  if (s->bSetNice && setpriority(PRIO_PROCESS, 0, s->iNice) != 0) vChildReport(iReportFd, kReportNice, errno);

  int aiSrc[3];
  for (int k = 0; k < 3; ++k) {
    aiSrc[k] = s->aiSrc[k];
    if (aiSrc[k] < 0) continue;
    aiSrc[k] = iChildLift(aiSrc[k]);
    if (aiSrc[k] < 0) vChildFail(iReportFd, errno);
  }
  for (int k = 0; k < 3; ++k)
    if (aiSrc[k] >= 0 && dup2(aiSrc[k], k) < 0) vChildFail(iReportFd, errno);
  if (s->bErrToOut && dup2(1, 2) < 0) vChildFail(iReportFd, errno);
  // Descriptors the parent inherited without O_CLOEXEC stay with it.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  execvp(s->pArgv[0], s->pArgv);
  vChildFail(iReportFd, errno);
}

// vfork: the child borrows our memory until it execs, so starting costs no
// copy of the page tables (and no copy-on-write faults afterwards in a
// program with threads). Every signal is blocked meanwhile, so that no
// handler runs in the child before it has reset them. A function of its own,
// so that no caller's variables live across the second return.
__attribute__((noinline)) pid_t iVforkExec(tChildSetup* s, int* piErrno) {
  sigset_t tAll, tOld;
  sigfillset(&tAll);
  pthread_sigmask(SIG_SETMASK, &tAll, &tOld);
  pid_t iPid = vfork();
  if (iPid == 0) vChildExec(s);
  *piErrno = errno;
  pthread_sigmask(SIG_SETMASK, &tOld, nullptr);
  return iPid;
}

// Reads "S ppid pgrp" of /proc/<pid>/stat; false when the process is gone.
bool bReadStat(const char* szPid, char* pState, pid_t* pPgrp) {
  char szPath[64];
  snprintf(szPath, sizeof szPath, "/proc/%s/stat", szPid);
  int iFd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) return false;
  char szBuf[512];
  ssize_t n = read(iFd, szBuf, sizeof szBuf - 1);
  close(iFd);
  if (n <= 0) return false;
  szBuf[n] = '\0';
  // The command name may hold blanks and parentheses: the fields follow the
  // last ')'.
  const char* p = strrchr(szBuf, ')');
  if (!p) return false;
  char cState = 0;
  int iPpid = 0, iPgrp = 0;
  if (sscanf(p + 1, " %c %d %d", &cState, &iPpid, &iPgrp) != 3) return false;
  *pState = cState;
  *pPgrp = iPgrp;
  return true;
}

}  // namespace

// ---- group helpers ----------------------------------------------------------

int iMaxChildDegree() {
  long long iLimit = kMaxGroups;
  struct rlimit rl;
  if (getrlimit(RLIMIT_NPROC, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    iLimit = std::min<long long>(iLimit, static_cast<long long>(rl.rlim_cur) / 3);
  char szBuf[64];
  int iFd = open("/proc/sys/kernel/threads-max", O_RDONLY | O_CLOEXEC);
  if (iFd >= 0) {
    const ssize_t n = read(iFd, szBuf, sizeof szBuf - 1);
    close(iFd);
    if (n > 0) {
      szBuf[n] = '\0';
      const long long iThreads = atoll(szBuf);
      if (iThreads > 0) iLimit = std::min<long long>(iLimit, iThreads / 3);
    }
  }
  return iLimit < 1 ? 1 : static_cast<int>(iLimit);
}

int iLiveGroupMembers(pid_t iPgid) {
  if (iPgid <= 0) return 0;
  if (kill(-iPgid, 0) != 0 && errno == ESRCH) return 0;
  // The group exists, but zombies count for kill(): look at the states.
  DIR* pDir = opendir("/proc");
  if (!pDir) return 1;
  int iLive = 0;
  while (struct dirent* pEnt = readdir(pDir)) {
    if (pEnt->d_name[0] < '0' || pEnt->d_name[0] > '9') continue;
    char cState = 0;
    pid_t iPgrp = 0;
    if (!bReadStat(pEnt->d_name, &cState, &iPgrp)) continue;
    if (iPgrp == iPgid && cState != 'Z' && cState != 'X') ++iLive;
  }
  closedir(pDir);
  return iLive;
}

void vKillAllGroupsNow() {
  const int iHigh = gGroupsHigh.load();
  for (int i = 0; i < iHigh; ++i) {
    pid_t iPgid = gGroups[i].load();
    if (iPgid > 0) kill(-iPgid, SIGKILL);
  }
}

void vTerminateAllGroups(int iGraceMs) {
  std::vector<pid_t> vGroups;
  const int iHigh = gGroupsHigh.load();
  for (int i = 0; i < iHigh; ++i) {
    pid_t iPgid = gGroups[i].load();
    if (iPgid > 0) vGroups.push_back(iPgid);
  }
  for (pid_t iPgid : vGroups) kill(-iPgid, SIGTERM);
  const auto tDeadline = tClock::now() + std::chrono::milliseconds(iGraceMs);
  for (;;) {
    bool bAny = false;
    for (pid_t iPgid : vGroups)
      if (iLiveGroupMembers(iPgid) > 0) bAny = true;
    if (!bAny) return;
    if (tClock::now() >= tDeadline) break;
    vSleepMs(10);
  }
  for (pid_t iPgid : vGroups) kill(-iPgid, SIGKILL);
  // Killed processes vanish at once unless stuck in the kernel: a bounded
  // wait so that the caller sees the groups gone.
  const auto tKillDeadline = tClock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    bool bAny = false;
    for (pid_t iPgid : vGroups)
      if (iLiveGroupMembers(iPgid) > 0) bAny = true;
    if (!bAny || tClock::now() >= tKillDeadline) return;
    vSleepMs(5);
  }
}

// ---- cChildProcess ----------------------------------------------------------

cChildProcess::~cChildProcess() {
  if (m_iPid > 0) {
    bool bReaped;
    {
      std::lock_guard<std::mutex> g(m_mtx);
      bReaped = m_bReaped || bReapLocked(false);
    }
    if (!bReaped) vTerminateGroup(1, kDefaultGraceMs);
    if (m_bNewSession && iLiveGroupMembers(m_iPid) == 0) vUnregisterGroup(m_iPid);
  }
  vCloseAll();
}

void cChildProcess::vCloseAll() {
  vCloseFd(&m_iStdin);
  vCloseFd(&m_iStdout);
  vCloseFd(&m_iStderr);
  vCloseFd(&m_iPidFd);
}

void cChildProcess::vCloseStdin() { vCloseFd(&m_iStdin); }
void cChildProcess::vCloseStdout() { vCloseFd(&m_iStdout); }
void cChildProcess::vCloseStderr() { vCloseFd(&m_iStderr); }

uint32_t cChildProcess::uStart(const tSpawnSpec& rSpec) {
  assert(m_iPid == -1 && "started once");
  if (rSpec.vArgs.empty() || rSpec.vArgs[0].empty()) return uSetLastErrorFromErrno(ENOENT);

  std::vector<char*> vArgv;
  vArgv.reserve(rSpec.vArgs.size() + 1);
  for (const std::string& s : rSpec.vArgs) vArgv.push_back(const_cast<char*>(s.c_str()));
  vArgv.push_back(nullptr);

  int aIn[2] = {-1, -1}, aOut[2] = {-1, -1}, aErr[2] = {-1, -1}, aReport[2] = {-1, -1};
  int iNull = -1;
  int iFail = 0;  // errno of the first failed step
  tChildSetup s;
  s.pArgv = vArgv.data();
  s.aiSrc[0] = s.aiSrc[1] = s.aiSrc[2] = -1;
  s.bErrToOut = false;
  s.bNewSession = rSpec.bNewSession;
  s.bSetNice = rSpec.bSetNice;
  s.iNice = rSpec.iNice;
  s.iReportFd = -1;

  auto fnNull = [&]() -> int {
    if (iNull < 0) iNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (iNull < 0 && !iFail) iFail = errno;
    return iNull;
  };
  auto fnPipe = [&](int* a) {
    if (!iFail && pipe2(a, O_CLOEXEC) != 0) iFail = errno;
  };

  switch (rSpec.eStdin) {
    case kStdioPipe: fnPipe(aIn); s.aiSrc[0] = aIn[0]; break;
    case kStdioFd: s.aiSrc[0] = rSpec.iStdinFd; break;
    case kStdioNull: s.aiSrc[0] = fnNull(); break;
    default: break;
  }
  switch (rSpec.eStdout) {
    case kStdioPipe: fnPipe(aOut); s.aiSrc[1] = aOut[1]; break;
    case kStdioFd: s.aiSrc[1] = rSpec.iStdoutFd; break;
    case kStdioNull: s.aiSrc[1] = fnNull(); break;
    default: break;
  }
  switch (rSpec.eStderr) {
    case kStdioPipe: fnPipe(aErr); s.aiSrc[2] = aErr[1]; break;
    case kStdioFd: s.aiSrc[2] = rSpec.iStderrFd; break;
    case kStdioNull: s.aiSrc[2] = fnNull(); break;
    case kStdioToStdout: s.bErrToOut = true; break;
    default: break;
  }

  fnPipe(aReport);
  s.iReportFd = aReport[1];

  pid_t iPid = -1;
  if (!iFail) {
    int iForkErrno = 0;
    iPid = iVforkExec(&s, &iForkErrno);
    if (iPid < 0) iFail = iForkErrno;
  }

  // The child's ends belong to the child now.
  vCloseFd(&aIn[0]);
  vCloseFd(&aOut[1]);
  vCloseFd(&aErr[1]);
  vCloseFd(&aReport[1]);
  vCloseFd(&iNull);

  // The child's reports, up to its exec (or exit), which ends the pipe: so
  // the start returns once the child has its session and group, its nice
  // value and its program, also where vfork is a plain fork that does not
  // hold the parent until then (as under the thread sanitizer).
  if (iPid > 0) {
    int iExecErrno = 0;
    m_bNiceRefused = false;
    for (;;) {
      tReport r;
      ssize_t k = read(aReport[0], &r, sizeof r);
      if (k < 0 && errno == EINTR) continue;
      if (k != static_cast<ssize_t>(sizeof r)) break;
      if (r.iKind == kReportNice) m_bNiceRefused = true;
      if (r.iKind == kReportExec) iExecErrno = r.iErrno;
    }
    if (iExecErrno) {
      int iStatus;
      while (waitpid(iPid, &iStatus, 0) < 0 && errno == EINTR) {
      }
      iFail = iExecErrno;
      iPid = -1;
    }
  }
  vCloseFd(&aReport[0]);

  int iPidFd = -1;
  if (iPid > 0) {
    iPidFd = iSysPidfdOpen(iPid);
    if (iPidFd < 0) {
      iFail = errno;
      kill(rSpec.bNewSession ? -iPid : iPid, SIGKILL);
      int iStatus;
      while (waitpid(iPid, &iStatus, 0) < 0 && errno == EINTR) {
      }
      iPid = -1;
    }
  }

  if (iPid <= 0) {
    vCloseFd(&aIn[1]);
    vCloseFd(&aOut[0]);
    vCloseFd(&aErr[0]);
    return uSetLastErrorFromErrno(iFail ? iFail : EINVAL);
  }

  m_iPid = iPid;
  m_iPidFd = iPidFd;
  m_iStdin = aIn[1];
  m_iStdout = aOut[0];
  m_iStderr = aErr[0];
  m_bNewSession = rSpec.bNewSession;
  if (rSpec.bNonBlockingReads) {
    for (int iFd : {m_iStdout, m_iStderr})
      if (iFd >= 0) fcntl(iFd, F_SETFL, fcntl(iFd, F_GETFL) | O_NONBLOCK);
  }
  if (m_bNewSession) vRegisterGroup(m_iPid);
  return 0;
}

bool cChildProcess::bReapLocked(bool bBlock) {
  if (m_bReaped) return true;
  if (m_iPidFd < 0) return false;
  siginfo_t si;
  memset(&si, 0, sizeof si);
  int r;
  do {
    r = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_iPidFd), &si, WEXITED | (bBlock ? 0 : WNOHANG));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    if (errno != ECHILD) return false;
    // Reaped behind our back (a SIGCHLD handler of the program): the exit
    // status is lost.
    m_uExitCode = m_bTerminated ? m_uTermCode : kErrInvalidHandle;
  } else {
    if (si.si_pid == 0) return false;  // still running
    if (m_bTerminated)
      m_uExitCode = m_uTermCode;
    else if (si.si_code == CLD_EXITED)
      m_uExitCode = static_cast<uint32_t>(si.si_status);
    else
      m_uExitCode = 128u + static_cast<uint32_t>(si.si_status);
  }
  m_bReaped = true;
  // The group stays registered while any of its processes lives (a
  // grandchild that outlived the child): a second interruption must still
  // find it. The destructor forgets it once it is empty.
  return true;
}

int cChildProcess::iWait(int iTimeoutMs) {
  {
    std::lock_guard<std::mutex> g(m_mtx);
    if (m_bReaped) return 1;
  }
  if (m_iPidFd < 0) {
    vSetLastError(kErrInvalidHandle);
    return -1;
  }
  const auto tDeadline = tClock::now() + std::chrono::milliseconds(iTimeoutMs < 0 ? 0 : iTimeoutMs);
  struct pollfd p = {m_iPidFd, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, iTimeoutMs < 0 ? -1 : iRemainingMs(tDeadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      uSetLastErrorFromErrno();
      return -1;
    }
    if (r == 0) return 0;
    break;
  }
  std::lock_guard<std::mutex> g(m_mtx);
  if (!bReapLocked(true)) {
    uSetLastErrorFromErrno();
    return -1;
  }
  return 1;
}

uint32_t cChildProcess::uExitCode() {
  std::lock_guard<std::mutex> g(m_mtx);
  if (!m_bReaped) bReapLocked(false);
  return m_uExitCode;
}

void cChildProcess::vTerminateGroup(uint32_t uExitCode, int iGraceMs) { vEnd(true, uExitCode, iGraceMs); }

void cChildProcess::vEndGroup(int iGraceMs) { vEnd(false, 0, iGraceMs); }

void cChildProcess::vEnd(bool bSetCode, uint32_t uExitCode, int iGraceMs) {
  {
    std::lock_guard<std::mutex> g(m_mtx);
    if (m_iPid <= 0) return;
    if (m_bReaped || bReapLocked(false)) return;  // ended already: nothing to end
    if (bSetCode && !m_bTerminated) {
      m_bTerminated = true;
      m_uTermCode = uExitCode;
    }
  }
  auto fnSignal = [this](int iSig) {
    if (m_bNewSession)
      kill(-m_iPid, iSig);
    else
      iSysPidfdSignal(m_iPidFd, iSig);
  };
  auto fnDone = [this]() {
    bool bReaped;
    {
      std::lock_guard<std::mutex> g(m_mtx);
      bReaped = bReapLocked(false);
    }
    return bReaped && (!m_bNewSession || iLiveGroupMembers(m_iPid) == 0);
  };

  fnSignal(SIGTERM);
  const auto tDeadline = tClock::now() + std::chrono::milliseconds(iGraceMs < 0 ? 0 : iGraceMs);
  bool bDone = false;
  for (;;) {
    if ((bDone = fnDone())) break;
    if (tClock::now() >= tDeadline) break;
    vSleepMs(iRemainingMs(tDeadline) < 10 ? iRemainingMs(tDeadline) + 1 : 10);
  }
  if (!bDone) {
    fnSignal(SIGKILL);
    // The leader cannot outlive SIGKILL: reap it.
    struct pollfd p = {m_iPidFd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> g(m_mtx);
      bReapLocked(true);
    }
    // Killed members vanish at once unless stuck in the kernel: a bounded
    // wait so that the caller sees the group gone.
    if (m_bNewSession) {
      const auto tKillDeadline = tClock::now() + std::chrono::milliseconds(1000);
      while (iLiveGroupMembers(m_iPid) > 0 && tClock::now() < tKillDeadline) vSleepMs(5);
    }
  }
}

}  // namespace pf
