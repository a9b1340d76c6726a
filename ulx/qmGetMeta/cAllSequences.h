/*
** cAllSequences: the sequences of the schema (all_sequences), written as
** top-level objects of kind "Seqs": per sequence a drop and a create
** statement that recreates it with its high-water mark as start value,
** then its grants, audit options and audit trail.
**
** Every number of the dictionary (bounds, increment, cache size, last
** number) is fetched and written as text: they can hold 28 digits. The
** bounds are left out ("nominvalue", "nomaxvalue") only when they are the
** server's defaults for the direction of the sequence (the sign of its
** increment); any other bound is written as it is, so a descending
** sequence keeps its floor and an ascending one a minimum below 1.
**
** Ownership: made by rcAllSequences, freed by vAllSequences (which adds the
** per-object bytes to the driver's total). The report modules are borrowed
** and must outlive the writer.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
struct cAllSequences;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV). The report modules are required.
rc_t rcAllSequences(cAllSequences** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                    cUserAuditObject* oUserAuditObject);

// The number of sequences (the banner's "Seqs" count).
uint32_t iAllSequences(const cAllSequences* oObj);

// Writes every sequence (header, statements, reports) and stops before the
// next one once the continue flag is clear.
rc_t rcRptAllSequences(cAllSequences* oObj);

void vAllSequences(cAllSequences** oObj);

// The bound clauses of one sequence (the writer's rule, exposed for the
// tests): from szIncrement, szMin and szMax as the dictionary gives them,
// "nominvalue" / "nomaxvalue" for the server's defaults of the direction,
// else "minvalue <v>" / "maxvalue <v>", into the caller's buffers (a null
// bound counts as the default).
void vSequenceBounds(const char* szIncrement, const char* szMin, const char* szMax, char* szMinOut, size_t iMinOut,
                     char* szMaxOut, size_t iMaxOut);
