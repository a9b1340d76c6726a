/*
** Version texts of the program and of loaded libraries (see cVersionInfo.h).
*/
#include "qmLibs/cVersionInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfLibrary.h"
#include "platform/pfSystem.h"
#include "qmLibs/cSingleton.h"
#include "qmVersion.h"
#include "qmLibs/qmWin32.h"

namespace {

// Copies a text into a field of iSize bytes; an over-long text is refused
// (the field stays empty) rather than cut.
void vSet(char* szField, size_t iSize, size_t* piLen, const char* szText) {
  size_t n = strlen(szText);
  // iSize includes the terminator, so the longest text kept has iSize - 1 bytes. The length
  // reported for a refused text is 0.
  if (n >= iSize) n = 0;
  memcpy(szField, szText, n);
  szField[n] = '\0';
  *piLen = n;
}

void vSetNumbers(tVersionTexts* t, unsigned a, unsigned b, unsigned c, unsigned d) {
  t->iProductVer = static_cast<size_t>(
      snprintf(t->szProductVer, sizeof t->szProductVer, "%u.%u.%u.%u", a, b, c, d));
  // Copies the whole field, terminator included, so szProductVer must be at least as large as
  // szFileVer.
  memcpy(t->szFileVer, t->szProductVer, sizeof t->szFileVer);
  t->iFileVer = t->iProductVer;
}

// The version numbers after ".so." in a library's file name.
void vNumbersOfName(const char* szBase, unsigned au[4]) {
  // Parts the name lacks stay 0: "libx.so.19.1" gives 19, 1, 0, 0, and a plain "libx.so" gives
  // four zeros.
  au[0] = au[1] = au[2] = au[3] = 0;
  const char* p = strstr(szBase, ".so.");
  if (p == nullptr) return;
  p += 4;
  for (int i = 0; i < 4 && *p >= '0' && *p <= '9'; i++) {
    // strtoul also moves p behind the digits, which is how the loop reaches the next dot. A fifth
    // number would be ignored.
    au[i] = static_cast<unsigned>(strtoul(p, const_cast<char**>(&p), 10));
    if (*p != '.') break;
    p++;
  }
}

}  // namespace

