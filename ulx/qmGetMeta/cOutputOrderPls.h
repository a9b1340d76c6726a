/*
** cOutputOrderPls: the named PL/SQL units of the schema (functions,
** procedures, packages and their bodies, types and their bodies), in two
** passes of top-level objects:
**   pass 0 ("Plps", before the tables): every unit that a table, trigger,
**          materialized view or object of type UNDEFINED needs (the
**          dependency copy APLDDT04), and everything those units need in
**          turn, however deep (the reference rows of APLDDT02);
**   pass 1 ("Plss", after the views): every other unit.
** So each unit is written exactly once. Within a pass a unit comes after
** the units it references: units are ordered by their level (the length of
** their longest chain of references, 1 for a unit that references none),
** then by name and type. The order is computed here from the reference
** rows: a cycle of references neither fails the run nor loses its units;
** the reference that closes the cycle is ignored for the order and a
** warning names it and every unit of its cycle. A needed unit that the reference rows do not hold is
** written at the end of pass 0, with a warning.
** Per unit: the header, with METADIV the unit's file ("<name>_BODY" for a
** body), its source (cAllSource), its grants, audit options and audit
** trail.
**
** Ownership: made by rcOutputOrderPls, freed by vOutputOrderPls (which adds
** the per-object bytes to the driver's total). The modules it consults are
** borrowed and must outlive its writer.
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
struct cAllSource;
struct cOutputOrderPls;

// iPass 0 or 1 (asserted); piBytes: the driver's byte total (may be null);
// oMetaDiv: the run's per-object files (null without METADIV). The modules
// are required.
rc_t rcOutputOrderPls(cOutputOrderPls** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                      cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                      cUserAuditObject* oUserAuditObject, uint32_t iPass, cAllSource* oAllSource);

// The number of units of the pass (the banner's "Plps" or "Plss" count).
uint32_t iOutputOrderPls(const cOutputOrderPls* oObj);

// Writes every unit of the pass (header, source, reports) and stops before
// the next unit once the continue flag is clear.
rc_t rcRptOutputOrderPls(cOutputOrderPls* oObj);

void vOutputOrderPls(cOutputOrderPls** oObj);
