// Test harness of the unload value side: a unit layout (tUnitLayout) with
// its settings record, its column vector, fetch arrays that the test fills
// by hand, and an output cache, without a database. Used by the converter, layout and row-format
// tests of this folder.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "qmLibs/cCache.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace unltest {

// A test-case name made of the letters and digits of sz ('_' for the rest).
inline std::string sCaseName(const char* sz) {
  std::string s = sz;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

struct tLayout {
  tC1021Settings s{};  // the unit's settings: the tests set options here
  tUnitLayout u{};
  cCache* oCache = nullptr;
  std::deque<std::vector<uint8_t>> vStore;  // fetch arrays the tests fill
  uint32_t iRows = 4;

  explicit tLayout(uint64_t iCacheSize = 1 << 20) {
    u.pSet = &s;
    rcSingleton(&u.oSingleton);
    rcVector(&u.poColAttr, sizeof(tUnitColumn), 10, 0);
    rcCache(&oCache, iCacheSize);
    vCacheBufWriter(&u.rBuf, oCache);
    u.szSchema = "SCOTT";
    u.szTableName = "T";
    u.szPartitionName = "";
    u.szConcatName = "T";
    u.szLobDir = ".";
    u.iEnvCsid = 873;
    s.iCharsetForm = 1;
    snprintf(s.szExtNameBlob, sizeof s.szExtNameBlob, "%s", "blb");
    s.iExtNameBlob = 3;
    snprintf(s.szExtNameClob, sizeof s.szExtNameClob, "%s", "clb");
    s.iExtNameClob = 3;
    u.szDateMask = "YYYY-MM-DD HH24:MI:SS";
    u.iDateLen = 19;
    u.szTimestampMask = "YYYY-MM-DD HH24:MI:SS.FF";
    u.iTimestampLen = 26;
    u.szTimestampTzMask = "YYYY-MM-DD HH24:MI:SS.FF TZH:TZM";
    u.iTimestampTzLen = 33;
    s.iMaxLongSize = 100;
    vTerm(",");
    vRowSep("\n");
    vInitUnitLayout(&u);
  }
  ~tLayout() {
    vUnitLayoutFree(&u);
    vVector(&u.poColAttr);
    vCache(&oCache);
    vSingleton(&u.oSingleton);
  }
  tLayout(const tLayout&) = delete;
  tLayout& operator=(const tLayout&) = delete;

  void vTerm(const std::string& t) {
    memcpy(s.sTerminator, t.data(), t.size());
    s.iTerminator = static_cast<uint32_t>(t.size());
  }
  void vEncl(const std::string& e, const std::string& e2) {
    memcpy(s.sEncloser, e.data(), e.size());
    s.iEncloser = static_cast<uint32_t>(e.size());
    memcpy(s.sEncloser2, e2.data(), e2.size());
    s.iEncloser2 = static_cast<uint32_t>(e2.size());
  }
  void vRowSep(const std::string& r) {
    memcpy(s.sRowSep, r.data(), r.size());
    s.iRowSep = static_cast<uint32_t>(r.size());
  }

  // A described column; returns its index.
  uint32_t add(const char* szName, uint16_t iType, uint32_t iSize, int16_t iPrec = 0, int8_t iScale = 0,
               uint16_t csid = 873, uint8_t csfrm = 1) {
    void* pv = nullptr;
    rcAddNumBulkNeeded(u.poColAttr, 1, &pv);
    tUnitColumn* r = static_cast<tUnitColumn*>(pv);
    memset(r, 0, sizeof *r);
    strncpy(r->szName, szName, sizeof r->szName - 1);
    r->iName = static_cast<uint32_t>(strlen(r->szName));
    r->iType = iType;
    r->iSize = iSize;
    r->iPrecision = iPrec;
    r->iScale = iScale;
    r->csid = csid;
    r->csfrm = csfrm;
    vAddNumRowsVector(u.poColAttr, 1);
    return iNumUnitColumns(&u) - 1;
  }
  tUnitColumn* col(uint32_t i) { return lpUnitColumn(&u, i); }

  // Layout steps 1 and 2, then fetch arrays of iRows rows for every column
  // (in place of the defines, which need a statement).
  rc_t layout() {
    rc_t rc = rcLayoutColumns(&u);
    if (rc != kRcOk) return rc;
    u.iArraySize = iRows;
    for (uint32_t i = 0; i < iNumUnitColumns(&u); ++i) {
      tUnitColumn* r = col(i);
      vStore.emplace_back(static_cast<size_t>(r->iStride) * iRows + 8, 0);
      r->pValues = vStore.back().data();
      vStore.emplace_back(6 * iRows, 0);
      r->pInd = reinterpret_cast<sb2*>(vStore.back().data());
      r->pRetLen = reinterpret_cast<ub2*>(vStore.back().data() + 2 * iRows);
      r->pRetCode = reinterpret_cast<ub2*>(vStore.back().data() + 4 * iRows);
    }
    for (uint32_t i = 0; i < iNumUnitColumns(&u); ++i) rcOnRepeatSaveLongColumn(&u, col(i));
    return rcPostRepeatMoveLongColumn(&u);
  }

  uint8_t* value(uint32_t c, uint32_t row) {
    return col(c)->pValues + static_cast<size_t>(row) * col(c)->iStride;
  }
  void setBytes(uint32_t c, uint32_t row, const std::string& s) {
    memcpy(value(c, row), s.data(), s.size());
    col(c)->pRetLen[row] = static_cast<ub2>(s.size());
    col(c)->pInd[row] = 0;
    col(c)->pRetCode[row] = 0;
  }
  void setText(uint32_t c, uint32_t row, const std::string& s) {
    setBytes(c, row, s);
    value(c, row)[s.size()] = 0;
  }
  void setNull(uint32_t c, uint32_t row) {
    col(c)->pInd[row] = -1;
    col(c)->pRetCode[row] = 1405;
  }
  template <typename T>
  void setNum(uint32_t c, uint32_t row, T v) {
    memcpy(value(c, row), &v, sizeof v);
    col(c)->pInd[row] = 0;
    col(c)->pRetLen[row] = sizeof v;
    col(c)->pRetCode[row] = 0;
  }
  // An inline LONG element: 4-byte length, then the bytes.
  void setLong(uint32_t c, uint32_t row, const std::string& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    memcpy(value(c, row), &n, 4);
    memcpy(value(c, row) + 4, s.data(), s.size());
    col(c)->pInd[row] = 0;
    col(c)->pRetCode[row] = 0;
  }

  std::string out() const { return std::string(oCache->lpBase, oCache->iPos); }
  void clear() {
    oCache->iPos = 0;
    oCache->rcFault = 0;
  }
  // One converter call for row `row` of column c (width 0: variable format).
  rc_t conv(uint32_t c, uint32_t row, uint64_t iWidth = 0) {
    return col(c)->rcConv(&u, col(c), row, &u.rBuf, iWidth);
  }
};

}  // namespace unltest
