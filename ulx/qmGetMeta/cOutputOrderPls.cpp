/*
** cOutputOrderPls: named PL/SQL units in dependency order; see
** cOutputOrderPls.h.
*/
#include "ulx/qmGetMeta/cOutputOrderPls.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetMeta/cAllSource.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// A reference row: kind 0 a unit and one unit it references (none: the
// referenced fields are empty), kind 1 a unit that a table, trigger,
// materialized view or undefined object needs.
struct tRefRow {
  char szObjectName[129];
  char szObjectType[31];
  char szRObjectName[129];
  char szRObjectType[31];
  int32_t iKind;
};

const tDictCol kRefCols[] = {
    QM_DICT_COL(tRefRow, szObjectName, SQLT_STR),  QM_DICT_COL(tRefRow, szObjectType, SQLT_STR),
    QM_DICT_COL(tRefRow, szRObjectName, SQLT_STR), QM_DICT_COL(tRefRow, szRObjectType, SQLT_STR),
    QM_DICT_COL(tRefRow, iKind, SQLT_INT),
};

int iCmpRefRow(const void* a, const void* b) {
  const tRefRow* x = static_cast<const tRefRow*>(a);
  const tRefRow* y = static_cast<const tRefRow*>(b);
  if (x->iKind != y->iKind) return x->iKind < y->iKind ? -1 : 1;
  int c = strcmp(x->szObjectName, y->szObjectName);
  if (c == 0) c = strcmp(x->szObjectType, y->szObjectType);
  if (c == 0) c = strcmp(x->szRObjectName, y->szRObjectName);
  if (c == 0) c = strcmp(x->szRObjectType, y->szRObjectType);
  return c;
}

const tDictSpec kRefSpec[2] = {
    {"rcOutputOrderPls", "独立性PL/SQLの出力順序", sizeof(tRefRow), kRefCols, sizeof kRefCols / sizeof kRefCols[0],
     iCmpRefRow, 0, nullptr},
    {"rcOutputOrderPls", "従属性PL/SQLの出力順序", sizeof(tRefRow), kRefCols, sizeof kRefCols / sizeof kRefCols[0],
     iCmpRefRow, 0, nullptr},
};

// One unit of the pass, in output order.
struct tOrderRow {
  uint32_t iLevel;
  char szObjectName[129];
  char szObjectType[31];  // lower case: "package body"
};

const tDictCol kOrderCols[] = {
    QM_DICT_COL(tOrderRow, iLevel, SQLT_UIN),
    QM_DICT_COL(tOrderRow, szObjectName, SQLT_STR),
    QM_DICT_COL(tOrderRow, szObjectType, SQLT_STR),
};

// Level (a smaller one first), then name, then type, bytewise.
int iCmpLevelNameType(const void* a, const void* b) {
  const tOrderRow* x = static_cast<const tOrderRow*>(a);
  const tOrderRow* y = static_cast<const tOrderRow*>(b);
  if (x->iLevel != y->iLevel) return x->iLevel < y->iLevel ? -1 : 1;
  int c = strcmp(x->szObjectName, y->szObjectName);
  return c != 0 ? c : strcmp(x->szObjectType, y->szObjectType);
}

const tDictSpec kOrderSpec = {"rcOutputOrderPls", nullptr, sizeof(tOrderRow), kOrderCols,
                              sizeof kOrderCols / sizeof kOrderCols[0], iCmpLevelNameType, 0, nullptr};

const tRefRow* lpRef(const cDictModule* oRefs, uint32_t i) {
  return static_cast<const tRefRow*>(lpDictRow(oRefs, i));
}

bool bSameUnit(const tRefRow* a, const tRefRow* b) {
  return strcmp(a->szObjectName, b->szObjectName) == 0 && strcmp(a->szObjectType, b->szObjectType) == 0;
}

constexpr uint32_t kNoUnit = UINT32_MAX;

// The work columns of the ordering, in one block of the counted allocator
// with an entry per reference row and one more: units, references and
// stack slots are each at most that many. Each column is indexed on its
// own (by unit, by reference, by stack slot).
struct tWork {
  uint32_t iUnitRow;    // unit u: its first reference row (units come in name and type order)
  uint32_t iRefBegin;   // unit u: its first reference; unit u + 1's is the end of them
  uint32_t iRefTo;      // reference e: the unit it names (ascending per unit, no repeats)
  uint32_t iLevel;      // unit u: its level
  uint32_t iStackUnit;  // stack slot: a unit
  uint32_t iStackNext;  // stack slot: the unit's next reference to follow
  uint8_t bZero;        // unit u: needed before the tables, or referenced by such a unit
  uint8_t iState;       // unit u: kNew, kOpen or kDone in the walk of the levels
};

