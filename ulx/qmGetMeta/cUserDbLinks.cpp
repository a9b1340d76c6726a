/*
** cUserDbLinks: the database links and their password prompts; see
** cUserDbLinks.h.
*/
#include "ulx/qmGetMeta/cUserDbLinks.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tDbLinkRow {
  char szDbLink[129];
  char szUsername[31];
  sb2 iUsernameInd;
  char szHost[2001];
  sb2 iHostInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tDbLinkRow, szDbLink, SQLT_STR),
    QM_DICT_COL_IND(tDbLinkRow, szUsername, SQLT_STR, iUsernameInd),
    QM_DICT_COL_IND(tDbLinkRow, szHost, SQLT_STR, iHostInd),
};

// The link name, byte by byte: a total order (a name is unique in a schema).
const tDictSpec kSpec = {"rcUserDbLinks", "ＤＢリンク属性", sizeof(tDbLinkRow), kCols, 3, iCmpString, 0, nullptr};

const char kCurrentUser[] = "CURRENT_USER";

// The links are written while SQL*Plus substitutes variables (the password
// prompts need it): an '&' of a dictionary text would make SQL*Plus ask for
// a variable on replay and change the text. Such an '&' is written after
// the escape character, which the script turns on around the links.
std::string sAmpEscaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&') r += '\\';
    r += c;
  }
  return r;
}

bool bRowHasAmp(const tDbLinkRow* r) {
  return strchr(r->szDbLink, '&') != nullptr || (r->iUsernameInd == 0 && strchr(r->szUsername, '&') != nullptr) ||
         (r->iHostInd == 0 && strchr(r->szHost, '&') != nullptr);
}

}  // namespace

struct cUserDbLinks {
  cDictModule rBase;
  cUserAuditObject* oUserAuditObject;  // borrowed
  bool bEscapeOn;                      // "set escape on;" written, not yet turned off
};

namespace {

bool bAnyAmp(cUserDbLinks* oObj) {
  const uint32_t n = iDictRows(&oObj->rBase);
  for (uint32_t i = 0; i < n; i++)
    if (bRowHasAmp(static_cast<const tDbLinkRow*>(lpDictRow(&oObj->rBase, i)))) return true;
  return false;
}

// Turns the escape character on before the first text that needs it.
rc_t rcEscapeOn(cUserDbLinks* oObj) {
  if (oObj->bEscapeOn || !bAnyAmp(oObj)) return kRcOk;
  oObj->bEscapeOn = true;
  return rcMetaPuts(*oObj->rBase.pFp, "set escape on;\r\n");
}

}  // namespace

rc_t rcUserDbLinks(cUserDbLinks** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   int32_t iDbaPrivs, cUserAuditObject* oUserAuditObject) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(oUserAuditObject != nullptr && "oUserAuditObject");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    vDictTopLevel(&(*oNew)->rBase, piBytes, oMetaDiv);
    (*oNew)->oUserAuditObject = oUserAuditObject;
    if (iDbaPrivs == 0 && strcmp(oOciSvc->szSrcUser, oOciSvc->szUser) != 0)
      // user_db_links holds only the logged-on user's links: another
      // schema's links would be lost without a word.
      iPrintSafeConsole((*oNew)->rBase.oSingleton,
                        "%s DBA_DB_LINKS を参照できないため、スキーマ %s のデータベースリンクは出力しません。\r\n",
                        "Warning -", oOciSvc->szSrcUser);
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false, "%s",
                     iDbaPrivs != 0
                         ? "select db_link , username , host from dba_db_links where owner = :b_src_user "
                         : "select db_link , username , host from user_db_links where user = :b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iUserDbLinks(const cUserDbLinks* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

rc_t rcPrtAcptStmtToInputPwd(cUserDbLinks* oObj) {
  assert(oObj != nullptr && "oObj");
  cDictModule* o = &oObj->rBase;
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPuts(f, "set echo off;\r\n");
  if (rc == kRcOk) rc = rcEscapeOn(oObj);
  const uint32_t n = iDictRows(o);
  for (uint32_t i = 0; rc == kRcOk && i < n; i++) {
    const tDbLinkRow* r = static_cast<const tDbLinkRow*>(lpDictRow(o, i));
    if (r->iUsernameInd != 0 || strcmp(r->szUsername, kCurrentUser) == 0) continue;
    const std::string sUser = sAmpEscaped(sQuotesDoubled(r->szUsername));
    rc = rcMetaPrintf(f,
                      "accept PWD_%.03u char default '%s' prompt -\r\n"
                      "  'Imput a password for connecting with \"%s\" to the \"%s\".  [%s] : ' hide \r\n",
                      i + 1, sUser.c_str(), sUser.c_str(), sAmpEscaped(sQuotesDoubled(r->szDbLink)).c_str(),
                      sUser.c_str());
  }
  if (rc == kRcOk) rc = rcMetaPuts(f, "set echo on;\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// One link. The body is written piece by piece straight into the file, so
// a host text of any length (with its added carriage returns) is written
// whole.
rc_t rcWriteDbLink(cDictModule* o, void* rRow, uint32_t i) {
  const tDbLinkRow* r = static_cast<const tDbLinkRow*>(rRow);
  cOciSvc* svc = o->oOciSvc;
  cFile* f = *o->pFp;
  const std::string sLink = sAmpEscaped(r->szDbLink);
  rc_t rc = rcMetaPrintf(f, "drop database link %s%s%s;\r\ncreate database link %s%s%s\r\n",
                         QM_ENCL(svc, sLink.c_str()), QM_ENCL(svc, sLink.c_str()));
  if (rc == kRcOk && r->iUsernameInd == 0) {
    if (strcmp(r->szUsername, kCurrentUser) == 0)
      rc = rcMetaPrintf(f, "connect to %s\r\n", r->szUsername);
    else
      rc = rcMetaPrintf(f, "connect to \"%s\" identified by \"&PWD_%.03u\"\r\n", sAmpEscaped(r->szUsername).c_str(),
                        i + 1);
  }
  if (rc == kRcOk && r->iHostInd == 0) {
    vWarnClientLines(o->oSingleton, r->szHost, r->szDbLink, "接続先", true);
    rc = rcMetaPuts(f, "using '");
    if (rc == kRcOk) rc = rcMetaPutsCrLf(f, sAmpEscaped(sQuotesDoubled(r->szHost)).c_str());
    if (rc == kRcOk) rc = rcMetaPuts(f, "'\r\n");
  }
  if (rc == kRcOk) rc = rcMetaPuts(f, ";\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

rc_t rcAttachedDbLink(cDictModule* o, void*, const char* szName) {
  return rcRptUserAuditObject(reinterpret_cast<cUserDbLinks*>(o)->oUserAuditObject, szName);
}

const tDictTopSpec kTop = {"Dlns", "ＤＢリンク定義出力", offsetof(tDbLinkRow, szDbLink), rcWriteDbLink,
                           rcAttachedDbLink, nullptr};

}  // namespace

rc_t rcRptUserDbLinks(cUserDbLinks* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcEscapeOn(oObj);
  if (rc == kRcOk) rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc == kRcOk && oObj->bEscapeOn && iGetContinueFlag(oObj->rBase.oSingleton) != 0) {
    oObj->bEscapeOn = false;
    rc = rcMetaPuts(*oObj->rBase.pFp, "set escape off;\r\n");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserDbLinks(cUserDbLinks** oObj) { vDictDelete(oObj); }
