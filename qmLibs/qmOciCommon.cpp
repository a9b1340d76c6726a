/*
** The binding of the client library and its call wrappers (see
** qmOciCommon.h).
*/
#include "qmLibs/qmOciCommon.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/pfLibrary.h"
#include "platform/pfSystem.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVersionInfo.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"

tOciEntryPoints gOci;
char szLocalOciVer[kOciVerSize];

namespace {

void* ghOciLib = nullptr;              // the loaded library, or null
cSingleton* gOciSingleton = nullptr;   // the binding's process-object reference

// Descriptor types start here; handle types lie below.
constexpr ub4 kFirstDescriptorType = OCI_DTYPE_LOB;

// Prints one line of a wrapper through the console lock of the process
// object (the error object's, else the binding's).
QM_PRINTF(2, 3) void vLine(cOciErr* oOciErr, const char* szFmt, ...) {
  cSingleton* oObj = oOciErr != nullptr ? oOciErr->oSingleton : gOciSingleton;
  va_list ap;
  va_start(ap, szFmt);
  if (oObj != nullptr) {
    iVPrintSafeConsole(oObj, szFmt, ap);
  } else {
    FILE* fp = vEnsureOut();
    vfprintf(fp, szFmt, ap);
    fflush(fp);
  }
  va_end(ap);
}

OCIError* pErr(cOciErr* oOciErr) {
  assert(oOciErr != nullptr && "oOciErr");
  return oOciErr->errhp;
}

// The release of a banner: five groups of digits after "Release ", each
// ended by one non-digit character, each right-aligned into two characters
// of szVer (which holds "0000000000"). A group above 99 counts as 99.
void vParseRelease(const char* szBanner, char* szVer) {
  const char* p = strstr(szBanner, "Release ");
  if (p == nullptr) return;
  p += strlen("Release ");
  for (int g = 0; g < 5; g++) {
    unsigned iValue = 0;
    const char* szStart = p;
    while (isdigit(static_cast<unsigned char>(*p))) {
      if (iValue < 100) iValue = iValue * 10 + static_cast<unsigned>(*p - '0');
      p++;
    }
    if (p == szStart) return;
    if (iValue > 99) iValue = 99;
    szVer[g * 2] = static_cast<char>('0' + iValue / 10);
    szVer[g * 2 + 1] = static_cast<char>('0' + iValue % 10);
    if (*p == '\0') return;
    p++;
  }
}

// Lists the directories of LD_LIBRARY_PATH, one per line after two blanks:
// each entry before a ':' and the remainder when it is not empty. Unset, it
// says so: the usual cause of a library that is not found.
void vListSearchPath() {
  const char* szPath = szEnv("LD_LIBRARY_PATH");
  if (szPath == nullptr) {
    vLine(nullptr, "  %s\n", "（設定されていません）");
    return;
  }
  const char* p = szPath;
  for (const char* q = strchr(p, ':'); q != nullptr; q = strchr(p, ':')) {
    vLine(nullptr, "  %.*s\n", static_cast<int>(q - p), p);
    p = q + 1;
  }
  if (*p != '\0') vLine(nullptr, "  %s\n", p);
}

}  // namespace

