/*
** cConsValidate: the switch sections of the load side's dependency
** scripts; see cConsValidate.h.
*/
#include "ulx/qmGetData/cConsValidate.h"

#include <cassert>
#include <cstring>
#include <string>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// One switchable object, as the kind's statement selects it.
struct tSwitchRow {
  char szKeyTable[31];    // the table whose section holds it
  char szSecond[31];      // the trigger, or the foreign key's own table
  // The check, key and NOT NULL statements select NULL for the second name, and the trigger
  // statement does so for the last three columns; the indicators receive that.
  int16_t iSecondInd;
  char szThird[31];       // the constraint, or the NOT NULL column
  int16_t iThirdInd;
  // "NOT VALIDATED" is 13 characters, so 14 bytes hold it with its terminator.
  char szValidated[14];   // "VALIDATED" or "NOT VALIDATED"
  int16_t iValidatedInd;
  // Takes part in the sort order but in none of the printed statements.
  char szGenerated[15];
  int16_t iGeneratedInd;
};

// The entries follow the select list shared by the statements in rcReadRows: key table, second
// name, third name, validated, generated. A column added or moved here has to be added or moved in
// all five statements, and the count in kSpec adjusted.
const tDictCol kCols[] = {
    QM_DICT_COL(tSwitchRow, szKeyTable, SQLT_STR),
    QM_DICT_COL_IND(tSwitchRow, szSecond, SQLT_STR, iSecondInd),
    QM_DICT_COL_IND(tSwitchRow, szThird, SQLT_STR, iThirdInd),
    QM_DICT_COL_IND(tSwitchRow, szValidated, SQLT_STR, iValidatedInd),
    QM_DICT_COL_IND(tSwitchRow, szGenerated, SQLT_STR, iGeneratedInd),
};

// Key table, third name, validated, generated; the second name (a
// trigger's name, a foreign key's own table) ends the order so that it is
// total and the sections do not depend on the fetch order.
int iCmpSwitchRow(const void* a, const void* b) {
  const tSwitchRow* l = static_cast<const tSwitchRow*>(a);
  const tSwitchRow* r = static_cast<const tSwitchRow*>(b);
  // Key table first and third name second keep the rows of one table, and within it those of one
  // constraint, next to each other. iRowOfTable and iRowOfCons search on exactly these leading
  // fields.
  if (int d = strcmp(l->szKeyTable, r->szKeyTable)) return d;
  if (int d = strcmp(l->szThird, r->szThird)) return d;
  if (int d = strcmp(l->szValidated, r->szValidated)) return d;
  if (int d = strcmp(l->szGenerated, r->szGenerated)) return d;
  return strcmp(l->szSecond, r->szSecond);
}

// Compares a plain table name with a row. Its sign agrees with the first step of iCmpSwitchRow,
// which a search over the sorted rows needs.
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tSwitchRow*>(rRow)->szKeyTable);
}

// Search key for iRowOfCons. It borrows the caller's strings and lives only for the duration of a
// call.
struct tConsKey {
  const char* szTableName;
  const char* szName;
};
// Compares the first two sort fields. For a foreign key, szKeyTable may be the referenced table,
// so the key must carry the table whose section holds the row, not necessarily the constraint's
// own table.
int iRowOfCons(const void* rKey, const void* rRow) {
  const tConsKey* k = static_cast<const tConsKey*>(rKey);
  const tSwitchRow* r = static_cast<const tSwitchRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szKeyTable)) return d;
  return strcmp(k->szName, r->szThird);
}

const tDictSpec kSpec = {"rcConsValidate", nullptr, sizeof(tSwitchRow), kCols, 5, iCmpSwitchRow, 900, nullptr};

}  // namespace

// Holds the rows of one kind for all tables. rcConsValidate reads them once;
// rcSaveScrSwitchConsState then writes one table's section per call, in either direction.
// vRemoveConstraintRow takes rows out of sections written after it, and bConsSwitched tells
// whether a constraint is still covered by active statements.
struct cConsValidate {
  cDictModule rBase;
  cFile* oFile;          // the output of the section being written (rBase.pFp points here)
  // Index into kKinds and selector of the statement in rcReadRows; it stays below kConsKinds.
  uint32_t iKind;
  // Points to a literal, so it is not freed. An empty prefix also serves as the "active" flag that
  // bConsSwitched tests.
  const char* szPrefix;  // "" (active) or "-- "
};

