/*
** cTreeGraph: the walker of the reference reports. It draws the hierarchy
** held in APLDDT02 as an indented text tree, depth first: one line per
** node with the branch marks of its ancestors, its depth, name and type, a
** "?" branch mark for an INVALID node, and the cycle message where a node
** repeats one of its ancestors (the walk does not descend there). Each
** cycle cut this way gets one warning on the console naming its objects,
** however often the walk meets it.
**
** The rows of a level come from a fetch callback, so the walker runs on any
** source: the reports (qmGetTree.cpp) fetch with the root and child
** statements, the tests from tables in memory.
**
** Ownership: rcTreeGraph makes the record (creation helper), its node
** vector, its sibling marks, its line buffer and the cycles warned about
** (vectors, counted blocks);
** vTreeGraph frees them. The file and the fetch context stay the
** caller's and must outlive the walker.
** Thread-safety: none; one walker runs on one thread.
** Preconditions: a non-null file and fetch callback.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cFile;
struct cSingleton;
struct cVector;

// One node row: its sequence (its index in the vector), whether it is on
// the current path, and its name, type and status. The type field takes
// every object type of the dictionary (up to 30 characters) whole.
struct tTreeNode {
  uint32_t iSeq;
  uint32_t bOnPath;
  char szName[31];
  char szType[31];
  char szStatus[8];
  int16_t iInd[3];  // null indicators of name, type and status (fetch)
};

// Appends the rows of one level to oNodes: the roots at depth 0, else the
// children of the object szName/szType. Returns a result code; a failure
// stops the walk and is passed up.
typedef rc_t (*tTreeFetch)(void* oCtx, uint32_t iDepth, const char* szName, const char* szType,
                           cVector* oNodes);

struct cTreeGraph {
  const char* szLabel;  // progress label
  cFile* oFile;         // the report
  cVector* oNodes;      // rows of tTreeNode, the levels of the current path
  tTreeFetch fnFetch;
  void* oFetchCtx;
  uint64_t iSearches;                 // levels searched so far
  cVector* oMoreSiblings;               // one-byte rows, per depth: a later sibling follows
  cVector* oLine;                       // one-byte rows: the line being written
  cVector* oCycles;                     // one-byte rows: the cycles warned about, each NUL-ended
  char szCurName[31];                   // the object whose children are fetched
  char szCurType[31];
  cSingleton* oSingleton;               // a reference
};

// The progress label of the reports.
extern const char kszTreeLabel[];

rc_t rcTreeGraph(cTreeGraph** oNew, const char* szLabel, cFile* oFile, tTreeFetch fnFetch, void* oFetchCtx);
void vTreeGraph(cTreeGraph** oObj);

// Searches the level below the current object (the roots at depth 0) and
// writes it; iStart is the number of node rows held by the ancestors'
// levels. At depth 0 it reports the number of roots (vSetNumTables).
rc_t rcExploreNextObj(cTreeGraph* oObj, uint32_t iDepth, uint32_t iStart);
