/*
** The application class of orv: it prints the banner, reads the twelve
** switches, reads the command file with its placeholders expanded and runs
** its lines through the job pool as external processes, then writes the
** performance statistics to the trace. The entry function (main.cpp) makes
** one, runs it and destroys it.
**
** Thread-safety: one object, used by the main thread; the job threads reach
** only the sink, the child-input text, the time-out and their own slot of
** the per-line seconds.
*/
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nsCompo/cApplication.h"
#include "nsCompo/cArgUtils.h"
#include "nsCompo/cLogStream.h"
#include "nsCompo/cStatCounter.h"

namespace nsLocal {

class cAppLocal : public nsCompo::cApplication,
                  public nsCompo::cArgUtils,
                  public nsCompo::cStatCounter<std::string, nsCompo::tSimpleStats> {
 public:
  // Prints the banner; without arguments throws cRequestToShowUsage with the
  // usage text; then parses the options (their exceptions pass through).
  cAppLocal(int argc, const char* const* argv);
  // Writes the performance statistics to the trace and the "Processing"
  // counter to the console.
  ~cAppLocal() override;
  void run() override;
  virtual std::string usageText() const;
  virtual void parseOptions();

  // Expands the placeholders of one line (see the run loop): "%0".."%9" and
  // "%NAME%" from the map; the text between two "%" is upper-cased in the
  // line whether or not it is found; inserted values are not scanned again.
  static std::string expandPlaceholders(const std::string& szLine,
                                        const std::map<std::string, std::string>& rMap);
  // Adds "%NAME%" (NAME upper-cased) for every environment entry; an
  // existing key is kept.
  static void addEnvironment(std::map<std::string, std::string>& rMap, const char* const* pEnv);
  // "%4d/%4d".
  static std::string lineTag(size_t iLine, size_t iCount);

 private:
  // The sink of the children's output: the /cso file; else the log window
  // when standard input and output are terminals, or the log file of the
  // window's default name when they are not.
  std::unique_ptr<nsCompo::cLogStream> makeSink();
  void echo(const std::string& szText);
  void traceModules();
  std::string traceName();

  std::map<std::string, std::string> m_placeholders;
  int m_parallel = 1;
  std::string m_priorityName = "NORMAL";
  uint32_t m_priorityClass;
  uint16_t m_showWindow = 6;
  std::set<std::string> m_multiplex, m_ignore;
  std::string m_startupDir, m_commandFile, m_childInput;
  int m_timeout = 0;
  std::string m_defaultLogName = "_stdout.log";
  std::string m_childOutput, m_csi, m_tracePath;
  bool m_hasStartupDir = false, m_hasCsi = false, m_hasCso = false, m_hasTrace = false;
  int m_minInterval = 0;
  std::vector<std::pair<std::string, std::string>> m_lines;
  std::vector<double> m_lineElapsed;
};

}  // namespace nsLocal
