/*
** An order-entry schema that holds every kind of object the schema
** extractor (getmeta, getfkrb) writes: typed, virtual and LONG columns,
** every partitioning (range with MAXVALUE, list with DEFAULT and NULL,
** hash with server-made names, range-list with a template, interval,
** reference, two-column bounds), local and global partitioned indexes,
** function-based, descending, reverse and bitmap indexes, an index-
** organized table with overflow, index and hash clusters, external and
** temporary tables, log groups, keys of every state, triggers, views,
** materialized views and their logs, refresh groups, sequences, types,
** PL/SQL units (one in a reference cycle), synonyms, database links, jobs,
** grants, audit options and audit records.
**
** Added to the demo database (user OE) and to the descriptions of tests;
** not thread-safe (a description is built on one thread).
*/
#pragma once
#include "ociserver/fxFixture.h"

namespace ocifx {

// Adds the schema to owner's objects (the owner must be a user of fx; the
// synonyms and grants name SCOTT, which need not exist).
void addOrderEntrySchema(Fixture& fx, const std::string& owner = "OE");

}  // namespace ocifx