/*------------------------------------------------------------------------
** Binding
*/
rc_t rcImportOciLibrary(char* szOciVer, char* szExePath, int32_t* iExePath, char* szOciPath,
                        int32_t* iOciPath) {
  assert(szOciVer != nullptr && szExePath != nullptr && iExePath != nullptr && "arguments");
  assert(szOciPath != nullptr && iOciPath != nullptr && "arguments");
  assert(ghOciLib == nullptr && "the client library is bound once");
  rc_t rc = rcSingleton(&gOciSingleton);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }

  ghOciLib = pf::pvLoadLibrary(QM_OCI_LIBRARY);
  if (ghOciLib == nullptr) {
    rcChkWin32Api(true);
    vLine(nullptr,
          "%s %s をロードできません。下記の点を確認して下さい。\n"
          "1, Oracle 製品がマニュアル通りに正しくインストールされていること。\n"
          "2, 環境変数 LD_LIBRARY_PATH へ %s を含むディレクトリがエントリされていること。\n"
          "現在の LD_LIBRARY_PATH の値を表示します：\n",
          "Error -", QM_OCI_LIBRARY, QM_OCI_LIBRARY);
    vListSearchPath();
    QM_ABEND();
    return kRcSysCall;
  }

  cVersionInfo* oVerInfo = nullptr;
  rc = rcVersionInfo(&oVerInfo, pf::pvLibraryAddress(ghOciLib));
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  vVersionInfoToTrace(oVerInfo, "OCI", nullptr, gOciSingleton);
  vVersionInfo(&oVerInfo);

  size_t n = pf::iGetModuleFileName(szExePath, kMaxPath);
  if (n > 0) *iExePath = static_cast<int32_t>(n);
  n = pf::iGetLibraryFileName(ghOciLib, szOciPath, kMaxPath);
  if (n > 0) *iOciPath = static_cast<int32_t>(n);

  // The client's version: its own answer, else the newest interface it
  // exports tells the release it is at least.
  char szVer[64];
  auto pfClientVersion =
      reinterpret_cast<tOCIClientVersion>(pf::pvGetProcAddress(ghOciLib, "OCIClientVersion"));
  if (pfClientVersion != nullptr) {
    sword aiVer[5] = {0, 0, 0, 0, 0};
    pfClientVersion(&aiVer[0], &aiVer[1], &aiVer[2], &aiVer[3], &aiVer[4]);
    snprintf(szVer, sizeof szVer, "%02u%02u%02u%02u%02u", static_cast<unsigned>(aiVer[0]),
             static_cast<unsigned>(aiVer[1]), static_cast<unsigned>(aiVer[2]),
             static_cast<unsigned>(aiVer[3]), static_cast<unsigned>(aiVer[4]));
  } else if (pf::pvGetProcAddress(ghOciLib, "OCILobRead2") != nullptr) {
    snprintf(szVer, sizeof szVer, "%s", "1000010000");
  } else if (pf::pvGetProcAddress(ghOciLib, "OCIEnvNlsCreate") != nullptr) {
    snprintf(szVer, sizeof szVer, "%s", "0902000000");
  } else {
    vLine(nullptr, "%s ＯＣＩのバージョンが旧すぎます。\n", "Error -");
    QM_ABEND();
    return kRcTooOld;
  }
  snprintf(szLocalOciVer, sizeof szLocalOciVer, "%.10s", szVer);
  snprintf(szOciVer, kOciVerSize, "%s", szLocalOciVer);

  // The table. A name the library does not export stays null; the trace
  // tells which, since only a few of them are tested before use.
#define QM_OCI_LOOKUP(name)                                                          \
  gOci.name = reinterpret_cast<t##name>(pf::pvGetProcAddress(ghOciLib, #name));     \
  if (gOci.name == nullptr) iTraceA(gOciSingleton, "[%s] %s is not exported.\n", "OCI", #name);
  QM_OCI_ENTRY_POINTS(QM_OCI_LOOKUP)
#undef QM_OCI_LOOKUP
  return kRcOk;
}

void vReleaseOciLibrary() {
  if (ghOciLib != nullptr) {
    auto pfTerminate =
        reinterpret_cast<tOCITerminate>(pf::pvGetProcAddress(ghOciLib, "OCITerminate"));
    if (pfTerminate != nullptr && pfTerminate(OCI_DEFAULT) != OCI_SUCCESS)
      vLine(nullptr, "%s 共有メモリーを解放に失敗しました。\n", "Error -");
    if (!pf::bFreeLibrary(ghOciLib)) {
      rcChkWin32Api(true);
      vLine(nullptr, "%s %s をアンロードできません。\n", "Error -", QM_OCI_LIBRARY);
    }
    ghOciLib = nullptr;
    memset(&gOci, 0, sizeof gOci);
    memset(szLocalOciVer, 0, sizeof szLocalOciVer);
  }
  vSingleton(&gOciSingleton);
}

