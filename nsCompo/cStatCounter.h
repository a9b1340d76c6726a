/*
** Named elapsed-time counters: cStatCounter keeps, per name, the number of
** laps, the ticks summed over them and the tick of the last mark. The
** application object times its whole run with it ("Processing"), each
** external process its own line.
**
** Ticks come from the high-resolution counter (nanoseconds); seconds are
** ticks / frequency. report() writes one line per counter to the first
** stream: "<name> took <seconds> second(s) and repeat <count> time(s).";
** the destructor reports when reporting is on.
**
** Thread-safety: none; one owner thread (the counters of an external
** process are lapped by the job thread only).
*/
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "platform/pfSystem.h"

namespace nsCompo {

struct tSimpleStats {
  int64_t repetitions = 0;
  int64_t totalTicks = 0;
  int64_t startTick = 0;
};

template <class tKey, class tStats = tSimpleStats>
class cStatCounter {
 public:
  cStatCounter(int iPrecision, bool bReporting, std::vector<std::ostream*> vStreams = {})
      : m_precision(iPrecision), m_reporting(bReporting), m_streams(std::move(vStreams)) {}
  virtual ~cStatCounter() { report(); }

  // Sets the counter's mark to now (making the counter when it is new).
  void start(const tKey& key) { m_counters[key].startTick = pf::iQueryPerformanceCounter(); }

  // Adds the ticks since the counter's mark to its total, counts one
  // repetition, sets the mark to now and returns the total in seconds.
  double lap(const tKey& key) {
    tStats& s = m_counters[key];
    const int64_t iNow = pf::iQueryPerformanceCounter();
    s.totalTicks += iNow - s.startTick;
    s.repetitions += 1;
    s.startTick = iNow;
    return seconds(s.totalTicks);
  }

  double total(const tKey& key) { return seconds(m_counters[key].totalTicks); }
  int64_t repetitions(const tKey& key) { return m_counters[key].repetitions; }

  // One line per counter to the first stream, with the counter's precision.
  void report() {
    if (!m_reporting || m_streams.empty() || !m_streams[0]) return;
    std::ostream& os = *m_streams[0];
    const std::streamsize iOld = os.precision(m_precision);
    for (const auto& [key, s] : m_counters)
      os << key << " took " << seconds(s.totalTicks) << " second(s) and repeat " << s.repetitions
         << " time(s)." << std::endl;
    os.precision(iOld);
  }

  void setReporting(bool bOn) { m_reporting = bOn; }

 private:
  static double seconds(int64_t iTicks) {
    const int64_t iFreq = pf::iQueryPerformanceFrequency();
    return iFreq ? static_cast<double>(iTicks) * 1000.0 / static_cast<double>(iFreq) / 1000.0 : 0.0;
  }

  std::map<tKey, tStats> m_counters;
  int m_precision;
  bool m_reporting;
  std::vector<std::ostream*> m_streams;
};

}  // namespace nsCompo