enum : uint8_t { kNew, kOpen, kDone };

// The graph of the units, read from the reference rows (sorted by kind,
// name, type, referenced name and type): the units are the kind 0 rows of
// one name and type, the units needed before the tables the kind 1 rows
// from iNeeded on.
struct tUnitGraph {
  const cDictModule* oRefs;
  tWork* w;
  uint32_t nUnits;
  uint32_t iNeeded;  // the first kind 1 row
  uint32_t nRows;    // the reference rows
};

const tRefRow* lpUnit(const tUnitGraph& g, uint32_t u) { return lpRef(g.oRefs, g.w[u].iUnitRow); }

// The number of the unit (szName, szType), or kNoUnit.
uint32_t iUnitOf(const tUnitGraph& g, const char* szName, const char* szType) {
  uint32_t lo = 0;
  uint32_t hi = g.nUnits;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const tRefRow* r = lpUnit(g, mid);
    int c = strcmp(r->szObjectName, szName);
    if (c == 0) c = strcmp(r->szObjectType, szType);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return kNoUnit;
}

// The units and what each references: a reference to something that is
// no unit of the schema, or to the unit itself, orders nothing.
void vReadGraph(tUnitGraph& g) {
  tWork* w = g.w;
  uint32_t i = 0;
  for (; i < g.nRows && lpRef(g.oRefs, i)->iKind == 0; i++)
    if (i == 0 || !bSameUnit(lpRef(g.oRefs, i - 1), lpRef(g.oRefs, i))) w[g.nUnits++].iUnitRow = i;
  g.iNeeded = i;
  uint32_t nRefs = 0;
  for (uint32_t u = 0; u < g.nUnits; u++) {
    w[u].iRefBegin = nRefs;
    const uint32_t iEnd = u + 1 < g.nUnits ? w[u + 1].iUnitRow : g.iNeeded;
    for (uint32_t k = w[u].iUnitRow; k < iEnd; k++) {
      const tRefRow* r = lpRef(g.oRefs, k);
      if (r->szRObjectName[0] == '\0') continue;
      const uint32_t v = iUnitOf(g, r->szRObjectName, r->szRObjectType);
      if (v == kNoUnit || v == u) continue;
      // The rows of a unit come in the order of the units they name.
      assert((nRefs == w[u].iRefBegin || w[nRefs - 1].iRefTo <= v) && "reference rows sorted");
      if (nRefs != w[u].iRefBegin && w[nRefs - 1].iRefTo == v) continue;
      w[nRefs++].iRefTo = v;
    }
  }
  w[g.nUnits].iRefBegin = nRefs;
}

// Marks the units needed before the tables and all they reference, however
// deep. Each unit is pushed once at most.
void vPassZero(tUnitGraph& g) {
  tWork* w = g.w;
  uint32_t iTop = 0;
  for (uint32_t i = g.iNeeded; i < g.nRows; i++) {
    const tRefRow* r = lpRef(g.oRefs, i);
    const uint32_t u = iUnitOf(g, r->szObjectName, r->szObjectType);
    if (u != kNoUnit && !w[u].bZero) {
      w[u].bZero = 1;
      w[iTop++].iStackUnit = u;
    }
  }
  while (iTop != 0) {
    const uint32_t u = w[--iTop].iStackUnit;
    for (uint32_t e = w[u].iRefBegin; e < w[u + 1].iRefBegin; e++)
      if (const uint32_t v = w[e].iRefTo; !w[v].bZero) {
        w[v].bZero = 1;
        w[iTop++].iStackUnit = v;
      }
  }
}

// The warning about a reference that closes a cycle: the stack from slot
// iFrom to its top holds the units of the cycle, the top one's reference
// to the unit of slot iFrom closes it. All the units are named, in the
// order of their references.
void vWarnCycle(const tUnitGraph& g, cSingleton* os, uint32_t iFrom, uint32_t iTop) {
  const tWork* w = g.w;
  std::string sCycle;
  for (uint32_t k = iFrom; k < iTop; k++) {
    const tRefRow* r = lpUnit(g, w[k].iStackUnit);
    sCycle += std::string(r->szObjectType) + " " + r->szObjectName + " -> ";
  }
  const tRefRow* u = lpUnit(g, w[iTop - 1].iStackUnit);
  const tRefRow* v = lpUnit(g, w[iFrom].iStackUnit);
  sCycle += std::string(v->szObjectType) + " " + v->szObjectName;
  iPrintSafeConsole(os, "%s PL/SQL の参照が循環しています。%s %s が参照する %s %s より先に出力します。(%s)\r\n",
                    "Warning -", u->szObjectType, u->szObjectName, v->szObjectType, v->szObjectName, sCycle.c_str());
}

