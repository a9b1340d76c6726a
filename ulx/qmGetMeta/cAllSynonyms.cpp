/*
** cAllSynonyms: the private synonyms of the schema; see cAllSynonyms.h.
*/
#include "ulx/qmGetMeta/cAllSynonyms.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tSynonymRow {
  char szSynonymName[31];
  char szTableOwner[31];
  sb2 iTableOwnerInd;
  char szTableName[31];
  char szDbLink[129];
  sb2 iDbLinkInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tSynonymRow, szSynonymName, SQLT_STR),
    QM_DICT_COL_IND(tSynonymRow, szTableOwner, SQLT_STR, iTableOwnerInd),
    QM_DICT_COL(tSynonymRow, szTableName, SQLT_STR),
    QM_DICT_COL_IND(tSynonymRow, szDbLink, SQLT_STR, iDbLinkInd),
};

// The synonym name, byte by byte: a total order.
const tDictSpec kSpec = {"rcAllSynonyms", "シノニム属性", sizeof(tSynonymRow), kCols, 4, iCmpString, 0, nullptr};

}  // namespace

struct cAllSynonyms {
  cDictModule rBase;
  cUserAuditObject* oUserAuditObject;  // borrowed
};

rc_t rcAllSynonyms(cAllSynonyms** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   cUserAuditObject* oUserAuditObject) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(oUserAuditObject != nullptr && "oUserAuditObject");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    vDictTopLevel(&(*oNew)->rBase, piBytes, oMetaDiv);
    (*oNew)->oUserAuditObject = oUserAuditObject;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select synonym_name , table_owner , table_name, db_link from all_synonyms "
                     "where owner = :b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllSynonyms(const cAllSynonyms* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

rc_t rcWriteSynonym(cDictModule* o, void* rRow, uint32_t) {
  const tSynonymRow* r = static_cast<const tSynonymRow*>(rRow);
  cOciSvc* svc = o->oOciSvc;
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPrintf(f, "drop synonym %s%s%s;\r\ncreate synonym %s%s%s for ", QM_ENCL(svc, r->szSynonymName),
                         QM_ENCL(svc, r->szSynonymName));
  if (rc == kRcOk && r->iTableOwnerInd == 0 && strcmp(r->szTableOwner, o->szSrcUser) != 0)
    rc = rcMetaPrintf(f, "%s%s%s.", QM_ENCL(svc, r->szTableOwner));
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s%s%s", QM_ENCL(svc, r->szTableName));
  if (rc == kRcOk && r->iDbLinkInd == 0) rc = rcMetaPrintf(f, "@%s%s%s", QM_ENCL(svc, r->szDbLink));
  if (rc == kRcOk) rc = rcMetaPuts(f, ";\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

rc_t rcAttachedSynonym(cDictModule* o, void*, const char* szName) {
  return rcRptUserAuditObject(reinterpret_cast<cAllSynonyms*>(o)->oUserAuditObject, szName);
}

const tDictTopSpec kTop = {"Syns", "シノニム定義出力", offsetof(tSynonymRow, szSynonymName), rcWriteSynonym,
                           rcAttachedSynonym, nullptr};

}  // namespace

rc_t rcRptAllSynonyms(cAllSynonyms* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSynonyms(cAllSynonyms** oObj) { vDictDelete(oObj); }
