/*
** The option reader of the unload controller (cC1021.h): the option table
** (cC1021Options.h), its readers by kind, the readers of the options that
** fit no kind and the rules across options, each at its place in the table.
** Used by rcC1021 and by the option tests, which run it without a
** connection.
*/
#include "ulx/qmGetData/cC1021Options.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/pfFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cThread.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/qmLdrDelim.h"
#include "ulx/ulx.h"

std::atomic<int32_t> gParallelism{1};
std::atomic<int32_t> gWriteCtlFile{1};

namespace {

using K = tC1021OptKind;

const char kErr[] = "Error -";
const char kWarn[] = "Warning -";
const char kInfo[] = "Information -";

// Copies a delimiter option (szName, for the message) through the delimiter
// reader. A text that stands for no byte (it starts with the escape 0x00)
// would be written as nothing and announced to the loader as X'': it can
// never be read back, so it is refused (8).
rc_t rcDelim(const char* szName, const char* szText, const char* szFmt, uint8_t* sBytes,
             uint32_t* piCount, char* szClause) {
  rc_t rc = rcGetLdrDelim(szText, szFmt, sBytes, piCount, szClause, kClauseSize);
  if (rc == kRcOk && szText[0] != '\0' && *piCount == 0) {
    iPrintSafeConsole(nullptr,
                      "%s 環境変数 %s の値 %s は０バイトの区切り文字列です。0x00 で始まる区切り文字列は読み戻せないため指定できません。\n",
                      kErr, szName, szText);
    szClause[0] = '\0';
    return kRcOutOfRange;
  }
  return rc;
}

// Cuts trailing blanks in place.
void vRTrim(char* sz) {
  size_t n = strlen(sz);
  while (n > 0 && sz[n - 1] == ' ') sz[--n] = '\0';
}

// EMBED_COLUMN_NAME: three ':'-separated segments (terminator, opening and
// closing enclosure), optionally followed by FIRST or FOREACH.
rc_t rcEmbedColumnName(cSingleton* oObj, const tC1021Option&, const char* szValue,
                       tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  char szText[1024];
  if (strlen(szValue) >= sizeof szText) {
    vPrintTooLong(oObj, static_cast<int>(sizeof szText - 1), static_cast<int>(strlen(szValue)),
                  "EMBED_COLUMN_NAME", static_cast<int>(strlen(szValue)), szValue);
    return kRcOverrun;
  }
  snprintf(szText, sizeof szText, "%s", szValue);
  vRTrim(szText);
  r->bEmbedForEach = 0;
  char* pBlank = strchr(szText, ' ');
  if (pBlank != nullptr) {
    static const char* const kWords[] = {"FIRST", "first", "FOREACH", "foreach"};
    char* pWord = nullptr;
    for (const char* szWord : kWords) {
      pWord = strstr(pBlank, szWord);
      if (pWord != nullptr) {
        r->bEmbedForEach = szWord[1] == 'O' || szWord[1] == 'o';
        break;
      }
    }
    char* pCut = pWord != nullptr ? pWord : pBlank;
    if (pWord != nullptr) {
      while (pCut > szText && pCut[-1] == ' ') --pCut;
    }
    *pCut = '\0';
  }
  char* p1 = strchr(szText, ':');
  char* p2 = p1 != nullptr ? strchr(p1 + 1, ':') : nullptr;
  if (p2 == nullptr) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 EMBED_COLUMN_NAME は２つの半角コロンで区切られた３つの文字列セグメントを指定して下さい。\n",
                      kErr);
    return kRcEnvUnset;
  }
  *p1 = '\0';
  *p2 = '\0';
  const char* aszSeg[3] = {szText, p1 + 1, p2 + 1};
  r->iTerminator = r->iEncloser = r->iEncloser2 = 0;
  r->sTerminator[0] = r->sEncloser[0] = r->sEncloser2[0] = '\0';
  r->szTermClause[0] = r->szEnclClause[0] = '\0';
  for (const char* szSeg : aszSeg) {
    if (strlen(szSeg) > 19) {
      vPrintTooLong(oObj, 19, static_cast<int>(strlen(szSeg)), "EMBED_COLUMN_NAME",
                    static_cast<int>(strlen(szSeg)), szSeg);
      return kRcOverrun;
    }
  }
  rc_t rc = kRcOk;
  if (aszSeg[0][0] != '\0') {
    r->iTerminator = kDelimOptMax + 1;
    rc = rcDelim("EMBED_COLUMN_NAME", aszSeg[0], "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator,
                 r->szTermClause);
    if (rc != kRcOk) return rc;
  }
  if (aszSeg[1][0] != '\0') {
    r->iEncloser = kDelimOptMax + 1;
    rc = rcDelim("EMBED_COLUMN_NAME", aszSeg[1], "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser, r->szEnclClause);
    if (rc != kRcOk) return rc;
  }
  if (aszSeg[2][0] != '\0') {
    r->iEncloser2 = kDelimOptMax + 1;
    char szAnd[kClauseSize];
    rc = rcDelim("EMBED_COLUMN_NAME", aszSeg[2], " AND %s'%s'", r->sEncloser2, &r->iEncloser2, szAnd);
    if (rc != kRcOk) return rc;
    strncat(r->szEnclClause, szAnd, sizeof r->szEnclClause - strlen(r->szEnclClause) - 1);
  } else {
    memcpy(r->sEncloser2, r->sEncloser, sizeof r->sEncloser2);
    r->iEncloser2 = r->iEncloser;
  }
  if (r->iTerminator == 0) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 EMBED_COLUMN_NAME の第１セグメントが空文字列です。有効な列区切り文字列を指定してください。\n",
                      kErr);
    return kRcEnvUnset;
  }
  if (aszSeg[1][0] == '\0' && aszSeg[2][0] != '\0') {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 EMBED_COLUMN_NAME の第２セグメントが空文字列のときは第３セグメントも空文字列でなければなりません。\n",
                      kErr);
    return kRcEnvUnset;
  }
  r->bEmbedColumnName = 1;
  r->bRecLength = 0;
  r->szEndTerm = nullptr;
  r->bDiscrete = 1;
  return kRcOk;
}

