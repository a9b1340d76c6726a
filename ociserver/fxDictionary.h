/*
** The dictionary tables of a stand-in database (fxDictionary.cpp): their
** names, owner columns and column lists, and the DDL that creates them with
** the stand-in's own tables and the USER_/DBA_ views. Used by the fixture
** builder only.
*/
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace ocifx {

struct DictTable {
  const char* name;
  const char* ownerCol;  // the column USER_ views filter on, or null
  const char* columns;   // "NAME TYPE [NOT NULL], ..."
};

const DictTable* pDictTables(size_t& count);
// Every statement that creates the empty dictionary, in order.
std::vector<std::string> vDictionaryDdl();

}  // namespace ocifx
