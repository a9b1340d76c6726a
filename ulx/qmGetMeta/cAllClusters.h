/*
** cAllClusters: the clusters of the schema (all_clusters), written as
** top-level objects of kind "Clus": per cluster a drop and a create
** statement with its key columns, its size, index or hash organisation
** (with a user-defined hash expression from cHashExpr), its block,
** parallel and storage attributes and tablespace, then the cluster index
** of an index cluster, then the object's attached reports (grants and
** audit statements, through the hook the driver gives).
**
** Ownership: made by rcAllClusters, freed by vAllClusters (which adds the
** per-object bytes to the driver's total). The modules it consults are
** borrowed and must outlive its writer.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cUserSegments;
struct cAllTabColumns;
struct cHashExpr;
struct cUserIndexes;
struct cAllClusters;

// The reports attached to an object (grants, audit options, audit trail),
// run after it while the continue flag is set.
typedef rc_t (*tRptAttached)(void* oCtx, const char* szObjectName);

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); rcAttached (may be null) with
// its context. The modules are required.
rc_t rcAllClusters(cAllClusters** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   tRptAttached rcAttached, void* oAttachedCtx, cUserSegments* oUserSegments,
                   cAllTabColumns* oAllTabColumns, cHashExpr* oHashExpr, cUserIndexes* oUserIndexes);

// The number of clusters (the banner's "Clus" count).
uint32_t iAllClusters(const cAllClusters* oObj);

// Writes every cluster (header, statements, index, attached reports) and
// stops before the next cluster once the continue flag is clear.
rc_t rcRptAllObjects(cAllClusters* oObj);

void vAllClusters(cAllClusters** oObj);
