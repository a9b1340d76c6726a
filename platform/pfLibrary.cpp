/*
** Shared libraries loaded at run time over dlopen, dlsym, dlclose and the
** loader's link map (see pfLibrary.h).
*/
#include "platform/pfLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pfError.h"

namespace pf {
namespace {

// Records the loader's text of the failure that just happened, naming the
// caller as the failed call.
void vLoaderFailure(uint32_t uCode, const char* szCall = __builtin_FUNCTION()) {
  const char* szText = dlerror();
  vSetLastErrorWithText(uCode, szText != nullptr ? szText : "", szCall);
}

struct link_map* pLinkMap(void* hModule) {
  struct link_map* pMap = nullptr;
  if (hModule == nullptr || dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) != 0 || pMap == nullptr) {
    vLoaderFailure(kErrInvalidHandle);
    return nullptr;
  }
  return pMap;
}

}  // namespace

void* pvLoadLibrary(const char* szName) {
  if (szName == nullptr || szName[0] == '\0') {
    vSetLastError(kErrInvalidParameter);
    return nullptr;
  }
  void* h = dlopen(szName, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) vLoaderFailure(kErrModNotFound);
  return h;
}

void* pvGetProcAddress(void* hModule, const char* szName) {
  if (hModule == nullptr || szName == nullptr) {
    vSetLastError(kErrInvalidParameter);
    return nullptr;
  }
  dlerror();
  void* p = dlsym(hModule, szName);
  if (p == nullptr) vLoaderFailure(kErrProcNotFound);
  return p;
}

bool bFreeLibrary(void* hModule) {
  if (hModule == nullptr) {
    vSetLastError(kErrInvalidHandle);
    return false;
  }
  if (dlclose(hModule) != 0) {
    vLoaderFailure(kErrInvalidHandle);
    return false;
  }
  return true;
}

size_t iGetLibraryFileName(void* hModule, char* szBuf, size_t iSize) {
  if (szBuf == nullptr || iSize == 0) {
    vSetLastError(kErrInsufficientBuffer);
    return 0;
  }
  szBuf[0] = '\0';
  struct link_map* pMap = pLinkMap(hModule);
  if (pMap == nullptr || pMap->l_name == nullptr || pMap->l_name[0] == '\0') {
    if (pMap != nullptr) vSetLastError(kErrModNotFound);
    return 0;
  }
  char szCwd[4096] = "";
  const char* szName = pMap->l_name;
  if (szName[0] != '/' && getcwd(szCwd, sizeof szCwd) == nullptr) {
    uSetLastErrorFromErrno();
    return 0;
  }
  while (szName[0] == '.' && szName[1] == '/') szName += 2;
  int n = szName == pMap->l_name && szName[0] == '/'
              ? snprintf(szBuf, iSize, "%s", szName)
              : snprintf(szBuf, iSize, "%s/%s", szCwd, szName);
  if (n < 0 || static_cast<size_t>(n) >= iSize) {
    szBuf[0] = '\0';
    vSetLastError(kErrInsufficientBuffer);
    return 0;
  }
  return static_cast<size_t>(n);
}

const void* pvLibraryAddress(void* hModule) {
  struct link_map* pMap = pLinkMap(hModule);
  return pMap != nullptr ? static_cast<const void*>(pMap->l_ld) : nullptr;
}

bool bAddressInfo(const void* pAddress, tAddressInfo* pOut) {
  Dl_info info;
  memset(&info, 0, sizeof info);
  if (dladdr(pAddress, &info) == 0) return false;
  pOut->szModule = info.dli_fname;
  pOut->szSymbol = info.dli_sname;
  pOut->uSymbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
  return true;
}

namespace {
int iAddModule(struct dl_phdr_info* pInfo, size_t, void* pv) {
  static_cast<std::vector<std::string>*>(pv)->push_back(pInfo->dlpi_name != nullptr ? pInfo->dlpi_name : "");
  return 0;
}
}  // namespace

void vListLoadedModules(std::vector<std::string>* pNames) { dl_iterate_phdr(iAddModule, pNames); }

}  // namespace pf