// FILEDURATION: a path (with '/') or a name in the output directory, with an
// optional open-mode word; unset: "_duration.log" in the output directory.
rc_t rcDurationPath(cSingleton* oObj, const tC1021Option&, const char* szValue,
                   tC1021Settings* r) {
  char szPath[kMaxPath];
  const char* szMode = "w";
  if (szValue == nullptr) {
    int n = snprintf(szPath, sizeof szPath, "%s%c_%s.log", gOutputDir, '/', "duration");
    if (n < 0 || static_cast<size_t>(n) >= sizeof szPath)
      return rcLongFileName(oObj, static_cast<size_t>(n), kMaxPath - 1, szPath);
  } else {
    if (strlen(szValue) >= sizeof szPath)
      return rcLongFileName(oObj, strlen(szValue), kMaxPath - 1, szValue);
    char szText[kMaxPath];
    snprintf(szText, sizeof szText, "%s", szValue);
    int bCreateExists = rcGetOpenModeFromPath(szText, &szMode);
    const char* pSlash = lpStrRChrSjis(szText, '/');
    const char* szBad = nullptr;
    if (pSlash != nullptr) {
      if (lpStrPbrkSjis(pSlash + 1, kszNameBadChars) != nullptr) szBad = kszNameBadChars;
      else if (lpStrPbrkSjis(szText, kszPathBadChars) != nullptr) szBad = kszPathBadChars;
    } else if (lpStrPbrkSjis(szText, kszNameBadChars) != nullptr) {
      szBad = kszNameBadChars;
    }
    if (szBad != nullptr) {
      vPrintInvalidChars(oObj, "FILEDURATION", szBad, szValue);
      return kRcInvalidChar;
    }
    int n = pSlash != nullptr ? snprintf(szPath, sizeof szPath, "%s", szText)
                              : snprintf(szPath, sizeof szPath, "%s%c%s", gOutputDir, '/', szText);
    if (n < 0 || static_cast<size_t>(n) >= sizeof szPath)
      return rcLongFileName(oObj, static_cast<size_t>(n), kMaxPath - 1, gOutputDir, szText);
    if (pSlash == nullptr && bCreateExists == 0 && strcmp(szMode, "wx") == 0) {
      // The existence test of the open-mode word ran on the bare name.
      pf::tPathInfo rInfo;
      if (pf::bPathInfo(szPath, true, &rInfo)) bCreateExists = 1;
    }
    if (bCreateExists != 0) {
      iPrintSafeConsole(oObj, "%s 同名のファイルが既に存在します。%s\n", kErr, szPath);
      return kRcOpenFailed;
    }
  }
  // The file is written when the run ends: a directory that is not there,
  // or a name that is a directory, is refused now, before any data is
  // written. (szPath holds a '/': the path's own or the output directory's.)
  char szDir[kMaxPath];
  memcpy(szDir, szPath, sizeof szDir);
  char* pLast = strrchr(szDir, '/');
  pLast[pLast == szDir ? 1 : 0] = '\0';
  pf::tPathInfo rInfo;
  int iErr = 0;
  if (!pf::bPathInfo(szDir, true, &rInfo)) iErr = errno;
  else if (!rInfo.bDirectory) iErr = ENOTDIR;
  else if (pf::bPathInfo(szPath, true, &rInfo) && rInfo.bDirectory) iErr = EISDIR;
  if (iErr != 0) {
    iPrintSafeConsole(oObj, "%s ファイルのオープンに失敗しました。%s:%s\n", kErr, szPath, strerror(iErr));
    return kRcOpenFailed;
  }
  memcpy(r->szDuration, szPath, sizeof szPath);
  snprintf(r->szDurationMode, sizeof r->szDurationMode, "%s", szMode);
  return kRcOk;
}

// Options that fit no kind.

rc_t rcLoadMethod(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  size_t n = strlen(szValue);
  if (n > static_cast<size_t>(o.iMax)) {
    vPrintTooLong(oObj, static_cast<int>(o.iMax), static_cast<int>(n), o.szName, static_cast<int>(n), szValue);
    return kRcOverrun;
  }
  for (size_t i = 0; i < n; ++i) {
    char c = szValue[i];
    r->szLoadMethod[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const char* szMethod : {"INSERT", "REPLACE", "TRUNCATE", "APPEND"}) {
    if (strcmp(r->szLoadMethod, szMethod) == 0) return kRcOk;
  }
  iPrintSafeConsole(oObj,
                    "%s 環境変数 LOADMETHOD へ指定されたデータロード方法が無効です。%s\nINSERT, REPLACE, TRUNCATE, APPEND の何れかを指定して下さい。\n",
                    kErr, szValue);
  return kRcEnvUnset;
}

rc_t rcTerminator(cSingleton*, const tC1021Option&, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  r->iTerminator = 0;
  return rcDelim("TERMINATOR", szValue, "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator, r->szTermClause);
}

rc_t rcEncloser(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  r->iEncloser = 0;
  rc_t rc = rcDelim("ENCLOSER", szValue, "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser, r->szEnclClause);
  if (rc != kRcOk) return rc;
  if (r->iEncloser > o.iMax || strlen(r->szEnclClause) > kEnclClauseMax) return rcOverrun(oObj, kEnclClauseMax);
  return kRcOk;
}

// The closing enclosure; unset, it is the opening one.
rc_t rcEncloser2(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  if (r->szEnclClause[0] == '\0') return kRcOk;  // no ENCLOSER
  if (szValue == nullptr) {
    memcpy(r->sEncloser2, r->sEncloser, sizeof r->sEncloser2);
    r->iEncloser2 = r->iEncloser;
    return kRcOk;
  }
  char szAnd[kClauseSize];
  r->iEncloser2 = 0;
  rc_t rc = rcDelim("ENCLOSER2", szValue, " AND %s'%s'", r->sEncloser2, &r->iEncloser2, szAnd);
  if (rc != kRcOk) return rc;
  if (r->iEncloser2 > o.iMax || strlen(r->szEnclClause) + strlen(szAnd) > kEnclClauseMax)
    return rcOverrun(oObj, kEnclClauseMax);
  strcat(r->szEnclClause, szAnd);
  return kRcOk;
}

// STDOUT's bits as its row takes them: false for a value it refuses.
bool bStdoutBits(const char* szValue, uint32_t* piStdout) {
  return bHexText(szValue, piStdout) && static_cast<int32_t>(*piStdout) >= 0;
}

rc_t rcStdout(cSingleton* oObj, const tC1021Option&, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  uint32_t iStdout = 0;
  if (!bHexText(szValue, &iStdout)) {
    vPrintEnvRange(oObj, "STDOUT", 0, INT32_MAX, szValue);
    return kRcOutOfRange;
  }
  if (static_cast<int32_t>(iStdout) < 0) {
    iPrintSafeConsole(oObj, "%s 環境変数 STDOUT の値 %x は０か正数を指定して下さい。\n", kErr, iStdout);
    return kRcOutOfRange;
  }
  r->iStdout = iStdout;
  return kRcOk;
}

// "TRUE" in any case is 3.
rc_t rcPartitioning(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  int64_t iPart = 0;
  if (strcasecmp(szValue, "TRUE") == 0) {
    iPart = o.iMax;
  } else if (!bSignedText(szValue, &iPart)) {
    iPart = -1;
  }
  if (iPart < o.iMin || iPart > o.iMax) {
    iPrintSafeConsole(oObj, "%s 環境変数 PARTITIONING の値は、true か %d 以上 %d 以下の値を指定して下さい。\n", kErr,
                      static_cast<int>(o.iMin), static_cast<int>(o.iMax));
    return kRcOutOfRange;
  }
  r->iPartitioning = static_cast<uint32_t>(iPart);
  return kRcOk;
}

rc_t rcLongTransit(cSingleton*, const tC1021Option&, const char*, tC1021Settings* r) {
  return rcGetLongExchgPolicy(&r->iLongTransit, nullptr);
}

// DIRALIAS: policy 2 needs it and the policy reader checks it; GETEXTTBL
// takes it as it is (rcC1021 refuses it unset when the script is made).
rc_t rcDirAlias(cSingleton*, const tC1021Option&, const char* szValue, tC1021Settings* r) {
  if (!bLongToBfile(*r)) {
    r->szDirAlias = szValue;
    return kRcOk;
  }
  return rcGetLongExchgPolicy(&r->iLongTransit, &r->szDirAlias);
}

rc_t rcFileMapping(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) return kRcOk;
  uint64_t iMap = 0;
  if (!bUnsignedText(szValue, &iMap) || iMap > static_cast<uint64_t>(o.iMax)) {
    iPrintSafeConsole(oObj, "%s 環境変数 FILE_MAPPING の値は 0 から 2 までのいずれかを指定して下さい。現在の値：%s\n",
                      kErr, szValue);
    return kRcOutOfRange;
  }
  r->iFileMapping = static_cast<uint32_t>(iMap);
  if (iMap > 0) {
    iPrintSafeConsole(oObj, "%s FILE_MAPPING へ %s が選択されました。\n", kInfo,
                      iMap == 1 ? "WRITE_THROUGH" : "WRITE_BACK");
  }
  return kRcOk;
}

// 0 or less runs with 1 after a warning; above the cap (3 x n workers must
// stay countable) is refused.
rc_t rcParallelism(cSingleton* oObj, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  int64_t iPar = o.iDefault;
  bool bNum = szValue == nullptr || bSignedText(szValue, &iPar);
  if (!bNum || iPar < o.iMin) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 PARALLELISM の値は %d 以上 %d 以下の値を指定して下さい。指定された値:%s 補正後の値:%d\n",
                      kWarn, static_cast<int>(o.iMin), static_cast<int>(o.iMax), szValue, static_cast<int>(o.iDefault));
    iPar = o.iDefault;
  } else if (iPar > o.iMax) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 PARALLELISM の値は %d 以上 %d 以下の値を指定して下さい。指定された値:%s\n",
                      kErr, static_cast<int>(o.iMin), static_cast<int>(o.iMax), szValue);
    return kRcOutOfRange;
  }
  r->iParallelism = static_cast<int32_t>(iPar);
  return kRcOk;
}

