/*
** The option reader of the unload controller (cC1021.h): every environment
** variable of `unload` in its fixed order, each checked and converted, with
** the message and result code of each refusal. Used by rcC1021 and by the
** option tests, which run it without a connection.
*/
#include <cstdio>
#include <cstring>

#include "platform/pfFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/qmLdrDelim.h"
#include "ulx/ulx.h"

std::atomic<int32_t> gParallelism{1};
std::atomic<int32_t> gWriteCtlFile{1};
std::atomic<int32_t> gSessionsIntact{1};

namespace {

const char kErr[] = "Error -";
const char kWarn[] = "Warning -";
const char kInfo[] = "Information -";

bool bSet(const char* szName) { return szEnv(szName) != nullptr; }

// Copies a delimiter option through the delimiter reader.
rc_t rcDelim(const char* szText, const char* szFmt, uint8_t* sBytes, uint32_t* piCount,
             char* szClause) {
  return rcGetLdrDelim(szText, szFmt, sBytes, piCount, szClause, kClauseSize);
}

// Cuts trailing blanks in place.
void vRTrim(char* sz) {
  size_t n = strlen(sz);
  while (n > 0 && sz[n - 1] == ' ') sz[--n] = '\0';
}

// EMBED_COLUMN_NAME: three ':'-separated segments (terminator, opening and
// closing enclosure), optionally followed by FIRST or FOREACH.
rc_t rcEmbedColumnName(cSingleton* oObj, const char* szValue, tC1021Settings* r) {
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
    rc = rcDelim(aszSeg[0], "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator,
                 r->szTermClause);
    if (rc != kRcOk) return rc;
  }
  if (aszSeg[1][0] != '\0') {
    r->iEncloser = kDelimOptMax + 1;
    rc = rcDelim(aszSeg[1], "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser, r->szEnclClause);
    if (rc != kRcOk) return rc;
  }
  if (aszSeg[2][0] != '\0') {
    r->iEncloser2 = kDelimOptMax + 1;
    char szAnd[kClauseSize];
    rc = rcDelim(aszSeg[2], " AND %s'%s'", r->sEncloser2, &r->iEncloser2, szAnd);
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

// A required text option with a length limit and the path-character test
// (EXTNAMEBLOB, EXTNAMECLOB).
rc_t rcExtName(cSingleton* oObj, const char* szName, const char* szUnsetMsg, char* szOut,
               uint32_t* piOut) {
  const char* szValue = szEnv(szName);
  if (szValue == nullptr) {
    iPrintSafeConsole(oObj, "%s %s", kErr, szUnsetMsg);
    return kRcEnvUnset;
  }
  if (lpStrPbrkSjis(szValue, kszNameBadChars) != nullptr) {
    vPrintInvalidChars(oObj, szName, kszNameBadChars, szValue);
    return kRcInvalidChar;
  }
  size_t n = strlen(szValue);
  if (n > kExtNameMax) {
    vPrintTooLong(oObj, kExtNameMax, static_cast<int>(n), szName, static_cast<int>(n), szValue);
    return kRcOverrun;
  }
  memcpy(szOut, szValue, n + 1);
  *piOut = static_cast<uint32_t>(n);
  return kRcOk;
}

// A number with a unit letter; unset keeps the default.
rc_t rcSize(const char* szName, uint64_t iDefault, uint64_t* piOut) {
  const char* szValue = szEnv(szName);
  *piOut = iDefault;
  if (szValue == nullptr) return kRcOk;
  return rcNumWithAuxUnitToUint64(szValue, piOut);
}

// A whole signed decimal (the option's own refusal follows); unset or not
// a number gives iDefault and false for "not a number".
bool bDecimal(const char* szValue, int64_t iDefault, int64_t* piOut) {
  *piOut = iDefault;
  if (szValue == nullptr) return true;
  return bSignedText(szValue, piOut);
}

// FILEDURATION: a path (with '/') or a name in the output directory, with an
// optional open-mode word; unset: "_duration.log" in the output directory.
rc_t rcDurationPath(cSingleton* oObj, tC1021Settings* r) {
  const char* szValue = szEnv("FILEDURATION");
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
  memcpy(r->szDuration, szPath, sizeof szPath);
  snprintf(r->szDurationMode, sizeof r->szDurationMode, "%s", szMode);
  return kRcOk;
}

}  // namespace

rc_t rcReadC1021Options(cSingleton* oObj, int32_t iMode, tC1021Settings* r) {
  assert(oObj != nullptr && "oObj");
  assert(r != nullptr && "rSet");
  rc_t rc = kRcOk;
  memset(r, 0, sizeof *r);
  r->iMode = iMode;
  gWriteCtlFile = 1;
  const char* szValue = nullptr;
  // 1-2.
  r->bSorting = iMode == 1 && bSet("SORTING");
  r->bWinTarget = bSet("WINTARGET");
  // 3. LOADMETHOD.
  szValue = szEnv("LOADMETHOD");
  if (szValue == nullptr) {
    iPrintSafeConsole(oObj, "%s 環境変数 LOADMETHOD からデータロード方法の指定が取得できませんでした。\n", kErr);
    return kRcEnvUnset;
  }
  if (strlen(szValue) > kLoadMethodMax) {
    vPrintTooLong(oObj, kLoadMethodMax, static_cast<int>(strlen(szValue)), "LOADMETHOD",
                  static_cast<int>(strlen(szValue)), szValue);
    return kRcOverrun;
  }
  for (size_t i = 0; szValue[i] != '\0'; ++i) {
    char c = szValue[i];
    r->szLoadMethod[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (strcmp(r->szLoadMethod, "INSERT") != 0 && strcmp(r->szLoadMethod, "REPLACE") != 0 &&
      strcmp(r->szLoadMethod, "TRUNCATE") != 0 && strcmp(r->szLoadMethod, "APPEND") != 0) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 LOADMETHOD へ指定されたデータロード方法が無効です。%s\nINSERT, REPLACE, TRUNCATE, APPEND の何れかを指定して下さい。\n",
                      kErr, szValue);
    return kRcEnvUnset;
  }
  // 4-7.
  szValue = szEnv("OPTIMIZER_HINTS");
  r->szOptimizerHints = szValue != nullptr ? szValue : "";
  r->bRows = bSet("ROWS");
  r->bUsualPath = bSet("USUALPATH");
  r->bConsistent = bSet("CONSISTENT");
  // 10 (tested before 8 and 9 are parsed), 8, 9, 10.
  const char* szEncl = szEnv("ENCLOSER");
  const char* szEncl2 = szEnv("ENCLOSER2");
  if (szEncl2 != nullptr && szEncl == nullptr) {
    iPrintSafeConsole(oObj, "%s 環境変数 ENCLOSER が未指定のときは ENCLOSER2 を指定することが出来ません。\n", kErr);
    return kRcEnvUnset;
  }
  if ((szValue = szEnv("TERMINATOR")) != nullptr) {
    r->iTerminator = 0;
    if ((rc = rcDelim(szValue, "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator,
                      r->szTermClause)) != kRcOk)
      return rc;
  }
  if (szEncl != nullptr) {
    r->iEncloser = 0;
    if ((rc = rcDelim(szEncl, "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser,
                      r->szEnclClause)) != kRcOk)
      return rc;
    if (r->iEncloser > kDelimOptMax || strlen(r->szEnclClause) > kEnclClauseMax) return rcOverrun(oObj, kEnclClauseMax);
    if (szEncl2 != nullptr) {
      char szAnd[kClauseSize];
      r->iEncloser2 = 0;
      if ((rc = rcDelim(szEncl2, " AND %s'%s'", r->sEncloser2, &r->iEncloser2, szAnd)) != kRcOk)
        return rc;
      if (r->iEncloser2 > kDelimOptMax || strlen(r->szEnclClause) + strlen(szAnd) > kEnclClauseMax)
        return rcOverrun(oObj, kEnclClauseMax);
      strcat(r->szEnclClause, szAnd);
    } else {
      memcpy(r->sEncloser2, r->sEncloser, sizeof r->sEncloser2);
      r->iEncloser2 = r->iEncloser;
    }
  }
  // 11-16.
  r->bEncloseNumber = bSet("ENCLOSE_NUMBER");
  if (r->bEncloseNumber) {
    iPrintSafeConsole(oObj, "%s 数値データは囲み文字（列）開始:'%*s' 終了:'%*s' で囲まれます。 \n", kInfo,
                      static_cast<int>(r->iEncloser), reinterpret_cast<const char*>(r->sEncloser),
                      static_cast<int>(r->iEncloser2), reinterpret_cast<const char*>(r->sEncloser2));
  }
  r->bRecLength = bSet("RECLENGTH");
  r->bDiscrete = bSet("DISCRETE");
  r->bSuppressCtrlf = bSet("SUPPRESS_CTRLF");
  if (r->bSuppressCtrlf) {
    if (!r->bDiscrete) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 DISCRETE を設定しない（制御ファイルにデータを含める）時、SUPPRESS_CTRLF を指定することが出来ません。\n",
                        kErr);
      return kRcOutOfRange;
    }
    gWriteCtlFile = 0;
  }
  r->szEndTerm = szEnv("ENDTERM");
  r->bSkipScr = bSet("SKIPSCR");
  // 17. EMBED_COLUMN_NAME.
  if ((szValue = szEnv("EMBED_COLUMN_NAME")) != nullptr) {
    if ((rc = rcEmbedColumnName(oObj, szValue, r)) != kRcOk) return rc;
  }
  // 18. RFC4180.
  r->bRfc4180 = bSet("RFC4180");
  if (r->bRfc4180) {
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
    if ((rc = rcDelim(",", "TERMINATED BY %s'%s'", r->sTerminator, &r->iTerminator,
                      r->szTermClause)) != kRcOk)
      return rc;
    if (r->iEncloser == 0) {
      r->iEncloser = 0;
      if ((rc = rcDelim("\"", "ENCLOSED BY %s'%s'", r->sEncloser, &r->iEncloser,
                        r->szEnclClause)) != kRcOk)
        return rc;
    }
    if (r->iEncloser2 == 0) {
      memcpy(r->sEncloser2, r->sEncloser, sizeof r->sEncloser2);
      r->iEncloser2 = r->iEncloser;
    }
    r->bRecLength = 0;
    r->szEndTerm = nullptr;
    r->bDiscrete = 1;
    gWriteCtlFile = 0;
    r->bSkipScr = 1;
  }
  // 19. The terminator check.
  if (r->iTerminator == 0) {
    iPrintSafeConsole(oObj, "%s 環境変数 TERMINATOR から区切り文字列が取得できませんでした。\n", kErr);
    return kRcEnvUnset;
  }
  if (r->iTerminator > kDelimOptMax || strlen(r->szTermClause) > kTermClauseMax)
    return rcOverrun(oObj, kTermClauseMax);
  // 20-21. STDOUT, STREAM_LOCATOR.
  if ((szValue = szEnv("STDOUT")) != nullptr) {
    int64_t iStdout = 0;
    bool bHex = sscanf(szValue, "%lx", reinterpret_cast<unsigned long*>(&iStdout)) == 1;
    if (!bHex) iStdout = 0;
    if (static_cast<int32_t>(iStdout) < 0) {
      iPrintSafeConsole(oObj, "%s 環境変数 STDOUT の値 %x は０か正数を指定して下さい。\n", kErr,
                        static_cast<unsigned>(iStdout));
      return kRcOutOfRange;
    }
    r->iStdout = static_cast<uint32_t>(iStdout);
  }
  if (r->iStdout != 0) r->szStreamLocator = szEnv("STREAM_LOCATOR");
  // 22-23 are read by the directory module (cDataFileDir) when the
  // controller is made; 24-30.
  if ((rc = rcSize("MINIMUM_FREE_SIZE", 0, &r->iMinimumFreeSize)) != kRcOk) return rc;
  r->bRecoverable = bSet("RECOVERABLE");
  r->bGetExtTbl = bSet("GETEXTTBL");
  if ((szValue = szEnv("FPNUMFMT")) != nullptr) {
    size_t n = strlen(szValue);
    if (n > kFpNumFmtMax) {
      vPrintTooLong(oObj, kFpNumFmtMax, static_cast<int>(n), "FPNUMFMT", static_cast<int>(n), szValue);
      return kRcOverrun;
    }
    memcpy(r->szFpNumFmt, szValue, n + 1);
  }
  r->szAlterDest = szEnv("ALTER_DEST");
  szValue = szEnv("DATAEXT");
  if (szValue == nullptr) szValue = "dat";
  if (lpStrPbrkSjis(szValue, kszNameBadChars) != nullptr) {
    vPrintInvalidChars(oObj, "DATAEXT", kszNameBadChars, szValue);
    return kRcInvalidChar;
  }
  if (strlen(szValue) >= kDataExtSize) {
    vPrintTooLong(oObj, kDataExtSize - 1, static_cast<int>(strlen(szValue)), "DATAEXT",
                  static_cast<int>(strlen(szValue)), szValue);
    return kRcOverrun;
  }
  snprintf(r->szDataExt, sizeof r->szDataExt, "%s", szValue);
  if (r->szAlterDest != nullptr && strpbrk(r->szAlterDest, "\"-") != nullptr) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 %s へスキーマ・オブジェクト名としては無効な文字が指定されました。無効文字の集合：[%s]、%s へ指定された文字列：%s\n",
                      kErr, "ALTER_DEST", "\"-", "ALTER_DEST", r->szAlterDest);
    return kRcEnvUnset;
  }
  r->szFileBind = szEnv("FILEBIND");
  // 31. DST_INFO: needed only when load scripts are written.
  if ((szValue = szEnv("DST_INFO")) != nullptr) {
    size_t n = strlen(szValue);
    if (n > kDstInfoMax) {
      vPrintTooLong(oObj, kDstInfoMax, static_cast<int>(n), "DST_INFO", static_cast<int>(n), szValue);
      return kRcOverrun;
    }
    memcpy(r->szDstInfo, szValue, n + 1);
    r->bCredFile = szValue[0] == '@';
  } else if (!r->bSkipScr) {
    iPrintSafeConsole(oObj, "%s 環境変数 DST_INFO へロード予定先接続情報を設定して下さい。\n", kErr);
    return kRcEnvUnset;
  }
  // 32-33.
  if ((r->szExecPlus = szEnv("EXEC_PLUS")) == nullptr) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 EXEC_PLUS からロード予定先システムでSQL*Plusを起動するコマンドが取得できませんでした。\n",
                      kErr);
    return kRcEnvUnset;
  }
  if ((r->szExecLoad = szEnv("EXEC_LOAD")) == nullptr) {
    iPrintSafeConsole(oObj,
                      "%s 環境変数 EXEC_LOAD からロード予定先システムでSQL*Loaderを起動するコマンドが取得できませんでした。\n",
                      kErr);
    return kRcEnvUnset;
  }
  // 34. RECLENGTH needs DISCRETE and ENDTERM.
  if (r->bRecLength) {
    if (!r->bDiscrete) {
      iPrintSafeConsole(oObj, "%s レコード長を含める時(RECLENGTH)はデータファイルを分離(DISCRETE)して下さい。\n", kErr);
      return kRcOutOfRange;
    }
    if (r->szEndTerm == nullptr) {
      iPrintSafeConsole(oObj, "%s レコード長を含める時(RECLENGTH)はレコード末端の区切文字列(ENDTERM)が必要です。\n", kErr);
      return kRcOutOfRange;
    }
  }
  // 35. MAXLONGSIZE: the define length (value + 4) must stay below 2^31.
  if ((szValue = szEnv("MAXLONGSIZE")) == nullptr) {
    iPrintSafeConsole(oObj, "%s 環境変数 MAXLONGSIZE からLONG型の取出し可能な最大長が取得できませんでした。\n", kErr);
    return kRcEnvUnset;
  }
  {
    int64_t iMax = 0;
    if (!bSignedText(szValue, &iMax) || iMax < 0 || iMax > static_cast<int64_t>(kMaxLongSizeCap)) {
      iPrintSafeConsole(oObj, "%s 環境変数 MAXLONGSIZE へ指定可能な範囲は 0以上 %d以下です。現在値 %s\n", kErr,
                        static_cast<int>(kMaxLongSizeCap), szValue);
      return kRcOutOfRange;
    }
    r->iMaxLongSize = static_cast<uint32_t>(iMax);
  }
  // 36-37.
  if ((rc = rcExtName(oObj, "EXTNAMEBLOB",
                      "環境変数 EXTNAMEBLOB からBLOB値をファイル出力するときの拡張子名が取得できませんでした。\n",
                      r->szExtNameBlob, &r->iExtNameBlob)) != kRcOk)
    return rc;
  if ((rc = rcExtName(oObj, "EXTNAMECLOB",
                      "環境変数 EXTNAMECLOB からCLOB/NCLOB値をファイル出力するときの拡張子名が取得できませんでした。\n",
                      r->szExtNameClob, &r->iExtNameClob)) != kRcOk)
    return rc;
  // 38. FILESIZE (not with a stream).
  if (r->szStreamLocator == nullptr) {
    if ((rc = rcSize("FILESIZE", 0, &r->iFileSize)) != kRcOk) return rc;
    if (r->iFileSize > 0 && r->bEmbedColumnName && r->bEmbedForEach) {
      gWriteCtlFile = 0;
      if (!r->bSkipScr) {
        iPrintSafeConsole(oObj,
                          "%s 制御ファイル出力を抑制します。FILESIZE > 0 と FOREACH オプション付きの\n EMBED_COLUMN_NAME が同時に指定されました\n",
                          kWarn);
      }
    }
  }
  // 39. BIND_SIZE.
  if ((rc = rcSize("BIND_SIZE", 16384, &r->iBindSize)) != kRcOk) return rc;
  if (r->iBindSize < 16384) {
    iPrintSafeConsole(oObj, "%s 環境変数 BIND_SIZE の値は %u kB以上の値を指定して下さい。\n", kErr, 16u);
    return kRcOutOfRange;
  }
  // 40-41.
  r->szRerunPoint = szEnv("RERUNPOINT");
  if ((szValue = szEnv("MNGSCROUT")) != nullptr) {
    unsigned iHex = 0;
    if (sscanf(szValue, "%x", &iHex) == 1) r->iMngScrOut = iHex;
  }
  // 42. PARTITIONING.
  if ((szValue = szEnv("PARTITIONING")) != nullptr) {
    int64_t iPart = 0;
    if (strcasecmp(szValue, "TRUE") == 0) {
      iPart = 3;
    } else if (!bSignedText(szValue, &iPart)) {
      iPart = -1;
    }
    if (iPart < 0 || iPart > 3) {
      iPrintSafeConsole(oObj, "%s 環境変数 PARTITIONING の値は、true か %d 以上 %d 以下の値を指定して下さい。\n", kErr,
                        0, 3);
      return kRcOutOfRange;
    }
    if (iPart >= 1 && !r->bDiscrete) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 DISCRETE に値を指定（データファイルを分離）しない場合、環境変数 PARTITIONING は %d を指定して下さい。\n",
                        kErr, 0);
      return kRcOutOfRange;
    }
    r->iPartitioning = static_cast<uint32_t>(iPart);
  }
  // 43. LONGTRANSIT (DIRALIAS only with policy 2).
  if ((rc = rcGetLongExchgPolicy(&r->iLongTransit, nullptr)) != kRcOk) return rc;
  if (r->iLongTransit == 2) {
    if ((rc = rcGetLongExchgPolicy(&r->iLongTransit, &r->szDirAlias)) != kRcOk) return rc;
  }
  // 45 (44 is applied to the sessions by rcC1021).
  r->szDbFileMultiblockReadCount = szEnv("DB_FILE_MULTIBLOCK_READ_COUNT");
  // 46. FILE_MAPPING.
  if ((r->iStdout & 1u) == 0 && r->bDiscrete && (szValue = szEnv("FILE_MAPPING")) != nullptr) {
    uint64_t iMap = 0;
    if (!bUnsignedText(szValue, &iMap) || iMap > 2) {
      iPrintSafeConsole(oObj, "%s 環境変数 FILE_MAPPING の値は 0 から 2 までのいずれかを指定して下さい。現在の値：%s\n",
                        kErr, szValue);
      return kRcOutOfRange;
    }
    r->iFileMapping = static_cast<uint32_t>(iMap);
    if (iMap > 0) {
      iPrintSafeConsole(oObj, "%s FILE_MAPPING へ %s が選択されました。\n", kInfo,
                        iMap == 1 ? "WRITE_THROUGH" : "WRITE_BACK");
    }
  }
  // 47-48.
  {
    int64_t iLobs = 0;
    bDecimal(szEnv("NUM_ASYNCLOBS"), 0, &iLobs);
    r->iNumAsyncLobs = iLobs > 0 ? static_cast<int32_t>(iLobs > 1024 ? 1024 : iLobs) : 0;
    if (r->iNumAsyncLobs > 0)
      iTraceA(oObj, "[%s] LOBs are retrieves asynchronously in %d parallel degrees.\n", "Conf",
              r->iNumAsyncLobs);
  }
  r->bMergeLobsIntoSdf = bSet("MERGE_LOBS_INTO_SDF");
  // 49. PARALLELISM: 0 or less runs with 1 after a warning; above the cap
  // (3 x n workers must stay countable) is refused.
  {
    const char* szPar = szEnv("PARALLELISM");
    int64_t iPar = 1;
    bool bNum = bDecimal(szPar, 1, &iPar);
    if (!bNum || iPar <= 0) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 PARALLELISM の値は %d 以上 %d 以下の値を指定して下さい。指定された値:%s 補正後の値:%d\n",
                        kWarn, 1, static_cast<int>(kParallelismMax), szPar, 1);
      iPar = 1;
    } else if (iPar > static_cast<int64_t>(kParallelismMax)) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 PARALLELISM の値は %d 以上 %d 以下の値を指定して下さい。指定された値:%s\n",
                        kErr, 1, static_cast<int>(kParallelismMax), szPar);
      return kRcOutOfRange;
    }
    r->iParallelism = static_cast<int32_t>(iPar);
    gParallelism = r->iParallelism;
  }
  // 51-52.
  {
    int64_t iScale = 0;
    bDecimal(szEnv("IO_OVERLAP_SCALE"), 0, &iScale);
    r->iIoOverlapScale = iScale >= 1 ? static_cast<uint32_t>(iScale > 64 ? 64 : iScale) : 0;
    uint64_t iLen = 65536;
    const char* szLen = szEnv("OVERLAP_BUFFER_LENGTH");
    if ((rc = rcSize("OVERLAP_BUFFER_LENGTH", 65536, &iLen)) != kRcOk) return rc;
    if (iLen < 512 || iLen > 268435456) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 OVERLAP_BUFFER_LENGTH の値はセクタ・サイズ以上 %d Bytes以下の値を指定して下さい。指定された値:%s 補正後の値:%d\n",
                        kWarn, 268435456, szLen != nullptr ? szLen : "", 65536);
      iLen = 65536;
    }
    r->iOverlapBufferLength = static_cast<uint32_t>(iLen);
  }
  // 54-56 are made by rcC1021 (they need the connection); the durations
  // path is checked here.
  if ((rc = rcDurationPath(oObj, r)) != kRcOk) return rc;
  r->szPreRepExecPls = szEnv("PRE_REP_EXEC_PLS");
  r->szPostRepExecPls = szEnv("POST_REP_EXEC_PLS");
  // 57-58.
  if (iMode == 1) {
    if ((rc = rcSize("ROWID_SPLIT_MIN_SIZE", 0, &r->iRowidSplitMinSize)) != kRcOk) return rc;
    if (r->iRowidSplitMinSize > 0 && r->bSorting) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 SORTING に値を指定している場合は、環境変数 ROWID_SPLIT_MIN_SIZE \nへ指定した値は無視され %u バイトを指定したものとみなします。\n",
                        kWarn, 0u);
      r->iRowidSplitMinSize = 0;
    } else if (r->iRowidSplitMinSize > 0 && !r->bRows) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 ROWS に値が設定されていない場合は、環境変数 ROWID_SPLIT_MIN_SIZE \nへ指定した値は無視され %u バイトを指定したものとみなします。\n",
                        kWarn, 0u);
      r->iRowidSplitMinSize = 0;
    }
    int64_t iParts = 4;
    bDecimal(szEnv("ROWID_SPLIT_NUM_PARTS"), 4, &iParts);
    r->iRowidSplitNumParts = iParts > 0 ? static_cast<int32_t>(iParts > 1024 ? 1024 : iParts) : 4;
  }
  // 59. NUMBER2BCD.
  if ((szValue = szEnv("NUMBER2BCD")) != nullptr) {
    int64_t iBcd = -1;
    if (!bSignedText(szValue, &iBcd) || (iBcd != 0 && iBcd != 7 && iBcd != 91)) {
      iPrintSafeConsole(oObj, "%s 環境変数 NUMBER2BCD の値は %u か %u のいずれかを指定して下さい。現在の値：%s\n",
                        kErr, 7u, 91u, szValue);
      return kRcOutOfRange;
    }
    r->iNumber2Bcd = static_cast<uint32_t>(iBcd);
  }
  // 60. ROWSEPARATOR (at most 10 bytes).
  szValue = szEnv("ROWSEPARATOR");
  if (szValue == nullptr) szValue = r->bWinTarget ? "0x0d0x0a" : "0x0a";
  r->iRowSep = kRowSepMax + 1;
  if ((rc = rcDelim(szValue, "STR %s'%s'", r->sRowSep, &r->iRowSep, r->szRowSepClause)) != kRcOk)
    return rc;
  // 61-63.
  r->iCharsetForm = 1;
  if ((szValue = szEnv("CHARSETFORM")) != nullptr) {
    int64_t iForm = 0;
    if (!bSignedText(szValue, &iForm) || (iForm != 1 && iForm != 2)) {
      iPrintSafeConsole(oObj, "%s 環境変数 CHARSETFORM の値は %u か %u のいずれかを指定して下さい。現在の値：%s\n",
                        kErr, 1u, 2u, szValue);
      return kRcOutOfRange;
    }
    r->iCharsetForm = static_cast<uint32_t>(iForm);
    if (iForm == 2) {
      iPrintSafeConsole(oObj,
                        "%s 環境変数 CHARSETFORM へ値 %d が指定されました。移植不可能なデータ形式が選択された為、データ・ファイル以外は作成されません。\n",
                        kWarn, 2);
      r->bSkipScr = 1;
      r->bGetExtTbl = 0;
      gWriteCtlFile = 0;
    }
  }
  r->bReverseByteOrder = bSet("REVERSEBYTEORDER");
  r->bNoByteOrderMark = bSet("NOBYTEORDERMARK");
  r->szNumFmtMasks = szEnv("NUM_FMT_MASKS");
  r->szListFixed = szEnv("LISTFIXED");
  r->szFileFixed = szEnv("FILEFIXED");
  return rcCheckLongestPath(oObj, gOutputDir, r);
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
