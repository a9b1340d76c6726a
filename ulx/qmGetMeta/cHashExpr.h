/*
** cHashExpr: the user-defined hash expressions of the schema's hash
** clusters (all_cluster_hash_expressions, the expression a LONG read
** whole). The cluster writer (cAllClusters) asks it for the "hash is"
** clause of a cluster whose function is a hash expression.
**
** Ownership: made by rcHashExpr, freed by vHashExpr.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cHashExpr;

rc_t rcHashExpr(cHashExpr** oNew, cOciSvc* oOciSvc, cFile** pFp);

// "hash is <expression> " for the cluster szClusterName (non-empty), its
// row taken out; the expression as the dictionary holds it, line ends as
// CR LF. Nothing when the cluster has no row.
rc_t rcRptHashExpr(cHashExpr* oObj, const char* szClusterName);

void vHashExpr(cHashExpr** oObj);