/*------------------------------------------------------------------------
** Environment and handles
*/
rc_t rcCreateEnv(OCIEnv** envhpp, cOciErr** oOciErr, ub4 iMode) {
  assert(envhpp != nullptr && oOciErr != nullptr && "envhpp, oOciErr");
  assert(gOci.OCIEnvCreate != nullptr && gOciSingleton != nullptr && "the client library is bound");
  *envhpp = nullptr;
  *oOciErr = nullptr;
  sword iStatus = gOci.OCIEnvCreate(envhpp, iMode, gOciSingleton->oMalloc, pvMallocCnt,
                                    pvReallocCnt, vFreeCnt, 0, nullptr);
  if (iStatus != OCI_SUCCESS) {
    const char* szHome = szEnv("ORACLE_HOME");
    vLine(nullptr,
          "%s ＯＣＩの初期化に失敗しました。下記の点を確認してください。\n"
          "1, Oracle 製品がマニュアル通りに正しくインストールされていること。\n"
          "2. ULX の bit 数 (32-bit 版 or 64-bit 版) と OCI の bit 数が同じであること。\n"
          "3, 環境変数 ORACLE_HOME に指定された値が適切であること。現在の値を表示します：\n"
          "ORACLE_HOME=%s\n",
          "Error -", szHome != nullptr ? szHome : "N/A");
    gErrLine.store(__LINE__);
    // A client may hand back an environment for diagnostics; it is of no use.
    if (*envhpp != nullptr) gOci.OCIHandleFree(*envhpp, OCI_HTYPE_ENV);
    *envhpp = nullptr;
    return iStatus;
  }
  rc_t rc = rcOciErr(oOciErr, *envhpp);
  if (rc != kRcOk) {
    vHandleFree(*envhpp, OCI_HTYPE_ENV);
    *envhpp = nullptr;
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

void vHandleFree(OCIEnv** envhpp, cOciErr** oOciErr) {
  assert(envhpp != nullptr && oOciErr != nullptr && "envhpp, oOciErr");
  vOciErr(oOciErr);
  if (*envhpp != nullptr) {
    vHandleFree(*envhpp, OCI_HTYPE_ENV);
    *envhpp = nullptr;
  }
}

void vHandleFree(void* hndlp, ub4 iType) {
  if (hndlp == nullptr) return;
  if (iType >= kFirstDescriptorType) {
    if (QM_CHECK_OCI(nullptr, nullptr, gOci.OCIDescriptorFree(hndlp, iType)) != 0) {
      vLine(nullptr, "%s 記述ハンドルの開放に失敗しました。\n", "Warning -");
      QM_ABEND();
    }
    return;
  }
  if (QM_CHECK_OCI(nullptr, nullptr, gOci.OCIHandleFree(hndlp, iType)) != 0) {
    vLine(nullptr, "%s ＯＣＩハンドルの開放に失敗しました。タイプ: %u\n", "Warning -", iType);
    QM_ABEND();
  }
}

rc_t rcHandleAlloc(void** hndlpp, ub4 iType, cOciErr* oOciErr) {
  assert(hndlpp != nullptr && oOciErr != nullptr && oOciErr->envhp != nullptr && "arguments");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIHandleAlloc(oOciErr->envhp, hndlpp, iType, 0, nullptr));
  if (rc != 0) {
    vLine(oOciErr, "%s ＯＣＩハンドルの割当に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcDescriptorAlloc(void** descpp, ub4 iType, cOciErr* oOciErr) {
  assert(descpp != nullptr && oOciErr != nullptr && oOciErr->envhp != nullptr && "arguments");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDescriptorAlloc(oOciErr->envhp, descpp, iType, 0, nullptr));
  if (rc != 0) {
    vLine(oOciErr, "%s 記述ハンドルの割当に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcNlsCharSetIdToName(char* szName, ub2 iCsId, cOciErr* oOciErr) {
  assert(szName != nullptr && oOciErr != nullptr && "szName, oOciErr");
  szName[0] = '\0';
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCINlsCharSetIdToName(oOciErr->envhp,
                                                    reinterpret_cast<oratext*>(szName),
                                                    kOciCharSetNameSize, iCsId));
  szName[kOciCharSetNameSize - 1] = '\0';
  if (rc != 0) {
    vLine(oOciErr,
          "%s Oracle キャラクタ・セット名の値取得に失敗しました。キャラクタ・セットID %d \n",
          "Error -", static_cast<int>(iCsId));
    QM_ABEND();
  }
  return rc;
}

void vBreak(void* svchp, cOciErr* oOciErr) {
  if (svchp == nullptr) return;
  if (QM_CHECK_OCI(oOciErr, nullptr, gOci.OCIBreak(svchp, pErr(oOciErr))) != 0) {
    vLine(oOciErr, "%s OCIBreak 要求に失敗しました。\n", "Warning -");
    QM_ABEND();
  }
}

/*------------------------------------------------------------------------
** Server, session, transactions, attributes
*/
rc_t rcAttachToServer(cOciErr* oOciErr, const char* szDbAlias, OCIServer** srvhp) {
  assert(oOciErr != nullptr && srvhp != nullptr && "oOciErr, srvhp");
  *srvhp = nullptr;
  rc_t rc = rcHandleAlloc(reinterpret_cast<void**>(srvhp), OCI_HTYPE_SERVER, oOciErr);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  const char* szAlias = szDbAlias != nullptr ? szDbAlias : "";
  int32_t iSqlCode = 0;
  rc = QM_CHECK_OCI(oOciErr, &iSqlCode,
                    gOci.OCIServerAttach(*srvhp, pErr(oOciErr),
                                         reinterpret_cast<const OraText*>(szAlias),
                                         static_cast<sb4>(strlen(szAlias)), OCI_DEFAULT));
  if (rc == 0) return 0;
  switch (iSqlCode) {
    case 12154:
      vLine(oOciErr,
            "%s ネット・サービス名 %s が TNSNAMES.ORA、または Oracle Namesへ登録済か確認してください。\n",
            "Error -", szAlias);
      break;
    case 12541:
      vLine(oOciErr,
            "%s ネット・サービス名 %s に定義されたIPアドレスとポート番号の位置に動作中のリスナがあるか確認して下さい。\n",
            "Error -", szAlias);
      break;
    case 12514:
      vLine(oOciErr,
            "%s lsnrctl service コマンドを使用してネット・サービス名 %s に定義されたアドレス位置のリスナにサービス・ハンドラがあるか確認して下さい。\n",
            "Error -", szAlias);
      break;
    case 12545:
      vLine(oOciErr,
            "%s ネット・サービス名 %s に定義されたIPアドレスまたはホスト名の到達可能性を確認して下さい。\n",
            "Error -", szAlias);
      break;
    case 12560:
      if (szAlias[0] == '\0') {
        vLine(oOciErr, "%s IPC接続を利用するときは有効な ORACLE_SID を設定してください。\n",
              "Error -");
        break;
      }
      [[fallthrough]];
    default:
      vLine(oOciErr, "%s サーバーへのアタッチに失敗しました。ネット・サービス名 %s SQLCODE %d\n",
            "Error -", szAlias, static_cast<int>(iSqlCode));
      break;
  }
  QM_ABEND();
  return rc;
}

void vDetachFromServer(OCIServer** srvhp, cOciErr* oOciErr) {
  if (srvhp == nullptr || *srvhp == nullptr) return;
  if (QM_CHECK_OCI(oOciErr, nullptr,
                   gOci.OCIServerDetach(*srvhp, pErr(oOciErr), OCI_DEFAULT)) != 0) {
    vLine(oOciErr, "%s データソース・アクセス削除に失敗しました。\n", "Warning -");
    QM_ABEND();
  }
  vHandleFree(*srvhp, OCI_HTYPE_SERVER);
  *srvhp = nullptr;
}

rc_t rcServerVersion(cOciErr* oOciErr, void* hndlp, ub1 iHtype, char* szBanner, char* szVer) {
  assert(hndlp != nullptr && szBanner != nullptr && szVer != nullptr && "arguments");
  memcpy(szVer, "0000000000", kOciVerSize);
  szBanner[0] = '\0';
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIServerVersion(hndlp, pErr(oOciErr),
                                               reinterpret_cast<OraText*>(szBanner),
                                               kOciBannerSize, iHtype));
  szBanner[kOciBannerSize - 1] = '\0';
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  vParseRelease(szBanner, szVer);
  return 0;
}

rc_t rcSessionBegin(OCISvcCtx* svchp, cOciErr* oOciErr, OCISession* usrhp, int32_t* piSqlCode,
                    ub4 iCredt, ub4 iMode, const char* szUser) {
  assert(svchp != nullptr && usrhp != nullptr && "svchp, usrhp");
  int32_t iSqlCode = 0;
  rc_t rc = QM_CHECK_OCI(oOciErr, &iSqlCode,
                         gOci.OCISessionBegin(svchp, pErr(oOciErr), usrhp, iCredt, iMode));
  if (piSqlCode != nullptr) *piSqlCode = iSqlCode;
  if (rc == 0) return 0;
  const char* szName = szUser != nullptr ? szUser : "";
  switch (iSqlCode) {
    case 18:
      vLine(oOciErr, "%s 接続数が初期化パラメータ SESSIONS へ指定した数を超えました。\n", "Error -");
      break;
    case 1017:
      vLine(oOciErr,
            "%s ユーザ名 %s が存在するか、あるいはパスワードの有効性を確認して下さい。\n",
            "Error -", szName);
      break;
    case 1033:
      vLine(oOciErr, "%s データベースがオープンされていません。\n", "Error -");
      break;
    case 1034:
      vLine(oOciErr, "%s インスタンスが起動されていません。\n", "Error -");
      break;
    case 1035:
      vLine(oOciErr, "%s 特定のシステム権限を持つユーザの接続のみが許されています。\n", "Error -");
      break;
    case 1089:
      vLine(oOciErr, "%s インスタンスがシャットダウンされました。\n", "Error -");
      break;
    case 28000:
      vLine(oOciErr, "%s ユーザ名 %s はアカウント・ロックされています。\n", "Error -", szName);
      break;
    case 28009:
      if (iMode == OCI_DEFAULT) {
        vLine(oOciErr,
              "%s 特権ユーザとして接続する為には AS {SYSDBA|SYSOPER} を設定してください。\n",
              "Error -");
        break;
      }
      [[fallthrough]];
    default:
      vLine(oOciErr, "%s 認証処理中にエラーが発生しました。\n", "Error -");
      break;
  }
  QM_ABEND();
  return rc;
}

void vSessionEnd(OCISvcCtx* svchp, cOciErr* oOciErr, OCISession* usrhp) {
  if (svchp == nullptr || oOciErr == nullptr || usrhp == nullptr) return;
  if (QM_CHECK_OCI(oOciErr, nullptr,
                   gOci.OCISessionEnd(svchp, pErr(oOciErr), usrhp, OCI_DEFAULT)) != 0) {
    vLine(oOciErr, "%s ユーザ・セッション終了に失敗しました。\n", "Warning -");
    QM_ABEND();
  }
}

rc_t rcTransStart(OCISvcCtx* svchp, ub4 iFlags, cOciErr* oOciErr) {
  assert(svchp != nullptr && "svchp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr, gOci.OCITransStart(svchp, pErr(oOciErr), 0, iFlags));
  if (rc != 0) {
    vLine(oOciErr, "%s トランザクションの開始に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcTransCommit(OCISvcCtx* svchp, cOciErr* oOciErr) {
  assert(svchp != nullptr && "svchp");
  rc_t rc =
      QM_CHECK_OCI(oOciErr, nullptr, gOci.OCITransCommit(svchp, pErr(oOciErr), OCI_DEFAULT));
  if (rc != 0) {
    vLine(oOciErr, "%s トランザクションのコミットに失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcAttrGet(const void* hndlp, ub4 iHtype, void* attributep, ub4* sizep, ub4 iAttrType,
               cOciErr* oOciErr) {
  assert(hndlp != nullptr && "hndlp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIAttrGet(hndlp, iHtype, attributep, sizep, iAttrType,
                                         pErr(oOciErr)));
  if (rc != 0) {
    vLine(oOciErr, "%s ＯＣＩハンドル属性の取得に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcAttrSet(void* hndlp, ub4 iHtype, void* attributep, ub4 iSize, ub4 iAttrType,
               cOciErr* oOciErr) {
  assert(hndlp != nullptr && "hndlp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIAttrSet(hndlp, iHtype, attributep, iSize, iAttrType,
                                         pErr(oOciErr)));
  if (rc != 0) {
    vLine(oOciErr, "%s ＯＣＩハンドル属性の設定に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

/*------------------------------------------------------------------------
** Numbers, dates and times
*/
rc_t rcOCINumberFromSint64Ctx(OCINumber* oOciNumber, int64_t iSint64, cOciErr* oOciErr,
                              const char* szFile, int iLine) {
  assert(oOciNumber != nullptr && "oOciNumber");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCINumberFromInt(pErr(oOciErr), &iSint64, sizeof iSint64,
                                               OCI_NUMBER_SIGNED, oOciNumber));
  if (rc != 0) {
    vLine(oOciErr,
          "%s 符号付６４ビット整数をOCINumber型引数 %sへ変換する処理でエラーが発生しました。(%s-%d)\n",
          "Error -", "&oFbqScn", szFile, iLine);
    QM_ABEND();
  }
  return rc;
}

rc_t rcOCINumberToTextCtx(const OCINumber* oOciNumber, const char* szFmt, ub4 iFmt, char* szStr,
                          ub4* iStr, cOciErr* oOciErr, const char* szDiag, const char* szFile,
                          int iLine) {
  assert(oOciNumber != nullptr && szFmt != nullptr && szStr != nullptr && iStr != nullptr &&
         "arguments");
  const ub4 iCap = *iStr;
  int32_t iSqlCode = 0;
  rc_t rc = QM_CHECK_OCI(oOciErr, &iSqlCode,
                         gOci.OCINumberToText(pErr(oOciErr), oOciNumber,
                                              reinterpret_cast<const oratext*>(szFmt), iFmt,
                                              nullptr, 0, iStr,
                                              reinterpret_cast<oratext*>(szStr)));
  if (rc == 0 && iSqlCode == 22065 && iCap > 0) {
    // The overflow text ("###...") is the result; its length is up to its NUL.
    size_t n = strnlen(szStr, iCap);
    if (n == iCap) szStr[--n] = '\0';
    *iStr = static_cast<ub4>(n);
  }
  if (rc != 0) {
    // The text may lack its terminator after a failure: bounded by the buffer.
    int iShown = iCap > 0 ? static_cast<int>(strnlen(szStr, iCap)) : 0;
    vLine(oOciErr,
          "%s OCINumber型引数 %s を所定の書式:%.*s(len=%d) で表現された文字列へ変換する処理でエラーが発生しました。変換後文字列:%.*s(len=%d) 診断情報:%s (%s-%d)\n",
          "Error -", "oSrc", static_cast<int>(iFmt), szFmt, static_cast<int>(iFmt), iShown, szStr,
          static_cast<int>(*iStr), szDiag != nullptr ? szDiag : "", szFile, iLine);
    QM_ABEND();
  }
  return rc;
}

rc_t rcDateToText(const OCIDate* oDate, char* szBuf, cOciErr* oOciErr, const char* szFile,
                  int iLine) {
  assert(oDate != nullptr && szBuf != nullptr && "oDate, szBuf");
  static const char kFmt[] = "YYYY-MM-DD HH24:MI:SS";
  ub4 iSize = kOciDateTextSize;
  szBuf[0] = '\0';
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDateToText(pErr(oOciErr), oDate,
                                            reinterpret_cast<const oratext*>(kFmt),
                                            static_cast<ub1>(strlen(kFmt)), nullptr, 0, &iSize,
                                            reinterpret_cast<oratext*>(szBuf)));
  szBuf[iSize < kOciDateTextSize ? iSize : kOciDateTextSize - 1] = '\0';
  if (rc != 0) {
    vLine(oOciErr, "%s 引数 %s は未初期化のままOCI関数へ渡されました。(%s-%d)\n", "Error -",
          "&oDtm", szFile, iLine);
    QM_ABEND();
  }
  return rc;
}

rc_t rcDateTimeSysTimeStamp(cOciErr* oOciErr, OCIDateTime* oDtm) {
  assert(oOciErr != nullptr && oDtm != nullptr && "oOciErr, oDtm");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDateTimeSysTimeStamp(oOciErr->envhp, pErr(oOciErr), oDtm));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcDateTimeToText(const OCIDateTime* oDtm, const char* szFmt, char* szBuf, cOciErr* oOciErr,
                      const char* szFile, int iLine) {
  assert(oDtm != nullptr && szFmt != nullptr && szBuf != nullptr && oOciErr != nullptr &&
         "arguments");
  size_t iFmt = strlen(szFmt);
  assert(iFmt <= 255 && "a date format fits its one-byte length");
  ub4 iSize = kOciDateTimeTextSize;
  szBuf[0] = '\0';
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDateTimeToText(oOciErr->envhp, pErr(oOciErr), oDtm,
                                                reinterpret_cast<const OraText*>(szFmt),
                                                static_cast<ub1>(iFmt), 0, nullptr, 0, &iSize,
                                                reinterpret_cast<OraText*>(szBuf)));
  szBuf[iSize < kOciDateTimeTextSize ? iSize : kOciDateTimeTextSize - 1] = '\0';
  if (rc != 0) {
    vLine(oOciErr, "%s 引数 %s は未初期化のままOCI関数へ渡されました。(%s-%d)\n", "Error -",
          "oDtm", szFile, iLine);
    QM_ABEND();
  }
  return rc;
}

rc_t rcGetClientDateTime(cOciErr* oOciErr, char* szDtmCltBgn, const char* szFmt) {
  assert(oOciErr != nullptr && szDtmCltBgn != nullptr && szFmt != nullptr && "arguments");
  szDtmCltBgn[0] = '\0';
  OCIDateTime* oDtm = nullptr;
  rc_t rc = rcDescriptorAlloc(reinterpret_cast<void**>(&oDtm), OCI_DTYPE_TIMESTAMP_LTZ, oOciErr);
  if (rc == 0) rc = rcDateTimeSysTimeStamp(oOciErr, oDtm);
  if (rc == 0) rc = QM_OCI_DATETIME_TO_TEXT(oDtm, szFmt, szDtmCltBgn, oOciErr);
  vHandleFree(oDtm, OCI_DTYPE_TIMESTAMP_LTZ);
  if (rc != 0) QM_ABEND();
  return rc;
}

/*------------------------------------------------------------------------
** Statements, binds, defines, LOBs
*/
rc_t rcStmtPrepare(OCIStmt* stmtp, cOciErr* oOciErr, const char* szText, ub4 iLength) {
  assert(stmtp != nullptr && szText != nullptr && "stmtp, szText");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIStmtPrepare(stmtp, pErr(oOciErr),
                                             reinterpret_cast<const OraText*>(szText), iLength,
                                             OCI_NTV_SYNTAX, OCI_DEFAULT));
  if (rc != 0) {
    vLine(oOciErr, "%s 文の準備に失敗しました。\n", "Error -");
    QM_ABEND();
  }
  return rc;
}

rc_t rcBindArrayOfStruct(OCIStmt* stmtp, cOciErr* oOciErr, const char* szPlaceholder,
                         void* valuep, sb4 iValueSz, ub2 iDty, void* indp, ub2* alenp,
                         ub2* rcodep, ub4 iPvSkip, ub4 iIndSkip, ub4 iAlSkip, ub4 iRcSkip) {
  assert(stmtp != nullptr && szPlaceholder != nullptr && "stmtp, szPlaceholder");
  OCIBind* bindp = nullptr;
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIBindByName(stmtp, &bindp, pErr(oOciErr),
                                            reinterpret_cast<const OraText*>(szPlaceholder), -1,
                                            valuep, iValueSz, iDty, indp, alenp, rcodep, 0,
                                            nullptr, OCI_DEFAULT));
  if (rc == 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIBindArrayOfStruct(bindp, pErr(oOciErr), iPvSkip, iIndSkip, iAlSkip,
                                                iRcSkip));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcDefineArrayOfStruct(OCIStmt* stmtp, cOciErr* oOciErr, uint32_t i, OCIDefine** defnp,
                           void* valuep, sb4 iValueSz, ub2 iDty, void* indp, ub2* rlenp,
                           ub2* rcodep, ub4 iPvSkip, ub4 iIndSkip, ub4 iRlSkip, ub4 iRcSkip,
                           ub1 iCsFrm, ub2 iCsId, ub2 iLfPrec, ub2 iFsPrec) {
  assert(stmtp != nullptr && defnp != nullptr && "stmtp, defnp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDefineByPos(stmtp, defnp, pErr(oOciErr), i + 1, valuep, iValueSz,
                                             iDty, indp, rlenp, rcodep, OCI_DEFAULT));
  if (rc == 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIDefineArrayOfStruct(*defnp, pErr(oOciErr), iPvSkip, iIndSkip,
                                                  iRlSkip, iRcSkip));
  if (rc == 0 && iCsFrm != 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIAttrSet(*defnp, OCI_HTYPE_DEFINE, &iCsFrm, 1, OCI_ATTR_CHARSET_FORM,
                                      pErr(oOciErr)));
  if (rc == 0 && iCsId != 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIAttrSet(*defnp, OCI_HTYPE_DEFINE, &iCsId, 2, OCI_ATTR_CHARSET_ID,
                                      pErr(oOciErr)));
  if (rc == 0 && iLfPrec != 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIAttrSet(*defnp, OCI_HTYPE_DEFINE, &iLfPrec, 2,
                                      OCI_ATTR_LFPRECISION, pErr(oOciErr)));
  if (rc == 0 && iFsPrec != 0)
    rc = QM_CHECK_OCI(oOciErr, nullptr,
                      gOci.OCIAttrSet(*defnp, OCI_HTYPE_DEFINE, &iFsPrec, 2,
                                      OCI_ATTR_FSPRECISION, pErr(oOciErr)));
  if (rc != 0) {
    vLine(oOciErr, "%s %u 番目の出力変数の定義に失敗しました。\n", "Error -", i + 1);
    QM_ABEND();
  }
  return rc;
}

rc_t rcDefineDynamicFetch(OCIStmt* stmtp, cOciErr* oOciErr, uint32_t i, OCIDefine** defnp, ub2 iDty) {
  assert(stmtp != nullptr && defnp != nullptr && "stmtp, defnp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIDefineByPos(stmtp, defnp, pErr(oOciErr), i + 1, nullptr, 65535,
                                             iDty, nullptr, nullptr, nullptr,
                                             OCI_DYNAMIC_FETCH));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcLobCreateTemporary(OCISvcCtx* svchp, cOciErr* oOciErr, OCILobLocator* locp, ub2 iCsId,
                          ub1 iCsFrm, ub1 iLobType) {
  assert(svchp != nullptr && locp != nullptr && "svchp, locp");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCILobCreateTemporary(svchp, pErr(oOciErr), locp, iCsId, iCsFrm,
                                                    iLobType, 1, OCI_DURATION_SESSION));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcLobLocatorAssign(OCISvcCtx* svchp, cOciErr* oOciErr, const OCILobLocator* srcp,
                        OCILobLocator** dstpp) {
  assert(svchp != nullptr && srcp != nullptr && dstpp != nullptr && "arguments");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCILobLocatorAssign(svchp, pErr(oOciErr), srcp, dstpp));
  if (rc != 0) QM_ABEND();
  return rc;
}

/*------------------------------------------------------------------------
** Threads
*/
rc_t rcThreadInit(cOciErr* oOciErr) {
  assert(oOciErr != nullptr && "oOciErr");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr, gOci.OCIThreadInit(oOciErr->envhp, pErr(oOciErr)));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcThreadKeySet(cOciErr* oOciErr, OCIThreadKey* key, void* pvValue) {
  assert(oOciErr != nullptr && key != nullptr && "oOciErr, key");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIThreadKeySet(oOciErr->envhp, pErr(oOciErr), key, pvValue));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcThreadMutexInit(cOciErr* oOciErr, OCIThreadMutex** mutex) {
  assert(oOciErr != nullptr && mutex != nullptr && "oOciErr, mutex");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIThreadMutexInit(oOciErr->envhp, pErr(oOciErr), mutex));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcThreadMutexDestroy(cOciErr* oOciErr, OCIThreadMutex** mutex) {
  assert(oOciErr != nullptr && mutex != nullptr && "oOciErr, mutex");
  rc_t rc = QM_CHECK_OCI(oOciErr, nullptr,
                         gOci.OCIThreadMutexDestroy(oOciErr->envhp, pErr(oOciErr), mutex));
  if (rc != 0) QM_ABEND();
  return rc;
}
