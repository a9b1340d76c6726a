/*
** cAllSequences: sequences of the schema; see cAllSequences.h.
*/
#include "ulx/qmGetMeta/cAllSequences.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Numbers as text: up to 40 digits and a sign, never cut.
struct tSeqRow {
  char szSequenceName[31];
  char szMinValue[42];
  char szMaxValue[42];
  char szIncrementBy[42];
  char szCycleFlag[2];
  char szOrderFlag[2];
  char szCacheSize[42];
  // Becomes the "start with" value. For a cached sequence the dictionary holds the number after
  // the cached range: with cache 20, starting at 1, it is 21 after the first use, so the new
  // sequence skips unused numbers instead of repeating used ones.
  char szLastNumber[42];
};

// Same order as the select list in rcAllSequences; both have to change together. No column carries
// an indicator, and the writer takes an empty text as no value.
const tDictCol kCols[] = {
    QM_DICT_COL(tSeqRow, szSequenceName, SQLT_STR), QM_DICT_COL(tSeqRow, szMinValue, SQLT_STR),
    QM_DICT_COL(tSeqRow, szMaxValue, SQLT_STR),     QM_DICT_COL(tSeqRow, szIncrementBy, SQLT_STR),
    QM_DICT_COL(tSeqRow, szCycleFlag, SQLT_STR),    QM_DICT_COL(tSeqRow, szOrderFlag, SQLT_STR),
    QM_DICT_COL(tSeqRow, szCacheSize, SQLT_STR),    QM_DICT_COL(tSeqRow, szLastNumber, SQLT_STR),
};

// The sequence name, bytewise: a total order.
int iCmpSeqRow(const void* a, const void* b) {
  return strcmp(static_cast<const tSeqRow*>(a)->szSequenceName, static_cast<const tSeqRow*>(b)->szSequenceName);
}

const tDictSpec kSpec = {"rcAllSequences", "順序属性", sizeof(tSeqRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpSeqRow, 0, nullptr};

// The server's default bounds: an ascending sequence runs from 1 up to 27
// nines (28 from release 12), a descending one from -1 down to minus 26
// nines (27).
const char* const kAscMax[] = {"999999999999999999999999999", "9999999999999999999999999999"};
const char* const kDescMin[] = {"-99999999999999999999999999", "-999999999999999999999999999"};

// Compares digits as text because bounds of 27 or 28 digits do not fit a 64-bit integer, which
// ends at 20 digits. The parameter type admits only arrays of exactly two texts.
bool bIsOneOf(const char* sz, const char* const (&aTexts)[2]) {
  return strcmp(sz, aTexts[0]) == 0 || strcmp(sz, aTexts[1]) == 0;
}

}  // namespace

struct cAllSequences {
  // Must stay the first member: rcAttachedSequence casts the base pointer it gets back to
  // cAllSequences.
  cDictModule rBase;
  cAllTabPrivs* oAllTabPrivs;            // borrowed
  cUserObjAuditOpts* oUserObjAuditOpts;  // borrowed
  cUserAuditObject* oUserAuditObject;    // borrowed
};

void vSequenceBounds(const char* szIncrement, const char* szMin, const char* szMax, char* szMinOut, size_t iMinOut,
                     char* szMaxOut, size_t iMaxOut) {
  assert(szIncrement != nullptr && szMin != nullptr && szMax != nullptr && szMinOut != nullptr &&
         szMaxOut != nullptr);
  // The sign alone decides the direction, and an empty increment counts as ascending. The
  // direction must be known first, since the same bound can be a default one way and a real limit
  // the other: a maximum of -1 gives "nomaxvalue" when descending but "maxvalue -1" when
  // ascending.
  const bool bDescending = szIncrement[0] == '-';
  // With increment -1 and minimum -100 no default matches and "minvalue -100" is written; with
  // increment 1 and minimum 1 the result is "nominvalue".
  const bool bMinDefault = szMin[0] == '\0' || (bDescending ? bIsOneOf(szMin, kDescMin) : strcmp(szMin, "1") == 0);
  const bool bMaxDefault = szMax[0] == '\0' || (bDescending ? strcmp(szMax, "-1") == 0 : bIsOneOf(szMax, kAscMax));
  if (bMinDefault)
    snprintf(szMinOut, iMinOut, "%s", "nominvalue");
  else
    snprintf(szMinOut, iMinOut, "minvalue %s", szMin);
  if (bMaxDefault)
    snprintf(szMaxOut, iMaxOut, "%s", "nomaxvalue");
  else
    snprintf(szMaxOut, iMaxOut, "maxvalue %s", szMax);
}

