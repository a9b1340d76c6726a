/*
** ulx: the main function of the program and the small services of its
** module (see ulx.h). The main function runs its start-up steps in a fixed
** order; each failing step records its position number in gErrLine and goes
** to the one ending, which closes and releases whatever was made.
**
** Environment values that are set but empty count as unset everywhere here:
** the programs' users set a variable to nothing to switch it off.
*/
#include "ulx/ulx.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/pfPriority.h"
#include "platform/pfTty.h"
#include "qmLibs/cCredReader.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSigInt.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cSystemInfo.h"
#include "qmLibs/cVersionInfo.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSecurity.h"
#include "qmLibs/qmSehHook.h"
#include "qmLibs/qmWin32.h"
#include "ulx/ulxFuncs.h"
#include "qmLibs/cOciStmt.h"

extern "C" const char gszQmProductName[] = "ulx";
extern "C" const char gszQmFileDescription[] = "Oracle schema unloader";

const char* gInputDir = ".";
const char* gOutputDir = ".";
std::atomic<int32_t> gNumTables{0};

namespace {

// The main module as the final failure line names it.
const char kMainModule[] = "ulx/ulx";

// Buffers of the main function (terminator included).
enum {
  kFuncWordSize = 20,
  kConnectSize = 272,
  kPriorityNameSize = 20,
};

void vLongName(cSingleton* o, const char* szPath) {
  iPrintSafeConsole(o, "%s ファイル名が長すぎます。現在の長さは %zu です。半角文字 %d 字以内で指定して下さい。%s\n",
                    "Error -", strlen(szPath), static_cast<int>(kMaxPath) - 1, szPath);
}

// INPUT or OUTPUT: no invalid character, and a directory. *szDir is left at
// "." when the variable is unset.
rc_t rcCheckDirEnv(cSingleton* o, const char* szVar, const char* szLabel, const char** szDir,
                   int iPosChars, int iPosDir, int* piPos) {
  const char* v = szEnv(szVar);
  if (v == nullptr) return kRcOk;
  *szDir = v;
  if (lpStrPbrkSjis(v, kszPathBadChars) != nullptr) {
    vPrintInvalidChars(o, szVar, kszPathBadChars, v);
    *piPos = iPosChars;
    return kRcInvalidChar;
  }
  if (strlen(v) >= kMaxPath) {
    vLongName(o, v);
    *piPos = iPosDir;
    return kRcLongFileName;
  }
  int bIsDir = 0;
  rc_t rc = rcGetFileAttributes(v, nullptr, &bIsDir);
  if (rc != kRcOk) {
    iPrintSafeConsole(o, "%s %sに無効な値が指定されました。%s\n", "Error -", szLabel, v);
    *piPos = iPosDir;
    return rc;
  }
  if (!bIsDir) {
    iPrintSafeConsole(o, "%s %sには有効な%s名を指定してください。%s\n", "Error -", szLabel,
                      "ディレクトリ", v);
    *piPos = iPosDir;
    return kRcOutOfRange;
  }
  return kRcOk;
}

// The trace file's path into szPath (kMaxPath bytes) from FILETRACE, or the
// default "<OUTPUT>/_<process-based name>.log".
rc_t rcTracePath(cSingleton* o, const char* szBaseName, char* szPath, int* piPos) {
  const char* v = szEnv("FILETRACE");
  int n;
  if (v == nullptr) {
    n = snprintf(szPath, kMaxPath, "%s%c_%s.log", gOutputDir, '/', szBaseName);
  } else if (strlen(v) >= kMaxPath) {
    vLongName(o, v);
    *piPos = 382;
    return kRcLongFileName;
  } else {
    const char* pSlash = lpStrRChrSjis(v, '/');
    if (pSlash == nullptr) {
      if (lpStrPbrkSjis(v, kszNameBadChars) != nullptr) {
        vPrintInvalidChars(o, "FILETRACE", kszNameBadChars, v);
        *piPos = 382;
        return kRcInvalidChar;
      }
      n = snprintf(szPath, kMaxPath, "%s%c%s", gOutputDir, '/', v);
    } else {
      if (lpStrPbrkSjis(pSlash + 1, kszNameBadChars) != nullptr) {
        vPrintInvalidChars(o, "FILETRACE", kszNameBadChars, pSlash + 1);
        *piPos = 385;
        return kRcInvalidChar;
      }
      if (lpStrPbrkSjis(v, kszPathBadChars) != nullptr) {
        vPrintInvalidChars(o, "FILETRACE", kszPathBadChars, v);
        *piPos = 386;
        return kRcInvalidChar;
      }
      n = snprintf(szPath, kMaxPath, "%s", v);
    }
  }
  if (n < 0 || n >= kMaxPath) {
    szPath[0] = '\0';
    iPrintSafeConsole(o, "%s ファイル名が長すぎます。現在の長さは %d です。半角文字 %d 字以内で指定して下さい。%s%c%s\n",
                      "Error -", n, static_cast<int>(kMaxPath) - 1, gOutputDir, '/',
                      v != nullptr ? v : szBaseName);
    *piPos = v == nullptr ? 382 : 385;
    return kRcLongFileName;
  }
  return kRcOk;
}

// The dispatch table: the upper-cased word, the entry and its line.
struct tFunc {
  const char* szWord;
  rc_t (*rcEntry)(cOciSvc*);
  const char* szLine;
};
const tFunc kFuncs[] = {
    {"EXEC_PLSQL", rcExecPlsql, "環境変数 EXEC_PLSQL に置かれた無名PL/SQLブロックを実行します...\n"},
    {"UNLOAD", rcUnLoad, "表データファイル出力を実行します...\n"},
    {"QUERY", rcQuery, "任意問合せファイル出力を実行します...\n"},
    {"GETMETA", rcGetMeta, "スキーマオブジェクト定義SQL文出力を実行します...\n"},
    {"INSTALL", rcInstall, "製品コンポーネントのインストールを実行します...\n"},
    {"CONSDISABLE", rcConsDisable, "整合性制約の無効化を実行します...\n"},
    {"CONSENABLE", rcConsEnable, "整合性制約の有効化を実行します...\n"},
    {"GETFKRB", rcGetFkrb, "外部キー再構成スクリプト出力を実行します...\n"},
    {"GETTBLP", rcGetTblP, "表間参照階層図（正展開）の出力を実行します...\n"},
    {"GETTBLN", rcGetTblN, "表間参照階層図（逆展開）の出力を実行します...\n"},
    {"GETPLSP", rcGetPlsP, "名前付きPL/SQL間参照階層図（正展開）の出力を実行します...\n"},
    {"GETPLSN", rcGetPlsN, "名前付きPL/SQL間参照階層図（逆展開）の出力を実行します...\n"},
};

// The priority classes by name (sorted, byte-wise and case-sensitive).
struct tPriority {
  const char* szName;
  uint32_t iClass;
};
const tPriority kPriorities[] = {
    {"ABOVE_NORMAL", pf::kAboveNormalPriorityClass}, {"BELOW_NORMAL", pf::kBelowNormalPriorityClass},
    {"HIGH", pf::kHighPriorityClass},                {"IDLE", pf::kIdlePriorityClass},
    {"NORMAL", pf::kNormalPriorityClass},            {"REALTIME", pf::kRealtimePriorityClass},
};

int iCmpPriority(const void* a, const void* b) {
  return iCmpString(a, static_cast<const tPriority*>(b)->szName);
}

// Step 16: PRIORITY_CLASS. A name that is not in the table (also one too
// long for its buffer) runs the process at normal priority, silently.
void vApplyPriorityClass(cSingleton* o) {
  const char* v = szEnv("PRIORITY_CLASS");
  char szName[kPriorityNameSize];
  snprintf(szName, sizeof szName, "%s", v != nullptr ? v : "NORMAL");
  const tPriority* p = nullptr;
  if (v == nullptr || strlen(v) < sizeof szName)
    p = static_cast<const tPriority*>(bsearch(szName, kPriorities, sizeof kPriorities / sizeof *kPriorities,
                                              sizeof *kPriorities, iCmpPriority));
  pf::tPriorityClassResult r = pf::eSetProcessPriorityClass(p != nullptr ? p->iClass : pf::kNormalPriorityClass);
  if (r == pf::kPriorityClassRefused) {
    iTraceA(o, "[%s] %s %s: %s\n", "SCHED", "PriorityClass", szName,
            "the system refused the raise for want of privilege; the priority stays as it was");
  } else if (r == pf::kPriorityClassFailed) {
    rcChkWin32Api(true);
  }
  if (p != nullptr) iTraceA(o, "[%s] %s %s\n", "SCHED", "PriorityClass", szName);
}

void vUsage(cSingleton* o) {
  iPrintSafeConsole(
      o, "%s",
      "コマンド書式 : ULX [userid] [func] \n"
      "userid : 必須。接続先ユーザ名/パスワード@接続文字列 \n"
      "  例：scott/otter@ulxdb （接続文字列省略時はIPC接続） \n"
      "  例：/@ulxdb （OS認証ではユーザ名/パスワードを省略可能） \n"
      "func   : 必須。下記機能の何れか一つを指定。\n"
      "  install     : 製品コンポーネントのインストール\n"
      "  unload      : 表データファイル出力\n"
      "  query       : 任意問合せファイル出力\n"
      "  getmeta     : スキーマオブジェクト定義SQL文出力\n"
      "  consdisable : 整合性制約の無効化\n"
      "  consenable  : 整合性制約の有効化\n"
      "  getfkrb     : 外部キー再構成スクリプト出力\n"
      "  gettblp     : 表間参照階層図（正展開）の出力\n"
      "  gettbln     : 表間参照階層図（逆展開）の出力\n"
      "  getplsp     : 名前付きPL/SQL間参照階層図（正展開）の出力\n"
      "  getplsn     : 名前付きPL/SQL間参照階層図（逆展開）の出力\n");
}

// The connection while it is open: a termination request breaks its calls
// as Ctrl-C does. The lock keeps the connection alive while the signal
// thread breaks its calls: the main thread clears the pointer under it
// before closing the connection.
std::mutex gOpenSvcLock;
cOciSvc* gOpenSvc = nullptr;

// SIGTERM: a request to end the run. With a connection open it acts as
// Ctrl-C (message, continue flag cleared, running calls broken); before it,
// the continue flag alone stops the start-up before connecting.
rc_t rcOnSigTerm(void* oObj) {
  std::lock_guard<std::mutex> lock(gOpenSvcLock);
  if (gOpenSvc != nullptr)
    vBreakOciSvc(gOpenSvc);
  else
    vClearContinueFlag(static_cast<cSingleton*>(oObj));
  return kRcOk;
}

// PAUSE_AT_END: one key press on the terminal (none: no wait).
void vPauseAtEnd(cSingleton* o) {
  if (szEnv("PAUSE_AT_END") == nullptr) return;
  iPrintSafeConsole(o, "%s", "準備が出来たらキーを押してください。\n");
  pf::tTty t;
  if (!pf::bOpenTty(&t)) return;
  // With the messages in a log file the terminal still says what it waits for.
  if (gOut != stdout) pf::vTtyWrite(&t, "準備が出来たらキーを押してください。\n");
  pf::bTtyWaitKey(&t);
  pf::vCloseTty(&t);
}

}  // namespace

