/*
** Demo objects for the work-table functions of ulx (install, consdisable,
** consenable and the reference reports): foreign-key chains, a reference
** cycle, a disabled foreign key, NOT NULL checks, an index-organized table,
** a trigger, valid and invalid PL/SQL units with their dependencies, and the
** EXCEPTIONS table. Added to a fixture description by the tests of those
** functions and by the demo; not thread-safe (a description is built on one
** thread).
*/
#pragma once
#include "ociserver/fxFixture.h"

namespace ocifx {

// Adds the objects to owner's schema (the owner must be a user of fx).
void addWorkTabObjects(Fixture& fx, const std::string& owner = "SCOTT");

// The EXCEPTIONS table that consenable writes into (as the vendor's
// utlexcpt script creates it).
void addExceptionsTable(Fixture& fx, const std::string& owner = "SCOTT");

}  // namespace ocifx