rc_t rcAllSequences(cAllSequences** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                    cUserAuditObject* oUserAuditObject) {
  assert(oAllTabPrivs != nullptr && oUserObjAuditOpts != nullptr && oUserAuditObject != nullptr);
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllSequences* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->oAllTabPrivs = oAllTabPrivs;
    o->oUserObjAuditOpts = oUserObjAuditOpts;
    o->oUserAuditObject = oUserAuditObject;
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select sequence_name, min_value, max_value, increment_by, cycle_flag, order_flag, "
                     "cache_size, last_number from all_sequences where sequence_owner = :b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllSequences(const cAllSequences* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

rc_t rcWriteSequence(cDictModule* oBase, void* rRow, uint32_t) {
  const tSeqRow* r = static_cast<const tSeqRow*>(rRow);
  cOciSvc* svc = oBase->oOciSvc;
  // A clause word with its blank takes 9 bytes and a number at most 41, so 64 bytes hold a bound
  // with its end mark and snprintf cuts nothing.
  char szMin[64];
  char szMax[64];
  vSequenceBounds(r->szIncrementBy, r->szMinValue, r->szMaxValue, szMin, sizeof szMin, szMax, sizeof szMax);
  char szCache[64];
  // A cache size of 0 is how the dictionary shows a sequence without cache. It needs its own
  // keyword, because the server does not accept "cache 0"; a size of 20 gives "cache 20".
  if (r->szCacheSize[0] == '\0' || strcmp(r->szCacheSize, "0") == 0)
    snprintf(szCache, sizeof szCache, "%s", "nocache");
  else
    snprintf(szCache, sizeof szCache, "cache %s", r->szCacheSize);
  // QM_ENCL stands for three arguments, the name with its enclosure before and after, which match
  // one "%s%s%s" group. The arguments after the two names must keep the order of the clauses in
  // the format.
  return rcMetaPrintf(*oBase->pFp,
                      "drop sequence %s%s%s;\r\n"
                      "create sequence %s%s%s\r\n  %s\r\n  %s\r\n  increment by %s\r\n  %s\r\n  %s\r\n  %s\r\n"
                      "  start with %s\r\n;\r\n",
                      QM_ENCL(svc, r->szSequenceName), QM_ENCL(svc, r->szSequenceName), szMin, szMax,
                      r->szIncrementBy, strcmp(r->szCycleFlag, "Y") == 0 ? "cycle" : "nocycle",
                      strcmp(r->szOrderFlag, "Y") == 0 ? "order" : "noorder", szCache, r->szLastNumber);
}

// Needs only the name, since the grants and audit reports are looked up by object name. They refer
// to the sequence and so belong after its create statement.
rc_t rcAttachedSequence(cDictModule* oBase, void*, const char* szName) {
  const cAllSequences* o = reinterpret_cast<const cAllSequences*>(oBase);
  return rcRptObjectReports(oBase->oSingleton, o->oAllTabPrivs, o->oUserObjAuditOpts, o->oUserAuditObject, szName);
}

// The last entry is null because sequences bring no file-name function of their own, unlike the
// refresh groups with their "_RG" names.
const tDictTopSpec kTop = {"Seqs", "順序定義出力", offsetof(tSeqRow, szSequenceName), rcWriteSequence,
                           rcAttachedSequence, nullptr};

}  // namespace

rc_t rcRptAllSequences(cAllSequences* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSequences(cAllSequences** oObj) { vDictDelete(oObj); }
