/*
** System information of the run (see cSystemInfo.h): os-release and uname
** for the display string, /proc/cpuinfo and /sys for the processor topology,
** the password database for the user, /proc/self/cmdline for the command line.
*/
#include "qmLibs/cSystemInfo.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/pfDir.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfSecurity.h"
#include "platform/pfSystem.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"

namespace {

// PRETTY_NAME of os-release (quotes removed), or "Linux".
void vOsName(char* szOut, size_t iSize) {
  char szBuf[8192];
  snprintf(szOut, iSize, "%s", "Linux");
  if (!pf::bReadSmallFile("/etc/os-release", szBuf, sizeof szBuf) &&
      !pf::bReadSmallFile("/usr/lib/os-release", szBuf, sizeof szBuf))
    return;
  for (char* szLine = strtok(szBuf, "\n"); szLine != nullptr; szLine = strtok(nullptr, "\n")) {
    if (strncmp(szLine, "PRETTY_NAME=", 12) != 0) continue;
    char* v = szLine + 12;
    size_t n = strlen(v);
    if (n >= 2 && (v[0] == '"' || v[0] == '\'') && v[n - 1] == v[0]) {
      v[n - 1] = '\0';
      v++;
    }
    if (v[0] != '\0' && strlen(v) < iSize) snprintf(szOut, iSize, "%s", v);
    return;
  }
}

// Entries of szDir named szPrefix and a digit ("node0", "node1"...).
int iCountDirs(const char* szDir, const char* szPrefix) {
  std::vector<std::string> vNames;
  if (!pf::bListDirectory(szDir, (std::string(szPrefix) + "[0-9]*").c_str(), &vNames)) return 0;
  return static_cast<int>(vNames.size());
}

// Processor topology: packages and cores from /proc/cpuinfo, caches from
// /sys (one per distinct level, type and set of sharing processors, as the
// platform counts cache instances), NUMA nodes from /sys.
void vTopology(cSystemInfo* o) {
  o->iLogicalProcessors = pf::uProcessorsOnline();
  o->iNumProcessorsConf = pf::uProcessorsConfigured();
  std::set<std::string> oPackages;
  std::set<std::pair<std::string, std::string>> oCores;
  FILE* fp = fopen("/proc/cpuinfo", "re");
  if (fp != nullptr) {
    char szLine[1024];
    std::string sPhys = "0";
    while (fgets(szLine, sizeof szLine, fp) != nullptr) {
      char* pColon = strchr(szLine, ':');
      if (pColon == nullptr) continue;
      std::string sValue = pColon + 1;
      while (!sValue.empty() && (sValue.back() == '\n' || sValue.back() == ' ')) sValue.pop_back();
      if (!sValue.empty() && sValue[0] == ' ') sValue.erase(0, 1);
      if (strncmp(szLine, "physical id", 11) == 0) {
        sPhys = sValue;
        oPackages.insert(sValue);
      } else if (strncmp(szLine, "core id", 7) == 0) {
        oCores.insert({sPhys, sValue});
      }
    }
    fclose(fp);
  }
  o->iProcessorPackages = oPackages.empty() ? 1 : static_cast<uint32_t>(oPackages.size());
  o->iProcessorCores = oCores.empty() ? o->iLogicalProcessors : static_cast<uint32_t>(oCores.size());
  int iNodes = iCountDirs("/sys/devices/system/node", "node");
  o->iNumaNodes = iNodes > 0 ? static_cast<uint32_t>(iNodes) : 1;
  std::set<std::string> oCaches[4];
  for (uint32_t cpu = 0; cpu < o->iNumProcessorsConf && cpu < 4096; cpu++) {
    for (int idx = 0; idx < 16; idx++) {
      char szBase[128], szPath[160], szLevel[16], szType[32], szShared[512];
      snprintf(szBase, sizeof szBase, "/sys/devices/system/cpu/cpu%u/cache/index%d", cpu, idx);
      snprintf(szPath, sizeof szPath, "%s/level", szBase);
      if (!pf::bReadSmallFile(szPath, szLevel, sizeof szLevel)) break;
      snprintf(szPath, sizeof szPath, "%s/type", szBase);
      if (!pf::bReadSmallFile(szPath, szType, sizeof szType)) szType[0] = '\0';
      snprintf(szPath, sizeof szPath, "%s/shared_cpu_list", szBase);
      if (!pf::bReadSmallFile(szPath, szShared, sizeof szShared)) snprintf(szShared, sizeof szShared, "%u", cpu);
      szLevel[strcspn(szLevel, "\n")] = '\0';
      uint64_t iLevel = 0;
      if (bUnsignedText(szLevel, &iLevel) && iLevel >= 1 && iLevel <= 3)
        oCaches[iLevel].insert(std::string(szType) + "|" + szShared);
    }
  }
  o->iL1Caches = static_cast<uint32_t>(oCaches[1].size());
  o->iL2Caches = static_cast<uint32_t>(oCaches[2].size());
  o->iL3Caches = static_cast<uint32_t>(oCaches[3].size());
  snprintf(o->szCaches, sizeof o->szCaches, "%d/%d/%d", static_cast<int>(o->iL1Caches),
           static_cast<int>(o->iL2Caches), static_cast<int>(o->iL3Caches));
  snprintf(o->szProcSummary, sizeof o->szProcSummary,
           "Number of NUMA nodes: %d\nNumber of physical processor packages: %d\n"
           "Number of processor cores: %d\nNumber of logical processors: %d\n"
           "Number of processor L1/L2/L3 caches: %d/%d/%d\n",
           static_cast<int>(o->iNumaNodes), static_cast<int>(o->iProcessorPackages),
           static_cast<int>(o->iProcessorCores), static_cast<int>(o->iLogicalProcessors),
           static_cast<int>(o->iL1Caches), static_cast<int>(o->iL2Caches),
           static_cast<int>(o->iL3Caches));
}

rc_t rcOsDisplayString(cSystemInfo* o) {
  pf::tSystemNames u;
  if (!pf::bGetSystemNames(&u)) {
    rcChkWin32Api(true);
    QM_ABEND_AS("rcGetOSDisplayString");
    return kRcSysCall;
  }
  tOsVersionInfo* v = &o->rOsVersion;
  snprintf(v->szRelease, sizeof v->szRelease, "%s", u.szRelease);
  snprintf(v->szMachine, sizeof v->szMachine, "%s", u.szMachine);
  unsigned a = 0, b = 0, c = 0;
  sscanf(u.szRelease, "%u.%u.%u", &a, &b, &c);
  v->iMajor = a;
  v->iMinor = b;
  v->iBuild = c;
  vOsName(v->szOsName, sizeof v->szOsName);
  // "<distribution> (Linux <release> <machine>), 64-bit native": the
  // pieces the platform's display string has (name, build, width, WOW64).
  bool b64Kernel = strstr(u.szMachine, "64") != nullptr;
  bool b64Process = sizeof(void*) == 8;
  snprintf(o->szOsDisplay, sizeof o->szOsDisplay, "%s (%s %s %s), %s%s\n", v->szOsName,
           u.szSystem, u.szRelease, u.szMachine, b64Process ? "64-bit" : "32-bit",
           (b64Kernel && !b64Process) ? " WOW64" : " native");
  return kRcOk;
}

char* szDupN(const char* p, size_t n) {
  char* sz = static_cast<char*>(malloc(n + 1));
  if (sz != nullptr) {
    memcpy(sz, p, n);
    sz[n] = '\0';
  }
  return sz;
}

// The command line from /proc/self/cmdline, arguments joined by blanks
// (quoted when they hold one), a connect string's password masked.
char* szCommandLine(size_t* piLen) {
  std::string sRaw;
  pf::bReadWholeFile("/proc/self/cmdline", &sRaw);  // unreadable: an empty line
  std::string sLine;
  size_t iPos = 0;
  while (iPos < sRaw.size()) {
    std::string sArg = sRaw.c_str() + iPos;
    iPos += sArg.size() + 1;
    vMaskConnectString(sArg.data());
    if (!sLine.empty()) sLine += ' ';
    if (sArg.find(' ') != std::string::npos || sArg.empty()) sLine += '"' + sArg + '"';
    else sLine += sArg;
  }
  *piLen = sLine.size();
  return szDupN(sLine.data(), sLine.size());
}

}  // namespace