// Out of range warns and runs with the default.
rc_t rcOverlapBufferLength(cSingleton* oObj, const tC1021Option& o, const char* szValue,
                           tC1021Settings* r) {
  uint64_t iLen = static_cast<uint64_t>(o.iDefault);
  if (szValue != nullptr) {
    rc_t rc = rcNumWithAuxUnitToUint64(szValue, &iLen);
    if (rc != kRcOk) return rc;
  }
  if (iLen < static_cast<uint64_t>(o.iMin) || iLen > static_cast<uint64_t>(o.iMax)) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 OVERLAP_BUFFER_LENGTH の値はセクタ・サイズ以上 %d Bytes以下の値を指定して下さい。指定された値:%s 補正後の値:%d\n",
                      kWarn, static_cast<int>(o.iMax), szValue != nullptr ? szValue : "", static_cast<int>(o.iDefault));
    iLen = static_cast<uint64_t>(o.iDefault);
  }
  r->iOverlapBufferLength = static_cast<uint32_t>(iLen);
  return kRcOk;
}

// At most 10 bytes; unset: the line end of the load side's system.
rc_t rcRowSeparator(cSingleton*, const tC1021Option& o, const char* szValue, tC1021Settings* r) {
  if (szValue == nullptr) szValue = r->bWinTarget ? "0x0d0x0a" : "0x0a";
  r->iRowSep = static_cast<uint32_t>(o.iMax) + 1;
  return rcDelim("ROWSEPARATOR", szValue, "STR %s'%s'", r->sRowSep, &r->iRowSep, r->szRowSepClause);
}

// Rules across options, each at the place of the reading order where its
// options are known.

// Tested before any delimiter is parsed.
rc_t rcRuleEncloser2Alone(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings*) {
  if (szEnv("ENCLOSER2") == nullptr || szEnv("ENCLOSER") != nullptr) return kRcOk;
  iPrintSafeConsole(oObj, "%s 環境変数 ENCLOSER が未指定のときは ENCLOSER2 を指定することが出来ません。\n", kErr);
  return kRcEnvUnset;
}

rc_t rcRuleEncloseNumber(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (!r->bEncloseNumber) return kRcOk;
  iPrintSafeConsole(oObj, "%s 数値データは囲み文字（列）開始:'%*s' 終了:'%*s' で囲まれます。 \n", kInfo,
                    static_cast<int>(r->iEncloser), reinterpret_cast<const char*>(r->sEncloser),
                    static_cast<int>(r->iEncloser2), reinterpret_cast<const char*>(r->sEncloser2));
  return kRcOk;
}

rc_t rcRuleSuppressCtrlf(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (!r->bSuppressCtrlf) return kRcOk;
  if (!r->bDiscrete) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 DISCRETE を設定しない（制御ファイルにデータを含める）時、SUPPRESS_CTRLF を指定することが出来ません。\n",
                      kErr);
    return kRcOutOfRange;
  }
  r->bWriteCtlFile = 0;
  return kRcOk;
}

