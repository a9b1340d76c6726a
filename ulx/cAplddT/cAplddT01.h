/*
** cAplddT01: the selected tables APLDDT01. rcGetAplddt01 refills the table
** from the LIKE patterns of LISTTABLE (default "%"), LISTFIXED and
** LISTEXCPT and of the list files FILETABLE, FILEFIXED and FILEEXCPT of the
** input directory: the patterns go into the collections of package
** APLDDP01 (one session), then one block selects the tables.
**
** Thread-safety: runs on the calling thread.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cVector;
struct cOciStmt;
struct cSingleton;

// One selected table: its name, whether it holds fewer rows than the
// threshold (1: deleted from APLDDT01), and the statement of its count with
// that statement's result.
struct tSelTableRow {
  char szTableName[31];
  int16_t iTableNameInd;  // the fetch's indicator: a name too long for the field
  int32_t bDeleted;
  cOciStmt* oStmt;
  rc_t iResult;
};

// The selected tables of a run, in byte order of their names.
struct cAplddT01 {
  cVector* oRows;  // tSelTableRow
  cOciSvc* oOciSvc;
  uint32_t iNumRows;  // the row threshold
  char szSrcUser[31];
  int32_t bFbqOpened;
  uint32_t iParallelism;  // PARALLELISM: sessions of the counting (0 and 1: one)
  cSingleton* oSingleton;  // a reference
};

// Refills APLDDT01 and, with a threshold above 0, removes from it (and from
// the object) the tables that hold fewer rows, counting at most iNumRows
// rows of each table on the worker threads, with iParallelism sessions (the
// run's PARALLELISM, checked with the run's options). *oNew receives the
// object (also a partly built one after a failure); vAplddT01 frees it.
rc_t rcAplddT01(cAplddT01** oNew, cOciSvc* oOciSvc, uint32_t iNumRows, uint32_t iParallelism);
void vAplddT01(cAplddT01** oObj);

// Refills APLDDT01; *piNumTabs receives its row count. No table selected:
// the message with the settings and 8.
rc_t rcGetAplddt01(cOciSvc* oOciSvc, int32_t* piNumTabs);

// Loaders of one collection ("arr_table_name", "arr_fixed_name",
// "arr_excpt_name"): a comma list, a list file of the input directory, and
// the store of a vector of 48-byte pattern rows.
rc_t rcGetTableListFromCsv(cOciSvc* oOciSvc, const char* szCsv, const char* szPlsVariable);
rc_t rcGetTableListFromFile(cOciSvc* oOciSvc, const char* szFileTable, const char* szPlsVariable);
rc_t rcStoreFromVectorToPlsArray(cOciSvc* oOciSvc, cVector* oVector, const char* szPlsVariable);

// The name of one list-file line (comment lines, quotes, blanks and "#"
// as the loader reads them) into szOut (capacity iOut); returns its length,
// 0 for a line without a name.
uint32_t iListFileName(const char* szLine, char* szOut, uint32_t iOut);
