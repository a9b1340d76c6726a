/*
** cAllColComments: the comments of the columns of the schema's tables,
** views and materialized views (all_col_comments with the column ids of
** all_tab_columns), filtered by CMNTLVL as the table comments are. The
** table, view and materialized-view writers call it per object, after the
** table comment; it writes "comment on column ... is '...';" in column
** order, each line after the column-id prefix of PRINTCOLID.
**
** Ownership: made by rcAllColComments, freed by vAllColComments.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllColComments;

// iCmntLvl: 0, 1 or 2, as for rcAllTabComments.
rc_t rcAllColComments(cAllColComments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iCmntLvl);

// Writes the column comments of one object (szTableName non-empty) in
// column order and takes them out: a second call writes nothing.
rc_t rcRptAllColComments(cAllColComments* oObj, const char* szTableName);

void vAllColComments(cAllColComments** oObj);