// RFC4180: one-character enclosures, the terminator ",", empty enclosures
// a double quote; separate data files only, no control files, no scripts.
rc_t rcRuleRfc4180(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (!r->bRfc4180) return kRcOk;
  if (r->iEncloser > 1) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 RFC4180 をセットする時は、開始囲み文字列の長さは１にして下さい。（現在：長さ=%d、開始文字列=%s）\n",
                      kErr, static_cast<int>(r->iEncloser), reinterpret_cast<const char*>(r->sEncloser));
    return kRcEnvUnset;
  }
  if (r->iEncloser2 > 1) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 RFC4180 をセットする時は、終了囲み文字列の長さは１にして下さい。（現在：長さ=%d、終了文字列=%s）\n",
                      kErr, static_cast<int>(r->iEncloser2), reinterpret_cast<const char*>(r->sEncloser2));
    return kRcEnvUnset;
  }
  r->iTerminator = 0;
  rc_t rc = rcDelim("RFC4180", ",", "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator, r->szTermClause);
  if (rc == kRcOk && r->iEncloser == 0)
    rc = rcDelim("RFC4180", "\"", "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser, r->szEnclClause);
  if (rc != kRcOk) return rc;
  if (r->iEncloser2 == 0) {
    memcpy(r->sEncloser2, r->sEncloser, sizeof r->sEncloser2);
    r->iEncloser2 = r->iEncloser;
  }
  r->bRecLength = 0;
  r->szEndTerm = nullptr;
  r->bDiscrete = 1;
  r->bWriteCtlFile = 0;
  r->bSkipScr = 1;
  return kRcOk;
}

// A terminator from TERMINATOR, EMBED_COLUMN_NAME or RFC4180.
rc_t rcRuleTerminator(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iTerminator == 0) {
    iPrintSafeConsole(oObj, "%s 環境変数 TERMINATOR から区切り文字列が取得できませんでした。\n", kErr);
    return kRcEnvUnset;
  }
  if (r->iTerminator > kDelimOptMax || strlen(r->szTermClause) > kTermClauseMax)
    return rcOverrun(oObj, kTermClauseMax);
  return kRcOk;
}

// Tested after DATAEXT.
rc_t rcRuleAlterDest(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->szAlterDest == nullptr || strpbrk(r->szAlterDest, "\"-") == nullptr) return kRcOk;
  iPrintSafeConsole(oObj,
                    "%s 環境変数 %s へスキーマ・オブジェクト名としては無効な文字が指定されました。無効文字の集合：[%s]、%s へ指定された文字列：%s\n",
                    kErr, "ALTER_DEST", "\"-", "ALTER_DEST", r->szAlterDest);
  return kRcEnvUnset;
}

// DST_INFO is needed only when load scripts are written.
rc_t rcRuleDstInfo(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  r->bCredFile = r->szDstInfo[0] == '@';
  if (r->szDstInfo[0] != '\0' || r->bSkipScr) return kRcOk;
  iPrintSafeConsole(oObj, "%s 環境変数 DST_INFO へロード予定先接続情報を設定して下さい。\n", kErr);
  return kRcEnvUnset;
}

// The commands the load script starts (EXEC_PLUS, EXEC_LOAD, FINDSTRCMD)
// must be able to start a program on one of its lines: not blank, no line
// end or other control character.
rc_t rcRuleLoadPrograms(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->bSkipScr) return kRcOk;
  struct {
    const char* szName;
    const char* szValue;
  } const kPrograms[] = {{"EXEC_PLUS", r->szExecPlus}, {"EXEC_LOAD", r->szExecLoad}, {"FINDSTRCMD", r->szFindStrCmd}};
  for (const auto& p : kPrograms) {
    if (p.szValue == nullptr) continue;
    bool bBad = true;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(p.szValue); *c; ++c) {
      if (*c < 0x20 && *c != '\t') {
        bBad = true;
        break;
      }
      if (*c != ' ' && *c != '\t') bBad = false;
    }
    if (bBad) {
      iPrintSafeConsole(oObj, "%s 環境変数 %s へ指定されたコマンドが無効です。[%s]\n", kErr, p.szName, p.szValue);
      return kRcEnvUnset;
    }
  }
  return kRcOk;
}

// RECLENGTH needs DISCRETE and ENDTERM.
rc_t rcRuleRecLength(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (!r->bRecLength) return kRcOk;
  if (!r->bDiscrete) {
    iPrintSafeConsole(oObj, "%s レコード長を含める時(RECLENGTH)はデータファイルを分離(DISCRETE)して下さい。\n", kErr);
    return kRcOutOfRange;
  }
  if (r->szEndTerm == nullptr) {
    iPrintSafeConsole(oObj, "%s レコード長を含める時(RECLENGTH)はレコード末端の区切文字列(ENDTERM)が必要です。\n", kErr);
    return kRcOutOfRange;
  }
  return kRcOk;
}

// A header in every numbered data file leaves no one control file.
rc_t rcRuleFileSizeForEach(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iFileSize == 0 || !r->bEmbedColumnName || !r->bEmbedForEach) return kRcOk;
  r->bWriteCtlFile = 0;
  if (!r->bSkipScr) {
    iPrintSafeConsole(oObj,
                      "%s 制御ファイル出力を抑制します。FILESIZE > 0 と FOREACH オプション付きの\n EMBED_COLUMN_NAME が同時に指定されました\n",
                      kWarn);
  }
  return kRcOk;
}

rc_t rcRulePartitioning(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iPartitioning == 0 || r->bDiscrete) return kRcOk;
  iPrintSafeConsole(oObj,
                    "%s 環境変数 DISCRETE に値を指定（データファイルを分離）しない場合、環境変数 PARTITIONING は %d を指定して下さい。\n",
                    kErr, 0);
  return kRcOutOfRange;
}

rc_t rcRuleAsyncLobs(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iNumAsyncLobs > 0)
    iTraceA(oObj, "[%s] LOBs are retrieves asynchronously in %d parallel degrees.\n", "Conf", r->iNumAsyncLobs);
  return kRcOk;
}

// The ROWID split needs ROWS and no SORTING: else a warning and 0.
rc_t rcRuleRowidSplit(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iRowidSplitMinSize == 0 || (!r->bSorting && r->bRows)) return kRcOk;
  if (r->bSorting) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 SORTING に値を指定している場合は、環境変数 ROWID_SPLIT_MIN_SIZE \nへ指定した値は無視され %u バイトを指定したものとみなします。\n",
                      kWarn, 0u);
  } else {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 ROWS に値が設定されていない場合は、環境変数 ROWID_SPLIT_MIN_SIZE \nへ指定した値は無視され %u バイトを指定したものとみなします。\n",
                      kWarn, 0u);
  }
  r->iRowidSplitMinSize = 0;
  return kRcOk;
}

