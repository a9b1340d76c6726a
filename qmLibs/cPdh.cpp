/*
** Performance counters of the own process and the system from /proc (see
** cPdh.h).
*/
#include "qmLibs/cPdh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfFile.h"
#include "platform/pfSystem.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"

namespace {

enum : uint32_t {
  kPdhValid = 0x00000000,
  kPdhNewData = 0x00000001,
  kPdhNoData = 0x800007D5,
  kPdhNegativeDenominator = 0x800007D6,
  kPdhNoObject = 0xC0000BB8,
  kPdhNoCounter = 0xC0000BB9,
  kPdhInvalidData = 0xC0000BBA,
  kPdhMemory = 0xC0000BBB,
  kPdhInvalidHandle = 0xC0000BBC,
  kPdhInvalidArgument = 0xC0000BBD,
};

// The statuses this layer can give, sorted by code, with their texts.
struct tPdhText {
  uint32_t iStatus;
  const char* szText;
};
const tPdhText kStatusTexts[] = {
    {0x00000000, "The returned data is valid. "},
    {0x00000001, "The return data value is valid and different from the last sample. "},
    {0x800007D0, "Unable to connect to the specified computer, or the computer is offline. "},
    {0x800007D1, "The specified instance is not present. "},
    {0x800007D2, "There is more data to return than would fit in the supplied buffer. "},
    {0x800007D3, "The data item has been added to the query but has not been validated. "},
    {0x800007D4, "The selected operation should be retried. "},
    {0x800007D5, "No data to return. "},
    {0x800007D6, "A counter with a negative denominator value was detected. "},
    {0x800007D7, "A counter with a negative timebase value was detected. "},
    {0x800007D8, "A counter with a negative value was detected. "},
    {0xC0000BB8, "The specified object is not found on the system. "},
    {0xC0000BB9, "The specified counter could not be found. "},
    {0xC0000BBA, "The returned data is not valid. "},
    {0xC0000BBB, "A PDH function could not allocate enough temporary memory. "},
    {0xC0000BBC, "The handle is not a valid PDH object. "},
    {0xC0000BBD, "A required argument is missing or incorrect. "},
    {0xC0000BBE, "Unable to find the specified function. "},
    {0xC0000BBF, "No counter was specified. "},
    {0xC0000BC0, "Unable to parse the counter path. "},
    {0xC0000BC2, "The data buffer is too small. "},
    {0xC0000BC6, "The specified counter does not contain valid data or a successful status code. "},
};

// The counters, sorted by object and counter name.
struct tCounterDef {
  const char* szObject;
  const char* szCounter;
  uint32_t iFlags;
};
const tCounterDef kCounters[kPdhNumCounters] = {
    {"Process", "% Privileged Time", 0x9000},
    {"Process", "% User Time", 0x9000},
    {"Process", "IO Read Bytes/sec", 0x1000},
    {"Process", "IO Read Operations/sec", 0x1000},
    {"Process", "IO Write Bytes/sec", 0x1000},
    {"Process", "IO Write Operations/sec", 0x1000},
    {"Process", "Page Faults/sec", 0x1000},
    {"Process", "Thread Count", 0x1000},
    {"Process", "Working Set", 0x1000},
    {"System", "Processor Queue Length", 0x1000},
};
// Counters whose value is the difference per second between two samples.
bool bIsRate(int i) { return i <= 6; }

// A "name: value" (io, status) or "name value" (/proc/stat) line.
bool bField(const char* szText, const char* szName, double* pd) {
  size_t n = strlen(szName);
  for (const char* p = szText; p != nullptr && *p != '\0';) {
    if (strncmp(p, szName, n) == 0 && (p[n] == ':' || p[n] == ' ')) {
      *pd = strtod(p + n + 1, nullptr);
      return true;
    }
    p = strchr(p, '\n');
    if (p != nullptr) p++;
  }
  return false;
}

// Takes one sample into every counter's dRaw; false when the process's own
// statistics cannot be read.
bool bSample(cPdh* o) {
  char szBuf[8192];
  for (int i = 0; i < kPdhNumCounters; i++) {
    o->hQuery[i].dPrevRaw = o->hQuery[i].dRaw;
    o->hQuery[i].iStatus = kPdhNoData;
  }
  o->iPrevSampleNs = o->iSampleNs;
  o->iSampleNs = pf::iQueryPerformanceCounter();
  if (!pf::bReadSmallFile("/proc/self/stat", szBuf, sizeof szBuf)) return false;
  const char* p = strrchr(szBuf, ')');  // the name may hold blanks
  if (p == nullptr) return false;
  // Fields from 3 (state) on: minflt is 10, majflt 12, utime 14, stime 15,
  // num_threads 20.
  double af[24] = {0};
  int iField = 3;
  for (const char* q = p + 2; *q != '\0' && iField < 24; iField++) {
    af[iField] = strtod(q, nullptr);
    q = strchr(q, ' ');
    if (q == nullptr) break;
    q++;
  }
  double dTick = static_cast<double>(pf::iClockTicksPerSecond());
  o->hQuery[0].dRaw = af[15] / dTick;  // seconds in the kernel
  o->hQuery[1].dRaw = af[14] / dTick;  // seconds in user mode
  o->hQuery[6].dRaw = af[10] + af[12];
  o->hQuery[7].dRaw = af[20];
  o->hQuery[0].iStatus = o->hQuery[1].iStatus = o->hQuery[6].iStatus = kPdhValid;
  o->hQuery[7].iStatus = kPdhValid;
  if (pf::bReadSmallFile("/proc/self/io", szBuf, sizeof szBuf)) {
    const char* aszIo[4] = {"rchar", "syscr", "wchar", "syscw"};
    for (int k = 0; k < 4; k++)
      if (bField(szBuf, aszIo[k], &o->hQuery[2 + k].dRaw)) o->hQuery[2 + k].iStatus = kPdhValid;
  }
  if (pf::bReadSmallFile("/proc/self/status", szBuf, sizeof szBuf) &&
      bField(szBuf, "VmRSS", &o->hQuery[8].dRaw)) {
    o->hQuery[8].dRaw *= 1024;  // kB
    o->hQuery[8].iStatus = kPdhValid;
  }
  double dRunning;
  if (pf::bReadSmallFile("/proc/stat", szBuf, sizeof szBuf) && bField(szBuf, "procs_running", &dRunning)) {
    // Threads ready to run beyond those the processors are running.
    double dCpus = static_cast<double>(pf::uProcessorsOnline());
    o->hQuery[9].dRaw = dRunning > dCpus ? dRunning - dCpus : 0;
    o->hQuery[9].iStatus = kPdhValid;
  }
  o->iSamples++;
  return true;
}

// The formatted value of counter i; its status.
uint32_t iFormatted(const cPdh* o, int i, double* pd) {
  const tPdhCounter* c = &o->hQuery[i];
  if (c->iStatus != kPdhValid) return c->iStatus;
  if (!bIsRate(i)) {
    *pd = c->dRaw;
    return kPdhValid;
  }
  if (o->iSamples < 2) return kPdhInvalidData;  // a rate needs two samples
  double dSec = static_cast<double>(o->iSampleNs - o->iPrevSampleNs) / 1e9;
  if (dSec <= 0) return kPdhNegativeDenominator;
  double dDelta = c->dRaw - c->dPrevRaw;
  if (dDelta < 0) return kPdhInvalidData;  // a counter went backwards
  *pd = dDelta / dSec * (i <= 1 ? 100.0 : 1.0);
  return kPdhValid;
}

// The failure of a step, on the trace and on the console.
void vPdhFailure(cPdh* o, const char* szTag, const char* szStep, uint32_t iStatus) {
  iTraceA(o->oSingleton, "[%s] %s %s failed %s %08x\n", szTag, "Error -", szStep,
          szPdhStatusText(iStatus), iStatus);
  iPrintSafeConsole(o->oSingleton, "%s %s failed %s %08x\n", "Error -", szStep,
                    szPdhStatusText(iStatus), iStatus);
}

}  // namespace

