/*
** The application class of orv: banner, usage, options, the run loop over
** the command file, and the performance statistics; see cAppLocal.h.
*/
#include "orv/cAppLocal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>

#include "nsCompo/cException.h"
#include "nsCompo/cExtProc.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cJobPool.h"
#include "nsCompo/cLogDialog.h"
#include "nsCompo/cOstream.h"
#include "nsCompo/cSignalHandler.h"
#include "orv/cFoundation.h"
#include "platform/pfDir.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfLibrary.h"
#include "platform/pfProcess.h"
#include "platform/pfSystem.h"

namespace nsLocal {

using namespace nsCompo;
namespace fs = std::filesystem;

namespace {

const char* const kProcessing = "Processing";

struct tPriorityClass {
  const char* szName;
  uint32_t uClass;
};
const tPriorityClass priorityClassTable[] = {
    {"NORMAL", kNormalPriorityClass},
    {"IDLE", kIdlePriorityClass},
    {"HIGH", kHighPriorityClass},
    {"REALTIME", kRealtimePriorityClass},
    {"BELOW_NORMAL", kBelowNormalPriorityClass},
    {"ABOVE_NORMAL", kAboveNormalPriorityClass},
};

uint32_t classOfName(const std::string& szName) {
  for (const tPriorityClass& p : priorityClassTable)
    if (szName == p.szName) return p.uClass;
  return 0;
}

// A whole number: an optional sign and decimal digits, nothing else, within
// [iMin, iMax]. Values are refused rather than read "as a stream does"
// ("4x" is no 4, "abc" no 0).
bool wholeNumber(const std::string& s, long long iMin, long long iMax, long long* pValue) {
  size_t i = 0;
  bool bNegative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) bNegative = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > 1000000000000LL) return false;  // far beyond any range here
  }
  if (bNegative) v = -v;
  if (v < iMin || v > iMax) return false;
  *pValue = v;
  return true;
}

// The program names of /m and /i. Empty items ("a,,b") are dropped: an
// empty name would match the empty program of an empty line.
std::set<std::string> splitAtCommas(const std::string& s) {
  std::set<std::string> v;
  size_t iStart = 0;
  for (;;) {
    size_t iComma = s.find(',', iStart);
    std::string szItem = s.substr(iStart, iComma - iStart);
    if (!szItem.empty()) v.insert(szItem);
    if (iComma == std::string::npos) break;
    iStart = iComma + 1;
  }
  return v;
}

std::string secondsShowPoint(double d) {
  char sz[32];
  snprintf(sz, sizeof sz, "%#8.3f", d);
  return sz;
}

}  // namespace

// ---- construction, banner, usage --------------------------------------------

cAppLocal::cAppLocal(int argc, const char* const* argv)
    : cApplication(),
      cArgUtils(argc, argv),
      cStatCounter<std::string, tSimpleStats>(3, false,
                                              {&cConsole::instance(), &cTracer::instance()}),
      m_priorityClass(kNormalPriorityClass) {
  cConsole::instance().precision(3);
  start(kProcessing);

  tVersionText rVersion = versionText();
  throwUnless(rVersion.rc == 0, cFileCouldNotOpen("Error - Failed to invoke the VersionInfo."));
  {
    cDistributor d;
    d << rVersion.productName << " version " << rVersion.fileVersion << std::endl;
    d << rVersion.legalNotice << std::endl;
  }
  throwUnless(argc > 1, cRequestToShowUsage(usageText()));
  traceModules();
  parseOptions();
  setReporting(true);  // statistics only for a fully made object
}

cAppLocal::~cAppLocal() {
  lap(kProcessing);
  cTracer& tr = cTracer::instance();
  {
    cLockGuard g(traceLock());
    tr.flags(cConsole::instance().flags());
    tr.precision(cConsole::instance().precision());
    tr << "Performance statistics:" << std::endl;
    for (size_t i = 0; i < m_lines.size(); ++i)
      tr << secondsShowPoint(i < m_lineElapsed.size() ? m_lineElapsed[i] : 0.0) << "s elapsed : "
         << m_lines[i].first << " " << m_lines[i].second << std::endl;
    tr << secondsShowPoint(lap(kProcessing)) << "s elapsed : (TOTAL)" << std::endl;
  }
  {
    cLockGuard g(consoleLock());
    report();
  }
  setReporting(false);
}

