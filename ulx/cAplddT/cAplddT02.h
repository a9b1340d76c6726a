/*
** cAplddT02: the parent/child rows of the reference hierarchies, APLDDT02.
** Row type '1' links tables by their foreign keys (fresh kind "A", from
** APLDDT03), row type '2' links named PL/SQL units (kind "B") or every
** object (kinds "C", and "D" turned round) by their dependencies (from
** APLDDT04); kinds "1" and "2" read the stored rows of that row type.
** rcPushAndPullAplddT02 merges stored and fresh rows (cAplddSnap.h).
**
** Ownership: the caller frees a snapshot with vAplddSnap.
** Thread-safety: runs on the calling thread.
*/
#pragma once
#include <string>
#include "qmLibs/ociDefs.h"
#include "ulx/cAplddT/cAplddSnap.h"

struct tAplddT02Row {
  char szObjectName[31];
  sb2 iObjectName;
  char szObjectType[19];
  sb2 iObjectType;
  char szRObjectName[31];
  sb2 iRObjectName;
  char szRObjectType[19];
  sb2 iRObjectType;
  char szStatus[8];
  sb2 iStatus;
};

extern const tSnapLayout kAplddT02Layout;

// bExtra: append the conditions of "DelCircular.sql" (the program's
// directory) to kind "A".
rc_t rcAplddT02(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType, int32_t bExtra);
rc_t rcPushAndPullAplddT02(cAplddSnap* oLhs, cAplddSnap* oRhs);
// The text of "DelCircular.sql" as one string (lines joined).
rc_t rcDelCircular(std::string& sOut);
