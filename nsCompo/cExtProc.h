/*
** The external process: the job that runs one command line of orv as a
** child process. It sets up the child's standard input (a "<" file or a pipe
** that receives the child-input text and is then closed) and standard output
** (a ">" or ">>" file or a pipe; standard error joins the output pipe, or has
** a pipe of its own when the output goes to a file), starts the child
** directly (no shell: the line is split into words with the Microsoft C
** runtime's rules and the program is found on PATH) in a process group of
** its own at the nice value of the priority class, collects what it writes
** on a reader thread (with the optional silence time-out), shows a running
** line while it waits (rewritten with a carriage return on a terminal,
** written once when the wait is over elsewhere), ends the child's group when
** the run is stopped (its status then reads 128 + the signal that ended
** it), and writes one status line and one block with the child's output to
** the sink. A '<' or '>' inside double quotes is text, not a redirection.
**
** Ownership: the job pool owns the job; the sink, the elapsed slot, the
** child-input text and the time-out belong to the run and outlive it.
** Thread-safety: execute runs on one job thread; the reader thread shares
** the child and the output buffer with it, joined before either is used.
*/
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "nsCompo/cJobPool.h"
#include "nsCompo/cLogStream.h"
#include "nsCompo/cSimpleThread.h"
#include "nsCompo/cStatCounter.h"
#include "platform/pfPriority.h"
#include "platform/pfProcess.h"

namespace nsCompo {

// Win32 priority classes (the platform's) and the nice values that stand
// for them.
using pf::kAboveNormalPriorityClass;
using pf::kBelowNormalPriorityClass;
using pf::kHighPriorityClass;
using pf::kIdlePriorityClass;
using pf::kNormalPriorityClass;
using pf::kRealtimePriorityClass;
// idle 19, below normal 10, normal 0, above normal -5, high -10, realtime -20.
int niceOfPriorityClass(uint32_t uClass);

// Where a command line's redirections lead.
struct tRedirections {
  std::string commandArguments;  // the arguments before the first operator
  bool hasInput = false;
  std::string inputName;         // after the first "<"
  bool hasOutput = false;
  std::string outputName;        // after the first ">"
  bool append = false;           // ">>"
};
// Splits the arguments of a line: an operator is a "<" or ">" outside
// double quotes; the name after it skips tabs, line ends, blanks, "<", ">"
// and "|" and runs to the next such character (a name in double quotes is
// taken whole, without them); the command's own arguments end at the first
// operator.
tRedirections parseRedirections(const std::string& szArguments);

// Expands, as a shell would, each word that holds '*', '?' or '[' and was
// not grouped by double quotes (the program word too): the names of the
// working directory that match it replace the word, sorted in byte order
// (a directory part without such characters stands in front of each
// name; a name that begins with '.' needs a pattern that does too). A word
// without a match, or with such a character in its directory part, stays
// as written. vQuoted holds one flag per word, as pf::vSplitCommandLine
// gives them.
void expandWildcards(std::vector<std::string>* pWords, const std::vector<bool>& vQuoted);

class cExtProc : public cConcurrence, public cSimpleThread<cExtProc>, public cStatCounter<std::string> {
 public:
  // The job's timer starts here, so a line's seconds include the wait for
  // a free worker.
  cExtProc(std::string szProgram, std::string szArguments, std::string szTag, double* pElapsed, bool bIgnore,
           uint16_t uShowWindow, uint32_t uPriorityClass, cLogStream* pSink, const std::string* pChildInput,
           const int* pTimeout);
  // Laps the timer and waits for the reader thread.
  ~cExtProc() override;

  // Runs the line. True to go on; false when the child could not be started
  // or ended with a code other than 0 and is not ignored. Throws
  // cApplicationError "Can not open the file for stdin." / "... stdout."
  // when a redirection file cannot be opened, and "Error - Failed
  // initialization of a Thread." (after ending the child) when its reader
  // thread cannot start.
  bool execute() override;

  // Process-wide counters of the readers (they drive the progress display).
  static std::atomic<int64_t> totalBytes;
  static std::atomic<int> progressCounter;

 private:
  unsigned readChildOutput(void*);
  int waitChildOutput();
  void stopChild();
  double lapSeconds();

  std::string m_program, m_arguments, m_tag;
  double* m_elapsed;
  bool m_ignore;
  // Kept as the caller gives it; a child here has no window to show.
  [[maybe_unused]] uint16_t m_showWindow;
  uint32_t m_priorityClass;
  cLogStream* m_sink;
  const std::string* m_childInput;
  const int* m_timeout;

  pf::cChildProcess m_child;
  int m_readFd = -1;  // the pipe the reader collects
  // The reader's bytes, in chunks (no copy when the output grows).
  std::deque<std::string> m_output;
};

}  // namespace nsCompo
