/*
** cAllIndExpressions: the expressions of function-based index columns of
** the schema's indexes, descending columns included (all_ind_expressions,
** the expression a LONG read whole, with the column's descend). The index
** column writer (cAllIndColumns) hands it every index column that has an
** expression, and it writes that column's line.
**
** Ownership: made by rcAllIndExpressions, freed by vAllIndExpressions.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllIndExpressions;

rc_t rcAllIndExpressions(cAllIndExpressions** oNew, cOciSvc* oOciSvc, cFile** pFp);

// The line of one index column, its row taken out:
// "<( or ,> <expression> <descend>\r\n" ('(' when bFirst); the expression
// as the dictionary holds it. Nothing when the column has no row (left).
rc_t rcRptAllIndExpressions(cAllIndExpressions* oObj, const char* szTableName, const char* szIndexName,
                            uint32_t iColumnPosition, bool bFirst);

void vAllIndExpressions(cAllIndExpressions** oObj);
