/*
** rcInstall: the function install. Creates the work tables APLDDT01 to
** APLDDT04 with their indexes and the package APLDDP01 in the connected
** schema, lists the objects it created, and writes four SQL*Plus scripts
** into the input directory, each under a temporary name that takes its own
** name when complete: the connect script "_connect.sql" (it holds the
** password: mode 0600; the others follow the umask), the removal script
** "_drp_prod.sql", the grant and public-synonym script "_cre_pub_syn.sql"
** and the synonym removal script "_drp_pub_syn.sql". Script lines end with
** CR LF.
**
** The list names exactly the objects of this install (by name, created
** since the connection opened), never other objects created meanwhile, so
** the removal script drops nothing else. EXEC_PLUS is checked before the
** first statement, so a missing setting creates nothing.
**
** Used by the driver (ulxFuncs.h). Runs on the main thread.
*/
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "qmLibs/cBind.h"
#include "qmLibs/cConnStr.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulxSql/cAplddSql.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace {

struct tProdCompoRow {
  char szType[19];
  char szName[31];
};

const tSnapCol kCols[] = {{offsetof(tProdCompoRow, szType), 19, -1, "object_type"},
                           {offsetof(tProdCompoRow, szName), 31, -1, "object_name"}};
const uint32_t kOrder[] = {0, 1};
const tSnapLayout kLayout = {sizeof(tProdCompoRow), kCols, 2, kOrder, 2};

struct tProdCompo {
  cOciSvc* oOciSvc;
  cVector* oRows;
  char szUser[31];
  char szNowDateTime[20];
  char szCltDateTime[21];
  const char* szExecPlus;
  uint64_t iBytes;
};

const char kHeader[] =
    "rem ===================================================================\r\nrem %s\r\n"
    "rem ===================================================================\r\n"
    "rem このファイルは INSTALL 機能によって作成されました。%s\r\n";

tProdCompoRow* pRow(const tProdCompo& o, uint32_t i) {
  return reinterpret_cast<tProdCompoRow*>(o.oRows->rTable + (size_t)i * o.oRows->iRecSize);
}

// The grant of an object type; null for a type without one.
const char* szGrantOf(const char* szType) {
  if (strcmp(szType, "TABLE") == 0) return "select, insert, delete, update";
  if (strcmp(szType, "PROCEDURE") == 0 || strcmp(szType, "FUNCTION") == 0 || strcmp(szType, "PACKAGE") == 0)
    return "execute";
  if (strcmp(szType, "SEQUENCE") == 0 || strcmp(szType, "VIEW") == 0) return "select";
  return nullptr;
}

rc_t rcWriteFailed(cFile* oFile) {
  fprintf(vEnsureOut(), "\n");
  fprintf(gOut, "%s ファイルへの書込みに失敗しました。%s\n", "Error -", lpGetFilename(oFile));
  fflush(gOut);
  return kRcWriteFailed;
}

// Opens a script of the input directory. It is written under a temporary
// name and replaces the earlier script only when complete (cFileReplace);
// iKind says whether it holds the password (mode 0600) or not (the umask).
rc_t rcOpenScript(const char* szName, uint32_t iKind, cFileReplace** oRep, cFile** oFile, char* szPath,
                  size_t iPath, uint64_t* piBytes) {
  int n = snprintf(szPath, iPath, "%s%c%s", gInputDir, '/', szName);
  if (n < 0 || (size_t)n >= iPath) {
    rcLongFileName(nullptr, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, gInputDir, szName);
    return kRcLongFileName;
  }
  rc_t rc = rcFileReplace(oRep, szPath, iKind, piBytes, 65536, oFile);
  if (rc != 0) vFileReplace(oRep);
  return rc;
}

// Completes a script written without a failure; the record is released
// either way (an incomplete script leaves the earlier one as it was).
rc_t rcCloseScript(cFileReplace** oRep, rc_t rc) {
  if (rc == 0) rc = rcCommitFileReplace(*oRep);
  vFileReplace(oRep);
  return rc;
}

