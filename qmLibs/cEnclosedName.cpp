/*
** cEnclosedName: identifiers between enclosing texts (see cEnclosedName.h).
*/
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cSingleton.h"

#include <cstdlib>
#include <cstring>

namespace {

void vPrintNoMemory() {
  rcNoMemory(nullptr);
}

}  // namespace

rc_t rcEnclosedName(cEnclosedName** oNew, uint32_t iObjectNameLen, const char* szNmEncls) {
  assert(oNew);
  assert(iObjectNameLen > 0);
  assert(szNmEncls);
  rc_t rc = kRcOk;
  size_t iBuf = 2 * strlen(szNmEncls) + iObjectNameLen + 1;
  cEnclosedName* oObj = static_cast<cEnclosedName*>(calloc(1, sizeof(cEnclosedName)));
  *oNew = oObj;
  if (oObj == nullptr || (oObj->szBuf = static_cast<char*>(calloc(1, iBuf))) == nullptr) {
    vPrintNoMemory();
    rc = kRcNoMemory;
    goto fail;
  }
  oObj->szNmEncls = szNmEncls;
  oObj->iObjectNameLen = iObjectNameLen;
  oObj->iBufSize = iBuf;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

const char* szEncloseName(cEnclosedName* oObj, const char* szObjectName) {
  assert(oObj);
  assert(szObjectName);
  size_t iName = strlen(szObjectName);
  size_t iEncls = strlen(oObj->szNmEncls);
  if (iName >= oObj->iObjectNameLen || 2 * iEncls + iName >= oObj->iBufSize) {
    rcOverrun(nullptr, static_cast<int>(oObj->iObjectNameLen - 1));
    return nullptr;
  }
  char* p = oObj->szBuf;
  memcpy(p, oObj->szNmEncls, iEncls);
  memcpy(p + iEncls, szObjectName, iName);
  memcpy(p + iEncls + iName, oObj->szNmEncls, iEncls);
  p[2 * iEncls + iName] = '\0';
  return oObj->szBuf;
}

void vEnclosedName(cEnclosedName** oObj) {
  assert(oObj);
  cEnclosedName* o = *oObj;
  if (o == nullptr) return;
  free(o->szBuf);
  free(o);
  *oObj = nullptr;
}