rc_t rcChangeConsoleBuffer() { return kRcOk; }

rc_t rcOnSigBreak(void* oObj) {
  cSingleton* o = static_cast<cSingleton*>(oObj);
  assert(o != nullptr && "oObj");
  iPrintSafeConsole(o, "%s", "\nミニ・ダンプ出力が要求されました。\nしばらくお待ち下さい...\r");
  iTraceA(o, "[%s] Saving a mini-dump file now... \n", "Signal");
  lSehFilter(nullptr);
  return kRcOk;
}

rc_t rcGetLongExchgPolicy(uint32_t* iPolicy, const char** pszDirAlias) {
  assert(iPolicy != nullptr && "iPolicy");
  rc_t rc = kRcOk;
  cSingleton* o = nullptr;
  const char* v = szEnv("LONGTRANSIT");
  *iPolicy = 0;
  if (v == nullptr) return kRcOk;
  if ((rc = rcSingleton(&o)) != kRcOk) goto fail;
  {
    // A whole number (blanks around it allowed); anything else is refused
    // like a number out of range, with the text as it was given.
    char* pEnd = nullptr;
    errno = 0;
    long n = strtol(v, &pEnd, 10);
    while (pEnd != nullptr && (*pEnd == ' ' || *pEnd == '\t')) pEnd++;
    if (pEnd == v || *pEnd != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
      iPrintSafeConsole(o, "%s 環境変数 LONGTRANSIT へ指定可能な範囲は 0:移行無 1:LOBへ移行 2:BFILEへ移行 です。現在値 %s\n",
                        "Error -", v);
      rc = kRcOutOfRange;
      goto fail;
    }
    if (static_cast<uint32_t>(n) > 2) {
      iPrintSafeConsole(o, "%s 環境変数 LONGTRANSIT へ指定可能な範囲は 0:移行無 1:LOBへ移行 2:BFILEへ移行 です。現在値 %d\n",
                        "Error -", static_cast<int>(n));
      rc = kRcOutOfRange;
      goto fail;
    }
    *iPolicy = static_cast<uint32_t>(n);
  }
  if (pszDirAlias != nullptr) {
    *pszDirAlias = szEnv("DIRALIAS");
    if (*pszDirAlias == nullptr) {
      iPrintSafeConsole(o, "%s 環境変数 DIRALIAS へ移行先システムに実在するディレクトリ別名を指定して下さい。\n",
                        "Error -");
      rc = kRcEnvUnset;
      goto fail;
    }
  }
  vSingleton(&o);
  return kRcOk;
fail:
  QM_ABEND();
  vSingleton(&o);
  return rc;
}