std::string cAppLocal::usageText() const {
  static const char* const kLines[] = {
      "Usage:",
      "  orv     [/pa integer_as_parallel_degree]",
      "          [/pc priority_class_name_string]",
      "          [/sw integer_as_show_attrib]",
      "          [/m m_exe1[,m_exe2]...]",
      "          [/i i_exe1[,i_exe2]...]",
      "          [/d startup_dir]",
      "          [/csi string_for_send_to_child_proc_stdin]",
      "          [/cso filename_for_recieve_from_child_proc_stdout]",
      "          [/cto integer_as_seconds_untill_timeout]",
      "          [/trc trace_path]",
      "          [/mi integer_minimum_interval]",
      "          <cmd_file_name|/c cmd_file_name [arg1[ arg2][ arg3]...]>",
      "",
      "  [] encloses optional symbols.",
      "  <> encloses mandatory symbols.",
      "  '|' separates alternative symbols.",
      "  '-' can be used instead of '/'.",
      "  '...' means the symbol immediately before can be repeated once or more.",
      "",
      "  integer_as_parallel_degree:",
      "         Write a integer value what is more than 0.",
      // Without /pa the lines of /m programs run one at a time too.
      "         If omitted, it is assumed that 1 is specified: one line runs at a time.",
      "  priority_class_name_string:",
      "         Write a priorty-class-name string.",
      "  integer_as_show_attrib:",
      "         Write a integer value what is between 0 and 11.",
      "  m_exe1[,m_exe2]...:",
      "         Write one or more process name(s) which should be spawned concurrently.",
      "         Case is not ignored.",
      "  i_exe1[,i_exe2]...:",
      "         Write one or more process name(s) which should ignore the return value.",
      "         Case is not ignored.",
      "  string_for_send_to_child_proc_stdin:",
      "         Write a string that will be sent to STDIN of child processes.",
      "         Case is not ignored.",
      "  filename_for_recieve_from_child_proc_stdout:",
      "         Write a file name that will store the messages received from STDOUT of child processes.",
      "         Case is ignored.",
      "  integer_as_seconds_untill_timeout:",
      "         Write a integer value what is more than 0.",
      "         When you are setting 0 to it or this option is omitted, timeout will be invalid. ",
      "  trace_path:",
      "         Write a file name for the saving diagnostic information.",
      "         This file is created on the startup_dir by default. ",
      "         If you want to choose a different location from startup_dir, prefix the directory name.",
      "         If the file name is omitted, the default name '_orv_PID.log' will be given.",
      "  integer_minimum_interval:",
      // The interval is read in milliseconds.
      "         Specify a value of the time interval in milliseconds to submit the next external command, ",
      "         in the range 0 to 600000. If omitted, it is assumed that 0 is specified",
      "",
      "Examples of the way to be used:",
      "  orv /pa 4 /pc BELOW_NORMAL /sw 1 /m \"sqlldr\" /i \"findstr\" /d \"output\" _make.bat",
      "  orv /pa 4 /pc IDLE /sw 1 /m \"sqlldr\" /i \"findstr\" /d \"output\" /c _make.bat \"arg1\" \"arg2\"",
  };
  std::string s;
  for (const char* sz : kLines) {
    s += sz;
    s += '\n';
  }
  return s;
}

void cAppLocal::traceModules() {
  // The loader's list; the program itself (first, unnamed) by its file.
  std::vector<std::string> vNames;
  pf::vListLoadedModules(&vNames);
  if (!vNames.empty() && vNames.front().empty()) {
    char szPath[PATH_MAX];
    if (pf::iGetModuleFileName(szPath, sizeof szPath) != 0) vNames.front() = szPath;
  }
  vNames.erase(std::remove(vNames.begin(), vNames.end(), std::string()), vNames.end());
  cTracer& tr = cTracer::instance();
  cLockGuard g(traceLock());
  tr << "Modules are:" << std::endl;
  for (size_t i = 0; i < vNames.size(); ++i) tr << std::setw(4) << i << ": " << vNames[i] << std::endl;
}

void cAppLocal::echo(const std::string& szText) {
  cDistributor d;
  d << szText << std::endl;
}

// ---- options ------------------------------------------------------------------