rc_t rcCreConnectScr(tProdCompo& o) {
  char szPath[kMaxPath];
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = rcOpenScript("_connect.sql", kFileReplaceSecret, &oRep, &oFile, szPath, sizeof szPath, &iBytes);
  if (rc != 0) return rc;
  const cConnStr* c = o.oOciSvc->oConnStr;
  const char* szPriv = c->iPrivilege == kPrivSysDba ? " as SYSDBA" : c->iPrivilege == kPrivSysOper ? " as SYSOPER" : "";
  rc = rcPrintFmtFile(oFile, kHeader, szGetBannerNotice(), o.szCltDateTime);
  if (rc == 0)
    rc = rcPutsFile(oFile,
                    "set linesize 250 pagesize 200 serveroutput on verify off feedback on;\r\n"
                    "set trimspool on tab off echo on sqlprompt '' termout on define off;\r\n"
                    "rem 以下のステートメントは INSTALL 時に指定されていた接続先です。\r\n");
  if (rc == 0) {
    if (c->szDbAlias[0])
      rc = rcPrintFmtFile(oFile, "connect %s/%s@%s%s;\r\n", c->szUserName, c->szPassWord, c->szDbAlias, szPriv);
    else
      rc = rcPrintFmtFile(oFile, "connect %s/%s%s;\r\n", c->szUserName, c->szPassWord, szPriv);
  }
  if (rc != 0) rc = rcWriteFailed(oFile);
  rc = rcCloseScript(&oRep, rc);
  if (rc == 0) fprintf(vEnsureOut(), "データベース接続用スクリプトを作成しました。%s\n", szPath);
  o.iBytes += iBytes;
  return rc;
}

enum tScript { kDrpProd, kCrePubSyn, kDrpPubSyn };

rc_t rcWriteScript(tProdCompo& o, tScript k) {
  static const char* const kNames[] = {"_drp_prod.sql", "_cre_pub_syn.sql", "_drp_pub_syn.sql"};
  static const char* const kStems[] = {"_drp_prod", "_cre_pub_syn", "_drp_pub_syn"};
  static const char* const kMsgs[] = {"アンインストール用スクリプトを作成しました。",
                                      "パブリックシノニム作成用スクリプトを作成しました。",
                                      "パブリックシノニム削除用スクリプトを作成しました。"};
  char szPath[kMaxPath];
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = rcOpenScript(kNames[k], kFileReplacePlain, &oRep, &oFile, szPath, sizeof szPath, &iBytes);
  if (rc != 0) return rc;
  rc = rcPrintFmtFile(oFile, kHeader, szGetBannerNotice(), o.szCltDateTime);
  if (rc == 0)
    rc = rcPrintFmtFile(oFile, "rem 使用方法:%s /nolog @%s%c%s\r\nstart \"%s%c_connect\"\r\n", o.szExecPlus, gInputDir,
                        '/', kStems[k], gInputDir, '/');
  if (rc == 0) fprintf(vEnsureOut(), "%s%s\n", kMsgs[k], szPath);
  for (uint32_t i = 0; rc == 0 && i < o.oRows->iNumRows; i++) {
    const tProdCompoRow* r = pRow(o, i);
    if (k == kDrpProd) {
      rc = rcPrintFmtFile(oFile, "drop %s %s;\r\n", r->szType, r->szName);
    } else if (k == kCrePubSyn) {
      // a type without a grant gets only its synonym
      const char* szGrant = szGrantOf(r->szType);
      if (szGrant) rc = rcPrintFmtFile(oFile, "grant %s on %s to public;\r\n", szGrant, r->szName);
      if (rc == 0) rc = rcPrintFmtFile(oFile, "create public synonym %s for %s;\r\n", r->szName, r->szName);
    } else {
      rc = rcPrintFmtFile(oFile, "drop public synonym %s;\r\n", r->szName);
    }
  }
  if (rc == 0) rc = rcPutsFile(oFile, "exit;\r\n");
  if (rc != 0) rc = rcWriteFailed(oFile);
  rc = rcCloseScript(&oRep, rc);
  o.iBytes += iBytes;
  return rc;
}

