/*
** cOutputOrderTbl: the tables of the schema in the order getmeta writes
** them (the reference rows of APLDDT02), and the section "Tabs": for each
** table the block that drops and creates it with everything attached:
**   drop table T[ cascade constraints];
**   create [global temporary ]table T
**   ( columns, primary and unique keys, [inline foreign keys,] checks,
**     log groups
**   ) [on commit delete|preserve rows] [cluster clause | organization index
**   ... | organization external ...] LOB storage, physical attributes;
**   the column defaults, the indexes, the enabling of the keys, the
**   triggers, then the grants, audit options, audit trail, comments and
**   the materialized view log.
** Without DEPENDENT the tables come by name and every foreign key is left
** to the section after all tables. With DEPENDENT a table comes after the
** tables it references, and a foreign key is written inside its table's
** create statement only when its parent exists by then (a table already
** written, or the table itself): in a cycle (A -> B -> A) the key that
** would name a table not yet created stays in cConsOfFKey for the section
** after all tables (see bConsOfFKeyWrittenInline); each group of tables
** that reference each other in a cycle gets one warning naming them. A
** column of a foreign
** key takes its parent's type only when that key is written inline.
** With and without DEPENDENT, the key by which a table is partitioned
** (partition by REFERENCE) is written inside its create statement, the
** only place where it can be defined, and the table comes after its
** parent: a table that would come first moves right behind it.
**
** Global temporary tables (which the reference rows leave out from release
** 10.0 on) are read beside them and written "create global temporary table
** ... on commit ... rows" without physical attributes; an external table
** and a table of a cluster get no physical attributes either.
**
** The header of each table stays in the main script; with METADIV the
** rest goes into the table's own file (cDictModule's frame: a name that
** clashes after mapping gets a numeric suffix). Ctrl-C stops the section
** before the next table.
**
** Ownership: made by rcOutputOrderTbl, freed by vOutputOrderTbl (which adds
** the per-object bytes to *piBytes); the modules it calls are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
struct cUserSegments;
struct cAllTabColumns;
struct cAllTables;
struct cAllTabComments;
struct cAllColComments;
struct cUserCluColumns;
struct cEffectiveKeyCons;
struct cParentWithChild;
struct cAllConsColumns;
struct cConsOfCheck;
struct cConsOfFKey;
struct cConsOfAKey;
struct cAllLobs;
struct cDataDefault;
struct cAllTriggers;
struct cAllSnapshotLogs;
struct cUserIndexes;
struct cAllExternalTables;
struct cAllLogGroups;
struct cOutputOrderTbl;

// The modules whose writers the per-table block calls (borrowed). All are
// required but the last two, which are null below releases 9.0 and 9.2.
struct tOutputOrderTblMods {
  cAllTabPrivs* oAllTabPrivs;
  cUserObjAuditOpts* oUserObjAuditOpts;
  cUserAuditObject* oUserAuditObject;
  cUserSegments* oUserSegments;
  cAllTabColumns* oAllTabColumns;
  cAllTables* oAllTables;
  cAllTabComments* oAllTabComments;
  cAllColComments* oAllColComments;
  cUserCluColumns* oUserCluColumns;
  cEffectiveKeyCons* oEffectiveKeyCons;
  cParentWithChild* oParentWithChild;
  cAllConsColumns* oAllConsColumnsKey;
  cAllConsColumns* oAllConsColumnsRef;
  cConsOfCheck* oConsOfCheck;
  cConsOfFKey* oConsOfFKey;
  cConsOfAKey* oConsOfAKey;
  cAllLobs* oAllLobs;
  cDataDefault* oDataDefault;
  cAllTriggers* oAllTriggers;
  cAllSnapshotLogs* oAllSnapshotLogs;
  cUserIndexes* oUserIndexes;
  cAllExternalTables* oAllExternalTables;  // may be null
  cAllLogGroups* oAllLogGroups;            // may be null
};

// Reads the tables in output order. piBytes: the driver's byte total (may
// be null); oMetaDiv: the run's per-object files (null without METADIV);
// bDependent: DEPENDENT is set. Results: 0, 26 (a value too long for its
// field), 5, the statement call's code.
rc_t rcOutputOrderTbl(cOutputOrderTbl** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                      int32_t bDependent, const tOutputOrderTblMods* rMods);

// The number of tables (the banner's "Tabs" count).
uint32_t iOutputOrderTbl(const cOutputOrderTbl* oObj);

// The section: the block of every table in output order (see the head of
// this file). The first failure ends it; Ctrl-C stops it before the next
// table. An empty module writes and prints nothing.
rc_t rcRptOutputOrderTbl(cOutputOrderTbl* oObj);

void vOutputOrderTbl(cOutputOrderTbl** oObj);
