/*
** cDesc: the description of a query's select list (see cDesc.h). Used by
** the statement call for callers that build their defines from it.
*/
#include "qmLibs/cDesc.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciErr.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/rcFmtLayout.h"

namespace {

// Reads the column attributes of an executed query into records that outlive the client's
// descriptors. rcDesc asks the statement for its column count, then fetches one parameter
// descriptor per position, copies its attributes into a new row and frees the descriptor. The
// accessors afterwards read only those rows and make no client call.
const uint32_t kItemsBulk = 10;

// Copies a name of iLen bytes, cut to kDescNameMax, NUL-padded.
uint32_t iPutName(char* szDst, const OraText* pName, ub4 iLen) {
  // szDst must have room for kDescNameSize bytes. A name of 35 bytes is cut to 30 and byte 30
  // stays NUL, so the result is terminated at full length too. A null name gives an empty field
  // and length 0, whatever iLen says.
  memset(szDst, 0, kDescNameSize);
  uint32_t n = iLen > ub4(kDescNameMax) ? uint32_t(kDescNameMax) : uint32_t(iLen);
  if (pName != nullptr && n > 0) memcpy(szDst, pName, n);
  return pName != nullptr ? n : 0;
}

// Reads the attributes of the parameter descriptor of one column.
rc_t rcReadColumn(OCIParam* parmp, cOciErr* oOciErr, cDescItem* rItem) {
  // Each local has the width the client writes for its attribute. Some record fields are wider,
  // such as iSize with 32 bits against ub2, so passing their addresses directly would fill only
  // part of them.
  OraText* pName = nullptr;
  ub4 iName = 0;
  ub1 iCharUsed = 0;
  ub2 iSize = 0;
  ub2 iCharSize = 0;
  sb2 iPrecision = 0;
  sb1 iScale = 0;
  ub2 iType = 0;
  ub1 iIsNull = 0;
  OraText* pTypeName = nullptr;
  ub4 iTypeName = 0;
  ub1 csfrm = 0;
  ub2 csid = 0;
  const ub4 t = OCI_DTYPE_PARAM;
  // The first failed read skips the rest, and rItem is written only after the last one has
  // succeeded.
  rc_t rc = rcAttrGet(parmp, t, &pName, &iName, OCI_ATTR_NAME, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iCharUsed, nullptr, OCI_ATTR_CHAR_USED, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iSize, nullptr, OCI_ATTR_DATA_SIZE, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iCharSize, nullptr, OCI_ATTR_CHAR_SIZE, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iPrecision, nullptr, OCI_ATTR_PRECISION, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iScale, nullptr, OCI_ATTR_SCALE, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iType, nullptr, OCI_ATTR_DATA_TYPE, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &iIsNull, nullptr, OCI_ATTR_IS_NULL, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &pTypeName, &iTypeName, OCI_ATTR_TYPE_NAME, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &csfrm, nullptr, OCI_ATTR_CHARSET_FORM, oOciErr);
  if (rc == kRcOk) rc = rcAttrGet(parmp, t, &csid, nullptr, OCI_ATTR_CHARSET_ID, oOciErr);
  if (rc != kRcOk) return rc;
  // pName and pTypeName point into client memory tied to the descriptor, so the bytes are copied
  // before rcDesc frees it.
  rItem->iName = iPutName(rItem->szName, pName, iName);
  rItem->iCharUsed = iCharUsed;
  rItem->iSize = iSize;
  rItem->iCharSize = iCharSize;
  rItem->iPrecision = iPrecision;
  rItem->iScale = iScale;
  rItem->iType = iType;
  rItem->iIsNull = iIsNull;
  rItem->iTypeName = iPutName(rItem->szTypeName, pTypeName, iTypeName);
  rItem->csfrm = csfrm;
  rItem->csid = csid;
  return kRcOk;
}

}  // namespace

