/*
** Child processes: the Linux stand-in for CreateProcess, the process handle
** and TerminateProcess. A child is started directly with execvp (never
** through a shell), with each standard stream taken from a pipe, a file
** descriptor of the caller, /dev/null or the parent's own; by default in a
** session and process group of its own (setsid) so that it and everything it
** starts can be ended together; optionally at a nice value. Waiting uses a
** pidfd, so a waiter can poll the child beside other descriptors.
**
** Users: orv's external processes (nsCompo/cExtProc) and the foundation's
** child-process files (qmLibs).
**
** Exit codes: a child that exits gives its exit status (0..255); a child
** killed by a signal gives 128 + the signal number; a child ended through
** vTerminateGroup gives the code handed to it (as TerminateProcess does).
** While the child runs, uExitCode() gives kStillActive (259).
**
** Descriptors: every descriptor this module opens has O_CLOEXEC, so a child
** started by another thread at the same time inherits none of them; the
** child gets exactly its three standard streams (descriptors the program
** itself inherited are not passed on either). Writers to the child's
** input must run with SIGPIPE ignored (a child that ended makes the write
** fail with EPIPE, reported as Windows error 109).
**
** Thread-safety: one cChildProcess may be waited for (iWait) and ended
** (vTerminateGroup) from different threads at once; the descriptor getters
** are safe after uStart returned; starting and destroying belong to the
** owner. The group registry functions are safe from any thread, and
** vKillAllGroupsNow also from a signal handler.
*/
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

// How one standard stream of the child is connected.
enum eStdio : int {
  kStdioInherit = 0,  // the parent's own stream
  kStdioNull,         // /dev/null
  kStdioPipe,         // a new pipe; the parent keeps the other end
  kStdioFd,           // the caller's descriptor (the caller keeps and closes it)
  kStdioToStdout,     // standard error only: the same as the child's stdout
};

struct tSpawnSpec {
  std::vector<std::string> vArgs;  // vArgs[0]: the program, found on PATH
  eStdio eStdin = kStdioPipe;
  eStdio eStdout = kStdioPipe;
  eStdio eStderr = kStdioPipe;
  int iStdinFd = -1;   // with kStdioFd
  int iStdoutFd = -1;  // with kStdioFd
  int iStderrFd = -1;  // with kStdioFd
  bool bNewSession = true;        // setsid: own session and process group
  bool bSetNice = false;          // set the child's nice value to iNice
  int iNice = 0;                  // absolute nice value (-20..19)
  bool bNonBlockingReads = false; // O_NONBLOCK on the parent's read ends
};

class cChildProcess {
 public:
  static constexpr uint32_t kStillActive = 259;
  // Grace time of the destructor for a child still running.
  static constexpr int kDefaultGraceMs = 3000;

  cChildProcess() = default;
  cChildProcess(const cChildProcess&) = delete;
  cChildProcess& operator=(const cChildProcess&) = delete;
  // Closes the parent's ends; a child still running is ended with its group
  // (kDefaultGraceMs) and reaped, so no zombie and no orphan group is left.
  ~cChildProcess();

  // Starts the child. Returns 0, or the Windows error number of the failure
  // (also the calling thread's last error): no words (2), the program not
  // found (2), not executable (5), no descriptors, ... Once per object.
  uint32_t uStart(const tSpawnSpec& rSpec);

  pid_t iPid() const { return m_iPid; }
  int iPidFd() const { return m_iPidFd; }
  // The parent's pipe ends (-1 where the stream is no pipe or was closed).
  int iStdinFd() const { return m_iStdin; }
  int iStdoutFd() const { return m_iStdout; }
  int iStderrFd() const { return m_iStderr; }
  void vCloseStdin();
  void vCloseStdout();
  void vCloseStderr();
  // True when the nice value could not be set (no privilege to raise the
  // priority); the child runs at the parent's priority then.
  bool bNiceRefused() const { return m_bNiceRefused; }

  // Waits up to iTimeoutMs (-1 without limit) for the child to end and reaps
  // it. Returns 1 when it has ended, 0 on time-out, -1 on failure (last
  // error set).
  int iWait(int iTimeoutMs);
  // The exit code (see above); kStillActive until the child was reaped.
  uint32_t uExitCode();

  // Ends the child and every process of its group: SIGTERM, then after
  // iGraceMs SIGKILL to what is left; returns once the child is reaped and
  // the group holds no live process (or SIGKILL was sent). The exit code
  // becomes uExitCode unless the child had ended already. Without a group
  // of its own only the child is signalled.
  void vTerminateGroup(uint32_t uExitCode, int iGraceMs);
  // The same, but the exit code stays what the child's end gives: 128 + the
  // signal that ended it (SIGTERM 143, SIGKILL 137), or its own code when
  // it exited by itself meanwhile.
  void vEndGroup(int iGraceMs);

 private:
  void vEnd(bool bSetCode, uint32_t uExitCode, int iGraceMs);
  bool bReapLocked(bool bBlock);  // m_mtx held
  void vCloseAll();

  std::mutex m_mtx;
  pid_t m_iPid = -1;
  int m_iPidFd = -1;
  int m_iStdin = -1;
  int m_iStdout = -1;
  int m_iStderr = -1;
  bool m_bNewSession = false;
  bool m_bNiceRefused = false;
  bool m_bReaped = false;
  bool m_bTerminated = false;    // vTerminateGroup chose the exit code
  uint32_t m_uTermCode = 0;
  uint32_t m_uExitCode = kStillActive;
};

// The largest number of children (each with two threads of its starter:
// one that waits and one that reads) the machine lets one program run at
// once: the process limit of the user (RLIMIT_NPROC, which counts threads)
// and the system's thread limit, each divided by three, and never more
// than the group registry below can hold.
int iMaxChildDegree();

// Live (not zombie) processes whose process group is iPgid.
int iLiveGroupMembers(pid_t iPgid);

// The registry of the process groups of children (those started with
// bNewSession). A group stays in it while any of its processes lives, even
// after its leader was reaped; the child's destructor takes an empty group
// out, and a full registry forgets the empty ones. Ends every registered
// group as vTerminateGroup does: SIGTERM to all, SIGKILL after iGraceMs to
// what is left (at once with 0), and returns when they are gone. For a
// second interruption.
void vTerminateAllGroups(int iGraceMs);
// Async-signal-safe: SIGKILL to every registered group at once.
void vKillAllGroupsNow();

}  // namespace pf
