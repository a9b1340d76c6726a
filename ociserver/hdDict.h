/*
** Shared helpers of the handlers that change the fixture's dictionary as
** the server's DDL would (hdWorkTab.cpp: work tables and constraint
** switches; hdLoadSide.cpp: the load side's index, NOT NULL and truncate
** statements): SQLite names of tables, identifiers of statement text, and
** dictionary rows written with the columns the fixture's release has.
**
** Called on the session's thread from handlers only; every function uses
** the session of the call and throws OraError on failure.
*/
#pragma once
#include "ociserver/osHandlers.h"

#include <string>
#include <utility>
#include <vector>

namespace os {

// "NAME" with double quotes, for SQLite text.
std::string szQ(const std::string& name);
// The SQLite table of owner.name: "OWNER.NAME" when the fixture had to
// qualify it, else the plain name.
std::string szTableOf(Session* ses, const std::string& owner, const std::string& name);
bool bHasTable(Session* ses, const std::string& sqliteName);
// A value as text (text, raw, integer); empty for null and reals.
std::string szText(const Value& v);
// An identifier of a statement: quoted as written, else upper case.
std::string szIdentOf(const std::string& tok);

// One dictionary row: the columns the view or table lacks at the fixture's
// release are left out (as the server of that release has no such column).
typedef std::vector<std::pair<std::string, Value>> DictRow;
void vInsertDict(Call& call, const std::string& table, const DictRow& row);

// A collection of the work package APLDDP01 of the session (package state
// lives as long as the session); PLS-00201 when the logged-on user has no
// valid package APLDDP01.
std::vector<std::string>& rPkgArray(Call& call, const std::string& var);

// The ALL_OBJECTS row of a new object (object id and data object id one
// above the highest).
void vObjectRow(Call& call, const std::string& owner, const std::string& name, const std::string& type);
// The ALL_INDEXES, ALL_IND_COLUMNS and ALL_OBJECTS rows of a new index.
void vIndexRows(Call& call, const std::string& owner, const std::string& table, const std::string& index,
                bool unique, const std::vector<std::string>& cols, const std::vector<bool>& descending = {});

// ALTER TABLE owner.table ENABLE|DISABLE [VALIDATE|NOVALIDATE] CONSTRAINT
// name [EXCEPTIONS INTO t]: checks the rows when enabling a key, or any
// constraint with bValidate, and records the violating ones in t.
void vSwitchConstraint(Call& call, const std::string& owner, const std::string& table, const std::string& name,
                       bool enable, const std::string& excTable, bool bValidate = true);

// ALTER TRIGGER [owner.]name ENABLE|DISABLE: ORA-04080 for a trigger that
// does not exist.
void vSwitchTrigger(Call& call, const std::string& owner, const std::string& name, bool enable);

// The name the server gives a new constraint declared without one:
// "SYS_C" and seven digits, 9000 above the count of such names, or the next
// number not taken when a name the fixture made has that number already.
std::string szNewSysConstraintName(Call& call);

// Runs the changes of one DDL statement as the server does: committed
// before and after (undone when they fail), the session's cached names
// refreshed.
template <typename F>
void vDdl(Call& call, F body) {
  Session* ses = call.ses;
  vCommit(ses);
  vBeginWrite(ses);
  try {
    body();
  } catch (...) {
    vRollback(ses);
    throw;
  }
  vCommit(ses);
  ses->colCache.clear();
  vLoadNames(ses);
  call.processed = 0;
}

// CREATE [UNIQUE|BITMAP] INDEX of every form the schema extractor and the
// load side write (hdDdl.cpp): recorded by the fixture builder.
void vCreateIndex(Call& call);

// A switch (constraint, trigger, NOT NULL, move) is DDL: it commits what
// went before and its own change, also when it fails part way.
template <typename F>
void vAsDdl(Call& call, F body) {
  vCommit(call.ses);
  try {
    body();
  } catch (...) {
    vCommit(call.ses);
    throw;
  }
  vCommit(call.ses);
  call.processed = 0;
}

}  // namespace os
