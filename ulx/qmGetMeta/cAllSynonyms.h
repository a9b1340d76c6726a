/*
** cAllSynonyms: the private synonyms of the schema (all_synonyms), written
** as top-level objects of kind "Syns":
**   drop synonym S;
**   create synonym S for [OWNER.]NAME[@LINK];
** then the synonym's audit trail. The owner is written only when it is not
** the schema itself (a synonym of the schema's own object follows the
** schema into its new name).
**
** Used by the getmeta driver. Ownership: made by rcAllSynonyms, freed by
** vAllSynonyms (which adds the per-object bytes to the driver's total); the
** audit-trail module is borrowed. Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cUserAuditObject;
struct cAllSynonyms;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); oUserAuditObject is required.
rc_t rcAllSynonyms(cAllSynonyms** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   cUserAuditObject* oUserAuditObject);

// The number of synonyms (the banner's "Syns" count).
uint32_t iAllSynonyms(const cAllSynonyms* oObj);

// Every synonym; stops before the next one once the continue flag is clear.
rc_t rcRptAllSynonyms(cAllSynonyms* oObj);

void vAllSynonyms(cAllSynonyms** oObj);
