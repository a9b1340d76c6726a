/*
** cNumberFmtMasks: the number format masks file of a run; see
** cNumberFmtMasks.h. Read by the controller (cC1021), asked by the column
** layout of every unit (qmUnitColumn) through tNumberMasks.
*/
#include "ulx/qmGetData/cNumberFmtMasks.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/qmUnitColumn.h"

// One definition of the file.
struct tMaskEntry {
  char szTable[kMaskNameMax + 1];  // "*": every table
  char szColumn[kMaskNameMax + 1];
  char szMask[kMaskTextMax + 1];
  uint32_t iMask;
  int32_t iLine;  // line of the file, for messages
};

namespace {

constexpr const char* kTag = "NumMasks";
constexpr uint32_t kFileCache = 65536;
constexpr rc_t kRcNoKeyword = 66;
constexpr rc_t kRcSyntax = 67;
constexpr const char kBadChars[] = "\\*?\"<>|";

bool bBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Table, then column, byte for byte.
int iCompareEntry(const tMaskEntry& a, const char* szTable, const char* szColumn) {
  int c = strcmp(a.szTable, szTable);
  return c != 0 ? c : strcmp(a.szColumn, szColumn);
}

}  // namespace

struct cNumberFmtMasks {
  std::vector<tMaskEntry> aEntries;                // sorted by table, column
  std::unique_ptr<std::atomic<uint32_t>[]> aUsed;  // one flag per entry
  char szPath[kMaxPath];
};