// Each unit's level: 1 + the highest level of the units it references (1
// for none). A reference that closes a cycle (to a unit whose level is
// still being computed) is ignored, and warned about when its unit belongs
// to the pass (bZero: the first pass); so every reference between units
// outside one cycle is kept in the order, and each reference the order
// leaves out gets one warning naming the units of its cycle. The walk is
// iterative (a unit is on the stack once at most): a long chain of
// references cannot exhaust the stack.
void vLevels(tUnitGraph& g, cSingleton* os, bool bZero) {
  tWork* w = g.w;
  for (uint32_t u = 0; u < g.nUnits; u++) w[u].iLevel = 1;
  for (uint32_t s = 0; s < g.nUnits; s++) {
    if (w[s].iState != kNew) continue;
    uint32_t iTop = 0;
    w[iTop].iStackUnit = s;
    w[iTop++].iStackNext = w[s].iRefBegin;
    w[s].iState = kOpen;
    while (iTop != 0) {
      tWork& rTop = w[iTop - 1];
      const uint32_t u = rTop.iStackUnit;
      if (rTop.iStackNext < w[u + 1].iRefBegin) {
        const uint32_t v = w[rTop.iStackNext++].iRefTo;
        if (w[v].iState == kNew) {
          w[v].iState = kOpen;
          w[iTop].iStackUnit = v;
          w[iTop++].iStackNext = w[v].iRefBegin;
        } else if (w[v].iState == kOpen && (w[u].bZero != 0) == bZero) {
          uint32_t iFrom = iTop - 1;  // an open unit is on the stack
          while (w[iFrom].iStackUnit != v) iFrom--;
          vWarnCycle(g, os, iFrom, iTop);
        }
        continue;
      }
      for (uint32_t e = w[u].iRefBegin; e < w[u + 1].iRefBegin; e++)
        if (const uint32_t v = w[e].iRefTo; w[v].iState == kDone && w[v].iLevel + 1 > w[u].iLevel)
          w[u].iLevel = w[v].iLevel + 1;
      w[u].iState = kDone;
      iTop--;
    }
  }
}

// The order rows hold whatever the reference rows held: nothing is cut.
static_assert(sizeof tOrderRow::szObjectName == sizeof tRefRow::szObjectName &&
              sizeof tOrderRow::szObjectType == sizeof tRefRow::szObjectType);
void vPutUnit(tOrderRow* aRows, uint32_t* pnRows, uint32_t iLevel, const tRefRow* u) {
  tOrderRow& r = aRows[(*pnRows)++];
  r.iLevel = iLevel;
  snprintf(r.szObjectName, sizeof r.szObjectName, "%s", u->szObjectName);
  snprintf(r.szObjectType, sizeof r.szObjectType, "%s", u->szObjectType);
}

}  // namespace

struct cOutputOrderPls {
  cDictModule rBase;
  uint32_t iPass;
  cAllTabPrivs* oAllTabPrivs;            // borrowed
  cUserObjAuditOpts* oUserObjAuditOpts;  // borrowed
  cUserAuditObject* oUserAuditObject;    // borrowed
  cAllSource* oAllSource;                // borrowed
};

namespace {

// The units of the pass from the reference rows, with the warnings about
// cycles and units the reference rows lack.
rc_t rcOrderUnits(cOutputOrderPls* o, const cDictModule* oRefs) {
  cSingleton* os = o->rBase.oSingleton;
  const uint32_t n = iDictRows(oRefs);
  void* pvWork = nullptr;
  void* pvRows = nullptr;
  rc_t rc = rcAllocCnt(os, static_cast<size_t>(n) + 1, sizeof(tWork), &pvWork);
  if (rc == kRcOk) rc = rcAllocCnt(os, n, sizeof(tOrderRow), &pvRows);
  if (rc == kRcOk) {
    tUnitGraph g{oRefs, static_cast<tWork*>(pvWork), 0, 0, n};
    const tWork* w = g.w;
    vReadGraph(g);
    vPassZero(g);
    const bool bZero = o->iPass == 0;
    vLevels(g, os, bZero);
    tOrderRow* aRows = static_cast<tOrderRow*>(pvRows);
    uint32_t nRows = 0;
    uint32_t iMaxLevel = 0;
    for (uint32_t u = 0; u < g.nUnits; u++)
      if ((w[u].bZero != 0) == bZero) {
        vPutUnit(aRows, &nRows, w[u].iLevel, lpUnit(g, u));
        if (w[u].iLevel > iMaxLevel) iMaxLevel = w[u].iLevel;
      }
    // A needed unit the reference rows lack still comes before the tables.
    if (bZero)
      for (uint32_t i = g.iNeeded; i < n; i++) {
        const tRefRow* r = lpRef(oRefs, i);
        if (i != g.iNeeded && bSameUnit(lpRef(oRefs, i - 1), r)) continue;
        if (iUnitOf(g, r->szObjectName, r->szObjectType) != kNoUnit) continue;
        iPrintSafeConsole(os, "%s %s %s は APLDDT02 の参照行にありません。独立性PL/SQLの最後に出力します。\r\n",
                          "Warning -", r->szObjectType, r->szObjectName);
        vPutUnit(aRows, &nRows, iMaxLevel + 1, r);
      }
    rc = rcDictSetRows(&o->rBase, aRows, nRows);
  }
  vFreeCnt(os->oMalloc, pvRows);
  vFreeCnt(os->oMalloc, pvWork);
  return rc;
}

}  // namespace

