/*
** The process's identity and protection on Linux: the stand-ins for a
** process's access token (user and group ids, supplementary groups,
** capabilities, the default permissions of new files) and for the access
** list of the process object (who may read, write or end the process).
** Used by the process-security module of qmLibs (qmSecurity).
**
** Linux has no per-process access list. Another process of the same user may
** always signal this one (end, stop, change its priority); what can be taken
** away is debugger-style access (reading and writing its memory, attaching,
** taking its descriptors, reading the private files under /proc/<pid>), by
** clearing the process's "dumpable" attribute. That also stops core files.
**
** Thread-safety: every function is reentrant; vSetDumpable changes the whole
** process. Failing calls record the platform's last error (pfError.h).
*/
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace pf {

// The user and group ids of the process (getresuid/getresgid).
struct tProcessIds {
  uid_t uRealUid, uEffectiveUid, uSavedUid;
  gid_t uRealGid, uEffectiveGid, uSavedGid;
};
// False (last error set) when the ids cannot be read.
bool bGetProcessIds(tProcessIds* pIds);

// The supplementary groups: fills at most iMax entries of aGroups and returns
// how many the process has (which may exceed iMax), or -1 with last error.
int iGetSupplementaryGroups(gid_t* aGroups, int iMax);

// Account names. Each writes a terminated name of at most iSize - 1 bytes and
// returns true; false when the id has no name in the account database (the
// caller shows "<ERROR>", as for an unmapped account) or the name does not fit.
bool bUserName(uid_t uUid, char* szName, size_t iSize);
bool bGroupName(gid_t uGid, char* szName, size_t iSize);
// The host name (the "domain" of local accounts); "" when it cannot be read.
void vHostName(char* szName, size_t iSize);

// The capability sets of the process and its file-creation mask, read from
// /proc/self/status. Bit n of each set is capability n.
struct tProcessCaps {
  uint64_t iInheritable, iPermitted, iEffective, iBounding, iAmbient;
  uint32_t uUmask;
};
bool bGetProcessCaps(tProcessCaps* pCaps);
// Name ("CAP_SYS_ADMIN") and short description of capability n; unknown
// numbers give "CAP_<n>" written into szBuf and a generic description.
const char* szCapabilityName(int n, char* szBuf, size_t iSize);
const char* szCapabilityText(int n);

// The owner and group of the process object: the owner of /proc/self, which
// the kernel shows as root once the process is no longer dumpable.
bool bGetProcessOwner(uid_t* pUid, gid_t* pGid);

// The dumpable attribute (PR_GET_DUMPABLE / PR_SET_DUMPABLE).
bool bIsDumpable();
// False (last error set) when the attribute cannot be cleared.
bool bClearDumpable();

}  // namespace pf
