/*
** cEnclosedName: identifiers between enclosing texts (see cEnclosedName.h).
*/
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

#include <cstdlib>
#include <cstring>

std::string sEnclosedName(const char* szNmEncls, const char* szName) {
  assert(szNmEncls != nullptr && szName != nullptr && "texts");
  std::string s(szNmEncls);
  s += szName;
  s += szNmEncls;
  return s;
}

std::string sQualifiedName(const char* szNmEncls, const char* szOwner, const char* szName) {
  assert(szOwner != nullptr && "szOwner");
  return sEnclosedName(szNmEncls, szOwner) + "." + sEnclosedName(szNmEncls, szName);
}

std::string sDoubleQuotedName(const char* szName) { return sEnclosedName("\"", szName); }

rc_t rcEnclosedName(cEnclosedName** oNew, uint32_t iObjectNameLen, const char* szNmEncls) {
  assert(oNew);
  assert(iObjectNameLen > 0);
  assert(szNmEncls);
  size_t iBuf = 2 * strlen(szNmEncls) + iObjectNameLen + 1;
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    cEnclosedName* oObj = *oNew;
    oObj->szNmEncls = szNmEncls;
    oObj->iObjectNameLen = iObjectNameLen;
    oObj->iBufSize = iBuf;
    rc = rcAllocCnt(oObj->oSingleton, iBuf, 1, reinterpret_cast<void**>(&oObj->szBuf));
  }
  if (rc != kRcOk) QM_ABEND();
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
  const std::string s = sEnclosedName(oObj->szNmEncls, szObjectName);
  memcpy(oObj->szBuf, s.c_str(), s.size() + 1);
  return oObj->szBuf;
}

void vEnclosedName(cEnclosedName** oObj) {
  assert(oObj);
  cEnclosedName* o = *oObj;
  if (o == nullptr) return;
  vFreeCnt(o->oMalloc, o->szBuf);
  vFreeRecord(oObj);
}