rc_t rcOutputOrderPls(cOutputOrderPls** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                      cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                      cUserAuditObject* oUserAuditObject, uint32_t iPass, cAllSource* oAllSource) {
  assert(iPass <= 1 && "iPass");
  assert(oAllTabPrivs != nullptr && oUserObjAuditOpts != nullptr && oUserAuditObject != nullptr &&
         oAllSource != nullptr);
  cDictModule* oRefs = nullptr;
  rc_t rc = rcDictNew(oNew, &kOrderSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cOutputOrderPls* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->iPass = iPass;
    o->oAllTabPrivs = oAllTabPrivs;
    o->oUserObjAuditOpts = oUserObjAuditOpts;
    o->oUserAuditObject = oUserAuditObject;
    o->oAllSource = oAllSource;
    rc = rcDictAlloc(&oRefs, sizeof(cDictModule), &kRefSpec[iPass], oOciSvc, pFp);
  }
  if (rc == kRcOk)
    rc = rcDictQuery(oRefs, nullptr, 0, false,
                     "select object_name, lower(object_type) as object_type, r_object_name, "
                     "lower(r_object_type) as r_object_type, 0 as kind from APLDDT02 where owner = :b_src_user "
                     "and row_type = '2' union all select distinct t4.referenced_name, lower(t4.referenced_type), "
                     "null, null, 1 from APLDDT04 t4 where t4.owner = :b_src_user and t4.type in "
                     "('TABLE','TRIGGER','MATERIALIZED VIEW','UNDEFINED') and t4.referenced_owner = t4.owner and "
                     "t4.referenced_type in ('FUNCTION','PACKAGE','PROCEDURE','TYPE') and "
                     "t4.referenced_link_name is null ");
  if (rc == kRcOk) rc = rcOrderUnits(*oNew, oRefs);
  vDictFree(&oRefs);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iOutputOrderPls(const cOutputOrderPls* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

rc_t rcWriteUnit(cDictModule* oBase, void* rRow, uint32_t) {
  const cOutputOrderPls* o = reinterpret_cast<const cOutputOrderPls*>(oBase);
  const tOrderRow* r = static_cast<const tOrderRow*>(rRow);
  return rcRptAllSource(o->oAllSource, r->szObjectName, r->szObjectType);
}

// The reports by the unit's name (a body's file name carries "_BODY").
rc_t rcAttachedUnit(cDictModule* oBase, void* rRow, const char*) {
  const cOutputOrderPls* o = reinterpret_cast<const cOutputOrderPls*>(oBase);
  return rcRptObjectReports(oBase->oSingleton, o->oAllTabPrivs, o->oUserObjAuditOpts, o->oUserAuditObject,
                            static_cast<const tOrderRow*>(rRow)->szObjectName);
}

// A body's header and file carry "<name>_BODY".
void vUnitFileName(const void* rRow, char* szOut, size_t iOut) {
  const tOrderRow* r = static_cast<const tOrderRow*>(rRow);
  const bool bBody = strcmp(r->szObjectType, "package body") == 0 || strcmp(r->szObjectType, "type body") == 0;
  snprintf(szOut, iOut, bBody ? "%s_BODY" : "%s", r->szObjectName);
}

const tDictTopSpec kTop[2] = {
    {"Plps", "独立性PL/SQLの定義出力", offsetof(tOrderRow, szObjectName), rcWriteUnit, rcAttachedUnit, vUnitFileName},
    {"Plss", "従属性PL/SQLの定義出力", offsetof(tOrderRow, szObjectName), rcWriteUnit, rcAttachedUnit, vUnitFileName},
};

}  // namespace

rc_t rcRptOutputOrderPls(cOutputOrderPls* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop[oObj->iPass]);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vOutputOrderPls(cOutputOrderPls** oObj) { vDictDelete(oObj); }