const char* szPdhStatusText(uint32_t iStatus) {
  int lo = 0, hi = static_cast<int>(sizeof kStatusTexts / sizeof kStatusTexts[0]) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kStatusTexts[mid].iStatus == iStatus) return kStatusTexts[mid].szText;
    if (kStatusTexts[mid].iStatus < iStatus) lo = mid + 1;
    else hi = mid - 1;
  }
  return "Any other PDH error.";
}

rc_t rcPdh(cPdh** oNew) {
  assert(oNew != nullptr && "oNew");
  cPdh* o = static_cast<cPdh*>(calloc(1, sizeof(cPdh)));
  *oNew = o;
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcSingleton(&o->oSingleton);
  if (rc != kRcOk) {
    QM_ABEND();
    vPdh(oNew);
    return rc;
  }
  o->oMalloc = o->oSingleton->oMalloc;
  do {
    if ((rc = rcCriticalSection(&o->oLock)) != kRcOk) break;
    o->szBuf = static_cast<char*>(pvMallocCnt(o->oMalloc, 0xA0000));
    o->hQuery = static_cast<tPdhCounter*>(pvMallocCnt(o->oMalloc, sizeof(tPdhCounter) * kPdhNumCounters));
    if (o->szBuf == nullptr || o->hQuery == nullptr) {
      vPdhFailure(o, "PDH_H", "POQ", kPdhMemory);
      rc = kRcSysCall;
      break;
    }
    if ((rc = rcGetJustProcessBase(o->szBaseName)) != kRcOk) break;
    for (int i = 0; i < kPdhNumCounters; i++) {
      tPdhCounter* c = &o->hQuery[i];
      c->iIndex = static_cast<uint32_t>(i);
      c->szObject = kCounters[i].szObject;
      c->szCounter = kCounters[i].szCounter;
      c->iFlags = kCounters[i].iFlags;
      int n = strcmp(c->szObject, "Process") == 0
                  ? snprintf(c->szPath, sizeof c->szPath, "\\%s(%s)\\%s", c->szObject,
                             o->szBaseName, c->szCounter)
                  : snprintf(c->szPath, sizeof c->szPath, "\\%s\\%s", c->szObject, c->szCounter);
      if (n < 0 || static_cast<size_t>(n) >= sizeof c->szPath) {
        vPdhFailure(o, "PDH_H", "MCP", 0xC0000BC2);
        rc = kRcSysCall;
        break;
      }
      iTraceA(o->oSingleton, "[%s] Added counter %d:%s\n", "PDH_H", i, c->szPath);
    }
    if (rc != kRcOk) break;
    if (!bSample(o)) {
      vPdhFailure(o, "PDH_H", "PCQD", kPdhNoObject);
      rc = kRcSysCall;
    }
  } while (false);
  if (rc != kRcOk) {
    QM_ABEND();
    vPdh(oNew);
    return rc;
  }
  return kRcOk;
}

