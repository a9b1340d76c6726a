/*
** qmQueryList: the list of a `query` run. The statements come from the
** query files in the directories or files that QUERYFIX (fixed format) and
** QUERYVAR (variable format) name, filtered by QUERYFILENAME and
** EXTNAMESQL, or are written directly into those variables (a value ending
** in ';', optionally naming its output with INTO). Each statement becomes a
** table record of the controller whose name is the output base name; a
** query file that holds several statements (split by iSplitStmts,
** qmStmtSplit.h: at ';' and '/' lines outside literals, quoted names and
** comments) becomes a partitioned record whose statements the partition
** splitter runs as pieces. A query run only reads: every statement is
** prepared while the list is built, and one the client does not report as
** a query (DML, DDL, a PL/SQL block) is refused before any unit starts,
** nothing of it run. FILEBIND
** definitions are bound for every statement; INQUIRY_ORDER moves the named
** queries to the front.
**
** Ownership: the records live in the controller's vector and list (freed by
** vFreeTableRecords). Thread-safety: main thread, before any unit runs.
** Preconditions: non-null controller with its options read (asserted).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cC1021;

// The variables the query list reads itself (the option table kC1021Options
// holds the others a query run reads), in the order it reads them: the
// name, what the value may be and what unset means. Every read of the list
// goes through this table, and the README's table of the query variables
// is this table rendered (a test compares them).
struct tQueryVar {
  const char* szName;
  const char* szValue;
  const char* szUnset;
};
enum tQueryVarId : int { kQvFileName, kQvExtName, kQvFix, kQvVar, kQvOrder, kNumQueryVars };
extern const tQueryVar kQueryVars[kNumQueryVars];

// Builds the query list, the FILEBIND binds and the partition splitter.
// Results: 60 invalid characters (options, path, INTO name), 15 base name
// too long, 16 a query path that does not exist, 8 several statements
// without a way to split them or a statement that is not a query (or no
// statement at all), 2 a QUERYFIX record under RFC4180, 5, and the codes of
// the directory listing, file reading, prepare, binding and splitter.
rc_t rcQueryList(cC1021* oC1021);
// The ordering hint of a query text: the number after ULX_ORDERED in the
// first comment after "select" (0 when none).
double dGetOrderedHint(const char* szText);
