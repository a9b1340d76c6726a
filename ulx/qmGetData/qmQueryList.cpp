/*
** The query list of a `query` run (qmQueryList.h).
*/
#include "ulx/qmGetData/qmQueryList.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cDirEntries.h"
#include "qmLibs/cKeyValuePair.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmStmtSplit.h"
#include "qmLibs/rcFmtLayout.h"
#include "qmLibs/rcFmtStmt.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cPartitionedByScheme.h"
#include "ulx/qmGetData/qmTableList.h"
#include "ulx/qmGetData/qmTableRoad.h"

const tQueryVar kQueryVars[kNumQueryVars] = {
    {"QUERYFILENAME", "a file-name pattern (`*`, `?`), no path: the query files a directory offers",
     "`*`, every file"},
    {"EXTNAMESQL", "a file-name extension without its point: only query files of this extension",
     "any extension"},
    {"QUERYFIX", "a directory of query files, one query file, or a statement ending in `;`: written in the fixed format",
     "none"},
    {"QUERYVAR", "the same as `QUERYFIX`: written in the variable format", "none"},
    {"INQUIRY_ORDER", "output names separated by commas: these queries start first, in this order",
     "in the order of their names"},
};

namespace {

const char kErr[] = "Error -";
const char kBlanks[] = " \t\r\n";

struct tQueryCtx {
  cC1021* o;
  int32_t iFixed;
  uint32_t iAdded;
};

// Adds a record named szName (at most 30 bytes) with the file szFile (a
// path, or null) or the statement szText (or null).
rc_t rcAddQuery(tQueryCtx* x, const char* szName, size_t iName, const char* szFile, const char* szText,
                size_t iText) {
  cC1021* o = x->o;
  void* pv = nullptr;
  rc_t rc = rcAddNumBulkNeeded(o->oTables, 1, &pv);
  if (rc != kRcOk) return rc;
  tTableRecord* t = static_cast<tTableRecord*>(pv);
  memset(static_cast<void*>(t), 0, sizeof *t);
  vAddNumRowsVector(o->oTables, 1);
  memcpy(t->szTableName, szName, iName);
  t->szTableName[iName] = '\0';
  t->iIotTypeInd = -1;
  t->iConventionalInd = -1;
  t->iLobBytesInd = 0;
  t->iDataFmt = x->iFixed;
  const char* szOwn = szFile != nullptr ? szFile : szText;
  size_t n = szFile != nullptr ? strlen(szFile) : iText;
  void* pvText = nullptr;
  rc = rcAllocCnt(o->oSingleton, n + 1, 1, &pvText);
  if (rc != kRcOk) return rc;
  char* sz = static_cast<char*>(pvText);
  memcpy(sz, szOwn, n);
  sz[n] = '\0';
  if (szFile != nullptr) t->szQueryPath = sz;
  else t->szStmt = sz;
  ++x->iAdded;
  return kRcOk;
}

// One query file: its base name (up to its last '.') names the output.
rc_t rcOnRepeatDirEntry(void* pvCtx, const char* szDir, const char* szFile) {
  tQueryCtx* x = static_cast<tQueryCtx*>(pvCtx);
  const char* szDot = lpStrRChrSjis(szFile, '.');
  size_t iBase = szDot != nullptr ? static_cast<size_t>(szDot - szFile) : strlen(szFile);
  if (iBase >= 31) {
    iPrintSafeConsole(x->o->oSingleton,
                      "%s ファイル名が長すぎます。半角文字３０字以内（拡張子は含まない）で指定して下さい。%s\n", kErr,
                      szFile);
    return kRcLongFileName;
  }
  char szPath[kMaxPath];
  int k = szDir[0] != '\0' ? snprintf(szPath, sizeof szPath, "%s%c%s", szDir, '/', szFile)
                           : snprintf(szPath, sizeof szPath, "%s", szFile);
  if (k < 0 || k >= kMaxPath) return rcLongFileName(x->o->oSingleton, static_cast<size_t>(k < 0 ? 0 : k), kMaxPath - 1, szDir, szFile);
  return rcAddQuery(x, szFile, iBase, szPath, nullptr, 0);
}

rc_t rcOnDirEntry(void* pvCtx, cDirEntries* oDir, const char* szFile) {
  return rcOnRepeatDirEntry(pvCtx, oDir->szDirName, szFile);
}

// The statements of a text (qmStmtSplit.h).
std::vector<tStmtSpan> vStatements(const char* szText, size_t iText) {
  std::vector<tStmtSpan> v(iSplitStmts(szText, iText, nullptr, 0));
  iSplitStmts(szText, iText, v.data(), v.size());
  return v;
}

// The first words of a statement, for a message: up to four words after its
// leading comments, one blank between them, at most 60 bytes (never a cut
// character).
std::string sFirstWords(const char* p, size_t n) {
  const char* e = p + n;
  for (;;) {
    while (p < e && strchr(kBlanks, *p) != nullptr) ++p;
    size_t iLen = 0;
    if (p >= e || iScanComment(p, e, &iLen) == kScanNone) break;
    p += iLen;
  }
  std::string words;
  for (int iWord = 0; iWord < 4 && p < e; ++iWord) {
    const char* w = p;
    while (p < e && strchr(kBlanks, *p) == nullptr) ++p;
    if (!words.empty()) words += ' ';
    words.append(w, static_cast<size_t>(p - w));
    while (p < e && strchr(kBlanks, *p) != nullptr) ++p;
  }
  words.resize(iFmtCutLen(words.data(), words.size(), 60));
  return words;
}

// A query run only reads: every statement of a query text (szText, its
// statements v) is prepared, nothing executed, and the first one the client
// does not report as a query is refused, naming where it came from (szLabel:
// szOrigin) and its first words. A text without any statement is refused the
// same way. Results: 8 a refused statement, and the codes of the prepare.
rc_t rcOnlyQueries(cC1021* o, const char* szLabel, const char* szOrigin, const char* szText,
                   const std::vector<tStmtSpan>& v) {
  rc_t rc = kRcOk;
  uint16_t iType = OCI_STMT_SELECT;
  size_t k = 0;
  for (; k < v.size() && rc == kRcOk && iType == OCI_STMT_SELECT; ++k) {
    rc = rcStmtTypeOf(szText + v[k].iOffset, static_cast<uint32_t>(v[k].iLength), &iType);
  }
  if (rc == kRcOk && iType == OCI_STMT_SELECT && !v.empty()) return kRcOk;
  std::string words = k > 0 ? sFirstWords(szText + v[k - 1].iOffset, v[k - 1].iLength) : "";
  if (rc == kRcOk) {
    iPrintSafeConsole(o->oSingleton,
                      "%s 任意問合せの文が問合せ（select 文）ではありません。どの問合せも実行せずに終了します。\n"
                      "%s:%s\n文の先頭:%s\n",
                      kErr, szLabel, szOrigin, words.c_str());
    rc = kRcOutOfRange;
  } else {
    iPrintSafeConsole(o->oSingleton, "%s:%s\n文の先頭:%s\n", szLabel, szOrigin, words.c_str());
  }
  QM_ABEND();
  return rc;
}

// Case-insensitive search.
const char* lpFindWord(const char* s, const char* e, const char* szWord) {
  size_t n = strlen(szWord);
  for (const char* p = s; p + n <= e; ++p) {
    size_t i = 0;
    while (i < n && toupper(static_cast<unsigned char>(p[i])) == toupper(static_cast<unsigned char>(szWord[i]))) ++i;
    if (i == n) return p;
  }
  return nullptr;
}

// A value whose last character (blanks, line ends and double quotes aside)
// is ';' is a statement; its output name follows INTO (the clause is cut
// out up to FROM), else it is the variable's name.
rc_t rcGetImmediateQuery(tQueryCtx* x, const char* szVar, const char* szValue, bool* pbDone) {
  *pbDone = false;
  const char* kSkip = " \t\r\n\"";
  const char* e = szValue + strlen(szValue);
  while (e > szValue && strchr(kSkip, e[-1]) != nullptr) --e;
  if (e == szValue || e[-1] != ';') return kRcOk;
  --e;  // the ';'
  const char* s = szValue;
  while (s < e && strchr(kSkip, *s) != nullptr) ++s;
  std::string stmt(s, static_cast<size_t>(e - s));
  std::string name = szVar;
  const char* szInto = lpFindWord(s, e, "INTO ");
  if (szInto != nullptr) {
    const char* n = szInto + 5;
    while (n < e && (*n == ' ' || *n == '"' || *n == '\t')) ++n;
    const char* ne = n;
    if (n > szInto + 5 && n[-1] == '"') {
      while (ne < e && *ne != '"') ++ne;
    } else {
      while (ne < e && *ne != ' ' && *ne != '"' && *ne != '\t' && *ne != '\r' && *ne != '\n') ++ne;
    }
    name.assign(n, static_cast<size_t>(ne - n));
    if (name.empty() || lpStrPbrkSjis(name.c_str(), kszNameBadChars) != nullptr) {
      vPrintInvalidChars(x->o->oSingleton, "問合せの INTO 句の引数", kszNameBadChars, name.c_str());
      return kRcInvalidChar;
    }
    const char* szFrom = lpFindWord(ne, e, "FROM ");
    size_t a = static_cast<size_t>(szInto - s);
    size_t b = szFrom != nullptr ? static_cast<size_t>(szFrom - s) : stmt.size();
    stmt.erase(a, b - a);
  }
  if (name.size() >= 31) {
    iPrintSafeConsole(x->o->oSingleton,
                      "%s ファイル名が長すぎます。半角文字３０字以内（拡張子は含まない）で指定して下さい。%s\n", kErr,
                      name.c_str());
    return kRcLongFileName;
  }
  rc_t rc = rcOnlyQueries(x->o, "環境変数", szVar, stmt.c_str(), vStatements(stmt.data(), stmt.size()));
  if (rc != kRcOk) return rc;
  rc = rcAddQuery(x, name.c_str(), name.size(), nullptr, stmt.c_str(), stmt.size());
  if (rc == kRcOk) {
    iPrintSafeConsole(x->o->oSingleton, "任意問い合わせを読取りました。(%s) %.*s\n", szVar,
                      static_cast<int>(stmt.size()), stmt.c_str());
    *pbDone = true;
  }
  return rc;
}

// One of QUERYFIX and QUERYVAR: a statement, a directory of query files or
// one query file.
rc_t rcSetQryDat(tQueryCtx* x, const char* szVar, const char* szPattern, const char* szExt) {
  const char* szEnvValue = szEnv(szVar);
  if (szEnvValue == nullptr) return kRcOk;
  cSingleton* oS = x->o->oSingleton;
  std::string v = szEnvValue;
  while (!v.empty() && strchr(" \t\r\n/", v.back()) != nullptr && v.size() > 1) v.pop_back();
  bool bDone = false;
  rc_t rc = rcGetImmediateQuery(x, szVar, v.c_str(), &bDone);
  if (rc != kRcOk || bDone) return rc;
  if (lpStrPbrkSjis(v.c_str(), kszPathBadChars) != nullptr) {
    vPrintInvalidChars(oS, szVar, kszPathBadChars, v.c_str());
    return kRcInvalidChar;
  }
  pf::tPathInfo rInfo{};
  if (!pf::bPathInfo(v.c_str(), true, &rInfo)) {
    // A path that names nothing ends the run: nothing of what was asked
    // could be read.
    char szMsg[512];
    iPrintSafeConsole(oS, "Error - 探索対象のディレクトリ、またはファイルがありません。\n%s :%s%s", v.c_str(),
                      pf::szErrorMessage(pf::uGetLastError(), szMsg, sizeof szMsg), "\n");
    return kRcExists;
  }
  if (rInfo.bDirectory) {
    cDirEntries* oDir = nullptr;
    uint32_t iBefore = x->iAdded;
    rc = rcDirEntries(&oDir, v.c_str(), szPattern, szExt);
    if (rc == kRcOk) rc = rcForEachDirEntries(oDir, rcOnDirEntry, x);
    vDirEntries(&oDir);
    if (rc == kRcOk && x->iAdded > iBefore) {
      char szShown[kMaxPath * 2];
      if (szExt[0] != '\0') snprintf(szShown, sizeof szShown, "%s%c%s.%s", v.c_str(), '/', szPattern, szExt);
      else snprintf(szShown, sizeof szShown, "%s%c%s", v.c_str(), '/', szPattern);
      iPrintSafeConsole(oS, "任意問い合わせファイルを %u 個読込みました。(%s) %s\n", x->iAdded - iBefore, szVar,
                        szShown);
    }
    return rc;
  }
  const char* szSlash = lpStrRChrSjis(v.c_str(), '/');
  std::string dir = szSlash != nullptr ? v.substr(0, static_cast<size_t>(szSlash - v.c_str())) : "";
  return rcOnRepeatDirEntry(x, dir.c_str(), szSlash != nullptr ? szSlash + 1 : v.c_str());
}

// Reads the query file of record i (a direct statement was checked when it
// was read) and lets only queries pass. One statement is the record's text;
// several make it a partitioned record whose statements the partition
// splitter runs.
rc_t rcOnRepQuery(cC1021* o, tTableRecord* t, uint32_t i) {
  if (t->szStmt != nullptr) return kRcOk;
  iTraceA(o->oSingleton, "[%s] %5u: %s\n", "Order", i + 1, t->szQueryPath);
  char* szData = nullptr;
  uint32_t iData = 0;
  rc_t rc = rcReadRawFromFile(t->szQueryPath, &szData, &iData);
  if (rc != kRcOk) return rc;
  // The statements run as terminated texts: what follows a NUL byte is never
  // read, so it is not checked either.
  iData = static_cast<uint32_t>(strlen(szData));
  const std::vector<tStmtSpan> v = vStatements(szData, iData);
  rc = rcOnlyQueries(o, "任意問合せファイル名", t->szQueryPath, szData, v);
  t->dEstimatedBytes = dGetOrderedHint(szData);
  // One statement is kept without its terminator; the text of several goes
  // to the splitter whole.
  const char* szText = szData;
  size_t iText = iData;
  if (v.size() == 1) {
    szText = szData + v[0].iOffset;
    iText = v[0].iLength;
  }
  void* pv = nullptr;
  if (rc == kRcOk) rc = rcAllocCnt(o->oSingleton, iText + 1, 1, &pv);
  if (rc == kRcOk) {
    memcpy(pv, szText, iText);
    static_cast<char*>(pv)[iText] = '\0';
    t->szStmt = static_cast<char*>(pv);
  }
  if (rc == kRcOk && v.size() > 1) {
    if (gParallelism < 2 && (o->rSet.iPartitioning & 1u) == 0) {
      iPrintSafeConsole(o->oSingleton,
                        "%s 単一ファイルへの出力するときは並列度 2 以上を選択してください。または環境変数 PARTITIONING を変更してファイルを分割してください。現在の値: %d\n任意問合せファイル名:%s\n%s",
                        kErr, static_cast<int>(o->rSet.iPartitioning), t->szQueryPath, szData);
      rc = kRcOutOfRange;
    } else {
      t->iPartitioned = 1;
      rc = rcAddQueryUnion(o->oByScheme, t->szTableName, t->szStmt);
    }
  }
  free(szData);
  return rc;
}

rc_t rcInquiryOrder(cC1021* o) {
  const char* szOrder = szEnv(kQueryVars[kQvOrder].szName);
  if (szOrder == nullptr) return kRcOk;
  std::vector<std::string> names;
  std::string cur;
  for (const char* p = szOrder;; ++p) {
    if (*p == ',' || *p == '\0') {
      names.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  std::vector<const char*> a;
  for (auto& n : names) a.push_back(n.c_str());
  rc_t rc = rcPriorityRealignVector(o->oTables, a.data(), static_cast<uint32_t>(a.size()));
  if (rc == kRcOk) iPrintSafeConsole(o->oSingleton, "優先的に実行されるクエリー    :%s\n", szOrder);
  return rc;
}

}  // namespace

double dGetOrderedHint(const char* szText) {
  const char* s = strstr(szText, "select");
  if (s == nullptr) s = strstr(szText, "SELECT");
  if (s == nullptr) return 0;
  const char* c = strstr(s, "/*");
  const char* ce = nullptr;
  if (c != nullptr) {
    ce = strstr(c, "*/");
  } else if ((c = strstr(s, "--")) != nullptr) {
    ce = strchr(c, '\n');
  }
  if (c == nullptr || ce == nullptr) return 0;
  std::string comment(c, static_cast<size_t>(ce - c));
  size_t k = comment.find("ULX_ORDERED");
  if (k == std::string::npos) return 0;
  size_t d = comment.find_first_of("0123456789.", k);
  if (d == std::string::npos) return 0;
  size_t r = comment.find(')', d);
  if (r == std::string::npos) return 0;
  double v = 0;
  if (sscanf(comment.substr(d, r - d).c_str(), "%lf", &v) != 1) return 0;
  return v;
}

rc_t rcQueryList(cC1021* o) {
  assert(o != nullptr && "oC1021");
  cSingleton* oS = o->oSingleton;
  const char* szPattern = szEnv(kQueryVars[kQvFileName].szName);
  if (szPattern == nullptr) szPattern = "*";
  const char* szExt = szEnv(kQueryVars[kQvExtName].szName);
  if (szExt == nullptr) szExt = "";
  rc_t rc = kRcOk;
  // The pattern may hold wildcards, never a path.
  if (lpStrPbrkSjis(szPattern, "\\/:\"<>|") != nullptr) {
    vPrintInvalidChars(oS, kQueryVars[kQvFileName].szName, "\\/:\"<>|", szPattern);
    rc = kRcInvalidChar;
  } else if (lpStrPbrkSjis(szExt, kszNameBadChars) != nullptr) {
    vPrintInvalidChars(oS, kQueryVars[kQvExtName].szName, kszNameBadChars, szExt);
    rc = kRcInvalidChar;
  }
  if (rc == kRcOk) rc = rcVector(&o->oTables, sizeof(tTableRecord), 16, 0);
  tQueryCtx x{o, 1, 0};
  if (rc == kRcOk) rc = rcSetQryDat(&x, kQueryVars[kQvFix].szName, szPattern, szExt);
  x.iFixed = 0;
  if (rc == kRcOk) rc = rcSetQryDat(&x, kQueryVars[kQvVar].szName, szPattern, szExt);
  if (rc == kRcOk && iNumRowsVector(o->oTables) == 0) {
    const char* szFix = szEnv(kQueryVars[kQvFix].szName);
    const char* szVar = szEnv(kQueryVars[kQvVar].szName);
    iPrintSafeConsole(oS,
                      "%s 出力対象の任意問い合わせ用ファイルがありません。 \n%-30s: %s \n%-30s: %s \n%-30s: %s \n%-30s: %s \n",
                      "Warning -", "固定長データ問合せの場所", szFix != nullptr ? szFix : "指定無し",
                      "可変長データ問合せの場所", szVar != nullptr ? szVar : "指定無し", "ファイル・ベース名の限定",
                      szPattern, "拡張子の限定", szExt);
  } else if (rc == kRcOk) {
    if (o->rSet.szFileBind != nullptr) {
      rc = rcKeyValuePair(&o->oFileBind, o->szInputDir, o->rSet.szFileBind);
      if (rc == kRcOk) rc = rcBindKeyValuePair(&o->oBind, o->oOciSvc->oOciErr, o->oFileBind);
    }
    if (rc == kRcOk) rc = rcMakeSplitters(o);
    for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(o->oTables); ++i) {
      rc = rcOnRepQuery(o, static_cast<tTableRecord*>(lpGetRowVector(o->oTables, i)), i);
    }
    if (rc == kRcOk) vSortVector(o->oTables, iCmpString);
    if (rc == kRcOk) rc = rcInquiryOrder(o);
  }
  if (rc == kRcOk) rc = rcList(&o->oTableList);
  if (rc == kRcOk) rc = rcInsertIntoListFromVector(o->oTableList, o->oTables);
  if (rc == kRcOk) rc = rcRfc4180Conflict(o);
  if (rc == kRcOk) rc = rcInitializeRecords(o);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
