/*
** cExtTblDef: the external-table script of an unload with GETEXTTBL (and
** DISCRETE): a SQL*Plus script "<name>.sql" beside the control file that
** defines an external table of type ORACLE_LOADER over the data files, so
** that the target can read the data without a load. It holds the table's
** columns, the access parameters (record format, character set, bad and
** log files), the loader's field list in its external-table form
** (cCtlFile, bExtTbl of the data-file record) and the LOCATION list of the data files.
**
** The script is written whole when its data files are complete, in the
** same places as the control file: by a whole-table unit at its normal
** close (with every data file it switched to), and for a split table once,
** by its last piece, with the data files of all pieces ("<table>.sql").
** It is written under a temporary name and takes its own name only when
** complete, so a failed or interrupted unit leaves none.
**
** A column type that an external table cannot hold (LONG, LONG RAW, the
** LOB types) is written all the same, after a warning naming the table,
** the column and its type word.
**
** Thread-safety: runs on the unit's worker, under the unit lock (the table
** lock) like the control file. Preconditions (asserted): the unit's column
** layout is done; DIRALIAS is set (the controller refuses GETEXTTBL
** without it before any unit starts).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct tDataFile;

// Writes "<output directory>/<szBaseName>.sql" with the LOCATION list of
// the unit's data files: the table's joined names while the unit writes the
// table's control file (oJoinNames), else the unit's switched files
// (oNames), else its one data file. Results: 0; 7 a failed write; the
// file layer's code; 15 a path too long.
rc_t rcWriteExtTblFile(tDataFile* rFile, const char* szBaseName);
