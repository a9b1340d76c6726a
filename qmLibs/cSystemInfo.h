/*
** cSystemInfo: what the banner and the trace say about the machine and the
** run: computer and user names, a display string of the operating system
** (from /etc/os-release and uname), the processor topology (from /proc and
** /sys), three system folders, the current directory and the command line
** (with the password of a connect string masked). Read once by the process
** object at creation; its summary is written to the trace when the trace
** opens and to the console by the main function.
**
** Ownership: rcSystemInfo makes the record, vSystemInfo frees it.
** Thread-safety: read-only after creation.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

// The platform's version record: kernel release numbers and the machine.
struct tOsVersionInfo {
  uint32_t iMajor, iMinor, iBuild;  // from the kernel release "6.8.0-..."
  char szRelease[65];               // uname release
  char szMachine[65];               // uname machine ("x86_64")
  char szOsName[129];               // PRETTY_NAME of os-release, or "Linux"
};

struct cSystemInfo {
  char szOsDisplay[512];  // holds the longest os-release name and uname fields
  tOsVersionInfo rOsVersion;
  uint32_t iNumProcessorsConf;   // processors the system has (sysconf)
  char szProcSummary[256];
  char szCaches[256];            // "%d/%d/%d": L1/L2/L3 caches
  uint32_t iLogicalProcessors, iNumaNodes, iProcessorCores;
  uint32_t iL1Caches, iL2Caches, iL3Caches, iProcessorPackages;
  char szSystemDir[kMaxPath];        // shared system libraries
  char szWindowsDir[kMaxPath];       // the system's own tree
  char szProgramFilesDir[kMaxPath];  // add-on programs
  char* szComputerName;
  size_t iComputerName;
  char* szUserName;
  size_t iUserName;
  char* szCurrentDir;  // heap: Linux paths reach 4096 bytes
  size_t iCurrentDir;
  char* szCommandLine; // heap; a connect string's password is masked
  size_t iCommandLine;
};

// Reads everything above. 5 no memory, 44 a failed system call (reported).
rc_t rcSystemInfo(cSystemInfo** oNew);
// Frees the texts and the record, clears *oObj (null does nothing).
void vSystemInfo(cSystemInfo** oObj);

// A printf-like sink with a context: iTraceA of a process object through
// iTraceCtxA, or the console through iPrintSafeConsoleCtx.
typedef int (*tPrintFnc)(void* oCtx, const char* szFmt, ...) QM_PRINTF(2, 3);
int iTraceCtxA(void* oCtx, const char* szFmt, ...) QM_PRINTF(2, 3);
int iPrintSafeConsoleCtx(void* oCtx, const char* szFmt, ...)
    QM_PRINTF(2, 3);

// Writes one part of the summary through fnPrint; every line begins with
// "[tag] " (nothing when szTag is null). iKind 0: computer and user name;
// 1: the platform (display string, NUMA nodes, packages, cores, logical
// processors, caches); 2: the current directory; 3: the command line; any
// other value writes nothing.
void vSystemInfoToTrace(const cSystemInfo* oSysInfo, const char* szTag, tPrintFnc fnPrint,
                        void* oCtx, int iKind);

// Masks the password of a connect string in one argument, in place: every
// byte between the first '/' and the last '@' (or the end) of
// "user/password@alias" becomes '*'. An argument that begins with '/', '.'
// or '-' is masked only when an alias follows a password without '/'
// ("/tiger@db", "-scott/tiger@db"); switches, "/@alias", "@file" and paths
// stay as they are.
void vMaskConnectString(char* szArg);
