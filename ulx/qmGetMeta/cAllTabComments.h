/*
** cAllTabComments: the comments of the schema's tables, views and
** materialized views (all_tab_comments), filtered by CMNTLVL: 0 none, 1
** only objects that have a comment, 2 every object (an empty comment for
** those without). The table, view and materialized-view writers call it per
** object, before the column comments (cAllColComments), at the end of the
** object's block; it writes "comment on table ... is '...';".
**
** Also holds the writer of one comment's quoted text that both comment
** modules share.
**
** Ownership: made by rcAllTabComments, freed by vAllTabComments.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cSingleton;
struct cAllTabComments;

// iCmntLvl: 0, 1 or 2 (the driver refuses other values; any other value
// is taken as 2).
rc_t rcAllTabComments(cAllTabComments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iCmntLvl);

// Writes the comment of one object (szTableName non-empty) and takes it
// out: a second call writes nothing, nor does an object without a row.
rc_t rcRptAllTabComments(cAllTabComments* oObj, const char* szTableName);

void vAllTabComments(cAllTabComments** oObj);

// The filter of both comment queries for a comment level: "and 0 = 1",
// "and comments is not null" or "".
const char* szCommentLevelFilter(int32_t iCmntLvl);

// The text of a comment between its quotes (single quotes already doubled
// by the query; null: empty), with CR LF line ends. A line that SQL*Plus
// would take as a command even inside the statement (one that begins with
// "#", or holds only ".") is written as it is, with a warning naming
// szObject on the console. 7 on a failed write.
rc_t rcPutCommentText(cSingleton* oSingleton, cFile* oFile, const char* szText, const char* szObject);