rc_t rcBrowseValuesToTrace(cPdh* oPdh, void* pvUnused, cSingleton* oCtx) {
  assert(oPdh != nullptr && "oPdh");
  cSingleton* oObj = oCtx != nullptr ? oCtx : oPdh->oSingleton;
  rc_t rc = kRcOk;
  vEnterCriticalSection(oPdh->oLock);
  if (!bSample(oPdh)) {
    vPdhFailure(oPdh, "PDH_D", "PCQD", kPdhNoObject);
    rc = kRcSysCall;
  } else {
    size_t iUsed = 0;
    oPdh->szBuf[0] = '\0';
    for (int i = 0; i < kPdhNumCounters; i++) {
      double d = 0;
      uint32_t iStatus = iFormatted(oPdh, i, &d);
      if (iStatus != kPdhValid) {
        iTraceA(oObj, "[%s] %s PGFCV failed %s %08x\n", "PDH_D", "Warning -",
                szPdhStatusText(iStatus), iStatus);
        continue;
      }
      int n = snprintf(oPdh->szBuf + iUsed, 0xA0000 - iUsed, "%s%d:[%.3g]",
                       iUsed == 0 ? "" : ", ", i, d);
      if (n > 0 && iUsed + static_cast<size_t>(n) < 0xA0000) iUsed += static_cast<size_t>(n);
      else oPdh->szBuf[iUsed] = '\0';  // cannot happen with ten numbers
    }
    iTraceA(oObj, "[%s] %s\n", "PDH_D", oPdh->szBuf);
  }
  vLeaveCriticalSection(oPdh->oLock);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGetNamedCounterValue(cPdh* oPdh, const char* szCounter, double* dValue) {
  assert(oPdh != nullptr && "oPdh");
  assert(szCounter != nullptr && "szCounter");
  assert(dValue != nullptr && "dValue");
  rc_t rc = kRcOk;
  vEnterCriticalSection(oPdh->oLock);
  oPdh->szArgCounter = szCounter;
  int iFound = -1;
  for (int i = 0; i < kPdhNumCounters; i++)
    if (strcmp(oPdh->hQuery[i].szObject, "Process") == 0 &&
        strcmp(oPdh->hQuery[i].szCounter, szCounter) == 0)
      iFound = i;
  if (iFound < 0) {
    iTraceA(oPdh->oSingleton, "[%s] %s Specified counter not found. %s\n", "PDH_D", "Error -",
            szCounter);
    iPrintSafeConsole(oPdh->oSingleton, "%s Specified counter not found. %s\n", "Error -",
                      szCounter);
    rc = kRcIndexRange;
  } else if (!bSample(oPdh)) {
    vPdhFailure(oPdh, "PDH_D", "PCQD", kPdhNoObject);
    rc = kRcSysCall;
  } else {
    double d = 0;
    uint32_t iStatus = iFormatted(oPdh, iFound, &d);
    if (iStatus != kPdhValid) {
      vPdhFailure(oPdh, "PDH_D", "PGFCV", iStatus);
      rc = kRcSysCall;
    } else {
      oPdh->dResult = d;
      *dValue = d;
    }
  }
  vLeaveCriticalSection(oPdh->oLock);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vPdh(cPdh** oObj) {
  assert(oObj != nullptr && "oObj");
  cPdh* o = *oObj;
  if (o == nullptr) return;
  if (o->hQuery != nullptr) {
    for (int i = kPdhNumCounters - 1; i >= 0; i--)
      if (o->hQuery[i].szPath[0] != '\0')
        iTraceA(o->oSingleton, "[%s] Removed counter %d:%s\n", "PDH_H", i, o->hQuery[i].szPath);
    vFreeCnt(o->oMalloc, o->hQuery);
  }
  if (o->szBuf != nullptr) vFreeCnt(o->oMalloc, o->szBuf);
  if (o->oLock != nullptr) vDeleteCriticalSection(&o->oLock);
  vSingleton(&o->oSingleton);
  free(o);
  *oObj = nullptr;
}
