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

#include "platform/pfFile.h"
#include "platform/pfHeap.h"
#include "platform/pfPriority.h"
#include "platform/pfSignal.h"
#include "platform/pfTty.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cConnStr.h"
#include "qmLibs/cCredReader.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSigInt.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cSystemInfo.h"
#include "qmLibs/cVersionInfo.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmSecurity.h"
#include "qmLibs/qmSehHook.h"
#include "qmLibs/qmWin32.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/ulxFuncs.h"
#include "qmLibs/cOciStmt.h"

extern "C" const char gszQmProductName[] = "ulx";
extern "C" const char gszQmFileDescription[] = "Oracle schema unloader";

const char* gInputDir = ".";
const char* gOutputDir = ".";
namespace {

std::atomic<int32_t> sNumTables{0};  // vSetNumTables

// The main module as the final failure line names it.
const char kMainModule[] = "ulx/ulx";

// Buffers of the main function (terminator included).
enum {
  kFuncWordSize = 20,
  kConnectSize = 272,
  kPriorityNameSize = 20,
};

void vLongName(cSingleton* o, const char* szPath) {
  rcLongFileName(o, strlen(szPath), kMaxPath - 1, szPath);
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
  rc_t rc = rcCheckDirectory(o, szLabel, v);
  if (rc != kRcOk) *piPos = iPosDir;
  return rc;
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
    rcLongFileName(o, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, gOutputDir,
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

// The function an argument names (ASCII letters in any case), or null.
const tFunc* pFuncNamed(const char* szArg) {
  for (const tFunc& f : kFuncs)
    if (pf::iCompareNoCase(szArg, f.szWord, strlen(f.szWord) + 1) == 0) return &f;
  return nullptr;
}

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

}  // namespace

const char* szPriorityClassName(size_t i) {
  return i < sizeof kPriorities / sizeof kPriorities[0] ? kPriorities[i].szName : nullptr;
}

namespace {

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

// A stop request: SIGTERM, and Ctrl-C until the service object takes it
// over (and again after it let it go). With a connection open it acts as
// the service's Ctrl-C (message, stop requested, running calls broken);
// before it, the stop request alone ends the start-up before connecting.
void vOnStopRequest(cSingleton* o, const char* szSignal) {
  std::lock_guard<std::mutex> lock(gOpenSvcLock);
  if (gOpenSvc != nullptr) {
    vBreakOciSvc(gOpenSvc);
  } else {
    vRequestStop(o);
    iTraceA(o, "[%s] %s: %s\n", "Signal", szSignal, "the continue flag is cleared; no function starts.");
  }
}

rc_t rcOnSigTerm(void* oObj) {
  vOnStopRequest(static_cast<cSingleton*>(oObj), "SIGTERM");
  return kRcOk;
}

rc_t rcOnSigInt(void* oObj) {
  vOnStopRequest(static_cast<cSingleton*>(oObj), "SIGINT");
  return kRcOk;
}

// PAUSE_AT_END: one key press on the terminal (none: no wait).
void vPauseAtEnd(cSingleton* o) {
  if (szEnv("PAUSE_AT_END") == nullptr) return;
  iPrintSafeConsole(o, "%s", "準備が出来たらキーを押してください。\n");
  pf::tTty t;
  if (!pf::bOpenTty(&t)) return;
  // With the messages in a log file the terminal still says what it waits for.
  if (!bOutIsConsole()) pf::vTtyWrite(&t, "準備が出来たらキーを押してください。\n");
  pf::bTtyWaitKey(&t);
  pf::vCloseTty(&t);
}

}  // namespace

rc_t rcChangeConsoleBuffer() { return kRcOk; }

void vSetNumTables(int32_t n) { sNumTables.store(n); }

int32_t iNumTables() { return sNumTables.load(); }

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
    int64_t n = 0;
    if (!bSignedText(v, &n) || n < INT_MIN || n > INT_MAX) {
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
    rcNoMemory(nullptr);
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
    rc = rcOciStmtVa(&oStmt, {.oOciSvc = oOciSvc}, szText, nullptr);
#pragma GCC diagnostic pop
    vOciStmt(&oStmt);
    free(szText);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// What the start-up makes and the one ending closes, and where it failed.
struct tMainRun {
  cSingleton* o;
  cVersionInfo* oVer;
  cCredReader* oCred;
  cOciSvc* oSvc;
  cSigInt* aoHooks[7];
  int iHooks;
  const tFunc* pFunc;
  int iPos;           // position number of the failing step, 0: none
  bool bInterrupted;  // a termination request or Ctrl-C ended the run early
  char szBaseName[kMaxPath];
  char szTracePath[kMaxPath];
  char szWord[kFuncWordSize];
  char szConnect[kConnectSize];
};

// Records the failing step's position and passes its code on.
rc_t rcAt(tMainRun* r, int iPos, rc_t rc) {
  if (rc != kRcOk) r->iPos = iPos;
  return rc;
}

// The connect string leaves the process list at once: the argument is
// copied, then masked in place (what ps and /proc/<pid>/cmdline show).
void vTakeConnectString(tMainRun* r, int argc, char** argv) {
  if (argc <= 1) return;
  if (strlen(argv[1]) < sizeof r->szConnect) memcpy(r->szConnect, argv[1], strlen(argv[1]) + 1);
  // Whatever the parser may read as the password, whatever the argument
  // begins with ("/tiger@db", "-scott/tiger@db").
  vMaskConnStrArg(argv[1]);
}

// Before step 1: the console's stream. A run that writes its own output
// to standard output (unload or query with STDOUT and no STREAM_LOCATOR)
// prints its console lines, the banner first, to standard error.
void vChooseConsole(int argc, char** argv) {
  const tFunc* f = argc > 2 ? pFuncNamed(argv[2]) : nullptr;
  const bool bOwnOutput = f != nullptr && (f->rcEntry == rcUnLoad || f->rcEntry == rcQuery);
  if (bOwnOutput && bOutputToStdoutFromEnv()) vConsoleToStderr();
}

// Steps 1 - 6: output stream, process object, directories, trace file.
rc_t rcOpenTrace(tMainRun* r) {
  vEnsureOut();
  rc_t rc = rcAt(r, 350, rcSingleton(&r->o));
  if (rc != kRcOk) return rc;
  cSingleton* o = r->o;
  if ((rc = rcCheckDirEnv(o, "INPUT", "環境変数 INPUT ", &gInputDir, 359, 360, &r->iPos)) != kRcOk) return rc;
  if ((rc = rcCheckDirEnv(o, "OUTPUT", "環境変数 OUTPUT ", &gOutputDir, 367, 368, &r->iPos)) != kRcOk) return rc;
  if ((rc = rcAt(r, 373, rcGetProcessBasedName(r->szBaseName))) != kRcOk) return rc;
  if ((rc = rcTracePath(o, r->szBaseName, r->szTracePath, &r->iPos)) != kRcOk) return rc;
  const char* szMode = "w";
  if (rcGetOpenModeFromPath(r->szTracePath, &szMode) != 0) {
    iPrintSafeConsole(o, "%s 同名のファイルが既に存在します。%s\n", "Error -", r->szTracePath);
    return rcAt(r, 394, kRcOpenFailed);
  }
  return rcAt(r, 399, rcBgnTraceA(o, r->szTracePath, szMode));
}

// Steps 7 - 16: process token and permissions, version texts, crash
// reports, log file, banner, own location, platform summary, priority.
rc_t rcPrepareProcess(tMainRun* r) {
  cSingleton* o = r->o;
  rc_t rc = kRcOk;
  if (szEnv("TRACE_PROCESS_TOKEN") != nullptr && (rc = rcAt(r, 414, rcProcessTokenToTrace(o))) != kRcOk)
    return rc;
  if ((rc = rcAt(r, 422, rcSetProcessPermission(szEnv("PROTECT_FROM"), o))) != kRcOk) return rc;
  if ((rc = rcAt(r, 429, rcVersionInfo(&r->oVer, nullptr))) != kRcOk) return rc;
  vVersionInfoToTrace(r->oVer, "ULX", nullptr, o);
  unsigned int iType = 0;
  const char* v = szEnv("MINIDUMP_TYPE");
  if (v == nullptr || sscanf(v, "%x", &iType) != 1 || (iType & 0x80000000u) != 0) iType = 0;
  rcHookSeh(o, r->szBaseName, iType, gOutputDir);
  if ((rc = rcAt(r, 454, rcSetLogDest(gOutputDir))) != kRcOk) return rc;
  if (bOutIsConsole() && (rc = rcAt(r, 466, rcChangeConsoleBuffer())) != kRcOk) return rc;
  const tVersionTexts& t = r->oVer->rTexts;
  rc = rcShowBanner(t.szProductName, t.szProductVer, nullptr, t.szLegalCopyright);
  if ((rc = rcAt(r, 476, rc)) != kRcOk) return rc;
  if ((rc = rcAt(r, 483, rcGetExeLoc(r->oVer->szModule))) != kRcOk) return rc;
  if (o->oSystemInfo != nullptr) vSystemInfoToTrace(o->oSystemInfo, nullptr, iPrintSafeConsoleCtx, o, 1);
  vApplyPriorityClass(o);
  return kRcOk;
}

// Steps 17 and 18: enough arguments, and the function the word names.
rc_t rcPickFunction(tMainRun* r, int argc, char** argv) {
  cSingleton* o = r->o;
  if (argc < 3) {
    iPrintSafeConsole(o, "%s 引数が不足しています。\n", "Error -");
    vUsage(o);
    return rcAt(r, 698, kExitUsage);
  }
  size_t n = strlen(argv[2]);
  if (n < sizeof r->szWord) {
    for (size_t i = 0; i <= n; i++) r->szWord[i] = static_cast<char>(toupper(static_cast<unsigned char>(argv[2][i])));
    r->pFunc = pFuncNamed(r->szWord);
  }
  if (r->pFunc == nullptr) {
    // A word too long for its buffer cannot name a function either.
    char* szUpper = strdup(argv[2]);
    if (szUpper != nullptr)
      for (char* p = szUpper; *p; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    iPrintSafeConsole(o, "%s 機能が用意されていません。機能名:%s\n", "Error -", szUpper != nullptr ? szUpper : argv[2]);
    free(szUpper);
    return rcAt(r, 747, kExitUnknownFunction);
  }
  if (argc > 3) {
    // Every other setting comes from the environment: a word after the
    // function would be passed over as if it meant something.
    iPrintSafeConsole(o, "%s 引数が多すぎます。機能名の後の引数:%s%s\n", "Error -", argv[3], argc > 4 ? " ..." : "");
    vUsage(o);
    return rcAt(r, 749, kExitUsage);
  }
  iPrintSafeConsole(o, "%s", r->pFunc->szLine);
  return kRcOk;
}

// Step 19: the signal hooks. Ctrl-C is hooked here too, so that it stops
// the start-up and the connection as SIGTERM does; the service object takes
// it over once it can break calls. (A console signal that came before this
// step was kept since the program's start and reaches its hook now.)
rc_t rcHookSignals(tMainRun* r) {
  static const struct {
    int iSignal;
    tSigCallback fn;
  } kHooks[] = {{SIGILL, rcNoOperation}, {SIGFPE, rcNoOperation},  {SIGSEGV, rcNoOperation},
                {SIGTERM, rcOnSigTerm},  {SIGBREAK, rcOnSigBreak}, {SIGABRT, rcNoOperation},
                {SIGINT, rcOnSigInt}};
  for (const auto& h : kHooks) {
    rc_t rc = rcAt(r, 762, rcSigInt(&r->aoHooks[r->iHooks], h.iSignal, r->o, h.fn));
    if (rc != kRcOk) return rc;
    r->iHooks++;
  }
  // A kept signal has reached its hook before the start-up looks at the
  // continue flag: a stop that came early never lets the program connect.
  pf::vAwaitSignalDeliveries();
  return kRcOk;
}

// Step 20: the connect string, or a credential file's. (argv[1] is masked
// in place for the process list; "@file" arguments stay as they are.)
rc_t rcReadConnectString(tMainRun* r, char** argv) {
  cSingleton* o = r->o;
  if (argv[1][0] == '@') {
    char szCredPath[kMaxPath];
    const char* szName = argv[1] + 1;
    int n = lpStrRChrSjis(szName, '/') != nullptr
                ? snprintf(szCredPath, sizeof szCredPath, "%s", szName)
                : snprintf(szCredPath, sizeof szCredPath, "%s%c%s", gInputDir, '/', szName);
    if (n < 0 || n >= static_cast<int>(sizeof szCredPath)) {
      return rcAt(r, 780, rcLongFileName(o, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, szName));
    }
    return rcAt(r, 780, rcCredReader(&r->oCred, nullptr, szCredPath, r->szConnect, sizeof r->szConnect));
  }
  if (strlen(argv[1]) >= sizeof r->szConnect) {
    rcOverrun(o);
    return rcAt(r, 790, kRcOverrun);
  }
  return kRcOk;
}

// Steps 21 - 25: connect, the loaded modules, the release check, the
// function, and the run's result (a failure a worker caught is never a
// success).
rc_t rcConnectAndRun(tMainRun* r) {
  cSingleton* o = r->o;
  rc_t rc = rcOciSvc(&r->oSvc, r->szConnect);
  memset(r->szConnect, 0, sizeof r->szConnect);
  if ((rc = rcAt(r, 790, rc)) != kRcOk) return rc;
  {
    std::lock_guard<std::mutex> lock(gOpenSvcLock);
    gOpenSvc = r->oSvc;
  }
  // A request that came while connecting cleared the flag and broke nothing
  // (there was no connection to break): from here on a request breaks the
  // connection's calls, so one look at the flag now covers both.
  if (iGetContinueFlag(o) == 0) {
    r->bInterrupted = true;
    return kRcOk;
  }
  if ((rc = rcAt(r, 797, rcEnumNonMsCrtDlls(nullptr, o))) != kRcOk) return rc;
  if (r->pFunc->rcEntry == rcGetMeta && iCmpCompat(r->oSvc, "0800", 4) < 0) {
    iPrintSafeConsole(o, "%s 指定された機能（%s）は上記バージョンのOracleでは利用できません。\n", "Error -",
                      r->szWord);
    return rcAt(r, 808, kRcNotOffered);
  }
  if (iGetContinueFlag(o) == 0) {
    r->bInterrupted = true;
    return kRcOk;
  }
  if ((rc = rcAt(r, 816, r->pFunc->rcEntry(r->oSvc))) != kRcOk) return rc;
  if (iGetException(o) != 0) return rcAt(r, 816, static_cast<rc_t>(iGetException(o)));
  r->bInterrupted = iGetContinueFlag(o) == 0;
  if (iNumTables() != 0) iPrintSafeConsole(o, "%-30s:%13s\n", "処理対象となった表の総数", szNumWithComma(iNumTables()));
  return kRcOk;
}

// The one ending: closes the connection, prints the final line, releases
// whatever the start-up made and turns the result into the exit code.
int iEndRun(tMainRun* r, rc_t rc) {
  cSingleton* o = r->o;
  memset(r->szConnect, 0, sizeof r->szConnect);
  // A stop the user asked for before any failure ends the run as
  // interrupted, whatever the stop cut short on its way (a statement broken
  // off, a list left empty, a child ended).
  if (rc != kRcOk && o != nullptr && bStopRequested(o)) {
    rc = kRcOk;
    r->bInterrupted = true;
  }
  {
    std::lock_guard<std::mutex> lock(gOpenSvcLock);
    gOpenSvc = nullptr;
  }
  if (r->oSvc != nullptr) vOciSvc(&r->oSvc);
  if (rc == kRcOk) {
    const char* szEnd = r->bInterrupted ? "要求により中断しました。                    \n"
                                        : "正常終了しました。                          \n";
    iPrintSafeConsole(o, "%s", szEnd);
    iTraceA(o, "[%s] %s", "ULX", szEnd);
    if (r->bInterrupted) rc = kExitInterrupted;
  } else {
    if (r->iPos != 0) gErrLine = r->iPos;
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
  for (int i = 0; i < r->iHooks; i++) vSigInt(&r->aoHooks[i]);
  if (o != nullptr && rc != kRcOk) vLockedCall(o->oFlagLock, vCatchException, o, &rc);
  vCredReader(&r->oCred);
  vVersionInfo(&r->oVer);
  vPauseAtEnd(o);
  vSingleton(&r->o);
  fflush(gOut);
  if (gOut != nullptr && !bOutIsConsole()) {
    fclose(gOut);
    gOut = pConsole();
  }
  return rc;
}

}  // namespace

int iUlxMain(int argc, char** argv) {
  // Ctrl-C, a termination request and Ctrl-\ are kept from the first moment
  // until their hooks are made (step 19): one that comes meanwhile reaches
  // its hook then, instead of ending the process by its default action.
  for (int iSignal : {SIGINT, SIGTERM, SIGBREAK}) (void)pf::bKeepSignal(iSignal);
  // Blocks of a value's size are kept for reuse instead of being unmapped
  // and faulted in again per row (pfHeap.h). An allocator that keeps its
  // own thresholds (a sanitizer's) is no failure of the run.
  (void)pf::bKeepFreedHeap();
  // A write past the file-size limit fails like a full disk (7, partial
  // files removed) instead of ending the process by signal.
  pf::vIgnoreFileSizeSignal();
  // Tests make a chosen file call fail (builds with the fault seam only).
  pf::vArmFileFaultFromEnv();
  tMainRun r{};
  vTakeConnectString(&r, argc, argv);
  vChooseConsole(argc, argv);
  rc_t rc = rcOpenTrace(&r);
  if (rc == kRcOk) rc = rcPrepareProcess(&r);
  if (rc == kRcOk) rc = rcPickFunction(&r, argc, argv);
  if (rc == kRcOk) rc = rcHookSignals(&r);
  if (rc == kRcOk) rc = rcReadConnectString(&r, argv);
  // A termination request during the start-up ends it here.
  if (rc == kRcOk && iGetContinueFlag(r.o) == 0) r.bInterrupted = true;
  if (rc == kRcOk && !r.bInterrupted) rc = rcConnectAndRun(&r);
  return iEndRun(&r, rc);
}