// The delimiters must differ where one would be taken for the other on the
// way back: a field terminator equal to an enclosure or to the record
// separator, or an enclosure equal to the record separator, splits or joins
// values that the loader (or any reader) cannot tell apart.
rc_t rcRuleDelimitersReadBack(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  // The options the delimiters came from, for the message.
  const char* szTerm = r->bRfc4180 ? "RFC4180" : r->bEmbedColumnName ? "EMBED_COLUMN_NAME" : "TERMINATOR";
  const char* szEncl = r->bEmbedColumnName ? "EMBED_COLUMN_NAME" : "ENCLOSER";
  const char* szEncl2 = r->bEmbedColumnName ? "EMBED_COLUMN_NAME" : "ENCLOSER2";
  struct tDelim {
    const char* szRole;
    const char* szName;
    const uint8_t* s;
    uint32_t n;
    const char* szClause;  // as the control file would name it
  } const kTerm{"列区切り文字列", szTerm, r->sTerminator, r->iTerminator, r->szTermClause},
      kOpen{"開始囲み文字列", szEncl, r->sEncloser, r->iEncloser, r->szEnclClause},
      kClose{"終了囲み文字列", szEncl2, r->sEncloser2, r->iEncloser2, r->szEnclClause},
      kRowSep{"レコード区切り文字列", "ROWSEPARATOR", r->sRowSep, r->iRowSep, r->szRowSepClause};
  const tDelim* const kPairs[][2] = {{&kOpen, &kTerm}, {&kClose, &kTerm}, {&kRowSep, &kTerm},
                                     {&kOpen, &kRowSep}, {&kClose, &kRowSep}};
  for (const auto& p : kPairs) {
    const tDelim& a = *p[0];
    const tDelim& b = *p[1];
    if (a.n == 0 || a.n != b.n || memcmp(a.s, b.s, a.n) != 0) continue;
    iPrintSafeConsole(oObj,
                      "%s %s(%s) と%s(%s) へ同じ文字列が指定されました（%s）。データを読み戻せないため指定できません。\n",
                      kErr, a.szRole, a.szName, b.szRole, b.szName, b.szClause);
    return kRcOutOfRange;
  }
  return kRcOk;
}

// ROWS unset writes every table's control file and no row: as meant for a
// load side made ready ahead of the data, but never in silence.
rc_t rcRuleNoRows(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->bRows) return kRcOk;
  iPrintSafeConsole(oObj, "%s 環境変数 ROWS に値が設定されていないため、表の行は出力されません。行を出力するには ROWS を設定して下さい。\n",
                    kWarn);
  return kRcOk;
}

// The spare and auxiliary directories serve separate data files without a
// header line only; set otherwise, they are named as ignored.
rc_t rcRuleDataFileDirs(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->bDiscrete && !r->bEmbedColumnName) return kRcOk;
  for (const char* szName : {"AUXILIARY_DEST", "DFILE_ALT_DIRS"}) {
    if (szEnv(szName) == nullptr) continue;
    iPrintSafeConsole(oObj, "%s 環境変数 %s場合は、環境変数 %s へ指定した値は無視されます。\n", kWarn,
                      r->bEmbedColumnName ? "EMBED_COLUMN_NAME を指定した" : "DISCRETE を指定しない", szName);
  }
  return kRcOk;
}

// A header line in the data files with control files but no load script:
// the loader must be told to skip it, which only the load script does.
rc_t rcRuleHeaderSkip(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (!r->bEmbedColumnName || !r->bSkipScr || !r->bWriteCtlFile) return kRcOk;
  iPrintSafeConsole(oObj,
                    "%s データファイルの先頭行は列名の見出し行です（EMBED_COLUMN_NAME）。ロード・スクリプトを作成しない（SKIPSCR）ため、SQL*Loader は skip=1 を指定して実行して下さい。\n",
                    kWarn);
  return kRcOk;
}

// CHARSETFORM 2: a data format no load side takes; data files only.
rc_t rcRuleCharsetForm(cSingleton* oObj, const tC1021Option&, const char*, tC1021Settings* r) {
  if (r->iCharsetForm != 2) return kRcOk;
  iPrintSafeConsole(oObj,
                    "%s 環境変数 CHARSETFORM へ値 %d が指定されました。移植不可能なデータ形式が選択された為、データ・ファイル以外は作成されません。\n",
                    kWarn, 2);
  r->bSkipScr = 1;
  r->bGetExtTbl = 0;
  r->bWriteCtlFile = 0;
  return kRcOk;
}

// When a row is read.
bool bMode1(const tC1021Settings& r) { return r.iMode == 1; }
bool bNotStreamed(const tC1021Settings& r) { return r.szStreamLocator == nullptr; }
bool bDirAliasUsed(const tC1021Settings& r) { return bLongToBfile(r) || r.bGetExtTbl; }