void cAppLocal::parseOptions() {
  declare("PA", "/pa,/PA,-pa,-PA,--parallelism");
  declare("PC", "/pc,/PC,-pc,-PC,--priorityclass");
  declare("SW", "/sw,/SW,-sw,-SW,--showwindow");
  declare("MT", "/m,/M,-m,-M,--multiplexing_target");
  declare("IT", "/i,/I,-i,-I,--ignore_target");
  declare("SD", "/d,/D,-d,-D,--startup_dir");
  declare("CSI", "/csi,/CSI,--child_stdin");
  declare("CSO", "/cso,/CSO,--child_stdout");
  declare("CTO", "/cto,/CTO,--child_timeout");
  declare("TRC", "/trc,/TRC,--trace_path");
  declare("MI", "/mi,/MI,--minimum_interval");
  declare("CMS", "/c,/C,-c,-C,--command_string");

  try {
    cVectorScope s;
    long long v = 0;
    if (match("PA", 1, s)) {
      const std::string& t = s.item(1);
      const bool bNumber = wholeNumber(t, INT_MIN, INT_MAX, &v);
      echo("Parallel degree is " + (bNumber ? std::to_string(v) : t) + ".");
      throwUnless(bNumber && v > 0, cInvalidParamValue("Error - Expected value for the parallelism is more than 0."));
      // Every parallel line needs a process and two threads: a degree the
      // machine cannot hold is refused before anything starts.
      const int iMax = pf::iMaxChildDegree();
      throwUnless(v <= iMax, cInvalidParamValue("Error - Expected value for the parallelism is at most " +
                                                std::to_string(iMax) + " on this machine. Actually " +
                                                std::to_string(v) + " specified."));
      m_parallel = static_cast<int>(v);
    }
    if (match("PC", 1, s)) {
      m_priorityName = s.item(1);
      echo("Processes will run with " + m_priorityName + " priority class.");
      m_priorityClass = classOfName(m_priorityName);
      throwUnless(m_priorityClass != 0,
                  cInvalidParamValue("Error - Expected value for the Priority Class choose one \n"
                                     "among NORMAL,IDLE,HIGH,REALTIME,BELOW_NORMAL and ABOVE_NORMAL."));
    }
    if (match("SW", 1, s)) {
      const std::string& t = s.item(1);
      const bool bNumber = wholeNumber(t, 0, 65535, &v);
      echo("Show window mode is " + (bNumber ? std::to_string(v) : t) + ".");
      throwUnless(bNumber && v < 12, cInvalidParamValue("Error - Expected value for the Show Window Mode (see "
                                                        "WinUser.h) is between 0 and 11."));
      m_showWindow = static_cast<uint16_t>(v);
    }
    if (match("MT", 1, s)) {
      m_multiplex = splitAtCommas(s.item(1));
      echo("\"" + s.item(1) + "\" will be executed in parallel.");
    }
    if (match("IT", 1, s)) {
      m_ignore = splitAtCommas(s.item(1));
      echo("Returned value from \"" + s.item(1) + "\" will be ignored.");
    }
    if (match("SD", 1, s)) {
      m_startupDir = s.item(1);
      m_hasStartupDir = true;
      echo("Startup directory is \"" + m_startupDir + "\".");
    }
    if (match("CSI", 1, s)) {
      m_csi = s.item(1);
      m_hasCsi = true;
      if (!m_csi.empty() && m_csi[0] == '@')
        echo("Decrypted string will be read from \"" + m_csi + "\".");
      else  // typically a connect string with its password: never shown
        echo("The string \"" + maskedText(m_csi) + "\" will send to each child stdin.");
    }
    if (match("CSO", 1, s)) {
      m_childOutput = s.item(1);
      m_hasCso = true;
      echo("STDOUT from child processes will be stored to \"" + m_childOutput + "\".");
    }
    if (match("CTO", 1, s)) {
      const std::string& t = s.item(1);
      const bool bNumber = wholeNumber(t, INT_MIN, INT_MAX, &v);
      echo("It is " + (bNumber ? std::to_string(v) : t) + " second(s) as waiting for STDOUT until timeout.");
      throwUnless(bNumber, cInvalidParamValue("Error - Expected value for the timeout is an integer. Actually " + t +
                                              " specified."));
      m_timeout = static_cast<int>(v);
    }
    if (match("TRC", 1, s)) {
      m_tracePath = s.item(1);
      m_hasTrace = true;
    }
    if (match("MI", 1, s)) {
      const std::string& t = s.item(1);
      const bool bNumber = wholeNumber(t, INT_MIN, INT_MAX, &v);
      const std::string szShown = bNumber ? std::to_string(v) : t;
      echo("Minimum interval is " + szShown + " msec.");
      throwUnless(bNumber && v >= 0 && v <= 600000,
                  cInvalidParamValue("Error - Expected the minimum interval to be specified in the range 0-600000. "
                                     "Actually " + szShown + " specified."));
      m_minInterval = static_cast<int>(v);
    }

    std::vector<std::string>& vArgs = arguments();
    if (match("CMS", INT_MAX, s)) {
      m_commandFile = s.item(1);
      std::string szEcho = "Reading \"" + m_commandFile + "\"";
      for (size_t i = 0; i + 1 < s.count(); ++i) {
        std::string szKey = "%";
        szKey += std::to_string(i);
        m_placeholders.emplace(szKey, s.item(i + 1));
        if (i >= 1) {
          szEcho += i == 1 ? " with " : ", ";
          szEcho += s.item(i + 1);
        }
      }
      echo(szEcho + ".");
      if (!vArgs.empty()) throw cVectorScope({vArgs.front()}, "Command includes a not available switch. ");
    } else {
      throwUnless(!vArgs.empty(), cApplicationError("Error - Specify the command file."));
      m_commandFile = vArgs.front();
      echo("Reading \"" + m_commandFile + "\".");
      if (vArgs.size() > 1) throw cVectorScope({vArgs[1]}, "Command includes a not available switch. ");
    }
  } catch (const cVectorScope& e) {
    throw cInvalidParamValue(e.message("Error - "));
  }
  addEnvironment(m_placeholders, pf::ppEnvironment());
}

