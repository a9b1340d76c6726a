/*
** cAplddT04: the dependency copy APLDDT04. rcAplddT04 reads the dependency
** rows of the source schema (kind "A": from DBA_DEPENDENCIES when the
** connected user may read it, else from ALL_DEPENDENCIES by owner: the
** rows of the objects the user may see, also of another schema, where
** USER_DEPENDENCIES would hold only the connected user's) or the stored
** rows (any other kind, after the privilege probe on APLDDT04);
** rcPushAndPullAplddT04 merges them into the table (cAplddSnap.h).
**
** Ownership: the caller frees a snapshot with vAplddSnap.
** Thread-safety: runs on the calling thread.
*/
#pragma once
#include "qmLibs/ociDefs.h"
#include "ulx/cAplddT/cAplddSnap.h"

struct tAplddT04Row {
  char szOwner[31];
  sb2 iOwner;
  char szName[31];
  sb2 iName;
  char szType[19];
  sb2 iType;
  char szReferencedOwner[31];
  sb2 iReferencedOwner;
  char szReferencedName[65];
  sb2 iReferencedName;
  char szReferencedType[19];
  sb2 iReferencedType;
  char szReferencedLinkName[129];
  sb2 iReferencedLinkName;
  char szDependencyType[5];
  sb2 iDependencyType;
};

extern const tSnapLayout kAplddT04Layout;

rc_t rcAplddT04(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType, int32_t bMayReadDba);
rc_t rcPushAndPullAplddT04(cAplddSnap* oLhs, cAplddSnap* oRhs);
