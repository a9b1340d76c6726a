/*
** The value files of an unload unit and the record of those complete under
** their names (qmValueFiles.h). Used by the row formatter, the LOB readers'
** reports, the unit's files and the shared data file.
*/
#include "ulx/qmGetData/qmValueFiles.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/pfFile.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cVector.h"
#include "ulx/qmGetData/qmColumnType.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace {

// An id: the row number above the kind of extension above the column.
constexpr unsigned kColumnBits = 16;
constexpr unsigned kExtBits = 2;
// Ids a growth of the list adds at least.
constexpr uint32_t kDoneBulk = 256;
// The extension of a LONG value named as a BFILE.
constexpr char kBfileExt[] = "bfl";

// The path of the file an id names into szPath (kMaxPath bytes); false when
// it does not fit (never for a name that was written).
bool bIdPath(const tValueFiles* r, uint64_t iId, char* szPath) {
  const uint32_t iCol = static_cast<uint32_t>(iId & ((1u << kColumnBits) - 1));
  const uint32_t iExt = static_cast<uint32_t>((iId >> kColumnBits) & ((1u << kExtBits) - 1));
  const uint64_t iRow = iId >> (kColumnBits + kExtBits);
  char szName[kMaxPath];
  if (!bValueFileName(szName, r->szBase, iRow, iCol, iExt == kValueExtBfile ? kBfileExt : r->aszExt[iExt])) return false;
  int n = snprintf(szPath, kMaxPath, "%s%c%s", r->szDir, '/', szName);
  return n > 0 && n < kMaxPath;
}

void vRemoveId(const tValueFiles* r, uint64_t iId) {
  char szPath[kMaxPath];
  if (bIdPath(r, iId, szPath)) pf::bRemoveFile(szPath);
}

}  // namespace

void vValueFilesStart(tValueFiles* r, cCriticalSection* oLock, const char* szDir, const char* szBase,
                      const char* szExtClob, const char* szExtBlob) {
  assert(r != nullptr && oLock != nullptr && szDir != nullptr && szBase != nullptr && szExtClob != nullptr &&
         szExtBlob != nullptr && "arguments");
  r->oLock = oLock;
  snprintf(r->szDir, sizeof r->szDir, "%s", szDir[0] != '\0' ? szDir : ".");
  snprintf(r->szBase, sizeof r->szBase, "%s", szBase);
  snprintf(r->aszExt[kValueExtClob], sizeof r->aszExt[kValueExtClob], "%s", szExtClob);
  snprintf(r->aszExt[kValueExtBlob], sizeof r->aszExt[kValueExtBlob], "%s", szExtBlob);
}

uint32_t iValueFileExt(const tUnitLayout* u, const tUnitColumn* c) {
  assert(u != nullptr && c != nullptr && "oUnit, rCur");
  if (bLongColumnType(c->iType) && bLongToBfile(*u->pSet)) return kValueExtBfile;
  return bBinaryValueType(c->iType) ? kValueExtBlob : kValueExtClob;
}

const char* szValueFileExt(const tUnitLayout* u, uint32_t iExt) {
  assert(u != nullptr && "oUnit");
  return iExt == kValueExtBfile ? kBfileExt : iExt == kValueExtBlob ? u->pSet->szExtNameBlob : u->pSet->szExtNameClob;
}

bool bValueFileName(char* szOut, const char* szBase, uint64_t iRowNumber, uint32_t iCol, const char* szExt) {
  assert(szOut != nullptr && szBase != nullptr && szExt != nullptr && "arguments");
  int n = snprintf(szOut, kMaxPath, "%s_R%0*llu_C%0*u.%s", szBase, 10, static_cast<unsigned long long>(iRowNumber), 4,
                   iCol + 1, szExt);
  if (n < 0 || n >= kMaxPath) {
    szOut[0] = '\0';
    return false;
  }
  return true;
}

uint64_t iValueFileId(uint64_t iRowNumber, uint32_t iCol, uint32_t iExt) {
  assert(iCol < (1u << kColumnBits) && iExt < (1u << kExtBits) && "a column and a kind of extension");
  return iRowNumber << (kColumnBits + kExtBits) | static_cast<uint64_t>(iExt) << kColumnBits | iCol;
}

rc_t rcAddValueFile(tValueFiles* r, uint64_t iId) {
  assert(r != nullptr && "rFiles");
  if (r->oLock == nullptr) return kRcOk;
  vEnterCriticalSection(r->oLock);
  rc_t rc = kRcOk;
  if (r->oDone == nullptr && (rc = rcVector(&r->oDone, sizeof iId, kDoneBulk, 0)) != kRcOk) vVector(&r->oDone);
  if (rc == kRcOk) rc = rcAppendRowsVector(r->oDone, &iId, 1);
  // A file that could not be recorded could not be taken back.
  if (rc != kRcOk) vRemoveId(r, iId);
  vLeaveCriticalSection(r->oLock);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcValueFileDone(void* pvFiles, uint64_t iId) { return rcAddValueFile(static_cast<tValueFiles*>(pvFiles), iId); }

void vRemoveValueFiles(tValueFiles* r) {
  assert(r != nullptr && "rFiles");
  if (r->oLock == nullptr) return;
  vEnterCriticalSection(r->oLock);
  uint32_t n = r->oDone != nullptr ? iNumRowsVector(r->oDone) : 0;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t iId;
    memcpy(&iId, lpGetRowVector(r->oDone, i), sizeof iId);
    vRemoveId(r, iId);
  }
  if (r->oDone != nullptr) vSetNumRowsVector(r->oDone, 0);
  vLeaveCriticalSection(r->oLock);
}

void vFreeValueFiles(tValueFiles* r) {
  assert(r != nullptr && "rFiles");
  vVector(&r->oDone);
}