rc_t rcProdCompo(tProdCompo& o) {
  cBind* oBind = pNewBind(o.oOciSvc);
  if (oBind == nullptr) return kRcNoMemory;
  rc_t rc = rcBindText(oBind, ":b_exec_user", o.szUser, sizeof o.szUser, 0, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_now_date_time", o.szNowDateTime, sizeof o.szNowDateTime, 0, nullptr);
  if (rc == 0)
    rc = rcRunWorkStmt(o.oOciSvc, nullptr, oBind, iSelect, 0, o.oRows, &kLayout,
                       "select object_type, object_name from all_objects where owner = :b_exec_user and created >= "
                       "to_date(:b_now_date_time, '%s') and object_type not in ('TRIGGER','INDEX','PACKAGE BODY') "
                       "and object_name in ('APLDDT01','APLDDT02','APLDDT03','APLDDT04','APLDDP01') ",
                       "YYYY-MM-DD HH24:MI:SS");
  vBind(&oBind);
  if (rc != 0) return rc;
  std::vector<tProdCompoRow> rows(o.oRows->iNumRows);
  for (uint32_t i = 0; i < o.oRows->iNumRows; i++) rows[i] = *pRow(o, i);
  std::sort(rows.begin(), rows.end(),
            [](const tProdCompoRow& a, const tProdCompoRow& b) { return iCmpSnapRow(&kLayout, &a, &b) < 0; });
  for (uint32_t i = 0; i < o.oRows->iNumRows; i++) *pRow(o, i) = rows[i];
  return 0;
}

}  // namespace

rc_t rcInstall(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr);
  tProdCompo o{};
  o.oOciSvc = oOciSvc;
  o.szExecPlus = szEnv("EXEC_PLUS");
  if (o.szExecPlus == nullptr) {
    fprintf(vEnsureOut(),
            "%s 環境変数 EXEC_PLUS からロード予定先システムでSQL*Plusを起動するコマンドが取得できませんでした。\n",
            "Error -");
    fflush(gOut);
    QM_ABEND();
    return kRcEnvUnset;
  }
  struct {
    const char* szLabel;
    const char* szSql;
  } const kStmts[] = {
      {"APLDDT01 表作成", ulx::kszCreAplddt01},          {"APLDDT02 表作成", ulx::kszCreAplddt02},
      {"APLDDT03 表作成", ulx::kszCreAplddt03},          {"APLDDT03_IE01 索引作成", ulx::kszCreAplddt03Ie01},
      {"APLDDT03_IE02 索引作成", ulx::kszCreAplddt03Ie02}, {"APLDDT04 表作成", ulx::kszCreAplddt04},
      {"APLDDT04_IE01 索引作成", ulx::kszCreAplddt04Ie01},
  };
  rc_t rc = 0;
  for (const auto& s : kStmts) {
    rc = rcRunWorkStmt(oOciSvc, s.szLabel, nullptr, iExecute, 0, nullptr, nullptr, "%s", s.szSql);
    if (rc != 0) {
      QM_ABEND();
      return rc;
    }
  }
  rc = rcRunWorkStmt(oOciSvc, "製品用パッケージ作成", nullptr, iExecute, 0, nullptr, nullptr, ulx::kszCreAplddp01Fmt,
                     szGetBannerNotice());
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  snprintf(o.szUser, sizeof o.szUser, "%s", oOciSvc->szUser);
  snprintf(o.szNowDateTime, sizeof o.szNowDateTime, "%.19s", oOciSvc->szSrvDate);
  snprintf(o.szCltDateTime, sizeof o.szCltDateTime, "%.20s", oOciSvc->szCltDateOpen);
  rc = rcVector(&o.oRows, sizeof(tProdCompoRow), 10, 10);
  if (rc == 0) rc = rcProdCompo(o);
  if (rc != 0) {
    vVector(&o.oRows);
    QM_ABEND();
    return rc;
  }
  uint32_t n = o.oRows->iNumRows;
  vSetNumTables((int32_t)n);
  if (n > 0) {
    fprintf(vEnsureOut(), "以下の製品コンポーネントを %s スキーマへインストールしました。\n", o.szUser);
    for (uint32_t i = 0; i < n; i++) fprintf(gOut, "%s%s (%s)", i ? ", " : "", pRow(o, i)->szName, pRow(o, i)->szType);
    fprintf(gOut, "\n");
    fflush(gOut);
  }
  rc = rcCreConnectScr(o);
  for (int k = kDrpProd; rc == 0 && n > 0 && k <= kDrpPubSyn; k++) rc = rcWriteScript(o, (tScript)k);
  oOciSvc->iOutBytes += (int64_t)o.iBytes;
  vVector(&o.oRows);
  if (rc != 0) QM_ABEND();
  return rc;
}

