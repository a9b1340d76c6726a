/*
** The external process of orv; see cExtProc.h.
*/
#include "nsCompo/cExtProc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "platform/pfPriority.h"
#include "nsCompo/cOstream.h"
#include "nsCompo/cSignalHandler.h"
#include "platform/pfChildIo.h"
#include "platform/pfCmdLine.h"
#include "platform/pfDir.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfTty.h"

namespace nsCompo {

std::atomic<int64_t> cExtProc::totalBytes{0};
std::atomic<int> cExtProc::progressCounter{0};

namespace {

const char* const kTimer = "cExtProc";
// U+2605 (black star) and 19 "*".
const char* const kMarquee = "\xE2\x98\x85*******************";
const size_t kReadChunk = 65536;
// The output is kept in chunks of this size: it grows without being copied
// to a larger buffer on the way.
const size_t kChunk = 1024 * 1024;
const uint32_t kExitTimedOut = 0xFFFFFFFEu;    // ended by the silence time-out

std::string seconds8(double d) {
  char sz[32];
  snprintf(sz, sizeof sz, "%8.3f", d);
  return sz;
}

bool isOperatorOrBlank(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '<' || c == '>' || c == '|';
}

// The file name after an operator; a name in double quotes is taken whole
// (blanks and operators included), without its quotes.
std::string nameAfter(const std::string& s, size_t iOp) {
  size_t i = iOp;
  while (i < s.size() && isOperatorOrBlank(s[i])) ++i;
  if (i < s.size() && s[i] == '"') {
    const size_t iClose = s.find('"', i + 1);
    return s.substr(i + 1, iClose == std::string::npos ? std::string::npos : iClose - i - 1);
  }
  size_t j = i;
  while (j < s.size() && !isOperatorOrBlank(s[j])) ++j;
  return s.substr(i, j - i);
}

// Opens a redirection file: "r" an existing file from its start, "w"
// created or truncated, "a" opened or created, at its end. On failure the
// message and the system text go to the console and -1 is returned.
int openRedirectFile(const std::string& szName, char cMode) {
  const uint32_t uHow = cMode == 'r'   ? pf::kOpenRead
                        : cMode == 'w' ? (pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate)
                                       : (pf::kOpenWrite | pf::kOpenCreate | pf::kOpenAppend);
  int iFd = pf::iOpenFile(szName.c_str(), uHow, 0666);
  if (iFd < 0) {
    const uint32_t uErr = pf::uGetLastError();
    cLockGuard g(consoleLock());
    cConsole::instance() << "File:" << szName << " could not open." << std::endl;
    formatMessageText(uErr);
  }
  return iFd;
}

// Writes the whole text to the child's input; a failure (the child ended
// without reading) writes the masked text and the system text. A child that
// does not read must not hold the job: the writes wait beside the child's
// end and the run flag.
void writePipeString(pf::cChildProcess* pChild, const std::string& szText) {
  const int iFd = pChild->iStdinFd();
  pf::bSetNonBlocking(iFd);
  // Ended or stopped while waiting for room: the rest is moot.
  if (pf::eWriteToChild(pChild, iFd, szText.data(), szText.size(), &runFlagEvent(), true, nullptr) !=
      pf::kChildWriteFailed)
    return;
  const uint32_t uErr = pf::uGetLastError();
  cLockGuard g(consoleLock());
  cConsole::instance() << "Could not write to pipe string:" << maskedText(szText) << std::endl;
  formatMessageText(uErr);
}

bool consoleIsTerminal() {
  static const bool b = pf::bIsTerminal(1);
  return b;
}

void traceLine(const std::string& szText) {
  cTracer& tr = cTracer::instance();
  cLockGuard g(traceLock());
  tr << szText << std::endl;
}

// The status line of a line that could not start carries no tag: this
// line names the line ("   2/  12" is line 2 of 12), its program and what
// to do, on the console and in the trace.
void reportSpawnFailure(const std::string& szTag, const std::vector<std::string>& vWords) {
  std::string szNth = szTag, szOf;
  size_t iSlash = szNth.find('/');
  if (iSlash != std::string::npos) {
    szOf = szNth.substr(iSlash + 1);
    szNth.erase(iSlash);
  }
  szNth.erase(0, szNth.find_first_not_of(' '));
  szOf.erase(0, szOf.find_first_not_of(' '));
  std::string s = "Error - Line " + szNth + (szOf.empty() ? "" : " of " + szOf) + " could not be started: ";
  if (vWords.empty())
    s += "the line names no program. Remove the empty line, or begin it with REM.";
  else
    s += "\"" + vWords.front() + "\" was not found or cannot be run. Check the program's name and PATH.";
  cDistributor d;
  d << s << std::endl;
}

}  // namespace

int niceOfPriorityClass(uint32_t uClass) { return pf::iNiceOfPriorityClass(uClass); }

tRedirections parseRedirections(const std::string& szArguments) {
  tRedirections r;
  // The first operator of each kind outside double quotes; a quote after an
  // odd number of backslashes is text (the C runtime's rule for words).
  size_t iIn = std::string::npos, iOut = std::string::npos;
  bool bQuoted = false;
  size_t iBackslashes = 0;
  for (size_t i = 0; i < szArguments.size(); ++i) {
    const char c = szArguments[i];
    if (c == '"' && iBackslashes % 2 == 0) bQuoted = !bQuoted;
    iBackslashes = c == '\\' ? iBackslashes + 1 : 0;
    if (bQuoted) continue;
    if (c == '<' && iIn == std::string::npos) iIn = i;
    if (c == '>' && iOut == std::string::npos) iOut = i;
  }
  if (iIn != std::string::npos) {
    r.hasInput = true;
    r.inputName = nameAfter(szArguments, iIn);
  }
  if (iOut != std::string::npos) {
    r.hasOutput = true;
    r.append = iOut + 1 < szArguments.size() && szArguments[iOut + 1] == '>';
    r.outputName = nameAfter(szArguments, iOut);
  }
  // The command's arguments end at the first operator of either kind, so no
  // operator or file name reaches the program as an argument.
  const size_t iCut = iIn < iOut ? iIn : iOut;
  r.commandArguments = iCut == std::string::npos ? szArguments : szArguments.substr(0, iCut);
  return r;
}

void expandWildcards(std::vector<std::string>* pWords, const std::vector<bool>& vQuoted) {
  std::vector<std::string> vOut;
  std::vector<std::string> vNames;
  for (size_t i = 0; i < pWords->size(); ++i) {
    std::string& szWord = (*pWords)[i];
    const bool bQuoted = i < vQuoted.size() && vQuoted[i];
    const size_t iSlash = szWord.rfind('/');
    const size_t iBase = iSlash == std::string::npos ? 0 : iSlash + 1;
    const bool bPattern = szWord.find_first_of("*?[", iBase) != std::string::npos;
    const bool bPatternInDir = iBase > 0 && szWord.find_first_of("*?[") < iBase;
    vNames.clear();
    if (!bQuoted && bPattern && !bPatternInDir) {
      const std::string szDir = iBase == 0 ? "." : szWord.substr(0, iBase);
      const std::string szPattern = szWord.substr(iBase);
      if (!pf::bListDirectory(szDir.c_str(), szPattern.c_str(), &vNames)) vNames.clear();
      if (szPattern[0] != '.')
        vNames.erase(std::remove_if(vNames.begin(), vNames.end(), [](const std::string& n) { return n[0] == '.'; }),
                     vNames.end());
    }
    if (vNames.empty()) {
      vOut.push_back(std::move(szWord));
      continue;
    }
    for (auto& n : vNames) vOut.push_back(szWord.substr(0, iBase) + n);
  }
  pWords->swap(vOut);
}

cExtProc::cExtProc(std::string szProgram, std::string szArguments, std::string szTag, double* pElapsed,
                   bool bIgnore, uint16_t uShowWindow, uint32_t uPriorityClass, cLogStream* pSink,
                   const std::string* pChildInput, const int* pTimeout)
    : cStatCounter<std::string>(2, false),
      m_program(std::move(szProgram)),
      m_arguments(std::move(szArguments)),
      m_tag(std::move(szTag)),
      m_elapsed(pElapsed),
      m_ignore(bIgnore),
      m_showWindow(uShowWindow),
      m_priorityClass(uPriorityClass),
      m_sink(pSink),
      m_childInput(pChildInput),
      m_timeout(pTimeout) {
  cStatCounter<std::string>::start(kTimer);
}

cExtProc::~cExtProc() {
  lap(kTimer);
  join();
}

double cExtProc::lapSeconds() {
  const double d = lap(kTimer);
  if (m_elapsed) *m_elapsed = d;
  return d;
}

bool cExtProc::execute() {
  const std::string szFullLine = m_program + " " + m_arguments;
  const tRedirections r = parseRedirections(m_arguments);

  pf::tSpawnSpec spec;
  int iInFd = -1, iOutFd = -1;
  if (r.hasInput) {
    iInFd = openRedirectFile(r.inputName, 'r');
    throwUnless(iInFd >= 0, cApplicationError("Can not open the file for stdin."));
    spec.eStdin = pf::kStdioFd;
    spec.iStdinFd = iInFd;
  }
  if (r.hasOutput) {
    iOutFd = openRedirectFile(r.outputName, r.append ? 'a' : 'w');
    if (iOutFd < 0) {
      if (iInFd >= 0) pf::bCloseFile(iInFd);
      throw cApplicationError("Can not open the file for stdout.");
    }
    spec.eStdout = pf::kStdioFd;
    spec.iStdoutFd = iOutFd;
    spec.eStderr = pf::kStdioPipe;  // errors still reach the block
  } else {
    spec.eStderr = pf::kStdioToStdout;  // one pipe: the order as written
  }
  spec.bNonBlockingReads = true;
  const std::string szCommandLine = m_program + " " + r.commandArguments;
  std::vector<bool> vQuoted;
  pf::vSplitCommandLine(szCommandLine, &spec.vArgs, &vQuoted);
  expandWildcards(&spec.vArgs, vQuoted);
  // NORMAL keeps orv's own nice value; the other classes set theirs.
  if (m_priorityClass != kNormalPriorityClass) {
    spec.bSetNice = true;
    spec.iNice = niceOfPriorityClass(m_priorityClass);
  }

  traceLine(" " + m_tag + " Attempting to run...        : " + szCommandLine);
  const uint32_t uStartRc = m_child.uStart(spec);
  if (iInFd >= 0) pf::bCloseFile(iInFd);
  if (iOutFd >= 0) pf::bCloseFile(iOutFd);

  std::string szStatus;
  uint32_t uResult = 0;
  if (uStartRc == 0) {
    if (m_child.bNiceRefused())
      traceLine(" " + m_tag + " Warning - The priority class could not be set (nice " +
                std::to_string(spec.iNice) + "): the child runs at orv's priority.");
    m_readFd = r.hasOutput ? m_child.iStderrFd() : m_child.iStdoutFd();
    if (m_readFd >= 0) {
      try {
        cSimpleThread<cExtProc>::startOrThrow(this, &cExtProc::readChildOutput, nullptr);
      } catch (const cBaseException&) {
        // Nobody could collect the output: the line cannot run as it
        // should, and the run fails with the thread's message.
        m_child.vEndGroup(kTerminateGraceMs);
        throw;
      }
    }
    // The input pipe gets the child-input text and is then closed, so a
    // child that reads its input to the end does not wait for ever.
    if (m_child.iStdinFd() >= 0) {
      if (m_childInput && !m_childInput->empty())
        writePipeString(&m_child, *m_childInput);
      m_child.vCloseStdin();
    }

    bool bWaitFailed = false;
    int iWaitMs = 2000;
    // On a terminal the running line rewrites itself; elsewhere (a file, a
    // pipe) the last one is written once, when the wait is over.
    const bool bRewrite = consoleIsTerminal();
    std::string szRunning;
    for (;;) {
      const int n = pf::iWaitChild(&m_child, -1, &runFlagEvent(), iWaitMs);
      if (n < 0) {
        bWaitFailed = true;
        break;
      }
      if (n & pf::kChildEnded) break;
      if (n == 0) {
        szRunning = " " + m_tag + " runing.   " + seconds8(lapSeconds()) + "s elapsed.";
        if (bRewrite) {
          cLockGuard g(consoleLock());
          cConsole::instance() << szRunning << '\r' << std::flush;
        }
      }
      if (!runFlag) {
        stopChild();
        break;
      }
      if (n == 0 && iWaitMs < 11000) iWaitMs += 1000;
    }
    if (!bRewrite && !szRunning.empty()) {
      cLockGuard g(consoleLock());
      cConsole::instance() << szRunning << std::endl;
    }
    if (!bWaitFailed && m_child.iWait(-1) != 1) bWaitFailed = true;

    szStatus = " " + m_tag + " ";
    if (bWaitFailed) {
      uResult = pf::uGetLastError() ? pf::uGetLastError() : pf::kErrInvalidHandle;
      m_child.vEndGroup(kTerminateGraceMs);
      szStatus += "failed to wait signal.";
    } else {
      uResult = m_child.uExitCode();
      if (uResult != 0)
        szStatus += "failed with rc=" + std::to_string(uResult) + (m_ignore ? ", but ignored." : ".");
      else
        szStatus += "completed.";
    }
    szStatus += seconds8(lapSeconds()) + "s elapsed.";
    join();  // the reader has all the output now
  } else {
    uResult = uStartRc;
    formatMessageText(uStartRc);
    reportSpawnFailure(m_tag, spec.vArgs);
    szStatus = "could not spawn with rc=" + std::to_string(uStartRc) + ".";
  }
  szStatus += "; " + szFullLine;

  m_child.vCloseStdout();
  m_child.vCloseStderr();
  {
    cDistributor d;
    d << szStatus << std::endl;
  }
  // The block goes to the sink in pieces: the output is held once, in the
  // reader's chunks, and released as soon as the sink has it.
  {
    const std::string szHead = "[" + m_tag + "] " + szCommandLine + "\r\n";
    const std::string szTail = "[" + m_tag + "] " + szFullLine + "\r\n";
    tBlockParts vParts;
    vParts.reserve(m_output.size() + 2);
    vParts.emplace_back(szHead);
    for (const std::string& c : m_output) vParts.emplace_back(c);
    vParts.emplace_back(szTail);
    m_sink->writeParts(vParts);
  }
  m_output.clear();

  if (uResult != 0 && !m_ignore) {
    m_sink->setValue(1);
    return false;
  }
  return true;
}

void cExtProc::stopChild() {
  {
    cDistributor d;
    d << "Warning - Process will be terminated." << std::endl;
  }
  // The status then reads 128 + the signal that ended the child.
  m_child.vEndGroup(kTerminateGraceMs);
}

// One wait for the next output: > 0 when the pipe can be read (bytes or its
// end), 0 when nothing more will be read (the child has ended or the run
// stopped, and the pipe is empty), -1 on failure, -2 after more than the
// time-out's seconds of silence.
int cExtProc::waitChildOutput() {
  const int iTimeout = m_timeout ? *m_timeout : 0;
  if (iTimeout < 0) return -2;  // a negative time-out is already exceeded
  const int64_t iMs = iTimeout > 0 ? std::min<int64_t>(int64_t{iTimeout} * 1000, INT32_MAX) : -1;
  const int n = pf::iWaitChild(&m_child, m_readFd, &runFlagEvent(), static_cast<int>(iMs));
  if (n < 0) return -1;
  if (n == 0) return -2;
  if (n & pf::kChildPipeReady) return 1;
  // The child has ended or the run stopped: what is waiting is the rest.
  const int iWaiting = pf::iBytesInPipe(m_readFd);
  if (iWaiting < 0) return -1;
  return iWaiting > 0 ? iWaiting : 0;
}

unsigned cExtProc::readChildOutput(void*) {
  if (m_readFd < 0) return 0;
  int64_t iSeenKiB = 0;
  char aBuf[kReadChunk];
  for (;;) {
    const int n = waitChildOutput();
    if (n == 0) break;
    if (n == -1) {
      cLockGuard g(consoleLock());
      formatMessageText(pf::uGetLastError());
      break;
    }
    if (n == -2) {
      {
        cLockGuard g(consoleLock());
        cConsole::instance() << '\n' << "Error - Time-out of the waiting for output from the child process." << std::endl;
      }
      m_child.vTerminateGroup(kExitTimedOut, kTerminateGraceMs);
      break;
    }
    const long r = pf::iReadAvailable(m_readFd, aBuf, sizeof aBuf);
    if (r == -1) continue;  // nothing yet
    if (r == 0) break;      // every writer has closed the pipe
    if (r < 0) {
      const uint32_t uErr = pf::uGetLastError();
      cLockGuard g(consoleLock());
      formatMessageText(uErr);
      break;
    }
    if (m_output.empty() || m_output.back().size() + static_cast<size_t>(r) > kChunk) {
      m_output.emplace_back();
      m_output.back().reserve(kChunk);
    }
    m_output.back().append(aBuf, static_cast<size_t>(r));
    const int64_t iTotal = totalBytes += r;
    if (iTotal / 1024 > iSeenKiB) {
      iSeenKiB = iTotal / 1024;
      m_sink->showProgress(progressCounter++, kMarquee);
    }
  }
  return 0;
}

}  // namespace nsCompo
