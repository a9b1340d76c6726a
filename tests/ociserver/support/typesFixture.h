// A fixture with one column of every data type the programs meet (table
// SCOTT.TYPES, rows 1 with values and 2 mostly null), a LONG table and a
// LONG RAW table; BFILEs point at the directory DOCDIR = bfileDir.
#pragma once
#include "ociClient.h"

namespace ocitest {
ocifx::Fixture typesFixture(const std::string& bfileDir = "/nonexistent");
}
