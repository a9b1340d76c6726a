/*
** qmGetMeta: the driver of the function getmeta (rcGetMeta in ulxFuncs.h).
** It reads the options, writes the SQL*Plus script of the schema's object
** definitions under a temporary name beside FILEMETA (prologue, banner,
** the object sections in a fixed order, epilogue), rewrites the banner with
** the final counts and only then renames the script over FILEMETA. A
** failed or interrupted run removes its temporary script, so an earlier
** FILEMETA stays as it was and no cut script looks complete; an
** interruption (Ctrl-C) ends the run quietly (the main function then exits
** with 130).
**
** The sections are functions over one run record (tMetaRun), run in the
** order of kMetaSections. Each section creates the dictionary modules it
** needs (they receive &pFp, &iBytes and oMetaDiv), runs their writers,
** counts their objects into rNumObjs and frees them, or hands them to later
** sections through fields of tMetaRun; vFreeMetaModules frees whatever is
** still alive on every path.
**
** Thread-safety: the driver runs on the main thread.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "qmLibs/rcFmtStmt.h"

struct cOciSvc;
struct cSingleton;
struct cFile;
struct cMetaDiv;
struct cFunctionalReplace;
struct cAllSubPartKeyColumns;
struct cAllPartKeyColumns;
struct cAllTabSubPartitions;
struct cAllSubPartitionTemplates;
struct cAllTabPartitions;
struct cAllPartTables;
struct cAllIndSubPartitions;
struct cAllIndPartitions;
struct cAllPartIndexes;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
struct cUserSegments;
struct cKeyColumns;
struct cDataDefault;
struct cAllTabColumns;
struct cAllIndExpressions;
struct cAllIndColumns;
struct cUserIndexes;
struct cAllTabComments;
struct cAllColComments;
struct cAllTables;
struct cUserCluColumns;
struct cAllConsColumns;
struct cEffectiveKeyCons;
struct cParentWithChild;
struct cConsOfCheck;
struct cConsOfFKey;
struct cConsOfAKey;
struct cAllTriggers;
struct cAllLobs;
struct cDbaMviewLogFilterCols;
struct cAllSnapshotLogs;
struct cAllExternalLocations;
struct cAllExternalTables;
struct cAllLogGroupColumns;
struct cAllLogGroups;
struct cAllSnapshots;
struct cAllRefreshChildren;
struct cAllRefresh;
struct cAllSource;

// The twelve top-level object kinds: the banner's counts.
enum eMetaSlot : uint32_t {
  kSlotDlns, kSlotSeqs, kSlotPlps, kSlotClus, kSlotTabs, kSlotChds,
  kSlotSnps, kSlotRefs, kSlotView, kSlotPlss, kSlotSyns, kSlotJobs, kNumSlots
};

// The privileges the probe asks for, by index: the first four are required,
// the others choose between a module's DBA_ and its USER_ or ALL_ query.
enum eMetaPriv : uint32_t {
  kPrivAplddt01Select, kPrivAplddt01Insert, kPrivAplddt01Delete, kPrivAplddp01Execute,
  kPrivDbaTabPrivs, kPrivDbaObjAuditOpts, kPrivDbaSegments, kPrivDbaIndexes, kPrivDbaCluColumns,
  kPrivDbaJobs, kPrivDbaRefresh, kPrivDbaDbLinks, kPrivDbaMviewLogFilterCols, kPrivDbaAuditObject,
  kPrivDbaDependencies, kNumPrivs
};

struct tMetaRun {
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  // Options.
  int32_t bDependent;            // DEPENDENT set
  const char* szCompress;        // COMPRESS, or null
  int32_t bMetaDiv;              // METADIV set
  int32_t iCmntLvl;              // CMNTLVL 0 .. 2
  const char* szNumDaysAudit;    // NUMDAYS_AUDIT, or null
  uint32_t iSqlFmt;              // SQLFMT bits
  uint32_t iLongTransit;         // LONGTRANSIT 0 .. 2
  tStmtStyle rStmtStyle;         // one tab, 14 commas, 120 bytes
  // The script. pFp is the current output: the script, or an object's own
  // file while a writer has one open; modules receive its address.
  cFile* oFile;
  cFile* pFp;
  int32_t bCreated;              // the temporary script exists
  uint64_t iFileBytes;           // the script's byte counter
  uint64_t iBytes;               // bytes of the per-object files (modules add theirs)
  cMetaDiv* oMetaDiv;            // the run's per-object files; null without METADIV
  uint64_t iPosBanner;           // where the banner starts
  char szPath[kMaxPath];         // FILEMETA in the output directory
  char szTmpPath[kMaxPath];      // the script while it is written
  char szSpool[kMaxPath];        // the spool file's name
  // What the sections found.
  int32_t rNumObjs[kNumSlots];
  int32_t abGranted[kNumPrivs];  // non-zero: the probe found the privilege
  cFunctionalReplace* oRules;    // the rewriting rules of partition bounds
  // The reports attached to every object (grants, audit options, audit
  // trail), from the first section to the end of the run.
  cAllTabPrivs* oAllTabPrivs;
  cUserObjAuditOpts* oUserObjAuditOpts;
  cUserAuditObject* oUserAuditObject;
  // Dictionary modules that live across sections are fields here (each
  // section's builder adds its own), freed by vFreeMetaModules.
  // Segment storage (to the materialized views).
  cUserSegments* oUserSegments;
  // Key columns (to the clusters), defaults (to the materialized views),
  // the column catalogue (to the views).
  cKeyColumns* oKeyColumnsP;
  cKeyColumns* oKeyColumnsF;
  cDataDefault* oDataDefault;
  cAllTabColumns* oAllTabColumns;
  // Index expressions, columns and definitions (to the materialized views).
  cAllIndExpressions* oAllIndExpressions;
  cAllIndColumns* oAllIndColumns;
  cUserIndexes* oUserIndexes;
  // Partitions of tables and indexes, their keys and templates (from the
  // table shape to the materialized views).
  cAllSubPartKeyColumns* oAllSubPartKeyColumns;
  cAllPartKeyColumns* oAllPartKeyColumns;
  cAllTabSubPartitions* oAllTabSubPartitions;
  cAllSubPartitionTemplates* oAllSubPartitionTemplates;  // from release 9.2 on
  cAllTabPartitions* oAllTabPartitions;
  cAllPartTables* oAllPartTables;
  cAllIndSubPartitions* oAllIndSubPartitions;
  cAllIndPartitions* oAllIndPartitions;
  cAllPartIndexes* oAllPartIndexes;
  // The tables and clusters (sections comments, clusters, table parts,
  // tables): what the per-table block calls. The comments and triggers
  // also serve the materialized views and views; the table attributes, the
  // keys and the constraint columns the materialized views; the foreign
  // keys and the enabled keys the foreign keys after all tables (the keys
  // not written inline are still in oConsOfFKey then).
  cAllTabComments* oAllTabComments;
  cAllColComments* oAllColComments;
  cAllTables* oAllTables;
  cUserCluColumns* oUserCluColumns;
  cAllConsColumns* oAllConsColumnsKey;
  cAllConsColumns* oAllConsColumnsRef;
  cEffectiveKeyCons* oEffectiveKeyCons;
  cParentWithChild* oParentWithChild;
  cConsOfCheck* oConsOfCheck;
  cConsOfFKey* oConsOfFKey;
  cConsOfAKey* oConsOfAKey;
  cAllTriggers* oAllTriggers;
  cAllLobs* oAllLobs;
  cDbaMviewLogFilterCols* oDbaMviewLogFilterCols;  // only with DBA_MVIEW_LOG_FILTER_COLS
  cAllSnapshotLogs* oAllSnapshotLogs;              // also to the materialized views
  cAllExternalLocations* oAllExternalLocations;    // from release 9.0 on
  cAllExternalTables* oAllExternalTables;          // from release 9.0 on
  cAllLogGroupColumns* oAllLogGroupColumns;        // from release 9.2 on
  cAllLogGroups* oAllLogGroups;                    // from release 9.2 on
  // Materialized views and refresh groups (sections materialized views,
  // refresh groups and late materialized views): the views built on views
  // or synonyms and the groups that hold them wait for the late section
  // after the synonyms, which writes them and frees the three modules.
  cAllSnapshots* oAllSnapshots;
  cAllRefreshChildren* oAllRefreshChildren;
  cAllRefresh* oAllRefresh;
  // Named PL/SQL units: the source reader of both passes (from the first
  // pass to the second).
  cAllSource* oAllSource;
};

// One section of the script.
struct tMetaSection {
  const char* szName;
  rc_t (*rcRun)(tMetaRun* oRun);
};
extern const tMetaSection kMetaSections[];
extern const uint32_t kNumMetaSections;

// getmeta with the given sections in place of kMetaSections (rcGetMeta
// passes those). Results as rcGetMeta.
rc_t rcGetMetaWith(cOciSvc* oOciSvc, const tMetaSection* aSections, uint32_t nSections);

// Frees the modules still held by the run (every path of the driver).
void vFreeMetaModules(tMetaRun* oRun);

// The banner block at iPosBanner of oFile (then the file position is just
// after it): date, global name, release, schema, user and the twelve
// counts. Every field has a fixed width, so a rewrite keeps its length.
// A failed move or write: the line feed, the abnormal-end line, 7.
rc_t rcRptBanner(cFile* oFile, uint64_t iPosBanner, const int32_t* rNumObjs, cOciSvc* oOciSvc);

// The rewriting rules of partition bounds (DEFAULT, MAXVALUE, NULL and a
// date at midnight in the server's TO_DATE form become the script's
// spelling), sorted; the caller frees them with vFunctionalReplace.
rc_t rcMetaBoundRules(cFunctionalReplace** oNew);

// The spool name of a script named szFileMeta: everything from its first
// '.' on becomes ".log"; a name without '.', or one whose spool name would
// be the script itself, gets ".log" appended. A result of iOut bytes or
// more: 15.
rc_t rcMetaSpoolName(const char* szFileMeta, char* szOut, size_t iOut);