// ---- placeholders ---------------------------------------------------------------

void cAppLocal::addEnvironment(std::map<std::string, std::string>& rMap, const char* const* pEnv) {
  for (; pEnv && *pEnv; ++pEnv) {
    const std::string szEntry = *pEnv;
    const size_t iEq = szEntry.find('=');
    // Entries without a name ("=..."), or without "=", give no placeholder.
    if (iEq == std::string::npos || iEq == 0) continue;
    std::string szKey = "%";
    for (size_t i = 0; i < iEq; ++i) szKey += static_cast<char>(toupper(static_cast<unsigned char>(szEntry[i])));
    szKey += "%";
    rMap.emplace(szKey, szEntry.substr(iEq + 1));
  }
}

std::string cAppLocal::expandPlaceholders(const std::string& szLine, const std::map<std::string, std::string>& rMap) {
  std::string s = szLine;
  size_t iPos = s.find('%');
  while (iPos != std::string::npos) {
    size_t iLen;
    if (iPos + 1 < s.size() && s[iPos + 1] >= '0' && s[iPos + 1] <= '9') {
      iLen = 2;
    } else {
      const size_t iClose = s.find('%', iPos + 1);
      if (iClose == std::string::npos) break;  // "50%": the rest stays as written
      for (size_t i = iPos + 1; i < iClose; ++i)
        s[i] = static_cast<char>(toupper(static_cast<unsigned char>(s[i])));  // bytes >= 0x80 stay
      iLen = iClose - iPos + 1;
    }
    auto it = rMap.find(s.substr(iPos, iLen));
    if (it != rMap.end()) {
      s.replace(iPos, iLen, it->second);
      iPos = s.find('%', iPos + it->second.size());
    } else {
      iPos = s.find('%', iPos + iLen);
    }
  }
  return s;
}

std::string cAppLocal::lineTag(size_t iLine, size_t iCount) {
  char sz[48];
  snprintf(sz, sizeof sz, "%4zu/%4zu", iLine, iCount);
  return sz;
}

// ---- the run --------------------------------------------------------------------

std::unique_ptr<cLogStream> cAppLocal::makeSink() {
  if (m_hasCso) return std::make_unique<cLogFile>(m_childOutput);
  // Without terminals (a pipe, a file, CI) the window's default name is the
  // log file.
  if (!cLogDialog::available()) return std::make_unique<cLogFile>(m_defaultLogName);
  return std::make_unique<cLogDialog>(m_defaultLogName);
}

std::string cAppLocal::traceName() {
  if (m_hasTrace) {
    std::error_code ec;
    fs::path p = fs::absolute(m_tracePath, ec).lexically_normal();
    fs::path dir, file;
    if (fs::is_directory(p, ec)) {
      dir = p;
    } else {
      file = p.filename();
      dir = p.parent_path();
    }
    if (!fs::is_directory(dir, ec)) {
      formatMessageText(pf::kErrPathNotFound);
      throw cInvalidParamValue("Error - Specified invalid path. " + m_tracePath);
    }
    const std::string szFile = file.empty() ? uniqueProcessName() + ".log" : file.string();
    std::string szDir = dir.string();
    if (szDir.empty() || szDir.back() != '/') szDir += '/';
    return szDir + szFile;
  }
  // The default trace lies in the start-up directory, which is current now.
  std::string szName = uniqueProcessName() + ".log";
  if (m_hasStartupDir) {
    std::error_code ec;
    szName = (fs::current_path(ec) / szName).string();
  }
  return szName;
}