namespace {

// One trimmed field of a definition, at most iMax bytes: its length in
// *piLen (0 for an empty field); a longer one is the too-long message and 26.
rc_t rcAssignFieldValue(cSingleton* oObj, const char* szField, const char* pBeg, const char* pEnd, size_t iMax,
                        char* szOut, size_t* piLen) {
  while (pBeg < pEnd && bBlank(*pBeg)) ++pBeg;
  while (pEnd > pBeg && bBlank(pEnd[-1])) --pEnd;
  size_t n = static_cast<size_t>(pEnd - pBeg);
  if (n > iMax) {
    vPrintTooLong(oObj, static_cast<int>(iMax), static_cast<int>(n), szField, static_cast<int>(n), pBeg);
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(szOut, pBeg, n);
  szOut[n] = '\0';
  *piLen = n;
  return kRcOk;
}

// One definition (the line without comment and outer blanks, n bytes).
rc_t rcColumnDefineParser(cSingleton* oObj, const char* szLine, size_t n, tMaskEntry* e) {
  // The keyword: the first "format" in any case, with text on both sides.
  size_t p = 0;
  bool bFound = false;
  for (; p + 6 <= n && !bFound; ++p) bFound = strncasecmp(szLine + p, "format", 6) == 0;
  if (bFound) --p;
  if (!bFound || p < 1 || p + 6 >= n) {
    iPrintSafeConsole(oObj, "%s Keyword \"%s\" is not found in \"%s\".\n", "Error -", "format", szLine);
    QM_ABEND();
    return kRcNoKeyword;
  }
  if (!bBlank(szLine[p - 1]) || !bBlank(szLine[p + 6])) {
    iPrintSafeConsole(oObj, "%s Syntax error. Column %d in \"%s\".\n", "Error -",
                      static_cast<int>(bBlank(szLine[p - 1]) ? p + 6 : p - 1), szLine);
    QM_ABEND();
    return kRcSyntax;
  }
  const char* pKey = szLine + p;
  const char* pDot = static_cast<const char*>(memchr(szLine, '.', p));
  const char* pColumn = szLine;
  size_t iLen = 0;
  rc_t rc = kRcOk;
  if (pDot != nullptr) {
    rc = rcAssignFieldValue(oObj, "TABLE_NAME", szLine, pDot, kMaskNameMax, e->szTable, &iLen);
    pColumn = pDot + 1;
    if (rc == kRcOk && iLen == 0) {  // ".SAL format ...": a table of blanks
      iPrintSafeConsole(oObj, "%s Syntax error. Column %d in \"%s\".\n", "Error -", 0, szLine);
      rc = kRcSyntax;
    }
  } else {
    snprintf(e->szTable, sizeof e->szTable, "%s", "*");
  }
  if (rc == kRcOk) rc = rcAssignFieldValue(oObj, "COLUMN_NAME", pColumn, pKey, kMaskNameMax, e->szColumn, &iLen);
  if (rc == kRcOk && iLen == 0) {
    iPrintSafeConsole(oObj, "%s Syntax error. Column %d in \"%s\".\n", "Error -",
                      static_cast<int>(pColumn - szLine), szLine);
    rc = kRcSyntax;
  }
  if (rc == kRcOk) rc = rcAssignFieldValue(oObj, "FORMAT_MASK", pKey + 6, szLine + n, kMaskTextMax, e->szMask, &iLen);
  if (rc == kRcOk) {
    e->iMask = static_cast<uint32_t>(iLen);
    size_t iBad = 0;
    if (iNumberMaskTextWidth(e->szMask, iLen, &iBad) == 0) {
      iPrintSafeConsole(oObj, "%s 書式マスク %s の %d 文字目 (%c) は数値書式の要素ではありません。\n", "Error -",
                        e->szMask, static_cast<int>(iBad + 1), e->szMask[iBad]);
      rc = kRcSyntax;
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// One line of the file: ignored (blank or comment), or one definition
// appended to the module.
rc_t rcParseRowSource(cSingleton* oObj, cNumberFmtMasks* m, const char* szLine, int32_t iLine) {
  while (bBlank(*szLine)) ++szLine;
  if (*szLine == '\0' || *szLine == '#') return kRcOk;
  char szText[kMaskLineMax + 2];
  snprintf(szText, sizeof szText, "%s", szLine);
  char* pHash = strchr(szText, '#');
  if (pHash != nullptr) *pHash = '\0';
  size_t n = strlen(szText);
  while (n > 0 && bBlank(szText[n - 1])) szText[--n] = '\0';
  tMaskEntry e{};
  e.iLine = iLine;
  rc_t rc = rcColumnDefineParser(oObj, szText, n, &e);
  if (rc != kRcOk) return rc;
  for (const tMaskEntry& o : m->aEntries) {
    if (iCompareEntry(o, e.szTable, e.szColumn) != 0) continue;
    iPrintSafeConsole(oObj, "%s 列 %s.%s の書式マスクが2度定義されています。(%d 行目と %d 行目)\n", "Error -",
                      e.szTable, e.szColumn, static_cast<int>(o.iLine), static_cast<int>(iLine));
    QM_ABEND();
    return kRcSyntax;
  }
  try {
    m->aEntries.push_back(e);
  } catch (const std::bad_alloc&) {
    rc = rcNoMemory(oObj);
    QM_ABEND();
    return rc;
  }
  char szName[2 * kMaskNameMax + 2];
  snprintf(szName, sizeof szName, "%s.%s", e.szTable, e.szColumn);
  iPrintSafeConsole(oObj, "%-30s:%s\n", szName, e.szMask);
  iTraceA(oObj, "[%s] %-30s:%s\n", kTag, szName, e.szMask);
  return kRcOk;
}

// The path of the file: szFile itself when it holds "/", else in szDir.
rc_t rcMasksPath(cSingleton* oObj, const char* szDir, const char* szFile, char* szPath) {
  if (strpbrk(szFile, kBadChars) != nullptr) {
    vPrintInvalidChars(oObj, "NUM_FMT_MASKS", kBadChars, szFile);
    QM_ABEND();
    return kRcInvalidChar;
  }
  size_t iFile = strlen(szFile);
  if (iFile >= kMaxPath) {
    vPrintTooLong(oObj, kMaxPath, static_cast<int>(iFile), "入力ファイル", static_cast<int>(iFile), szFile);
    QM_ABEND();
    return kRcOverrun;
  }
  int n = strchr(szFile, '/') != nullptr ? snprintf(szPath, kMaxPath, "%s", szFile)
                                         : snprintf(szPath, kMaxPath, "%s%c%s", szDir, '/', szFile);
  if (n < 0 || n >= kMaxPath) {
    rc_t rc = rcLongFileName(oObj, static_cast<size_t>(n < 0 ? 0 : n), kMaxPath - 1, szDir, szFile);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

rc_t rcReadMasks(cSingleton* oObj, cNumberFmtMasks* m) {
  cFile* oFile = nullptr;
  rc_t rc = rcMakeFileBase(&oFile, m->szPath, GENERIC_READ, 0, OPEN_EXISTING, 0, 0, nullptr, nullptr,
                           kFileCache, 0, 0, nullptr);
  if (rc == kRcOk) iPrintSafeConsole(oObj, "書式マスク定義ファイルを読込みます。%s\n", m->szPath);
  char szLine[kMaskLineMax + 2];
  for (int32_t iLine = 1; rc == kRcOk; ++iLine) {
    int32_t iGot = iGetsFile(oFile, sizeof szLine, szLine);
    if (iGot < 0) rc = kRcSysCall;  // the read reported it: no masks, no run
    if (iGot <= 0) break;
    // A line longer than the limit would be read as two definitions.
    if (iGot > kMaskLineMax && szLine[iGot - 1] != '\n') {
      rc = rcOverrun(oObj, kMaskLineMax);
    } else {
      const char* p = szLine;
      if (iLine == 1 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
      rc = rcParseRowSource(oObj, m, p, iLine);
    }
    if (rc != kRcOk)
      iPrintSafeConsole(oObj, "%s 書式マスクの解析に失敗しました。%s (%d)\n", "Error -", m->szPath,
                        static_cast<int>(iLine));
  }
  vFile(&oFile);
  return rc;
}

uint32_t iMasksLookup(void* oCtx, const char* szTable, const char* szColumn, char* szMask, uint32_t iMaskSize) {
  if (iMaskSize < kMaskTextMax + 1) return 0;
  return iGetNumberFmtMask(static_cast<const cNumberFmtMasks*>(oCtx), szTable, szColumn, szMask);
}

const tMaskEntry* pFindEntry(const cNumberFmtMasks* m, const char* szTable, const char* szColumn) {
  auto it = std::lower_bound(m->aEntries.begin(), m->aEntries.end(), 0,
                             [&](const tMaskEntry& e, int) { return iCompareEntry(e, szTable, szColumn) < 0; });
  return it != m->aEntries.end() && iCompareEntry(*it, szTable, szColumn) == 0 ? &*it : nullptr;
}

}  // namespace

uint32_t iNumberMaskTextWidth(const char* szMask, size_t n, size_t* piBad) {
  assert(szMask != nullptr && "szMask");
  struct tElem {
    const char* sz;
    uint32_t iWidth;
    bool bSign;  // the element prints the sign (or the value has none)
  };
  static const tElem kElems[] = {
      {"EEEE", 5, false}, {"FM", 0, false}, {"RN", 15, true}, {"MI", 1, true}, {"PR", 2, true},
      {"S", 1, true},     {"9", 1, false},  {"0", 1, false},  {".", 1, false}, {",", 1, false},
      {"D", 1, false},    {"G", 1, false},  {"$", 1, false},  {"X", 1, false}, {"B", 0, false},
      {"V", 0, false},    {"C", 10, false}, {"L", 10, false}, {"U", 10, false},
  };
  uint32_t w = 0;
  uint32_t iSign = 1;
  for (size_t i = 0; i < n;) {
    const tElem* pHit = nullptr;
    for (const tElem& e : kElems) {
      size_t k = strlen(e.sz);
      if (i + k <= n && strncasecmp(szMask + i, e.sz, k) == 0) {
        pHit = &e;
        break;
      }
    }
    if (pHit == nullptr) {
      if (piBad != nullptr) *piBad = i;
      return 0;
    }
    w += pHit->iWidth;
    if (pHit->bSign) iSign = 0;
    i += strlen(pHit->sz);
  }
  if (w == 0 && piBad != nullptr) *piBad = 0;  // "FM" alone prints nothing of a number
  return w == 0 ? 0 : w + iSign;
}

rc_t rcNumberFmtMasks(cNumberFmtMasks** oNew, cSingleton* oObj, const char* szDir, const char* szFile) {
  assert(oNew != nullptr && "oNew");
  assert(szDir != nullptr && szFile != nullptr && "szDir, szFile");
  *oNew = nullptr;
  cNumberFmtMasks* m = new (std::nothrow) cNumberFmtMasks();
  rc_t rc = m != nullptr ? kRcOk : rcNoMemory(oObj);
  if (rc == kRcOk) rc = rcMasksPath(oObj, szDir, szFile, m->szPath);
  if (rc == kRcOk) rc = rcReadMasks(oObj, m);
  if (rc == kRcOk) {
    std::sort(m->aEntries.begin(), m->aEntries.end(), [](const tMaskEntry& a, const tMaskEntry& b) {
      return iCompareEntry(a, b.szTable, b.szColumn) < 0;
    });
    m->aUsed.reset(new (std::nothrow) std::atomic<uint32_t>[m->aEntries.size() + 1]());
    if (m->aUsed == nullptr) rc = rcNoMemory(oObj);
  }
  if (rc != kRcOk) {
    delete m;
    QM_ABEND();
    return rc;
  }
  *oNew = m;
  return kRcOk;
}

void vNumberFmtMasks(cNumberFmtMasks** oObj) {
  assert(oObj != nullptr && "oObj");
  delete *oObj;
  *oObj = nullptr;
}

uint32_t iGetNumberFmtMask(const cNumberFmtMasks* oObj, const char* szTable, const char* szColumn, char* szMask) {
  if (oObj == nullptr || oObj->aEntries.empty()) return 0;
  const tMaskEntry* e = pFindEntry(oObj, szTable, szColumn);
  if (e == nullptr) e = pFindEntry(oObj, "*", szColumn);
  if (e == nullptr) return 0;
  oObj->aUsed[static_cast<size_t>(e - oObj->aEntries.data())].store(1, std::memory_order_relaxed);
  memcpy(szMask, e->szMask, e->iMask + 1);
  return e->iMask;
}

uint32_t iNumberMaskWidth(const cNumberFmtMasks* oObj, const char* szTable, const char* szColumn) {
  char szMask[kMaskTextMax + 1];
  uint32_t n = iGetNumberFmtMask(oObj, szTable, szColumn, szMask);
  return n == 0 ? 0 : iNumberMaskTextWidth(szMask, n, nullptr);
}

void vNumberMasksHooks(const cNumberFmtMasks* oObj, tNumberMasks* rOut) {
  assert(rOut != nullptr && "rOut");
  rOut->oCtx = const_cast<cNumberFmtMasks*>(oObj);
  rOut->iGetNumberFmtMask = oObj != nullptr ? iMasksLookup : nullptr;
}

void vWarnUnusedNumberMasks(const cNumberFmtMasks* oObj, cSingleton* oSingleton) {
  if (oObj == nullptr) return;
  for (size_t i = 0; i < oObj->aEntries.size(); ++i) {
    if (oObj->aUsed[i].load(std::memory_order_relaxed) != 0) continue;
    const tMaskEntry& e = oObj->aEntries[i];
    iPrintSafeConsole(oSingleton,
                      "%s 書式マスク %s.%s (%s %d 行目) に該当する列は出力したどの表にもありません。"
                      "書式マスクは使われませんでした。\n",
                      "Warning -", e.szTable, e.szColumn, oObj->szPath, static_cast<int>(e.iLine));
  }
}
