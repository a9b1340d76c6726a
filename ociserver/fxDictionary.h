/*
** The dictionary tables of a stand-in database (fxDictionary.cpp): their
** names, owner columns and column lists, the release from which a view or
** a column exists, and the DDL that creates them with the stand-in's own
** tables and the USER_/DBA_ views. Used by the fixture builder only.
**
** Release codes are the major and minor version in two digits each
** ("0801", "0900", "0902", "1001", "1101"); they compare as text, and the
** empty code stands for the newest release, where every view and column
** exists.
*/
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace ocifx {

struct DictTable {
  const char* name;
  const char* ownerCol;  // the column USER_ views filter on, or null
  const char* columns;   // "NAME TYPE [NOT NULL] [@since] [AS_TEXT], ..."
};

const DictTable* pDictTables(size_t& count);

// True when a view or column that exists from release since (empty: from
// the first) exists at release.
bool bAtRelease(const std::string& release, const std::string& since);

enum class DictKind {
  kOther,    // not a dictionary view: rows go to the table of that name
  kAbsent,   // a view the release does not have: its rows are left out
  kPresent,  // rows go to table, which has the columns present
};

// Where the builder writes the rows of a dictionary view at a release: the
// SQLite table, the columns it has at that release and the columns the view
// has at the newest (a column of known but not of present is left out of a
// row; one of neither is an error of the description).
DictKind eDictStore(const std::string& name, const std::string& release, std::string& table,
                    std::set<std::string>& present, std::set<std::string>& known);

// Every statement that creates the empty dictionary of a release, in order.
std::vector<std::string> vDictionaryDdl(const std::string& release);

}  // namespace ocifx