void vMaskConnectString(char* szArg) {
  assert(szArg != nullptr && "szArg");
  // user/password[@alias]. An argument that begins with '/', '.' or '-' is
  // masked only with an alias after a password without '/' ("/tiger@db",
  // "-scott/tiger@db"): switches ("/m"), OS authentication ("/@alias") and
  // paths stay as they are.
  if (szArg[0] == '\0' || szArg[0] == '@') return;
  char* pSlash = strchr(szArg, '/');
  if (pSlash == nullptr) return;
  char* pAt = strrchr(pSlash + 1, '@');
  if (szArg[0] == '/' || szArg[0] == '.' || szArg[0] == '-') {
    if (pAt == nullptr || pAt == pSlash + 1) return;
    for (const char* p = pSlash + 1; p < pAt; p++)
      if (*p == '/') return;
  }
  char* pEnd = pAt != nullptr ? pAt : pSlash + strlen(pSlash);
  for (char* p = pSlash + 1; p < pEnd; p++) *p = '*';
}

rc_t rcSystemInfo(cSystemInfo** oNew) {
  assert(oNew != nullptr && "oNew");
  cSystemInfo* o = static_cast<cSystemInfo*>(calloc(1, sizeof(cSystemInfo)));
  *oNew = o;
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcOsDisplayString(o);
  if (rc != kRcOk) {
    QM_ABEND();
    vSystemInfo(oNew);
    return rc;
  }
  vTopology(o);
  snprintf(o->szSystemDir, sizeof o->szSystemDir, "%s", "/usr/lib");
  snprintf(o->szWindowsDir, sizeof o->szWindowsDir, "%s", "/usr/");
  snprintf(o->szProgramFilesDir, sizeof o->szProgramFilesDir, "%s", "/opt");
  char szHost[256];
  pf::vHostName(szHost, sizeof szHost);
  o->iComputerName = strlen(szHost);
  o->szComputerName = szDupN(szHost, o->iComputerName);
  // The effective user's name, or its number when the account database has
  // none.
  pf::tProcessIds rIds = {};
  pf::bGetProcessIds(&rIds);
  char szUser[1024];
  if (!pf::bUserName(rIds.uEffectiveUid, szUser, sizeof szUser))
    snprintf(szUser, sizeof szUser, "%u", static_cast<unsigned>(rIds.uEffectiveUid));
  o->iUserName = strlen(szUser);
  o->szUserName = szDupN(szUser, o->iUserName);
  char szCwd[4096];
  if (!pf::bGetCurrentDirectory(szCwd, sizeof szCwd)) szCwd[0] = '\0';
  o->szCurrentDir = szDupN(szCwd, strlen(szCwd));
  o->iCurrentDir = o->szCurrentDir != nullptr ? strlen(o->szCurrentDir) : 0;
  o->szCommandLine = szCommandLine(&o->iCommandLine);
  if (o->szComputerName == nullptr || o->szUserName == nullptr || o->szCurrentDir == nullptr ||
      o->szCommandLine == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    vSystemInfo(oNew);
    return kRcNoMemory;
  }
  return kRcOk;
}

