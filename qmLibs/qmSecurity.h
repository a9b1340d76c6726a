/*
** qmSecurity: the two start-up options of ulx on process security, applied by
** the main function right after the trace file is open.
**   TRACE_PROCESS_TOKEN  writes the process's identity to the trace (tag
**                        "Token"): effective and real user, groups,
**                        capabilities, owner, primary group, and the default
**                        permissions of new files as an access list.
**   PROTECT_FROM         a comma list of process-right names (PROCESS_VM_READ,
**                        PROCESS_TERMINATE, ...) to withhold from other
**                        processes of the same user; then, set or not, the
**                        owner, group and access list of the process object
**                        are traced (tag "Perm.").
**
** Linux can withhold only the debugger-style rights (create thread, memory
** operation/read/write, duplicate handle, query information): naming any of
** them makes the process non-dumpable, which withholds them all and also
** stops core files. The other rights (terminate, suspend, set information,
** synchronize, ...) stay with the same user; a trace line names them. The
** access lists traced show the rights as they are in force.
**
** Thread-safety: call on the main thread at start-up. Preconditions: oObj is
** the process object (non-null).
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

// Process access rights (the names PROTECT_FROM takes).
enum : uint32_t {
  kProcessAllAccess = 0x1FFFFF,
  kAccessSystemSecurity = 0x1000000,
  // The rights a non-dumpable process withholds from the same user.
  kProcessDebugRights = 0x2 | 0x8 | 0x10 | 0x20 | 0x40 | 0x400,
};

// An identity: a user id, a group id, or the others ("Everyone").
enum : uint32_t { kSidUser = 1, kSidGroup = 2, kSidEveryone = 3 };
struct tSid {
  uint32_t iKind;  // kSidUser, kSidGroup or kSidEveryone
  uint32_t iId;    // uid or gid
};
// Attribute bits of a SID line: enabled, and the logon-session bits.
enum : uint32_t { kSidEnabled = 0x4, kSidLogonId = 0xC0000000u };

// One access entry: type (0 allowed), flags, rights mask and the trustee.
struct tAce {
  uint8_t iType;
  uint8_t iFlags;
  uint32_t iMask;
  tSid rSid;
};
struct tAcl {
  uint32_t iCount;
  tAce aAce[4];
};

// A capability with its attributes: 0x2 effective, 0x1 ambient.
struct tCapAndAttributes {
  int iCap;
  uint32_t iAttributes;
};

// Traces the process's identity (tag "Token"). 0, or 44 when the system
// refuses an answer, after the abnormal-end line.
rc_t rcProcessTokenToTrace(cSingleton* oObj);
// Applies PROTECT_FROM when szProtectFrom is not null, then traces the
// process object's owner, group and access list. 0; 8 an unknown right name
// ("Not found privilege [name]." on gOut; nothing is changed); 26 a name of
// 40 bytes or more; 44 a refused system call; 5 no memory.
rc_t rcSetProcessPermission(const char* szProtectFrom, cSingleton* oObj);

// "[tag] label * domain\account (sid) Ty.:type." -- the account is looked up
// unless the attributes carry the logon-session bits.
rc_t rcPrintSidTrace(cSingleton* oObj, const char* szTag, const char* szLabel, const tSid* pSid,
                     uint32_t iAttributes);
// "[Token] Privileges * * CAP_NAME description"
rc_t rcPrintLuidTrace(cSingleton* oObj, const tCapAndAttributes* pCap);
// One "[tag] DACL-ACE[i] Type:.. Flags:.. Mask:... domain\account (sid)." line
// per entry.
rc_t rcPrintAclToTrace(cSingleton* oObj, const tAcl* pAcl, const char* szTag);
// The per-name step of PROTECT_FROM: clears the right's bits from *piMask; an
// unknown name (names are case-sensitive) prints the not-found line and
// gives 8 after the abnormal-end line.
rc_t rcOnRepeatAction(uint32_t* piMask, const char* szName);
// The 24-field access-mask text ("GR,GW,...,DE-QL,...,TM"; upper case when
// the bit is set). Writes at most iSize bytes; returns szBuf.
const char* szAccessMaskText(uint32_t iMask, char* szBuf, size_t iSize);