// A null hModule describes the running program from its build constants; any other value is an
// address inside a loaded library, described from its file name.
rc_t rcVersionInfo(cVersionInfo** oNew, const void* hModule) {
  assert(oNew != nullptr && "oNew");
  cVersionInfo* o = static_cast<cVersionInfo*>(calloc(1, sizeof(cVersionInfo)));
  *oNew = o;
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  tVersionTexts* t = &o->rTexts;
  if (hModule == nullptr) {
    o->iModule = pf::iGetModuleFileName(o->szModule, sizeof o->szModule);
    if (o->iModule == 0) {
      rcChkWin32Api(true);
      QM_ABEND();
      // Frees the record and clears *oNew, so the caller has nothing to destroy after a failure.
      vVersionInfo(oNew);
      return kRcSysCall;
    }
    char szBase[kMaxPath];
    if (rcGetJustProcessBase(szBase) != kRcOk) szBase[0] = '\0';
    // The test is on the address of the symbol, not on its text: without a product name the base
    // name of the process is used, and without a description the product name chosen here.
    const char* szProduct = &gszQmProductName != nullptr ? gszQmProductName : szBase;
    const char* szDesc = &gszQmFileDescription != nullptr ? gszQmFileDescription : szProduct;
    vSet(t->szLegalCopyright, sizeof t->szLegalCopyright, &t->iLegalCopyright, QM_LEGAL_COPYRIGHT);
    vSet(t->szCompanyName, sizeof t->szCompanyName, &t->iCompanyName, QM_COMPANY_NAME);
    vSet(t->szFileDescription, sizeof t->szFileDescription, &t->iFileDescription, szDesc);
    vSet(t->szProductName, sizeof t->szProductName, &t->iProductName, szProduct);
    vSet(t->szProductVersion, sizeof t->szProductVersion, &t->iProductVersion, QM_PRODUCT_VERSION);
    vSet(t->szFileVersion, sizeof t->szFileVersion, &t->iFileVersion, QM_FILE_VERSION);
    vSetNumbers(t, QM_VERSION_MAJOR, QM_VERSION_MINOR, QM_VERSION_PATCH, QM_VERSION_BUILD);
    return kRcOk;
  }
  pf::tAddressInfo rInfo;
  if (!pf::bAddressInfo(hModule, &rInfo) || rInfo.szModule == nullptr) {
    // Sets one fixed error before the check, so both failures, no module found and a module
    // without a name, are reported alike.
    pf::vSetLastError(pf::kErrResourceTypeNotFound);
    rcChkWin32Api(true);
    QM_ABEND();
    vVersionInfo(oNew);
    return kRcSysCall;
  }
  // The real file behind the link names the release ("libx.so" ->
  // "libx.so.19.1").
  char szReal[PATH_MAX];
  // When the path cannot be resolved, the name the loader gave is used, and the version numbers
  // then come from that name.
  const char* szPath = pf::bRealPath(rInfo.szModule, szReal, sizeof szReal) ? szReal : rInfo.szModule;
  vSet(o->szModule, sizeof o->szModule, &o->iModule, szPath);
  const char* szBase = strrchr(szPath, '/');
  szBase = szBase != nullptr ? szBase + 1 : szPath;
  unsigned au[4];
  vNumbersOfName(szBase, au);
  // Must run before the two version texts below, which are copied from the number fields it fills.
  vSetNumbers(t, au[0], au[1], au[2], au[3]);
  vSet(t->szFileDescription, sizeof t->szFileDescription, &t->iFileDescription, szBase);
  vSet(t->szProductName, sizeof t->szProductName, &t->iProductName, szBase);
  vSet(t->szProductVersion, sizeof t->szProductVersion, &t->iProductVersion, t->szProductVer);
  vSet(t->szFileVersion, sizeof t->szFileVersion, &t->iFileVersion, t->szFileVer);
  return kRcOk;
}

// A record pointer that is already null is accepted, so a second call does no harm.
void vVersionInfo(cVersionInfo** oObj) {
  assert(oObj != nullptr && "oObj");
  free(*oObj);
  *oObj = nullptr;
}

void vVersionInfoToTrace(const cVersionInfo* oVerInfo, const char* szTag, void* pvUnused,
                         cSingleton* oObj) {
  assert(oVerInfo != nullptr && "oVerInfo");
  assert(szTag != nullptr && "szTag");
  assert(oObj != nullptr && "oObj");
  const tVersionTexts* t = &oVerInfo->rTexts;
  iTraceA(oObj, "[%s] %s %*s\n", szTag, "File name", static_cast<int>(oVerInfo->iModule),
          oVerInfo->szModule);
  iTraceA(oObj, "[%s] %s %*s\n", szTag, "Description", static_cast<int>(t->iFileDescription),
          t->szFileDescription);
  // This line shows the version text, while the two below show the dotted four-part numbers. For
  // the program itself the two forms come from separate build constants and may differ.
  iTraceA(oObj, "[%s] %s %*s\n", szTag, "Version", static_cast<int>(t->iFileVersion),
          t->szFileVersion);
  iTraceA(oObj, "[%s] %s %*s\n", szTag, "Product version", static_cast<int>(t->iProductVer),
          t->szProductVer);
  iTraceA(oObj, "[%s] %s %*s\n", szTag, "File version", static_cast<int>(t->iFileVer),
          t->szFileVer);
}

// Copies the texts and their lengths by value, so oDst stays valid after vVersionInfo. The module
// path is not part of it.
void vCopyVersionInfo(const cVersionInfo* oSrc, tVersionTexts* oDst) {
  assert(oSrc != nullptr && "oSrc");
  assert(oDst != nullptr && "oDst");
  *oDst = oSrc->rTexts;
}
