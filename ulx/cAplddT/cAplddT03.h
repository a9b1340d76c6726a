/*
** cAplddT03: the constraint copy APLDDT03. rcAplddT03 reads a snapshot of
** constraint rows of the source schema: kind "A" all constraints from the
** dictionary, "B" those of the selected tables (APLDDT01) and the foreign
** keys pointing at them, anything else ("Z") the stored rows.
** rcPushAndPullAplddT03 merges a stored snapshot with a fresh one into the
** table (cAplddSnap.h).
**
** Every column has an indicator: a value the server cut to fit its field
** fails the snapshot with 26 instead of entering the copy under a cut name.
**
** Ownership: the caller frees a snapshot with vAplddSnap.
** Thread-safety: runs on the calling thread.
*/
#pragma once
#include "qmLibs/ociDefs.h"
#include "ulx/cAplddT/cAplddSnap.h"

struct tAplddT03Row {
  char szOwner[31];
  sb2 iOwner;
  char szConstraintName[31];
  sb2 iConstraintName;
  char szConstraintType[19];
  sb2 iConstraintType;
  char szTableName[31];
  sb2 iTableName;
  char szSearchCondition[2001];
  sb2 iSearchCondition;
  char szROwner[31];
  sb2 iROwner;
  char szRConstraintName[31];
  sb2 iRConstraintName;
  char szDeleteRule[10];
  sb2 iDeleteRule;
  char szStatus[9];
  sb2 iStatus;
  char szDeferrable[15];
  sb2 iDeferrable;
  char szDeferred[10];
  sb2 iDeferred;
  char szValidated[14];
  sb2 iValidated;
  char szGenerated[15];
  sb2 iGenerated;
  char szIndexOwner[31];
  sb2 iIndexOwner;
  char szIndexName[31];
  sb2 iIndexName;
};

extern const tSnapLayout kAplddT03Layout;

rc_t rcAplddT03(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType);
rc_t rcPushAndPullAplddT03(cAplddSnap* oLhs, cAplddSnap* oRhs);
