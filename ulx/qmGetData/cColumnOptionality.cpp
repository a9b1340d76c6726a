/*
** cColumnOptionality: virtual columns of the selected tables; see
** cColumnOptionality.h. Built on the dictionary-module frame (cDictModule),
** which fetches, checks and sorts the rows.
*/
#include "ulx/qmGetData/cColumnOptionality.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"

namespace {

// Reads one row per column of the tables named in APLDDT01 and answers from memory whether a
// column is virtual. rcColumnOptionality has to succeed before bIsVirtualColumn gives useful
// answers, since the lookup runs no statement of its own. The lookup is a binary search, so it
// depends on the frame having sorted the rows with iCmpTableColumnName, the comparator named in
// kSpec.
const tDictCol kCols[] = {
    QM_DICT_COL(tColumnOptionality, szTableName, SQLT_STR),
    QM_DICT_COL(tColumnOptionality, szColumnName, SQLT_STR),
    QM_DICT_COL(tColumnOptionality, szVirtual, SQLT_STR),
    QM_DICT_LONG(tColumnOptionality, rDataDefault),
};

// The 4 is the number of entries in kCols and has to change with it.
const tDictSpec kSpec = {"rcColumnOptionality",
                         "特殊な列属性",
                         sizeof(tColumnOptionality),
                         kCols,
                         4,
                         iCmpTableColumnName,
                         100,
                         nullptr};

// Byte-wise comparison of two NUL-terminated fields as unsigned bytes.
int iCmpField(const char* a, const char* b, size_t iMax) {
  for (size_t i = 0; i < iMax; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // Unsigned bytes keep the order independent of the platform's char: 0x83 sorts after 'A'
    // (0x41), where a signed char would make it -125.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  // All iMax bytes matched without a terminator; the bound keeps the loop inside a completely
  // filled field.
  return 0;
}

// The frame's output pointer: this module writes nothing, so it stays null.
cFile* sNoFile = nullptr;

}  // namespace

int iCmpTableColumnName(const void* rA, const void* rB) {
  assert(rA != nullptr && "rA");
  assert(rB != nullptr && "rB");
  const char* a = static_cast<const char*>(rA);
  const char* b = static_cast<const char*>(rB);
  if (int d = iCmpField(a, b, 31)) return d;
  // Offset 31 is the column name because two adjacent char arrays have no padding between them.
  return iCmpField(a + 31, b + 31, 31);
}

rc_t rcColumnOptionality(cColumnOptionality** oNew, cOciSvc* oOciSvc) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  cColumnOptionality* o = nullptr;
  // The object is handed out before rc is tested, so the caller can free a half-built one.
  rc_t rc = rcDictNew(&o, &kSpec, oOciSvc, &sNoFile);
  *oNew = o;
  if (rc == kRcOk)
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select t1.table_name , t1.column_name , t1.virtual_column , t1.data_default "
                     "from APLDDT01 t0 , all_tab_cols t1 where t1.owner = :b_src_user and "
                     "t1.table_name = t0.table_name ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

int bIsVirtualColumn(const cColumnOptionality* oObj, const char* szTableName, const char* szColumnName) {
  assert(szTableName != nullptr && "szTableName");
  assert(szColumnName != nullptr && "szColumnName");
  if (oObj == nullptr) return 0;
  tColumnOptionality rKey{};
  // rKey starts zeroed and the last byte is left alone, so a cut name stays terminated.
  strncpy(rKey.szTableName, szTableName, sizeof rKey.szTableName - 1);
  strncpy(rKey.szColumnName, szColumnName, sizeof rKey.szColumnName - 1);
  // The rows are sorted by the comparator: halve to the first row not before the key.
  uint32_t lo = 0, hi = iDictRows(&oObj->rBase);
  // Rows before lo sort below the key, rows from hi on do not.
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (iCmpTableColumnName(lpDictRow(&oObj->rBase, mid), &rKey) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The key sorts after all rows, or there are none; row lo must not be read.
  if (lo == iDictRows(&oObj->rBase)) return 0;
  const tColumnOptionality* r = static_cast<const tColumnOptionality*>(lpDictRow(&oObj->rBase, lo));
  if (iCmpTableColumnName(r, &rKey) != 0) return 0;
  // Four bytes include the terminator, so the match is exact; indicator 0 means the default is not
  // NULL.
  return memcmp(r->szVirtual, "YES", 4) == 0 && r->rDataDefault.iInd == 0 ? 1 : 0;
}

void vColumnOptionality(cColumnOptionality** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vDictDelete(oObj);
}
