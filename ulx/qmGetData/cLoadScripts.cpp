/*
** The load side of an unload run (cLoadScripts.h): the checks made with the
** controller, the walk that writes the load script, the parameter files,
** the barrier, the connect and the truncate script, and their commit.
*/
#include "ulx/qmGetData/cLoadScripts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/pfSystem.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cCredReader.h"
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cScriptMaker.h"

// Named, so that the helpers never meet a neighbour's in a unity batch.
namespace qmLoadSide {

const char kErr[] = "Error -";
const uint32_t kCacheSize = 65536;
const char kPar[] = "_par";
const char kWaitHere[] = "_wait_here";
const char kConn[] = "_conn";
const char kTrunc[] = "_trunc";
const int kErrorsAllowed = 1;
const int kRowsPerSave = 10000;
const int kBindSize = 5000000, kReadSize = 5000000;

// The base names of the load side; a table of such a name would have its
// loader files ("<table>.ctl", ".log", ".bad", the data file) beside them,
// and its log, its data file or "_trunc.log" replace one of them.
const char* const kaszOwnNames[] = {"_make", "_par0", "_par1", kWaitHere, kConn, kTrunc, "_errm"};

// The closing block of the truncate script: the collected statements run,
// then the tablespaces whose quota blocks dropped are coalesced.
const char kTruncClosing[] =
    "end;\r\n"
    "/\r\n"
    "declare\r\n"
    "  l$lines dbms_output.chararr;\r\n"
    "  l$numlines integer := 100000;\r\n"
    "  cursor c$quotas is select tablespace_name, blocks from user_ts_quotas;\r\n"
    "  type t$quotas is table of c$quotas%rowtype index by binary_integer;\r\n"
    "  l$quotas t$quotas;\r\n"
    "  l$stmt varchar2(64);\r\n"
    "  -- 権限が不足しています。\r\n"
    "  insufficient_privilege exception;\r\n"
    "  pragma exception_init(insufficient_privilege, -1031);\r\n"
    "  -- LONGデータ型は使用できません。\r\n"
    "  long_data_type_used exception;\r\n"
    "  pragma exception_init(long_data_type_used, -997);\r\n"
    "begin\r\n"
    "  -- 切り捨て前のブロック割当量を記憶する\r\n"
    "  open c$quotas;\r\n"
    "  fetch c$quotas bulk collect into l$quotas;\r\n"
    "  close c$quotas;\r\n"
    "  -- 表の切捨ての実行\r\n"
    "  dbms_output.get_lines (l$lines, l$numlines);\r\n"
    "  for i in 1 .. l$numlines loop\r\n"
    "    begin\r\n"
    "      dbms_application_info.set_client_info (l$lines (i));\r\n"
    "      dbms_utility.exec_ddl_statement (l$lines (i));\r\n"
    "    exception\r\n"
    "      -- LONG 型を含んでいると不可能な操作はスキップ\r\n"
    "      when long_data_type_used then null;\r\n"
    "    end;\r\n"
    "  end loop;\r\n"
    "  -- 追加エクステントの開放によって未使用\r\n"
    "  -- ブロックが増えた表領域のみコアレスする\r\n"
    "  for r in (select tablespace_name, blocks from user_ts_quotas) loop\r\n"
    "    for j in 1 .. l$quotas.count loop\r\n"
    "      if r.tablespace_name = l$quotas (j).tablespace_name and r.blocks < l$quotas (j).blocks then\r\n"
    "        begin\r\n"
    "          l$stmt := 'alter tablespace \"' || r.tablespace_name || '\" coalesce';\r\n"
    "          dbms_application_info.set_client_info (l$stmt);\r\n"
    "          dbms_utility.exec_ddl_statement (l$stmt);\r\n"
    "        exception\r\n"
    "          -- ALTER TABLESPACE システム権限が必要\r\n"
    "          -- 権限がなければコアレスが出来ない\r\n"
    "          when insufficient_privilege then null;\r\n"
    "        end;\r\n"
    "      end if;\r\n"
    "    end loop;\r\n"
    "  end loop;\r\n"
    "  dbms_output.disable;\r\n"
    "end;\r\n"
    "/\r\n"
    "timing stop\r\n"
    "spool off\r\n"
    "exit\r\n";

cLoadScripts* ctx(void* pv) { return static_cast<cLoadScripts*>(pv); }

int bSkip(void* pvCtx, const void* rRow) {
  cLoadScripts* l = ctx(pvCtx);
  return bSkipRunTable(l->oC1021, &l->bRerunPending, static_cast<const tTableRecord*>(rRow));
}

// A walk of the run's table list with the run's skip test, from the list's
// head and with RERUNPOINT pending again.
rc_t rcWalk(cLoadScripts* l, tRepeatAction rcOn, tStepAction rcPre, tStepAction rcPost) {
  l->bRerunPending = l->oC1021->rSet.szRerunPoint != nullptr;
  return rcForEachExList(l->oC1021->oTableList, l, 0, kNoIterLimit, bSkip, rcOn, rcPre, rcPost, nullptr);
}

// Creates file i as "<output directory>/<base><ext>" under its temporary
// name. bSecret: it holds the connect string (0600).
rc_t rcCreate(cLoadScripts* l, uint32_t i, const char* szBase, const char* szExt, bool bSecret) {
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s%s", l->oC1021->szOutputDir, '/', szBase, szExt);
  if (n < 0 || n >= static_cast<int>(sizeof szPath)) return rcLongFileName(l->oSingleton, n < 0 ? 0u : static_cast<size_t>(n), kMaxPath - 1, szBase);
  return rcFileReplace(&l->aoRep[i], szPath, bSecret ? kFileReplaceSecret : kFileReplacePlain, &l->aiBytes[i],
                       kCacheSize, &l->aoFile[i]);
}

// Writes to file i; a failed write is 7, after a line feed on the console.
rc_t rcPut(cLoadScripts* l, uint32_t i, const char* szFormat, ...) QM_PRINTF(3, 4);
rc_t rcPut(cLoadScripts* l, uint32_t i, const char* szFormat, ...) {
  va_list ap;
  va_start(ap, szFormat);
  rc_t rc = rcVPrintFmtFile(l->aoFile[i], szFormat, ap);
  va_end(ap);
  if (rc != kRcOk) {
    iPrintSafeConsole(l->oSingleton, "\n");
    rc = kRcWriteFailed;
  }
  return rc;
}

// Ends the writing of file i (its commit comes with the run's end).
void vDone(cLoadScripts* l, uint32_t i) { l->aoFile[i] = nullptr; }

// The barrier line's command: a program of its own, so orv waits for the
// lines before it. On Linux sh runs the barrier file: one comment, exit 0.
const char* szBarrier(const tC1021Settings& s) { return s.bWinTarget ? "cmd /c _wait_here" : "sh _wait_here.bat"; }

// The dependency scripts: the script maker reads its modules, then writes
// the disable script (its line goes ahead of the loader lines).
rc_t rcScriptMakerOpen(cLoadScripts* l) {
  const tC1021Settings& s = l->oC1021->rSet;
  tScriptMakerArgs rArgs = {l->oC1021->szOutputDir, s.iMngScrOut, l->aoFile[kLsMake], s.szRerunPoint,
                            s.szExecPlus, szBarrier(s), &l->iDepsBytes, l->oC1021->oC1022};
  rc_t rc = rcScriptMaker(&l->oScriptMaker, l->oC1021->oOciSvc, &rArgs);
  if (rc == kRcOk) rc = rcWriteDisableDeps(l->oScriptMaker);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The enable scripts, after the loader lines.
rc_t rcScriptMakerClose(cLoadScripts* l) {
  rc_t rc = l->oScriptMaker != nullptr ? rcWriteEnableDeps(l->oScriptMaker) : kRcOk;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The names of a table's dependency scripts ("<table>_DEPS", "<table>_REFS")
// with their logs; a table of such a name would share its loader log.
const char* const kaszDepsSuffixes[] = {"_DEPS", "_REFS"};

const char* szConnect(const cLoadScripts* l) { return l->oC1021->rSet.szDstInfo; }

/*------------------------------------------------------------------------
** The truncate script.
*/
rc_t rcPreRepTruncTbl(void* pvCtx) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = rcCreate(l, kLsTrunc, kTrunc, ".sql", false);
  if (rc == kRcOk) {
    rc = rcPut(l, kLsTrunc,
               "spool %s.log\r\ntiming start\r\n@@%s\r\nbegin\r\n  dbms_output.enable (1000000);\r\n"
               "-- Truncating storage what used for additional extents.\r\n",
               kTrunc, kConn);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The truncate script's statements are texts of '...' literals: the table
// name's quotes doubled.
rc_t rcOnRepTruncTbl(void* pvCtx, void* rRow, uint32_t) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = rcPut(l, kLsTrunc, "  dbms_output.put_line ('truncate table %s drop storage');\r\n",
                  sQuotesDoubled(sDoubleQuotedName(static_cast<const tTableRecord*>(rRow)->szTableName).c_str()).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPreAltMoveTbl(void* pvCtx) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = rcPut(l, kLsTrunc, "-- Moving initial extent to the tablespace ahead.\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepAltMoveTbl(void* pvCtx, void* rRow, uint32_t) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = rcPut(l, kLsTrunc, "  dbms_output.put_line ('alter table %s move');\r\n",
                  sQuotesDoubled(sDoubleQuotedName(static_cast<const tTableRecord*>(rRow)->szTableName).c_str()).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPostRepTruncTbl(void* pvCtx) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = rcPutsFile(l->aoFile[kLsTrunc], kTruncClosing);
  if (rc != kRcOk) {
    iPrintSafeConsole(l->oSingleton, "\n");
    rc = kRcWriteFailed;
  }
  vDone(l, kLsTrunc);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

/*------------------------------------------------------------------------
** The script walk.
*/
rc_t rcPreRepGetShell(void* pvCtx) {
  cLoadScripts* l = ctx(pvCtx);
  const tC1021Settings& s = l->oC1021->rSet;
  const bool bSecret = !s.bCredFile;
  const char* szUser = s.bCredFile ? "" : "userid=";
  const char* szUserEnd = s.bCredFile ? "" : "\r\n";
  const char* szUserId = s.bCredFile ? "" : szConnect(l);
  rc_t rc = rcCreate(l, kLsMake, "_make", s.bWinTarget ? ".bat" : ".csh", false);
  if (rc == kRcOk) rc = rcCreate(l, kLsPar0, "_par0", ".txt", bSecret);
  if (rc == kRcOk) {
    rc = rcPut(l, kLsPar0, "%s%s%ssilent=(header)\r\nerrors=%d\r\ndirect=true\r\n", szUser, szUserId, szUserEnd,
               kErrorsAllowed);
    vDone(l, kLsPar0);
  }
  if (rc == kRcOk) rc = rcCreate(l, kLsPar1, "_par1", ".txt", bSecret);
  if (rc == kRcOk) {
    rc = rcPut(l, kLsPar1, "%s%s%ssilent=(header)\r\nerrors=%d\r\ndirect=false\r\nbindsize=%d\r\nreadsize=%d\r\n",
               szUser, szUserId, szUserEnd, kErrorsAllowed, kBindSize, kReadSize);
    vDone(l, kLsPar1);
  }
  if (rc != kRcOk || s.iMode != 1) {
    if (rc != kRcOk) QM_ABEND();
    return rc;
  }
  // The barrier (szBarrier runs it).
  rc = rcCreate(l, kLsWaitHere, kWaitHere, ".bat", false);
  if (rc == kRcOk) {
    if (s.bWinTarget) {
      rc = rcPut(l, kLsWaitHere,
                 "@echo off\r\nrem  \"%s%s\" exists only in order to cause the synchronization of parallel "
                 "operation.\r\n",
                 kWaitHere, ".bat");
    } else {
      rc = rcPut(l, kLsWaitHere,
                 "# \"%s%s\" exists only in order to cause the synchronization of parallel operation.\r\n",
                 kWaitHere, ".bat");
    }
    vDone(l, kLsWaitHere);
  }
  if (rc == kRcOk) rc = rcCreate(l, kLsConn, kConn, ".sql", bSecret);
  if (rc == kRcOk) {
    rc = rcPut(l, kLsConn,
               "set linesize 250 pagesize 200 verify off feedback off trimspool on tab off echo on sqlprompt '' "
               "termout on\r\nwhenever oserror exit failure\r\nwhenever sqlerror exit sql.sqlcode\r\n");
  }
  if (rc == kRcOk) {
    rc = s.bCredFile ? rcPut(l, kLsConn,
                             "accept credential hide prompt 'Imput the connect string. [name/pwd@dbalias]: '\r\n"
                             "connect &credential\r\n")
                     : s.bWinTarget ? rcPut(l, kLsConn, "connect %s\r\n", szConnect(l))
                                    // The client echoes every command of a script into the
                                    // load's log: not this one, which holds the password.
                                    : rcPut(l, kLsConn, "set echo off\r\nconnect %s\r\nset echo on\r\n", szConnect(l));
  }
  if (rc == kRcOk) rc = rcPut(l, kLsConn, "whenever sqlerror continue\r\n");
  if (rc == kRcOk && s.szAlterDest != nullptr) {
    rc = rcPut(l, kLsConn, "alter session set current_schema = %s;\r\n",
               sEnclosedName(l->oC1021->oOciSvc->szNmEncls, s.szAlterDest).c_str());
  }
  vDone(l, kLsConn);
  if (rc == kRcOk) rc = rcScriptMakerOpen(l);
  if (rc == kRcOk && strcmp(s.szLoadMethod, "INSERT") == 0) {
    const int32_t bPending = l->bRerunPending;
    rc = rcWalk(l, rcOnRepTruncTbl, rcPreRepTruncTbl, nullptr);
    if (rc == kRcOk) rc = rcWalk(l, rcOnRepAltMoveTbl, rcPreAltMoveTbl, rcPostRepTruncTbl);
    l->bRerunPending = bPending;
    if (rc == kRcOk) rc = rcPut(l, kLsMake, "%s\r\n", szBarrier(s));
    if (rc == kRcOk) rc = rcPut(l, kLsMake, "%s /nolog @%s\r\n", s.szExecPlus, kTrunc);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepGetShell(void* pvCtx, void* rRow, uint32_t) {
  cLoadScripts* l = ctx(pvCtx);
  const tC1021Settings& s = l->oC1021->rSet;
  const tTableRecord* t = static_cast<const tTableRecord*>(rRow);
  const int iConventional = t->iConventionalInd == 0 && t->iConventional != 0 ? 1 : 0;
  const bool bLobOrIot =
      t->iIotTypeInd == 0 && (strcmp(t->szIotType, "LOB_EXISTS") == 0 || strcmp(t->szIotType, "IOT") == 0);
  rc_t rc;
  if (s.bUsualPath) {
    rc = rcPut(l, kLsMake, "%s parfile=%s%d.txt rows=%d control=%s", s.szExecLoad, kPar, 1, kRowsPerSave,
               t->szTableName);
  } else if (bLobOrIot) {
    rc = rcPut(l, kLsMake, "%s parfile=%s%d.txt control=%s", s.szExecLoad, kPar, iConventional, t->szTableName);
  } else {
    rc = rcPut(l, kLsMake, "%s parfile=%s%d.txt rows=%d control=%s", s.szExecLoad, kPar, iConventional,
               kRowsPerSave, t->szTableName);
  }
  if (rc == kRcOk && t->iDataFmt == 0 && s.bEmbedColumnName) rc = rcPut(l, kLsMake, " skip=1");
  if (rc == kRcOk) rc = rcPut(l, kLsMake, "\r\n");
  if (rc == kRcOk) l->iLoaderLines++;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPostRepGetShell(void* pvCtx) {
  cLoadScripts* l = ctx(pvCtx);
  rc_t rc = l->oC1021->rSet.iMode == 1 ? rcScriptMakerClose(l) : kRcOk;
  // The searches run among the logs they search: orv's trace (and its
  // children's output log) records each command line, and a line that held
  // the very words it searches for would find itself in every trace of the
  // directory. The default Linux search (grep, regular expressions) takes
  // each word with its first character in brackets, which matches the word
  // but not the command line's own text; "SQL\*Loader-" is such a pattern
  // already. A command of the user's (FINDSTRCMD) or the Windows one takes
  // the words as written.
  struct {
    const char* szPattern;
    const char* szGrepPattern;
    const char* szRedirect;
  } const kLines[] = {{"ORA-", "[O]RA-", ">"},
                      {"SQL\\*Loader-", "SQL\\*Loader-", ">>"},
                      {"拒否されました。", "[拒]否されました。", ">>"}};
  for (const auto& e : kLines) {
    if (rc == kRcOk) {
      rc = rcPut(l, kLsMake, "%s \"%s\" *.log %s _errm.txt\r\n", l->szFindStr,
                 l->bDefaultGrep ? e.szGrepPattern : e.szPattern, e.szRedirect);
    }
  }
  vDone(l, kLsMake);
  if (rc == kRcOk && bOutIsConsole()) {
    iPrintSafeConsole(l->oSingleton, "%-*s:%13s\n", 30, "SQL*Loader のコマンド行作成",
                      szNumWithComma(static_cast<int64_t>(iNumRowsVector(l->oC1021->oTables))));
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// DST_INFO "@file": the credential tool must turn the file into a connect
// string now (the scripts then ask for it on the target). A name without
// a directory is taken in the output directory.
rc_t rcReadDstCredentials(cC1021* o) {
  const char* szName = o->rSet.szDstInfo + 1;
  char szPath[kMaxPath];
  int n = strchr(szName, '/') != nullptr ? snprintf(szPath, sizeof szPath, "%s", szName)
                                         : snprintf(szPath, sizeof szPath, "%s%c%s", o->szOutputDir, '/', szName);
  if (n < 0 || n >= static_cast<int>(sizeof szPath)) return rcLongFileName(o->oSingleton, n < 0 ? 0u : static_cast<size_t>(n), kMaxPath - 1, szName);
  char szConnect[kCredLineSize];
  cCredReader* oCred = nullptr;
  rc_t rc = rcCredReader(&oCred, nullptr, szPath, szConnect, sizeof szConnect);
  vCredReader(&oCred);
  memset(szConnect, 0, sizeof szConnect);
  return rc;
}

// Unload mode: every table name becomes dependency scripts' names. A name
// holding "/", "\\" or ".." would leave the output directory, one holding a
// blank would split its command lines in the load script (60); a table
// named like another's script ("T" and "T_DEPS") or like the disable
// script would share its log with that script (8). Names compared as the
// target compares them (Windows: any case).
rc_t rcCheckDepsNames(cC1021* o) {
  const bool bAnyCase = o->rSet.bWinTarget != 0;
  auto sKey = [bAnyCase](const char* sz) {
    std::string k(sz);
    if (bAnyCase)
      for (char& c : k) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return k;
  };
  std::set<std::string> names;
  const uint32_t n = iNumRowsVector(o->oTables);
  for (uint32_t i = 0; i < n; ++i) names.insert(sKey(static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i))->szTableName));
  for (uint32_t i = 0; i < n; ++i) {
    const char* szName = static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i))->szTableName;
    if (strpbrk(szName, "/\\") != nullptr || strstr(szName, "..") != nullptr) {
      iPrintSafeConsole(o->oSingleton, "%s 表名 %s はファイル名に使えない文字 [/\\] または \"..\" を含んでいます。\n", kErr,
                        szName);
      return kRcInvalidChar;
    }
    if (strchr(szName, ' ') != nullptr) {
      iPrintSafeConsole(o->oSingleton, "%s 表名 %s は空白を含むため、ロード・スクリプトのコマンド行に書けません。\n", kErr,
                        szName);
      return kRcInvalidChar;
    }
    // The table whose loader log a script's log would replace.
    std::string clash;
    if (sKey(szName) == sKey("_disable_deps")) clash = szName;
    for (const char* szSuffix : kaszDepsSuffixes)
      if (clash.empty() && names.count(sKey(szName) + sKey(szSuffix)) != 0) clash = std::string(szName) + szSuffix;
    if (!clash.empty()) {
      iPrintSafeConsole(o->oSingleton,
                        "%s 表 %s のファイル名がロード・スクリプトのファイル名 %s と重なります。この表を対象から外して下さい。\n",
                        kErr, clash.c_str(), clash.c_str());
      return kRcOutOfRange;
    }
  }
  return kRcOk;
}

}  // namespace qmLoadSide


int bSkipRunTable(cC1021* o, int32_t* pbRerunPending, const tTableRecord* t) {
  assert(o != nullptr && pbRerunPending != nullptr && t != nullptr && "arguments");
  if (iGetContinueFlag(o->oSingleton) == 0) return 1;
  if (*pbRerunPending) {
    if (strcmp(t->szTableName, o->rSet.szRerunPoint) != 0) return 1;
    *pbRerunPending = 0;
  }
  return 0;
}

rc_t rcCheckLoadSide(cC1021* o) {
  assert(o != nullptr && "oC1021");
  const tC1021Settings& s = o->rSet;
  if (s.bSkipScr) return kRcOk;
  rc_t rc = kRcOk;
  // Names compared as the target compares them (Windows: any case).
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(o->oTables); ++i) {
    const tTableRecord* t = static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i));
    for (const char* szOwn : qmLoadSide::kaszOwnNames) {
      if (s.bWinTarget ? pf::iCompareNoCase(t->szTableName, szOwn, SIZE_MAX) == 0 : strcmp(t->szTableName, szOwn) == 0) {
        iPrintSafeConsole(o->oSingleton,
                          "%s 表 %s のファイル名がロード・スクリプトのファイル名 %s と重なります。この表を対象から外して下さい。\n",
                          qmLoadSide::kErr, t->szTableName, szOwn);
        rc = kRcOutOfRange;
        break;
      }
    }
  }
  if (rc == kRcOk && s.iMode == 1) rc = qmLoadSide::rcCheckDepsNames(o);
  if (rc == kRcOk && s.bCredFile) rc = qmLoadSide::rcReadDstCredentials(o);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcWriteLoadScripts(cC1021* o) {
  assert(o != nullptr && o->oLoadScripts == nullptr && "oC1021");
  const int64_t iFreq = pf::iQueryPerformanceFrequency();
  int64_t iTick = pf::iQueryPerformanceCounter();
  rc_t rc = rcNewRecord(&o->oLoadScripts);
  cLoadScripts* l = o->oLoadScripts;
  if (rc == kRcOk) {
    l->oC1021 = o;
    l->szFindStr = o->rSet.szFindStrCmd;
    l->bDefaultGrep = l->szFindStr == nullptr && !o->rSet.bWinTarget;
    if (l->szFindStr == nullptr) l->szFindStr = o->rSet.bWinTarget ? "findstr /n" : "grep -n";
    rc = qmLoadSide::rcWalk(l, qmLoadSide::rcOnRepGetShell, qmLoadSide::rcPreRepGetShell, qmLoadSide::rcPostRepGetShell);
  }
  if (rc == kRcOk) {
    iTraceA(o->oSingleton, "[%s] %u loader lines, %.6f s\n", "LoadSide", l->iLoaderLines,
            static_cast<double>(iElapsedUsec(&iTick, iFreq)) / 1e6);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCommitLoadScripts(cC1021* o) {
  assert(o != nullptr && "oC1021");
  cLoadScripts* l = o->oLoadScripts;
  // The dependency scripts before the load script, which comes last.
  rc_t rc = l != nullptr && l->oScriptMaker != nullptr ? rcCommitScriptMaker(l->oScriptMaker) : kRcOk;
  for (uint32_t i = 0; l != nullptr && rc == kRcOk && i < kLsFiles; ++i) {
    if (l->aoRep[i] != nullptr) rc = rcCommitFileReplace(l->aoRep[i]);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vLoadScripts(cLoadScripts** oObj) {
  assert(oObj != nullptr && "oObj");
  cLoadScripts* l = *oObj;
  if (l == nullptr) return;
  vScriptMaker(&l->oScriptMaker);
  if (l->oC1021 != nullptr) l->oC1021->iBytes += l->iDepsBytes;
  for (uint32_t i = 0; i < kLsFiles; ++i) {
    vFileReplace(&l->aoRep[i]);
    if (l->oC1021 != nullptr) l->oC1021->iBytes += l->aiBytes[i];
  }
  vFreeRecord(oObj);
}
