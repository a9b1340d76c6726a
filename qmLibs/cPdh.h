/*
** cPdh: ten performance counters of the own process and the system, written
** to the trace in one line on request ("[PDH_D] 0:[..], 1:[..], ..."). On
** Linux the values come from /proc: rates are differences between two
** samples divided by the time between them (user and privileged time in
** percent of one processor, I/O bytes and operations, page faults per
** second); the thread count, the resident set and the run queue are read as
** they stand. The service object's ten-second timer writes the line; the
** anti-hang wait of the pools reads "% User Time" by name.
**
** Ownership: rcPdh makes the query (first sample included), vPdh frees it.
** Thread-safety: every operation runs under the object's lock.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;

enum { kPdhNumCounters = 10, kPdhPathSize = 2048 };

// One counter of the table; raw values of the current and previous sample.
struct tPdhCounter {
  uint32_t iIndex;
  const char* szObject;   // "Process" or "System"
  const char* szCounter;  // "% User Time", ...
  uint32_t iFlags;        // format flags of the platform (kept for the trace)
  char szPath[kPdhPathSize];
  double dRaw;            // the current sample's raw reading
  double dPrevRaw;
  uint32_t iStatus;       // status of the current reading, 0 valid
};

struct cPdh {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  cCriticalSection* oLock;
  tPdhCounter* hQuery;          // the ten counters
  char* szBuf;                  // 655360 bytes for the line
  char szBaseName[kMaxPath];
  int64_t iSampleNs;            // monotonic time of the current sample
  int64_t iPrevSampleNs;
  int iSamples;                 // samples taken so far
  const char* szArgCounter;     // argument and result of a named read
  double dResult;
};

rc_t rcPdh(cPdh** oNew);
void vPdh(cPdh** oObj);
// One trace line with all ten values (tag "PDH_D"). Failure to sample: 44.
rc_t rcBrowseValuesToTrace(cPdh* oPdh, void* pvUnused, cSingleton* oCtx);
// The current value of the "Process" counter szCounter; unknown name: 50.
rc_t rcGetNamedCounterValue(cPdh* oPdh, const char* szCounter, double* dValue);
// The text of a PDH status ("Any other PDH error." for one not known).
const char* szPdhStatusText(uint32_t iStatus);