rc_t rcDesc(cDesc** oNew, cOciErr* oOciErr, OCIStmt* stmtp) {
  assert(oNew != nullptr && oOciErr != nullptr && stmtp != nullptr);
  // Built in a local and handed to *oNew only when complete, so a caller never receives a
  // description with columns missing.
  cDesc* oObj = nullptr;
  rc_t rc = rcNewRecord(&oObj);
  ub4 iCount = 0;
  if (rc == kRcOk) {
    oObj->oOciErr = oOciErr;
    oObj->stmtp = stmtp;
    rc = rcVector(&oObj->oItems, sizeof(cDescItem), kItemsBulk, 0);
  }
  if (rc == kRcOk) rc = rcAttrGet(stmtp, OCI_HTYPE_STMT, &iCount, nullptr, OCI_ATTR_PARAM_COUNT, oOciErr);
  // Parameter positions start at 1, while the rows are read back from 0: position 1 becomes
  // lpGetDescItem(oObj, 0). A count of 0 leaves an empty description and still succeeds.
  for (ub4 iPos = 1; rc == kRcOk && iPos <= iCount; iPos++) {
    void* rRow = nullptr;
    rc = rcAddNumBulkNeeded(oObj->oItems, 1, &rRow);
    if (rc != kRcOk) break;
    memset(rRow, 0, sizeof(cDescItem));
    // Counted before its attributes are read; that is harmless because a failure below discards
    // the whole description.
    vAddNumRowsVector(oObj->oItems, 1);
    void* parmp = nullptr;
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIParamGet(stmtp, OCI_HTYPE_STMT, oOciErr->errhp, &parmp, iPos));
    if (rc != kRcOk) break;
    rc = rcReadColumn(static_cast<OCIParam*>(parmp), oOciErr, static_cast<cDescItem*>(rRow));
    // Each OCIParamGet hands out a descriptor of its own, so it is freed in every pass, also when
    // reading the column failed.
    vHandleFree(parmp, OCI_DTYPE_PARAM);
  }
  if (rc != kRcOk) {
    // Copes with a null oObj, so a failure to make the record itself can take this path as well.
    vDesc(&oObj);
    QM_ABEND();
    return rc;
  }
  *oNew = oObj;
  return kRcOk;
}

void vDesc(cDesc** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  // The statement and the cOciErr belong to the caller and stay untouched.
  vVector(&(*oObj)->oItems);
  vFreeRecord(oObj);
}

uint32_t iNumDesc(const cDesc* oObj) {
  assert(oObj != nullptr);
  return iNumRowsVector(oObj->oItems);
}

const cDescItem* lpGetDescItem(const cDesc* oObj, uint32_t i) {
  assert(oObj != nullptr && i < iNumRowsVector(oObj->oItems));
  return static_cast<const cDescItem*>(lpGetRowVector(oObj->oItems, i));
}

void vGetDescItem(const cDesc* oObj, uint32_t i, char* szName, uint32_t* iName,
                  uint32_t* iCharUsed, uint32_t* iSize, uint16_t* iCharSize,
                  int16_t* iPrecision, int8_t* iScale, uint16_t* iType, uint8_t* iIsNull,
                  char* szTypeName, uint32_t* iTypeName, uint8_t* csfrm, uint16_t* csid) {
  const cDescItem* r = lpGetDescItem(oObj, i);
  // Copies the whole field with its NUL padding, so szName needs kDescNameSize bytes even for a
  // short name.
  memcpy(szName, r->szName, kDescNameSize);
  *iName = r->iName;
  *iCharUsed = r->iCharUsed;
  *iSize = r->iSize;
  *iCharSize = r->iCharSize;
  *iPrecision = r->iPrecision;
  *iScale = r->iScale;
  *iType = r->iType;
  *iIsNull = r->iIsNull;
  // A column without a type name leaves szTypeName as the caller had it, so iTypeName has to be
  // looked at first.
  if (r->iTypeName != 0) memcpy(szTypeName, r->szTypeName, r->iTypeName);
  *iTypeName = r->iTypeName;
  *csfrm = r->csfrm;
  *csid = r->csid;
}
