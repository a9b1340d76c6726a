/*
** cOutputOrderPls: named PL/SQL units in dependency order; see
** cOutputOrderPls.h.
*/
#include "ulx/qmGetMeta/cOutputOrderPls.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qmLibs/cSingleton.h"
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

using tUnit = std::pair<std::string, std::string>;  // (name, lower-case type)

// The graph of the units: units in name and type order, the units each
// one references, and the units needed before the tables.
struct tUnitGraph {
  std::vector<tUnit> aUnits;
  std::map<tUnit, uint32_t> mIndex;
  std::vector<std::vector<uint32_t>> aRefs;
  std::set<tUnit> sNeeded;
};

void vReadGraph(const cDictModule* oRefs, tUnitGraph& g) {
  const uint32_t n = iDictRows(oRefs);
  std::set<tUnit> sUnits;
  for (uint32_t i = 0; i < n; i++) {
    const tRefRow* r = static_cast<const tRefRow*>(lpDictRow(oRefs, i));
    (r->iKind == 0 ? sUnits : g.sNeeded).insert({r->szObjectName, r->szObjectType});
  }
  for (const tUnit& u : sUnits) {
    g.mIndex.emplace(u, static_cast<uint32_t>(g.aUnits.size()));
    g.aUnits.push_back(u);
  }
  g.aRefs.resize(g.aUnits.size());
  for (uint32_t i = 0; i < n; i++) {
    const tRefRow* r = static_cast<const tRefRow*>(lpDictRow(oRefs, i));
    if (r->iKind != 0 || r->szRObjectName[0] == '\0') continue;
    auto to = g.mIndex.find({r->szRObjectName, r->szRObjectType});
    uint32_t from = g.mIndex.at({r->szObjectName, r->szObjectType});
    // a reference to something that is no unit of the schema orders nothing
    if (to != g.mIndex.end() && to->second != from) g.aRefs[from].push_back(to->second);
  }
  for (auto& v : g.aRefs) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
}

// The units needed before the tables and all they reference, however deep.
std::vector<bool> aPassZero(const tUnitGraph& g) {
  std::vector<bool> aIn(g.aUnits.size(), false);
  std::vector<uint32_t> aTodo;
  for (const tUnit& u : g.sNeeded)
    if (auto it = g.mIndex.find(u); it != g.mIndex.end() && !aIn[it->second]) {
      aIn[it->second] = true;
      aTodo.push_back(it->second);
    }
  while (!aTodo.empty()) {
    uint32_t u = aTodo.back();
    aTodo.pop_back();
    for (uint32_t v : g.aRefs[u])
      if (!aIn[v]) {
        aIn[v] = true;
        aTodo.push_back(v);
      }
  }
  return aIn;
}

// Each unit's level: 1 + the highest level of the units it references (1
// for none). A reference that closes a cycle (to a unit whose level is
// still being computed) is ignored and reported in aCycleEdges; so every
// reference between units outside one cycle is kept in the order. The
// walk is iterative: a long chain of references cannot exhaust the stack.
std::vector<uint32_t> aLevels(const tUnitGraph& g, std::vector<std::pair<uint32_t, uint32_t>>& aCycleEdges) {
  enum : uint8_t { kNew, kOpen, kDone };
  const size_t n = g.aUnits.size();
  std::vector<uint32_t> aLevel(n, 1);
  std::vector<uint8_t> aState(n, kNew);
  std::vector<std::pair<uint32_t, size_t>> aStack;  // (unit, next reference)
  for (uint32_t s = 0; s < n; s++) {
    if (aState[s] != kNew) continue;
    aStack.push_back({s, 0});
    aState[s] = kOpen;
    while (!aStack.empty()) {
      auto& [u, k] = aStack.back();
      if (k < g.aRefs[u].size()) {
        uint32_t v = g.aRefs[u][k++];
        if (aState[v] == kNew) {
          aState[v] = kOpen;
          aStack.push_back({v, 0});
        } else if (aState[v] == kOpen) {
          aCycleEdges.push_back({u, v});
        }
        continue;
      }
      for (uint32_t v : g.aRefs[u])
        if (aState[v] == kDone && aLevel[v] + 1 > aLevel[u]) aLevel[u] = aLevel[v] + 1;
      aState[u] = kDone;
      aStack.pop_back();
    }
  }
  return aLevel;
}

// The order rows hold whatever the reference rows held: nothing is cut.
static_assert(sizeof tOrderRow::szObjectName == sizeof tRefRow::szObjectName &&
              sizeof tOrderRow::szObjectType == sizeof tRefRow::szObjectType);
void vPutUnit(std::vector<tOrderRow>& aRows, uint32_t iLevel, const tUnit& u) {
  tOrderRow r{};
  r.iLevel = iLevel;
  snprintf(r.szObjectName, sizeof r.szObjectName, "%s", u.first.c_str());
  snprintf(r.szObjectType, sizeof r.szObjectType, "%s", u.second.c_str());
  aRows.push_back(r);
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
  tUnitGraph g;
  vReadGraph(oRefs, g);
  const std::vector<bool> aZero = aPassZero(g);
  std::vector<std::pair<uint32_t, uint32_t>> aCycleEdges;
  const std::vector<uint32_t> aLevel = aLevels(g, aCycleEdges);
  const bool bZero = o->iPass == 0;
  for (const auto& [u, v] : aCycleEdges)
    if (aZero[u] == bZero)
      iPrintSafeConsole(os, "%s PL/SQL の参照が循環しています。%s %s が参照する %s %s より先に出力します。\r\n",
                        "Warning -", g.aUnits[u].second.c_str(), g.aUnits[u].first.c_str(),
                        g.aUnits[v].second.c_str(), g.aUnits[v].first.c_str());
  std::vector<tOrderRow> aRows;
  uint32_t iMaxLevel = 0;
  for (size_t i = 0; i < g.aUnits.size(); i++)
    if (aZero[i] == bZero) {
      vPutUnit(aRows, aLevel[i], g.aUnits[i]);
      if (aLevel[i] > iMaxLevel) iMaxLevel = aLevel[i];
    }
  // A needed unit the reference rows lack still comes before the tables.
  if (bZero)
    for (const tUnit& u : g.sNeeded)
      if (g.mIndex.find(u) == g.mIndex.end()) {
        iPrintSafeConsole(os, "%s %s %s は APLDDT02 の参照行にありません。独立性PL/SQLの最後に出力します。\r\n",
                          "Warning -", u.second.c_str(), u.first.c_str());
        vPutUnit(aRows, iMaxLevel + 1, u);
      }
  return rcDictSetRows(&o->rBase, aRows.data(), static_cast<uint32_t>(aRows.size()));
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