// Rows by kind: the variable's name (as written), then the kind's limits
// and default, the field and, for a required variable, what the unset
// message names.
#define QM_FIELD(f) offsetof(tC1021Settings, f), sizeof(tC1021Settings::f)
#define FLAG(n, f) {#n, K::kFlag, nullptr, 0, 0, 0, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define FLAG_IF(n, when, f) {#n, K::kFlag, when, 0, 0, 0, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define TEXT(n, f) {#n, K::kText, nullptr, 0, 0, 0, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define TEXT_IF(n, when, f) {#n, K::kText, when, 0, 0, 0, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define TEXT_OR(n, dflt, f) {#n, K::kText, nullptr, 0, 0, 0, dflt, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define REQUIRED(n, f, unset) {#n, K::kText, nullptr, 0, 0, 0, nullptr, QM_FIELD(f), unset, nullptr, nullptr, nullptr, nullptr}
// bNames 1: no path characters.
#define COPY(n, bNames, max, dflt, f, unset) {#n, K::kCopy, nullptr, bNames, max, 0, dflt, QM_FIELD(f), unset, nullptr, nullptr, nullptr, nullptr}
#define SIZE(n, when, min, dflt, f) {#n, K::kSize, when, min, 0, dflt, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define HEX(n, max, f) {#n, K::kHex, nullptr, 0, max, 0, nullptr, QM_FIELD(f), nullptr, nullptr, nullptr, nullptr, nullptr}
#define DECIMAL(n, kind, when, min, max, dflt, f, unset) {#n, kind, when, min, max, dflt, nullptr, QM_FIELD(f), unset, nullptr, nullptr, nullptr, nullptr}
#define WORD(n, dflt, f, words) {#n, K::kWord, nullptr, 0, 0, 0, dflt, QM_FIELD(f), nullptr, nullptr, words, nullptr, nullptr}
#define CUSTOM(n, when, min, max, dflt, f, read, unset, docValue, docDefault) \
  {#n, K::kCustom, when, min, max, dflt, nullptr, QM_FIELD(f), unset, read, nullptr, docValue, docDefault}
#define RULE(label, when, read) {label, K::kRule, when, 0, 0, 0, nullptr, 0, 0, nullptr, read, nullptr, nullptr, nullptr}

const tC1021Option kOptions[] = {
    // Read before the selection is made (rcUnLoad).
    DECIMAL(NUM_ROWS, K::kRange, bMode1, 0, INT32_MAX, 0, iNumRows, nullptr),
    FLAG_IF(SORTING, bMode1, bSorting),
    FLAG(WINTARGET, bWinTarget),
    CUSTOM(LOADMETHOD, nullptr, 0, kLoadMethodMax, 0, szLoadMethod, rcLoadMethod, "データロード方法の指定",
           "`INSERT`, `REPLACE`, `TRUNCATE` or `APPEND`, in any case", nullptr),
    TEXT_OR(OPTIMIZER_HINTS, "", szOptimizerHints),
    FLAG(ROWS, bRows),
    RULE("(ROWS unset: no rows)", bMode1, rcRuleNoRows),
    FLAG(USUALPATH, bUsualPath),
    FLAG(CONSISTENT, bConsistent),
    RULE("(ENCLOSER2 without ENCLOSER)", nullptr, rcRuleEncloser2Alone),
    CUSTOM(TERMINATOR, nullptr, 0, kDelimOptMax, 0, sTerminator, rcTerminator, nullptr,
           "1 to {max} bytes (`0x` and two hexadecimal digits spell one)",
           "required, unless `RFC4180` or `EMBED_COLUMN_NAME` gives it"),
    CUSTOM(ENCLOSER, nullptr, 0, kDelimOptMax, 0, sEncloser, rcEncloser, nullptr,
           "1 to {max} bytes, as `TERMINATOR`", "values not enclosed (`RFC4180`: `\"`)"),
    CUSTOM(ENCLOSER2, nullptr, 0, kDelimOptMax, 0, sEncloser2, rcEncloser2, nullptr,
           "1 to {max} bytes, as `TERMINATOR`; only with `ENCLOSER`", "`ENCLOSER`"),
    FLAG(ENCLOSE_NUMBER, bEncloseNumber),
    RULE("(enclosed numbers)", nullptr, rcRuleEncloseNumber),
    FLAG(RECLENGTH, bRecLength),
    FLAG(DISCRETE, bDiscrete),
    FLAG(SUPPRESS_CTRLF, bSuppressCtrlf),
    RULE("(SUPPRESS_CTRLF needs DISCRETE)", nullptr, rcRuleSuppressCtrlf),
    TEXT(ENDTERM, szEndTerm),
    FLAG(SKIPSCR, bSkipScr),
    CUSTOM(EMBED_COLUMN_NAME, nullptr, 0, 0, 0, bEmbedColumnName, rcEmbedColumnName, nullptr,
           "three texts joined by `:` (terminator, opening and closing enclosure), then `FIRST` or `FOREACH`",
           "no header line"),
    FLAG(RFC4180, bRfc4180),
    RULE("(RFC4180 delimiters)", nullptr, rcRuleRfc4180),
    RULE("(terminator check)", nullptr, rcRuleTerminator),
    CUSTOM(STDOUT, nullptr, 0, 0, 0, iStdout, rcStdout, nullptr,
           "hexadecimal bits below 0x80000000; bit 0: the data to `STREAM_LOCATOR`", "0"),
    TEXT_IF(STREAM_LOCATOR, bStreamed, szStreamLocator),
    // AUXILIARY_DEST and DFILE_ALT_DIRS are read by the directory module
    // (cDataFileDir) when the controller is made.
    RULE("(AUXILIARY_DEST and DFILE_ALT_DIRS unused)", nullptr, rcRuleDataFileDirs),
    SIZE(MINIMUM_FREE_SIZE, nullptr, 0, 0, iMinimumFreeSize),
    FLAG(RECOVERABLE, bRecoverable),
    FLAG(GETEXTTBL, bGetExtTbl),
    COPY(FPNUMFMT, 0, kFpNumFmtMax, nullptr, szFpNumFmt, nullptr),
    TEXT(ALTER_DEST, szAlterDest),
    COPY(DATAEXT, 1, kDataExtSize - 1, "dat", szDataExt, nullptr),
    RULE("(ALTER_DEST characters)", nullptr, rcRuleAlterDest),
    TEXT(FILEBIND, szFileBind),
    COPY(DST_INFO, 0, kDstInfoMax, nullptr, szDstInfo, nullptr),
    RULE("(DST_INFO for scripts)", nullptr, rcRuleDstInfo),
    REQUIRED(EXEC_PLUS, szExecPlus, "ロード予定先システムでSQL*Plusを起動するコマンド"),
    REQUIRED(EXEC_LOAD, szExecLoad, "ロード予定先システムでSQL*Loaderを起動するコマンド"),
    TEXT(FINDSTRCMD, szFindStrCmd),
    RULE("(load-script commands start a program)", nullptr, rcRuleLoadPrograms),
    RULE("(RECLENGTH needs DISCRETE and ENDTERM)", nullptr, rcRuleRecLength),
    // The define length (value + 4) must stay below 2^31.
    DECIMAL(MAXLONGSIZE, K::kRange, nullptr, 0, kMaxLongSizeCap, 0, iMaxLongSize, "LONG型の取出し可能な最大長"),
    COPY(EXTNAMEBLOB, 1, kExtNameMax, nullptr, szExtNameBlob, "BLOB値をファイル出力するときの拡張子名"),
    COPY(EXTNAMECLOB, 1, kExtNameMax, nullptr, szExtNameClob, "CLOB/NCLOB値をファイル出力するときの拡張子名"),
    SIZE(FILESIZE, bNotStreamed, 0, 0, iFileSize),
    RULE("(FILESIZE with a header in every file)", bNotStreamed, rcRuleFileSizeForEach),
    SIZE(BIND_SIZE, nullptr, 16384, 16384, iBindSize),
    TEXT(RERUNPOINT, szRerunPoint),
    HEX(MNGSCROUT, UINT32_MAX, iMngScrOut),
    CUSTOM(PARTITIONING, nullptr, 0, 3, 0, iPartitioning, rcPartitioning, nullptr, "{min} to {max}, or `true` ({max})",
           "{default}"),
    RULE("(PARTITIONING needs DISCRETE)", nullptr, rcRulePartitioning),
    CUSTOM(LONGTRANSIT, nullptr, 0, 0, 0, iLongTransit, rcLongTransit, nullptr,
           "0 (as LONG), 1 (to a LOB) or 2 (to a BFILE)", "0"),
    CUSTOM(DIRALIAS, bDirAliasUsed, 0, 0, 0, szDirAlias, rcDirAlias, nullptr,
           "a directory alias: the BFILEs' directory with `LONGTRANSIT` 2, the external tables' default directory "
           "with `GETEXTTBL`",
           "required with `LONGTRANSIT` 2, and with `GETEXTTBL` and `DISCRETE` while control files are written"),
    // The session settings are applied by rcC1021 (they need the sessions).
    TEXT(DB_FILE_MULTIBLOCK_READ_COUNT, szDbFileMultiblockReadCount),
    CUSTOM(FILE_MAPPING, bMappable, 0, 2, 0, iFileMapping, rcFileMapping, nullptr,
           "{min} to {max} (1 write-through, 2 write-back)", "{default}"),
    DECIMAL(NUM_ASYNCLOBS, K::kClamp, nullptr, 1, 1024, 0, iNumAsyncLobs, nullptr),
    RULE("(asynchronous LOBs trace)", nullptr, rcRuleAsyncLobs),
    FLAG(MERGE_LOBS_INTO_SDF, bMergeLobsIntoSdf),
    CUSTOM(PARALLELISM, nullptr, 1, kParallelismMax, 1, iParallelism, rcParallelism, nullptr,
           "{min} to {max}; below {min} or no number: {default}, with a warning", "{default}"),
    DECIMAL(IO_OVERLAP_SCALE, K::kClamp, nullptr, 1, 64, 0, iIoOverlapScale, nullptr),
    CUSTOM(OVERLAP_BUFFER_LENGTH, nullptr, 512, 268435456, 65536, iOverlapBufferLength, rcOverlapBufferLength,
           nullptr, "a size, {min} to {max} bytes; outside: {default}, with a warning", "{default}"),
    // The pools and the statements around the run are made by rcC1021.
    CUSTOM(FILEDURATION, nullptr, 0, 0, 0, szDuration, rcDurationPath, nullptr,
           "a name in `OUTPUT` or a path, then `replace`, `append` or `create`", "`_duration.log` in `OUTPUT`"),
    TEXT(PRE_REP_EXEC_PLS, szPreRepExecPls),
    TEXT(POST_REP_EXEC_PLS, szPostRepExecPls),
    SIZE(ROWID_SPLIT_MIN_SIZE, bMode1, 0, 0, iRowidSplitMinSize),
    RULE("(ROWID split needs ROWS, not SORTING)", bMode1, rcRuleRowidSplit),
    DECIMAL(ROWID_SPLIT_NUM_PARTS, K::kClamp, bMode1, 1, 1024, 4, iRowidSplitNumParts, nullptr),
    DECIMAL(NUMBER2BCD, K::kOneOf, nullptr, 7, 91, 0, iNumber2Bcd, nullptr),
    CUSTOM(ROWSEPARATOR, nullptr, 0, kRowSepMax, 0, sRowSep, rcRowSeparator, nullptr,
           "1 to {max} bytes, as `TERMINATOR`", "LF (`WINTARGET`: CR LF)"),
    RULE("(delimiters that can be read back)", nullptr, rcRuleDelimitersReadBack),
    DECIMAL(CHARSETFORM, K::kOneOf, nullptr, 1, 2, 1, iCharsetForm, nullptr),
    RULE("(CHARSETFORM 2: data files only)", nullptr, rcRuleCharsetForm),
    RULE("(header without load script)", nullptr, rcRuleHeaderSkip),
    FLAG(REVERSEBYTEORDER, bReverseByteOrder),
    FLAG(NOBYTEORDERMARK, bNoByteOrderMark),
    TEXT(NUM_FMT_MASKS, szNumFmtMasks),
    TEXT(LISTFIXED, szListFixed),
    TEXT(FILEFIXED, szFileFixed),
    // Read where they take effect (the start-up, the connection, the
    // statements); a value that means nothing is named here.
    HEX(MINIDUMP_TYPE, INT32_MAX, iMinidumpType),
    WORD(PRIORITY_CLASS, "NORMAL", szPriorityClass, szPriorityClassName),
    WORD(THREAD_PRIORITY, "NORMAL", szThreadPriority, szThreadPriorityName),
    DECIMAL(TAF_DELAY_TIME, K::kOrDefault, nullptr, 0, 600, 60, iTafDelayTime, nullptr),
};

#undef QM_FIELD
#undef FLAG
#undef FLAG_IF
#undef TEXT
#undef TEXT_IF
#undef TEXT_OR
#undef REQUIRED
#undef COPY
#undef SIZE
#undef HEX
#undef DECIMAL
#undef WORD
#undef CUSTOM
#undef RULE

// Stores v into the row's field, whose size the row names.
template <typename T>
void vPut(tC1021Settings* r, const tC1021Option& o, T v) {
  assert(sizeof v == o.iSize && "the field's type differs from the kind's");
  memcpy(reinterpret_cast<char*>(r) + o.iField, &v, sizeof v);
}

// A value a row's kind corrects: the warning that names what was given
// and what the run takes instead.
void vPrintCorrected(cSingleton* oObj, const tC1021Option& o, const char* szValue, int64_t iTaken) {
  iPrintSafeConsole(oObj, "%s 環境変数 %s の値は %lld 以上 %lld 以下の値を指定して下さい。指定された値:%s 補正後の値:%lld\n",
                    kWarn, o.szName, static_cast<long long>(o.iMin), static_cast<long long>(o.iMax), szValue,
                    static_cast<long long>(iTaken));
}

// A decimal of a kClamp, kRange, kOneOf or kOrDefault row into *piOut (the
// row's default when unset). Returns 0, or 8 after the row's refusal; a
// value the kind corrects is corrected with its warning.
rc_t rcRowDecimal(cSingleton* oObj, const tC1021Option& o, const char* szValue, int64_t* piOut) {
  *piOut = o.iDefault;
  if (szValue == nullptr) return kRcOk;
  int64_t v = 0;
  bool bNum = bSignedText(szValue, &v);
  bool bIn = bNum && v >= o.iMin && v <= o.iMax;
  switch (o.iKind) {
    case K::kClamp:
    case K::kOrDefault:
      if (!bNum) break;
      *piOut = bIn ? v : (o.iKind == K::kClamp && v > o.iMax) ? o.iMax : o.iDefault;
      if (*piOut != v) vPrintCorrected(oObj, o, szValue, *piOut);
      return kRcOk;
    case K::kRange:
      if (!bIn) break;
      *piOut = v;
      return kRcOk;
    default:
      if (!bNum || (v != o.iDefault && v != o.iMin && v != o.iMax)) {
        iPrintSafeConsole(oObj, "%s 環境変数 %s の値は %u か %u のいずれかを指定して下さい。現在の値：%s\n", kErr,
                          o.szName, static_cast<unsigned>(o.iMin), static_cast<unsigned>(o.iMax), szValue);
        return kRcOutOfRange;
      }
      *piOut = v;
      return kRcOk;
  }
  vPrintEnvRange(oObj, o.szName, static_cast<uint64_t>(o.iMin), static_cast<uint64_t>(o.iMax), szValue);
  return kRcOutOfRange;
}

// The words of a kWord row as one text ("A, B, C"), for its message.
void vRowWords(const tC1021Option& o, char* szOut, size_t iOut) {
  szOut[0] = '\0';
  for (size_t i = 0; o.szWord(i) != nullptr; ++i) {
    size_t n = strlen(szOut);
    snprintf(szOut + n, iOut - n, "%s%s", i > 0 ? ", " : "", o.szWord(i));
  }
}

// Reads one row by its kind.
rc_t rcReadOption(cSingleton* oObj, const tC1021Option& o, tC1021Settings* r) {
  const char* szValue = o.iKind == K::kRule ? nullptr : szEnv(o.szName);
  if (szValue == nullptr && o.szUnset != nullptr) {
    iPrintSafeConsole(oObj, "%s 環境変数 %s から%sが取得できませんでした。\n", kErr, o.szName, o.szUnset);
    return kRcEnvUnset;
  }
  if (szValue == nullptr && o.szDefault != nullptr) szValue = o.szDefault;
  switch (o.iKind) {
    case K::kFlag:
      vPut<int32_t>(r, o, szValue != nullptr ? 1 : 0);
      return kRcOk;
    case K::kText:
      vPut<const char*>(r, o, szValue);
      return kRcOk;
    case K::kCopy: {
      if (szValue == nullptr) return kRcOk;
      if (o.iMin != 0 && lpStrPbrkSjis(szValue, kszNameBadChars) != nullptr) {
        vPrintInvalidChars(oObj, o.szName, kszNameBadChars, szValue);
        return kRcInvalidChar;
      }
      size_t n = strlen(szValue);
      if (n > static_cast<size_t>(o.iMax)) {
        vPrintTooLong(oObj, static_cast<int>(o.iMax), static_cast<int>(n), o.szName, static_cast<int>(n), szValue);
        return kRcOverrun;
      }
      assert(n < o.iSize && "the row's limit exceeds its field");
      memcpy(reinterpret_cast<char*>(r) + o.iField, szValue, n + 1);
      return kRcOk;
    }
    case K::kSize: {
      uint64_t iSize = static_cast<uint64_t>(o.iDefault);
      if (szValue != nullptr) {
        rc_t rc = rcNumWithAuxUnitToUint64(szValue, &iSize);
        if (rc != kRcOk) return rc;
      }
      if (iSize < static_cast<uint64_t>(o.iMin)) {
        iPrintSafeConsole(oObj, "%s 環境変数 %s の値は %u kB以上の値を指定して下さい。\n", kErr, o.szName,
                          static_cast<unsigned>(o.iMin / 1024));
        return kRcOutOfRange;
      }
      vPut<uint64_t>(r, o, iSize);
      return kRcOk;
    }
    case K::kHex: {
      uint32_t iHex = 0;
      if (szValue != nullptr && !bHexText(szValue, &iHex)) {
        vPrintEnvRange(oObj, o.szName, 0, UINT32_MAX, szValue);
        return kRcOutOfRange;
      }
      if (iHex > static_cast<uint64_t>(o.iMax)) {
        iPrintSafeConsole(oObj, "%s 環境変数 %s の値 %s は %llx 以下の16進数を指定して下さい。0 とみなします。\n", kWarn,
                          o.szName, szValue, static_cast<unsigned long long>(o.iMax));
        iHex = 0;
      }
      vPut<uint32_t>(r, o, iHex);
      return kRcOk;
    }
    case K::kClamp:
    case K::kRange:
    case K::kOneOf:
    case K::kOrDefault: {
      int64_t v = 0;
      rc_t rc = rcRowDecimal(oObj, o, szValue, &v);
      if (rc == kRcOk) vPut<uint32_t>(r, o, static_cast<uint32_t>(v));  // 0 or more: the same bytes as int32_t
      return rc;
    }
    case K::kWord: {
      bool bKnown = false;
      for (size_t i = 0; !bKnown && o.szWord(i) != nullptr; ++i) bKnown = strcmp(szValue, o.szWord(i)) == 0;
      if (!bKnown) {
        char szWords[256];
        vRowWords(o, szWords, sizeof szWords);
        iPrintSafeConsole(oObj, "%s 環境変数 %s の値 %s は %s のいずれでもありません。%s とみなします。\n", kWarn,
                          o.szName, szValue, szWords, o.szDefault);
        szValue = o.szDefault;
      }
      vPut<const char*>(r, o, szValue);
      return kRcOk;
    }
    case K::kCustom:
    case K::kRule:
      return o.rcRead(oObj, o, szValue, r);
  }
  return kRcBadParameter;
}

// The process-wide values, from the settings of a run that was accepted.
void vSetProcessValues(const tC1021Settings* r) {
  gWriteCtlFile = r->bWriteCtlFile;
  gParallelism = r->iParallelism;
}

}  // namespace