namespace {

typedef rc_t (*tPrinter)(cConsValidate* o, const tSwitchRow* r);

// A name of the dictionary as the scripts write it (NMENCLS).
std::string sConsName(const cConsValidate* o, const char* szName) {
  // Returns a string by value; the printers' c_str() pointers stay valid because the temporaries
  // live until the end of the full rcMetaPrintf expression.
  return sEnclosedName(o->rBase.oOciSvc->szNmEncls, szName);
}

const char* szValidateWord(const tSwitchRow* r) {
  // Anything but the exact text "VALIDATED" gives novalidate, so a constraint that was not
  // validated before is enabled again without checking the existing rows.
  return strcmp(r->szValidated, "VALIDATED") == 0 ? "validate" : "novalidate";
}

rc_t rcPrintFkForward(cConsValidate* o, const tSwitchRow* r) {
  // Alters szSecond, the foreign key's own table, because the section may belong to the table it
  // references.
  rc_t rc = rcMetaPrintf(o->oFile, "%salter table %s disable constraint %s;\r\n", o->szPrefix,
                         sConsName(o, r->szSecond).c_str(), sConsName(o, r->szThird).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintFkBackward(cConsValidate* o, const tSwitchRow* r) {
  rc_t rc = rcMetaPrintf(o->oFile, "%salter table %s enable %s constraint %s;\r\n", o->szPrefix,
                         sConsName(o, r->szSecond).c_str(), szValidateWord(r),
                         sConsName(o, r->szThird).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintAkCkForward(cConsValidate* o, const tSwitchRow* r) {
  // Shared by check and key constraints. Only a key has an index to drop, hence the two formats;
  // both take the same three arguments.
  rc_t rc = rcMetaPrintf(o->oFile,
                         o->iKind == kConsKey ? "%salter table %s disable constraint %s drop index;\r\n"
                                              : "%salter table %s disable constraint %s;\r\n",
                         o->szPrefix, sConsName(o, r->szKeyTable).c_str(), sConsName(o, r->szThird).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintAkCkBackward(cConsValidate* o, const tSwitchRow* r) {
  // Needs no index clause for a key: Oracle builds the index when the constraint is enabled and no
  // usable one exists.
  rc_t rc = rcMetaPrintf(o->oFile, "%salter table %s enable %s constraint %s;\r\n", o->szPrefix,
                         sConsName(o, r->szKeyTable).c_str(), szValidateWord(r),
                         sConsName(o, r->szThird).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintNNForward(cConsValidate* o, const tSwitchRow* r) {
  // Works through the column, not a constraint name: for this kind szThird holds the column name.
  rc_t rc = rcMetaPrintf(o->oFile, "%salter table %s modify (%s null);\r\n", o->szPrefix,
                         sConsName(o, r->szKeyTable).c_str(), sConsName(o, r->szThird).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintNNBackward(cConsValidate* o, const tSwitchRow* r) {
  // The validate word follows "not null" here, as the state of an inline constraint, whereas the
  // other printers put it before "constraint".
  rc_t rc = rcMetaPrintf(o->oFile, "%salter table %s modify (%s not null %s);\r\n", o->szPrefix,
                         sConsName(o, r->szKeyTable).c_str(), sConsName(o, r->szThird).c_str(),
                         szValidateWord(r));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintTrgForward(cConsValidate* o, const tSwitchRow* r) {
  // A trigger is addressed by its own name in szSecond; szKeyTable merely decides the section it
  // appears in.
  rc_t rc = rcMetaPrintf(o->oFile, "%salter trigger %s disable;\r\n", o->szPrefix,
                         sConsName(o, r->szSecond).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
rc_t rcPrintTrgBackward(cConsValidate* o, const tSwitchRow* r) {
  rc_t rc = rcMetaPrintf(o->oFile, "%salter trigger %s enable;\r\n", o->szPrefix,
                         sConsName(o, r->szSecond).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// What each kind is: its label, its MNGSCROUT bit and its printers.
struct tKindSpec {
  const char* szLabel;
  // Tested against iMngScrOut. With 0xA000 (0x8000 + 0x2000) the foreign key and the PK or AK
  // statements are active, while the other three kinds are written as comments.
  uint32_t iBit;
  tPrinter rcForward;
  tPrinter rcBackward;
};

// Indexed directly by iKind, so the row order has to match the values of the kCons constants.
const tKindSpec kKinds[kConsKinds] = {
    {"FK constraints", 0x8000, rcPrintFkForward, rcPrintFkBackward},
    {"check constraints", 0x4000, rcPrintAkCkForward, rcPrintAkCkBackward},
    {"PK or AK constraints", 0x2000, rcPrintAkCkForward, rcPrintAkCkBackward},
    {"Not NULL constraints", 0x1000, rcPrintNNForward, rcPrintNNBackward},
    {"triggers", 0x0800, rcPrintTrgForward, rcPrintTrgBackward},
};

// The kind's statement (every %s the logon user, the owner of the work
// tables; the DUMMY comment takes the values a statement does not need).
rc_t rcReadRows(cConsValidate* o, const char* u) {
  cDictModule* b = &o->rBase;
  // The texts are formats: a literal percent sign is doubled, and three arguments are passed
  // whatever the kind, so each statement must contain exactly three %s.
  switch (o->iKind) {
    case kConsFk:
      // An enabled foreign key under its own table when that table is
      // selected, else under the table it references.
      return rcDictQuery(b, nullptr, 0, false,
                         "select nvl(t0.table_name, t2.table_name) as key_name , t1.table_name , t1.constraint_name , t1.validated , "
                         "t1.generated from %s.APLDDT03 t1 inner join %s.APLDDT03 t2 on t2.owner = t1.r_owner and t2.constraint_name = "
                         "t1.r_constraint_name left outer join %s.APLDDT01 t0 on t0.table_name = t1.table_name where t1.owner = "
                         ":b_src_user and t1.constraint_type = 'R' and t1.status = 'ENABLED' ",
                         u, u, u);
    // Conditions ending in " IS NOT NULL" are left out here; simple NOT NULL constraints are
    // handled by kConsNotNull through the column.
    case kConsCheck:
      return rcDictQuery(b, nullptr, 0, false,
                         "select t1.table_name , NULL , t1.constraint_name , t1.validated , t1.generated from %s.APLDDT03 t1 where "
                         "t1.owner = :b_src_user and t1.constraint_type = 'C' and t1.status = 'ENABLED' and t1.search_condition not "
                         "like '%% IS NOT NULL' /* DUMMY: %s %s */",
                         u, u, u);
    // The 'IOT - TOP' test leaves out index-organized tables, whose primary key index holds the
    // table's rows themselves and cannot be dropped from under it.
    case kConsKey:
      // Only keys whose index the schema owns: disabling a key drops its
      // index, which must never be another schema's.
      return rcDictQuery(b, nullptr, 0, false,
                         "select t1.table_name , NULL , t1.constraint_name , t1.validated , t1.generated from %s.APLDDT03 t1 , "
                         "all_indexes t2 where t1.owner = :b_src_user and t1.constraint_type in ('P','U') and t1.status = 'ENABLED' "
                         "and t1.index_owner = :b_src_user and t2.owner = t1.index_owner and t2.index_name = t1.index_name and "
                         "t2.index_type != 'IOT - TOP' /* DUMMY: %s %s */",
                         u, u, u);
    // chr(34) is the double quote, so column ENAME matches only the condition "ENAME" IS NOT NULL,
    // quotes included. This ties a constraint to one column. Columns of the primary key are
    // excluded by the subquery, which uses APLDDT03 a second time and so leaves one %s for the
    // comment.
    case kConsNotNull:
      return rcDictQuery(b, nullptr, 0, false,
                         "select t0.table_name , NULL , t1.column_name , t0.validated , t0.generated from %s.APLDDT03 t0 , "
                         "all_tab_columns t1 where t0.owner = :b_src_user and t0.constraint_type = 'C' and t0.search_condition like "
                         "'%%IS NOT NULL' and t1.owner = t0.owner and t1.table_name = t0.table_name and chr(34) || t1.column_name || "
                         "chr(34) || ' IS NOT NULL' = t0.search_condition and t1.nullable = 'N' and not exists ( select null from "
                         "%s.APLDDT03 t2 , all_cons_columns t3 where t2.owner = t0.owner and t2.table_name = t0.table_name and "
                         "t2.constraint_type = 'P' and t3.owner = t2.owner and t3.table_name = t2.table_name and t3.constraint_name = "
                         "t2.constraint_name and t3.column_name = t1.column_name ) /* DUMMY: %s */",
                         u, u, u);
    case kConsTrigger:
      return rcDictQuery(b, nullptr, 0, false,
                         "select t1.table_name , t1.trigger_name , NULL , NULL , NULL from %s.APLDDT01 t0 , all_triggers t1 where "
                         "t1.owner = :b_src_user and t1.table_name = t0.table_name and t1.status = 'ENABLED' /* DUMMY: %s %s */",
                         u, u, u);
  }
  // Reached when iKind is none of the five; no statement has run then.
  return kRcBadParameter;
}

rc_t rcPreRepeatAction(cConsValidate* o) {
  rc_t rc = rcMetaPrintf(o->oFile, "-- %s\r\n", kKinds[o->iKind].szLabel);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcNoFoundAction(cConsValidate* o) {
  rc_t rc = rcMetaPrintf(o->oFile, "-- Any %s were not found.\r\n", kKinds[o->iKind].szLabel);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepForwardAction(cConsValidate* o, const tSwitchRow* r) {
  rc_t rc = kKinds[o->iKind].rcForward(o, r);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepBackwardAction(cConsValidate* o, const tSwitchRow* r) {
  rc_t rc = kKinds[o->iKind].rcBackward(o, r);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bRemoved(const cConsValidate* o, uint32_t i) { return bDictRowRemoved(&o->rBase, i); }

}  // namespace

rc_t rcConsValidate(cConsValidate** oNew, cOciSvc* oOciSvc, uint32_t iKind, uint32_t iMngScrOut) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(iKind < kConsKinds && "iKind");
  // The frame keeps the address of the output: the object's own field,
  // set once the record exists.
  cFile* oNoFile = nullptr;
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, &oNoFile);
  // Done even if rcDictNew failed but left a record: pFp would otherwise still point to oNoFile,
  // which ends with this function.
  if (*oNew != nullptr) (*oNew)->rBase.pFp = &(*oNew)->oFile;
  if (rc == kRcOk) {
    cConsValidate* o = *oNew;
    // Must precede rcReadRows, which picks its statement by this field.
    o->iKind = iKind;
    o->szPrefix = (iMngScrOut & kKinds[iKind].iBit) != 0 ? "" : "-- ";
    rc = rcReadRows(o, oOciSvc->szUser);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcSaveScrSwitchConsState(cConsValidate* oObj, const char* szTableName, cFile* oFile, int32_t iWayToNext) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(oFile != nullptr && "oFile");
  // 1 writes the disabling statements, -1 the enabling ones; any other value is refused before the
  // object or the file is touched.
  if (iWayToNext != 1 && iWayToNext != -1) {
    iPrintSafeConsole(oObj->rBase.oSingleton, "%s 引数 iWayToNext に指定できる数は %d, %d 何れかです。\n", "Error -", 1, -1);
    QM_ABEND();
    return kRcBadParameter;
  }
  oObj->oFile = oFile;
  const cDictModule* b = &oObj->rBase;
  const uint32_t iFirst = iDictFirstRow(b, szTableName, iRowOfTable);
  // Moves to one past the last row of the table, so the section is iFirst to iEnd - 1 and is empty
  // when the two are equal.
  uint32_t iEnd = iFirst;
  while (iEnd < iDictRows(b) && iRowOfTable(szTableName, lpDictRow(b, iEnd)) == 0) iEnd++;
  rc_t rc = kRcOk;
  bool bAny = false;
  for (uint32_t k = 0; rc == kRcOk && k < iEnd - iFirst; k++) {
    // With iFirst 4 and iEnd 7, forward visits 4, 5, 6 and backward 6, 5, 4, so enabling mirrors
    // the order of disabling. Counting k upwards avoids an unsigned index running below zero.
    const uint32_t i = iWayToNext == 1 ? iFirst + k : iEnd - 1 - k;
    if (bRemoved(oObj, i)) continue;
    const tSwitchRow* r = static_cast<const tSwitchRow*>(lpDictRow(b, i));
    // The heading waits for the first row that is not removed. A table whose rows are all removed
    // therefore gets the "not found" line instead of a bare heading.
    if (!bAny) rc = rcPreRepeatAction(oObj);
    bAny = true;
    if (rc == kRcOk) rc = iWayToNext == 1 ? rcOnRepForwardAction(oObj, r) : rcOnRepBackwardAction(oObj, r);
  }
  if (rc == kRcOk && !bAny) rc = rcNoFoundAction(oObj);
  // Cleared on failure too, so the object keeps no pointer to the caller's file between sections;
  // the file itself stays open.
  oObj->oFile = nullptr;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vRemoveConstraintRow(cConsValidate* oObj, const char* szTableName, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szConstraintName != nullptr && szConstraintName[0] != '\0' && "szConstraintName");
  // For the NOT NULL kind the second name to pass is the column, since that is what szThird holds.
  tConsKey rKey{szTableName, szConstraintName};
  vDictRemoveRows(&oObj->rBase, &rKey, iRowOfCons);
}

bool bConsSwitched(const cConsValidate* oObj, const char* szTableName, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr && "names");
  // With the "-- " prefix the statements are written as comments, so the script switches nothing,
  // whatever rows exist.
  if (oObj->szPrefix[0] != '\0') return false;
  tConsKey rKey{szTableName, szConstraintName};
  const cDictModule* b = &oObj->rBase;
  // Starts at the first matching row and stops at the first different one, which the sort order
  // permits. Removed rows are passed over, so the answer is true if at least one match remains.
  for (uint32_t i = iDictFirstRow(b, &rKey, iRowOfCons); i < iDictRows(b); i++) {
    if (iRowOfCons(&rKey, lpDictRow(b, i)) != 0) break;
    if (!bDictRowRemoved(b, i)) return true;
  }
  return false;
}

void vConsValidate(cConsValidate** oObj) { vDictDelete(oObj); }
