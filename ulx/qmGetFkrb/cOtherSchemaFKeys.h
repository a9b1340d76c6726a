/*
** cOtherSchemaFKeys: the foreign keys of other schemas that reference a
** primary or unique key of a selected table (APLDDT01). Dropping and
** creating the selected tables again drops these keys too, but getfkrb
** rebuilds only the source schema's keys (the constraint copy APLDDT03
** holds no other): it names each of them in a warning, so that none is
** lost without a word. Rows in owner, table and constraint order.
**
** Ownership: made by rcOtherSchemaFKeys, freed by vOtherSchemaFKeys.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cOtherSchemaFKeys;

// Runs the query. Results: 0, 26 (a name too long for its field), 5, the
// statement call's code.
rc_t rcOtherSchemaFKeys(cOtherSchemaFKeys** oNew, cOciSvc* oOciSvc, cFile** pFp);

// One warning line per key on the output stream:
//   "Warning - 他のスキーマの外部キー HR.STAFF.FK_STAFF_DEPT は SCOTT.DEPT を参照していますが、出力されません。"
void vWarnOtherSchemaFKeys(cOtherSchemaFKeys* oObj);

void vOtherSchemaFKeys(cOtherSchemaFKeys** oObj);
