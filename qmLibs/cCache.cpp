/*
** In-memory output buffers with room checks (see cCache.h).
*/
#include "qmLibs/cCache.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cSingleton.h"

namespace {

// Refuses an operation that does not fit.
void vOverrun(cCache* o) {
  rcOverrun(nullptr, o->iMax);
  if (o->rcFault == kRcOk) o->rcFault = kRcOverrun;
}

// Whether n bytes fit at the position.
bool bRoom(const cCache* o, uint64_t n) { return n <= o->iMax - o->iPos; }

}  // namespace

rc_t rcCache(cCache** oNew, uint64_t iSize) {
  assert(oNew != nullptr && "oNew");
  cCache* o = static_cast<cCache*>(calloc(1, sizeof(cCache)));
  if (o == nullptr) {
    *oNew = nullptr;
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcResetCache(o, iSize, nullptr);
  if (rc != kRcOk) {
    free(o);
    *oNew = nullptr;
    QM_ABEND();
    return rc;
  }
  *oNew = o;
  return kRcOk;
}

rc_t rcResetCache(cCache* oObj, uint64_t iSize, void* pvBlock) {
  assert(oObj != nullptr && "oObj");
  if (oObj->bOwner != 0) free(oObj->lpBase);
  oObj->lpBase = nullptr;
  oObj->bOwner = 0;
  oObj->iPos = 0;
  oObj->iMax = 0;
  oObj->rcFault = kRcOk;
  const uint64_t iMax = iSize != 0 ? iSize : 1;
  if (pvBlock != nullptr) {
    oObj->lpBase = static_cast<char*>(pvBlock);
  } else {
    oObj->lpBase = iMax <= SIZE_MAX ? static_cast<char*>(calloc(1, static_cast<size_t>(iMax))) : nullptr;
    if (oObj->lpBase == nullptr) {
      rcNoMemory(nullptr);
      QM_ABEND();
      return kRcNoMemory;
    }
    oObj->bOwner = 1;
  }
  oObj->iMax = iMax;
  return kRcOk;
}

void vCache(cCache** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  if ((*oObj)->bOwner != 0) free((*oObj)->lpBase);
  free(*oObj);
  *oObj = nullptr;
}

uint64_t iGetPosCache(void* oObj) { return static_cast<cCache*>(oObj)->iPos; }

void* lpGetBufCache(void* oObj) { return static_cast<cCache*>(oObj)->lpBase; }

void vSkipCache(void* oObj, int64_t n) {
  cCache* o = static_cast<cCache*>(oObj);
  const bool bFits = n >= 0 ? bRoom(o, static_cast<uint64_t>(n))
                            : static_cast<uint64_t>(-(n + 1)) < o->iPos;
  if (!bFits) {
    vOverrun(o);
    return;
  }
  o->iPos = n >= 0 ? o->iPos + static_cast<uint64_t>(n) : o->iPos - (static_cast<uint64_t>(-(n + 1)) + 1);
}

void* lpMemSetCache(void* oObj, int c, uint64_t n) {
  cCache* o = static_cast<cCache*>(oObj);
  if (!bRoom(o, n)) {
    vOverrun(o);
    return nullptr;
  }
  char* p = o->lpBase + o->iPos;
  memset(p, c, static_cast<size_t>(n));
  o->iPos += n;
  return p + n;
}

void* lpMemCpyCache(void* oObj, const void* pvSrc, uint64_t n) {
  cCache* o = static_cast<cCache*>(oObj);
  if (!bRoom(o, n)) {
    vOverrun(o);
    return nullptr;
  }
  char* p = o->lpBase + o->iPos;
  memcpy(p, pvSrc, static_cast<size_t>(n));
  o->iPos += n;
  return p + n;
}

int iPrintFmtCache(void* oObj, const char* szFmt, ...) {
  cCache* o = static_cast<cCache*>(oObj);
  // Room for the longest text and its terminator: format in place. Otherwise
  // format aside, so that a text that does not fit leaves the cache as it was.
  static thread_local char szAside[kMaxFormattedWrite + 1];
  const bool bInPlace = o->iMax - o->iPos > kMaxFormattedWrite;
  char* pDst = bInPlace ? o->lpBase + o->iPos : szAside;
  va_list ap;
  va_start(ap, szFmt);
  int iLen = vsnprintf(pDst, kMaxFormattedWrite + 1, szFmt, ap);
  va_end(ap);
  if (iLen < 0 || iLen > kMaxFormattedWrite || !bRoom(o, static_cast<uint64_t>(iLen))) {
    vOverrun(o);
    return -1;
  }
  if (!bInPlace) memcpy(o->lpBase + o->iPos, szAside, static_cast<size_t>(iLen));
  o->iPos += static_cast<uint64_t>(iLen);
  return iLen;
}