rc_t rcExecPlsql(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr && "oOciSvc");
  const char* szBlock = szEnv("EXEC_PLSQL");
  if (szBlock == nullptr) return kRcOk;
  rc_t rc = kRcOk;
  cOciStmt* oStmt = nullptr;
  // The block goes to the statement call as a text without arguments, in
  // which "%%" stands for "%": every '%' is doubled, so the block reaches
  // the server exactly as the user wrote it (also a "%%" of its own), and
  // no length of the block is tied to a format's.
  size_t n = strlen(szBlock), iPct = 0;
  for (const char* p = szBlock; *p; p++) iPct += *p == '%';
  char* szText = static_cast<char*>(malloc(n + iPct + 1));
  if (szText == nullptr) {
    fprintf(vEnsureOut(), "%s メモリの取得に失敗しました。\n", "Error -");
    fflush(gOut);
    rc = kRcNoMemory;
  } else {
    char* d = szText;
    for (const char* p = szBlock; *p; p++) {
      *d++ = *p;
      if (*p == '%') *d++ = '%';
    }
    *d = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    rc = rcOciStmtVa(&oStmt, oOciSvc, nullptr, nullptr, nullptr, iExecute, 0, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, szText, nullptr);
#pragma GCC diagnostic pop
    vOciStmt(&oStmt);
    free(szText);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

int iUlxMain(int argc, char** argv) {
  rc_t rc = kRcOk;
  int iPos = 0;
  cSingleton* o = nullptr;
  cVersionInfo* oVer = nullptr;
  cCredReader* oCred = nullptr;
  cOciSvc* oSvc = nullptr;
  cSigInt* aoHooks[6] = {};
  int iHooks = 0;
  const tFunc* pFunc = nullptr;
  char szBaseName[kMaxPath] = "";
  char szTracePath[kMaxPath] = "";
  char szWord[kFuncWordSize] = "";
  char szConnect[kConnectSize] = "";
  const char* szMode = "w";
  bool bInterrupted = false;

  // The connect string leaves the process list at once: the argument is
  // copied, then masked in place (what ps and /proc/<pid>/cmdline show).
  if (argc > 1) {
    if (strlen(argv[1]) < sizeof szConnect) memcpy(szConnect, argv[1], strlen(argv[1]) + 1);
    vMaskConnectString(argv[1]);
  }

  // 1. Output stream and process object.
  vEnsureOut();
  if ((rc = rcSingleton(&o)) != kRcOk) {
    iPos = 350;
    goto ending;
  }
  // 2, 3. Input and output directories.
  if ((rc = rcCheckDirEnv(o, "INPUT", "環境変数 INPUT ", &gInputDir, 359, 360, &iPos)) != kRcOk) goto ending;
  if ((rc = rcCheckDirEnv(o, "OUTPUT", "環境変数 OUTPUT ", &gOutputDir, 367, 368, &iPos)) != kRcOk)
    goto ending;
  // 4. The process-based name.
  if ((rc = rcGetProcessBasedName(szBaseName)) != kRcOk) {
    iPos = 373;
    goto ending;
  }
  // 5. The trace file's path and open mode.
  if ((rc = rcTracePath(o, szBaseName, szTracePath, &iPos)) != kRcOk) goto ending;
  if (rcGetOpenModeFromPath(szTracePath, &szMode) != 0) {
    iPrintSafeConsole(o, "%s 同名のファイルが既に存在します。%s\n", "Error -", szTracePath);
    rc = kRcOpenFailed;
    iPos = 394;
    goto ending;
  }
  // 6. Open the trace.
  if ((rc = rcBgnTraceA(o, szTracePath, szMode)) != kRcOk) {
    iPos = 399;
    goto ending;
  }
  // 7, 8. Process token and permissions.
  if (szEnv("TRACE_PROCESS_TOKEN") != nullptr && (rc = rcProcessTokenToTrace(o)) != kRcOk) {
    iPos = 414;
    goto ending;
  }
  if ((rc = rcSetProcessPermission(szEnv("PROTECT_FROM"), o)) != kRcOk) {
    iPos = 422;
    goto ending;
  }
  // 9. Version texts of the program.
  if ((rc = rcVersionInfo(&oVer, nullptr)) != kRcOk) {
    iPos = 429;
    goto ending;
  }
  vVersionInfoToTrace(oVer, "ULX", nullptr, o);
  // 10. Crash reports.
  {
    unsigned int iType = 0;
    const char* v = szEnv("MINIDUMP_TYPE");
    if (v == nullptr || sscanf(v, "%x", &iType) != 1 || (iType & 0x80000000u) != 0) iType = 0;
    rcHookSeh(o, szBaseName, iType, gOutputDir);
  }
  // 11, 12. Log file; the console buffer while the console is the output.
  if ((rc = rcSetLogDest(gOutputDir)) != kRcOk) {
    iPos = 454;
    goto ending;
  }
  if (gOut == stdout && (rc = rcChangeConsoleBuffer()) != kRcOk) {
    iPos = 466;
    goto ending;
  }
  // 13 - 15. Banner, own location, platform summary.
  if ((rc = rcShowBanner(oVer->rTexts.szProductName, oVer->rTexts.szProductVer, nullptr,
                         oVer->rTexts.szLegalCopyright)) != kRcOk) {
    iPos = 476;
    goto ending;
  }
  if ((rc = rcGetExeLoc(oVer->szModule)) != kRcOk) {
    iPos = 483;
    goto ending;
  }
  if (o->oSystemInfo != nullptr) vSystemInfoToTrace(o->oSystemInfo, nullptr, iPrintSafeConsoleCtx, o, 1);
  // 16. Priority class.
  vApplyPriorityClass(o);
  // 17. Arguments.
  if (argc < 3) {
    iPrintSafeConsole(o, "%s 引数が不足しています。\n", "Error -");
    vUsage(o);
    rc = 2;
    iPos = 698;
    goto ending;
  }
  // 18. The function word.
  {
    size_t n = strlen(argv[2]);
    bool bFits = n < sizeof szWord;
    if (bFits) {
      for (size_t i = 0; i <= n; i++) szWord[i] = static_cast<char>(toupper(static_cast<unsigned char>(argv[2][i])));
      for (const tFunc& f : kFuncs)
        if (strcmp(szWord, f.szWord) == 0) pFunc = &f;
    }
    if (pFunc == nullptr) {
      // A word too long for its buffer cannot name a function either.
      char* szUpper = strdup(argv[2]);
      if (szUpper != nullptr)
        for (char* p = szUpper; *p; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
      iPrintSafeConsole(o, "%s 機能が用意されていません。機能名:%s\n", "Error -",
                        szUpper != nullptr ? szUpper : argv[2]);
      free(szUpper);
      rc = 3;
      iPos = 747;
      goto ending;
    }
    iPrintSafeConsole(o, "%s", pFunc->szLine);
  }
  // 19. Signal hooks.
  {
    static const struct {
      int iSignal;
      tSigCallback fn;
    } kHooks[] = {{SIGILL, rcNoOperation}, {SIGFPE, rcNoOperation}, {SIGSEGV, rcNoOperation},
                  {SIGTERM, rcOnSigTerm},  {SIGBREAK, rcOnSigBreak}, {SIGABRT, rcNoOperation}};
    for (const auto& h : kHooks) {
      if ((rc = rcSigInt(&aoHooks[iHooks], h.iSignal, o, h.fn)) != kRcOk) {
        iPos = 762;
        goto ending;
      }
      iHooks++;
    }
  }
  // 20. The connect string, or a credential file's. (argv[1] is masked in
  // place for the process list; "@file" arguments stay as they are.)
  if (argv[1][0] == '@') {
    char szCredPath[kMaxPath];
    const char* szName = argv[1] + 1;
    int n = lpStrRChrSjis(szName, '/') != nullptr
                ? snprintf(szCredPath, sizeof szCredPath, "%s", szName)
                : snprintf(szCredPath, sizeof szCredPath, "%s%c%s", gInputDir, '/', szName);
    if (n < 0 || n >= static_cast<int>(sizeof szCredPath)) {
      iPrintSafeConsole(o, "%s ファイル名が長すぎます。現在の長さは %d です。半角文字 %d 字以内で指定して下さい。%s\n",
                        "Error -", n, static_cast<int>(kMaxPath) - 1, szName);
      rc = kRcLongFileName;
      iPos = 780;
      goto ending;
    }
    if ((rc = rcCredReader(&oCred, nullptr, szCredPath, szConnect, sizeof szConnect)) != kRcOk) {
      iPos = 780;
      goto ending;
    }
  } else if (strlen(argv[1]) >= sizeof szConnect) {
    iPrintSafeConsole(o, "%s バッファ領域のオーバー・ランが発生しました。\n", "Error -");
    rc = kRcOverrun;
    iPos = 790;
    goto ending;
  }
  // A termination request during the start-up ends it here.
  if (iGetContinueFlag(o) == 0) {
    bInterrupted = true;
    goto ending;
  }
  // 21, 22. Connect; the loaded modules.
  rc = rcOciSvc(&oSvc, szConnect);
  memset(szConnect, 0, sizeof szConnect);
  if (rc != kRcOk) {
    iPos = 790;
    goto ending;
  }
  {
    std::lock_guard<std::mutex> lock(gOpenSvcLock);
    gOpenSvc = oSvc;
  }
  if ((rc = rcEnumNonMsCrtDlls(nullptr, o)) != kRcOk) {
    iPos = 797;
    goto ending;
  }
  // 23. getmeta needs a server of release 8 or later.
  if (pFunc->rcEntry == rcGetMeta && iCmpCompat(oSvc, "0800", 4) < 0) {
    iPrintSafeConsole(o, "%s 指定された機能（%s）は上記バージョンのOracleでは利用できません。\n", "Error -",
                      szWord);
    rc = kRcNotOffered;
    iPos = 808;
    goto ending;
  }
  // 24. The function.
  if ((rc = pFunc->rcEntry(oSvc)) != kRcOk) {
    iPos = 816;
    goto ending;
  }
  // A failure that a worker caught is the run's result, never a success.
  if (iGetException(o) != 0) {
    rc = static_cast<rc_t>(iGetException(o));
    iPos = 816;
    goto ending;
  }
  // 25. Success, or an interruption the function ended on quietly.
  bInterrupted = iGetContinueFlag(o) == 0;
  if (gNumTables != 0) iPrintSafeConsole(o, "%-30s:%13s\n", "処理対象となった表の総数", szNumWithComma(gNumTables));

ending:
  memset(szConnect, 0, sizeof szConnect);
  {
    std::lock_guard<std::mutex> lock(gOpenSvcLock);
    gOpenSvc = nullptr;
  }
  if (oSvc != nullptr) vOciSvc(&oSvc);
  if (rc == kRcOk) {
    const char* szEnd = bInterrupted ? "要求により中断しました。                    \n"
                                     : "正常終了しました。                          \n";
    iPrintSafeConsole(o, "%s", szEnd);
    iTraceA(o, "[%s] %s", "ULX", szEnd);
    if (bInterrupted) rc = kExitInterrupted;
  } else {
    if (iPos != 0) gErrLine = iPos;
    if (o != nullptr) {
      iPrintSafeConsole(o, "異常終了しました。(%s-%d)                   \n", kMainModule, gErrLine.load());
      if (o->fpTrace != nullptr) {
        iPrintSafeConsole(o, "See also the tracing file: %s\n", o->szTracePath);
        iTraceA(o, "異常終了しました。(%s-%d)                   \n", kMainModule, gErrLine.load());
      }
    } else {
      fprintf(vEnsureOut(), "異常終了しました。(%s-%d)                   \n", kMainModule, gErrLine.load());
    }
  }
  for (int i = 0; i < iHooks; i++) vSigInt(&aoHooks[i]);
  if (o != nullptr && rc != kRcOk) vLockedCall(o->oFlagLock, vCatchException, o, &rc);
  vCredReader(&oCred);
  vVersionInfo(&oVer);
  vPauseAtEnd(o);
  vSingleton(&o);
  fflush(gOut);
  if (gOut != stdout && gOut != nullptr) {
    fclose(gOut);
    gOut = stdout;
  }
  return rc;
}