const std::span<const tC1021Option> kC1021Options{kOptions};

rc_t rcReadC1021Options(cSingleton* oObj, int32_t iMode, tC1021Settings* r) {
  assert(oObj != nullptr && "oObj");
  assert(r != nullptr && "rSet");
  memset(r, 0, sizeof *r);
  r->iMode = iMode;
  r->bWriteCtlFile = 1;
  rc_t rc = kRcOk;
  for (const tC1021Option& o : kC1021Options) {
    if (o.bWhen != nullptr && !o.bWhen(*r)) continue;
    if ((rc = rcReadOption(oObj, o, r)) != kRcOk) break;
  }
  if (rc == kRcOk) {
    r->iExtNameBlob = static_cast<uint32_t>(strlen(r->szExtNameBlob));
    r->iExtNameClob = static_cast<uint32_t>(strlen(r->szExtNameClob));
    rc = rcCheckLongestPath(oObj, gOutputDir, r);
  }
  if (rc == kRcOk) vSetProcessValues(r);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCheckLongestPath(cSingleton* oObj, const char* szDir, const tC1021Settings* r) {
  assert(oObj != nullptr && szDir != nullptr && r != nullptr && "arguments");
  // The longest name a unit makes there: a table and a partition name of
  // 30 characters each, the file number, the longest extension.
  size_t iExt = strlen(r->szDataExt);
  if (iExt < 3) iExt = 3;  // "ctl"
  if (r->iExtNameBlob > iExt) iExt = r->iExtNameBlob;
  if (r->iExtNameClob > iExt) iExt = r->iExtNameClob;
  size_t iLongest = strlen(szDir) + 1 + 30 + 1 + 30 + 7 + 1 + iExt;
  if (iLongest >= kMaxPath) {
    iPrintSafeConsole(oObj, "%s 出力先 %s と拡張子 (DATAEXT, EXTNAMEBLOB, EXTNAMECLOB) から作られるファイル名が長すぎます。\n",
                      kErr, szDir);
    return rcLongFileName(oObj, iLongest, kMaxPath - 1, szDir);
  }
  return kRcOk;
}

bool bOutputToStdout(uint32_t iStdout, const char* szStreamLocator) {
  return iStdout != 0 && szStreamLocator == nullptr;
}

bool bOutputToStdoutFromEnv() {
  const char* szValue = szEnv("STDOUT");
  uint32_t iStdout = 0;
  if (szValue == nullptr || !bStdoutBits(szValue, &iStdout)) return false;
  return bOutputToStdout(iStdout, szEnv("STREAM_LOCATOR"));
}