void cAppLocal::run() {
  cConsole::instance().setf(std::ios::fixed, std::ios::floatfield);
  cTracer::instance().setf(std::ios::fixed, std::ios::floatfield);

  if (m_hasStartupDir)
    throwUnless(pf::bSetCurrentDirectory(m_startupDir.c_str()),
                cInvalidParamValue("Error - Failed to change the startup directory. "));

  std::error_code ec;
  const std::string szCurrent = fs::current_path(ec).string();
  throwUnless(fs::exists(m_commandFile, ec),
              cInvalidParamValue("Error - " + m_commandFile + " does not exists on the " + szCurrent));

  // No output of the run may be the command file itself (under any name):
  // it would be destroyed before or while it is read.
  const std::string szTrace = traceName();
  const std::string& szLog = m_hasCso ? m_childOutput : m_defaultLogName;
  for (const std::string* p : {&szTrace, &szLog})
    throwUnless(!pf::bSameFile(p->c_str(), m_commandFile.c_str()),
                cInvalidParamValue("Error - The output file \"" + *p + "\" is the command file \"" + m_commandFile +
                                   "\"."));
  cTracer::instance().setFinalName(szTrace);

  std::ifstream in;
  if (!fs::is_directory(m_commandFile, ec)) in.open(m_commandFile, std::ios::binary);
  throwUnless(in.is_open(),
              cFileCouldNotOpen("Error - \"" + m_commandFile + "\" doesn't exist or the name is invalid."));
  std::string szLine;
  size_t iLineNo = 0;
  while (std::getline(in, szLine)) {
    ++iLineNo;
    if (!szLine.empty() && szLine.back() == '\r') szLine.pop_back();  // CR LF and LF alike
    // A NUL would cut the program's argument where the log shows more.
    throwUnless(szLine.find('\0') == std::string::npos,
                cInvalidParamValue("Error - Line " + std::to_string(iLineNo) + " of \"" + m_commandFile +
                                   "\" holds a NUL byte."));
    const std::string szExpanded = expandPlaceholders(szLine, m_placeholders);
    const size_t iBlank = szExpanded.find(' ');
    if (iBlank == std::string::npos)
      m_lines.emplace_back(szExpanded, std::string());
    else
      m_lines.emplace_back(szExpanded.substr(0, iBlank), szExpanded.substr(iBlank + 1));
  }
  in.close();

  if (m_hasCsi) {
    if (!m_csi.empty() && m_csi[0] == '@') {
      tCredentialText rCred = credentialText(moduleDir(), m_csi.substr(1));
      throwUnless(rCred.rc == 0, cFileCouldNotOpen("Error - Failed to invoke the Credential Reader."));
      m_childInput = rCred.text;
    } else {
      m_childInput = m_csi;
    }
    m_childInput += '\n';  // the line end of this platform's programs
  }

  std::unique_ptr<cLogStream> pSink = makeSink();
  m_lineElapsed.assign(m_lines.size(), 0.0);
  {
    cJobPool pool(m_parallel);
    std::string szLastProgram;
    const size_t iCount = m_lines.size();
    for (size_t i = 0; i < iCount; ++i) {
      const std::string szTag = lineTag(i + 1, iCount);
      const std::string& szProgram = m_lines[i].first;
      if (szProgram == "REM" || szProgram == "rem") continue;
      const bool bIgnore = m_ignore.count(szProgram) != 0;
      const bool bMultiplex = m_multiplex.count(szProgram) != 0;
      if (szProgram != szLastProgram) pool.waitAll();

      tJobList jobs;
      jobs.push_back(std::make_unique<cExtProc>(szProgram, m_lines[i].second, szTag, &m_lineElapsed[i], bIgnore,
                                                m_showWindow, m_priorityClass, pSink.get(), &m_childInput,
                                                &m_timeout));
      cJobPool::cHandle h;
      try {
        h = pool.pop();
      } catch (const cBaseException&) {
        // No worker could start: the run fails, and the lines still running
        // are ended as after a failed line.
        clearRunFlag();
        throw;
      }
      throwUnless(pool.submit(std::move(h), std::move(jobs), bMultiplex), cApplicationError("Continuation halt."));
      szLastProgram = szProgram;
      if (m_minInterval != 0) {
        // The pause ends early when the run is stopped.
        runFlagEvent().bWait(m_minInterval);
      }
    }
  }  // the pool waits for every worker to be idle
  // A job that failed after the last line was submitted, or an interruption
  // at that time, fails the run as well.
  throwUnless(runFlag.load(), cApplicationError("Continuation halt."));
}

}  // namespace nsLocal