void vSystemInfo(cSystemInfo** oObj) {
  assert(oObj != nullptr && "oObj");
  cSystemInfo* o = *oObj;
  if (o == nullptr) return;
  free(o->szComputerName);
  free(o->szUserName);
  free(o->szCurrentDir);
  free(o->szCommandLine);
  free(o);
  *oObj = nullptr;
}

int iTraceCtxA(void* oCtx, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  int n = iVTraceA(static_cast<cSingleton*>(oCtx), szFmt, ap);
  va_end(ap);
  return n;
}

int iPrintSafeConsoleCtx(void* oCtx, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  int n = iVPrintSafeConsole(static_cast<cSingleton*>(oCtx), szFmt, ap);
  va_end(ap);
  return n;
}

void vSystemInfoToTrace(const cSystemInfo* oSysInfo, const char* szTag, tPrintFnc fnPrint,
                        void* oCtx, int iKind) {
  assert(oSysInfo != nullptr && "oSysInfo");
  assert(fnPrint != nullptr && "fnPrint");
  char szPrefix[64] = "";
  if (szTag != nullptr) snprintf(szPrefix, sizeof szPrefix, "[%s] ", szTag);
  const cSystemInfo* o = oSysInfo;
  switch (iKind) {
    case 0:
      fnPrint(oCtx, "%s%s %*s\n", szPrefix, "Computer name", static_cast<int>(o->iComputerName),
              o->szComputerName);
      fnPrint(oCtx, "%s%s %*s\n", szPrefix, "User name", static_cast<int>(o->iUserName),
              o->szUserName);
      break;
    case 1:
      fnPrint(oCtx, "%s%*s", szPrefix, static_cast<int>(strlen(o->szOsDisplay)), o->szOsDisplay);
      fnPrint(oCtx, "%s%s %d\n", szPrefix, "Number of NUMA nodes", static_cast<int>(o->iNumaNodes));
      fnPrint(oCtx, "%s%s %d\n", szPrefix, "Number of physical processor packages",
              static_cast<int>(o->iProcessorPackages));
      fnPrint(oCtx, "%s%s %d\n", szPrefix, "Number of processor cores",
              static_cast<int>(o->iProcessorCores));
      fnPrint(oCtx, "%s%s %d\n", szPrefix, "Number of logical processors",
              static_cast<int>(o->iLogicalProcessors));
      fnPrint(oCtx, "%s%s %*s\n", szPrefix, "Number of processor L1/L2/L3 caches",
              static_cast<int>(strlen(o->szCaches)), o->szCaches);
      break;
    case 2:
      fnPrint(oCtx, "%s%*s\n", szPrefix, static_cast<int>(o->iCurrentDir), o->szCurrentDir);
      break;
    case 3:
      fnPrint(oCtx, "%s%*s\n", szPrefix, static_cast<int>(o->iCommandLine), o->szCommandLine);
      break;
    default:
      break;
  }
}
