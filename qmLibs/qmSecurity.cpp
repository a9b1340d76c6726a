/*
** qmSecurity: TRACE_PROCESS_TOKEN and PROTECT_FROM (see qmSecurity.h). The
** identity facts come from the platform layer (pfSecurity); this module names
** them in the trace in the shape of an access token and an access list:
** accounts as "host\name (uid=N)", rights as the 24-field mask text.
*/
#include "qmLibs/qmSecurity.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pfError.h"
#include "platform/pfSecurity.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kTagToken[] = "Token";
const char kTagPerm[] = "Perm.";
// Attribute bits of every group the process is in: mandatory, enabled by
// default, enabled.
const uint32_t kGroupAttributes = 0x7;
// The owner and primary group are printed with every attribute bit that
// does not mark a logon session, so that their names are looked up.
const uint32_t kOwnerAttributes = ~kSidLogonId;
// Rows of the PROTECT_FROM list: a name of at most 39 bytes and its end.
const uint32_t kRightNameSize = 40;
// A sane bound for the supplementary groups (the kernel allows 65536).
const int kMaxGroups = 65536;

struct tRight {
  const char* szName;
  uint32_t iMask;
};
const tRight kRights[] = {
    {"PROCESS_ALL_ACCESS", 0x1FFFFF},
    {"PROCESS_TERMINATE", 0x1},
    {"PROCESS_CREATE_THREAD", 0x2},
    {"PROCESS_SET_SESSIONID", 0x4},
    {"PROCESS_VM_OPERATION", 0x8},
    {"PROCESS_VM_READ", 0x10},
    {"PROCESS_VM_WRITE", 0x20},
    {"PROCESS_DUP_HANDLE", 0x40},
    {"PROCESS_CREATE_PROCESS", 0x80},
    {"PROCESS_SET_QUOTA", 0x100},
    {"PROCESS_SET_INFORMATION", 0x200},
    {"PROCESS_QUERY_INFORMATION", 0x400},
    {"PROCESS_SUSPEND_RESUME", 0x800},
    {"PROCESS_QUERY_LIMITED_INFORMATION", 0x1000},
    {"SYNCHRONIZE", 0x100000},
};

// Account-type names by the platform's account type.
const char* const kAccountTypes[] = {
    "Logon SID", "User",    "Group",   "Domain",   "Alias", "WellKnownGroup",
    "DeletedAccount", "Invalid", "Unknown", "Computer", "Label",
};
enum { kTypeLogon = 0, kTypeUser = 1, kTypeGroup = 2, kTypeWellKnown = 5 };

const char* szMark(bool b) { return b ? "*" : "-"; }

// The printable parts of an identity.
struct tAccount {
  char szDomain[256];
  char szName[256];
  char szSid[32];
  const char* szType;
};

void vSidText(const tSid* pSid, char* szBuf, size_t iSize) {
  switch (pSid->iKind) {
    case kSidUser: snprintf(szBuf, iSize, "uid=%" PRIu32, pSid->iId); break;
    case kSidGroup: snprintf(szBuf, iSize, "gid=%" PRIu32, pSid->iId); break;
    default: snprintf(szBuf, iSize, "%s", "other"); break;
  }
}

// Looks the account up: the host is the domain of local accounts; an id
// without a name in the account database shows "<ERROR>" for both, as an
// unmapped account does.
void vLookupAccount(const tSid* pSid, bool bLookup, tAccount* pAcc) {
  vSidText(pSid, pAcc->szSid, sizeof(pAcc->szSid));
  pAcc->szDomain[0] = pAcc->szName[0] = '\0';
  if (!bLookup) {
    pAcc->szType = kAccountTypes[kTypeLogon];
    return;
  }
  if (pSid->iKind == kSidEveryone) {
    snprintf(pAcc->szName, sizeof(pAcc->szName), "%s", "Everyone");
    pAcc->szType = kAccountTypes[kTypeWellKnown];
    return;
  }
  bool bFound = pSid->iKind == kSidUser
                    ? pf::bUserName(uid_t(pSid->iId), pAcc->szName, sizeof(pAcc->szName))
                    : pf::bGroupName(gid_t(pSid->iId), pAcc->szName, sizeof(pAcc->szName));
  if (bFound) {
    pf::vHostName(pAcc->szDomain, sizeof(pAcc->szDomain));
  } else {
    snprintf(pAcc->szDomain, sizeof(pAcc->szDomain), "%s", "<ERROR>");
    snprintf(pAcc->szName, sizeof(pAcc->szName), "%s", "<ERROR>");
  }
  pAcc->szType = kAccountTypes[pSid->iKind == kSidUser ? kTypeUser : kTypeGroup];
}

// Read, write and execute bits of a permission triple as generic rights.
uint32_t iGenericRights(uint32_t iRwx) {
  return ((iRwx & 4) ? 0x80000000u : 0) | ((iRwx & 2) ? 0x40000000u : 0) |
         ((iRwx & 1) ? 0x20000000u : 0);
}

// Copy function of the PROTECT_FROM split: the item without the blanks,
// tabs, carriage returns and line feeds around it, terminated.
rc_t rcCpyRightName(void* rRow, const char* szItem, uint32_t iItem) {
  const char* p = szItem;
  const char* e = szItem + iItem;
  while (p < e && strchr(" \t\r\n", *p) != nullptr) ++p;
  while (e > p && strchr(" \t\r\n", e[-1]) != nullptr) --e;
  size_t n = size_t(e - p);
  if (n >= kRightNameSize) {
    rcOverrun(nullptr, int(kRightNameSize));
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(rRow, p, n);
  static_cast<char*>(rRow)[n] = '\0';
  return kRcOk;
}

rc_t rcOnRightRow(void* oCtx, void* rRow, uint32_t) {
  const char* szName = static_cast<const char*>(rRow);
  if (szName[0] == '\0') return kRcOk;  // an item made only of blanks
  return rcOnRepeatAction(static_cast<uint32_t*>(oCtx), szName);
}

// Reports a refused system call (last error already set): 44.
rc_t rcSysFailed() { return rcChkWin32Api(true); }

// The access list of the process object as it is in force: the process's
// own (real) user holds every right but the debugger-style ones once the
// process is no longer dumpable; root always holds every right.
void vProcessAcl(const pf::tProcessIds& ids, tAcl* pAcl) {
  memset(pAcl, 0, sizeof(*pAcl));
  uint32_t iUserMask = kProcessAllAccess;
  if (!pf::bIsDumpable()) iUserMask &= ~uint32_t(kProcessDebugRights);
  pAcl->aAce[pAcl->iCount++] = tAce{0, 0, iUserMask, tSid{kSidUser, uint32_t(ids.uRealUid)}};
  if (ids.uRealUid != 0)
    pAcl->aAce[pAcl->iCount++] = tAce{0, 0, kProcessAllAccess, tSid{kSidUser, 0}};
}

}  // namespace

const char* szAccessMaskText(uint32_t iMask, char* szBuf, size_t iSize) {
  struct tField {
    uint32_t iBit;
    const char* szUp;
    const char* szLow;
  };
  static const tField f[24] = {
      {0x80000000u, "GR", "gr"}, {0x40000000u, "GW", "gw"}, {0x20000000u, "GX", "gx"},
      {0x10000000u, "GA", "ga"}, {0x2000000u, "MA", "ma"},  {0x1000000u, "AS", "as"},
      {0x100000u, "SY", "sy"},   {0x80000u, "WO", "wo"},    {0x40000u, "WD", "wd"},
      {0x20000u, "RC", "rc"},    {0x10000u, "DE", "de"},    {0x1000u, "QL", "ql"},
      {0x800u, "SR", "sr"},      {0x400u, "QI", "qi"},      {0x200u, "SI", "si"},
      {0x100u, "SQ", "sq"},      {0x80u, "CP", "cp"},       {0x40u, "DH", "dh"},
      {0x20u, "VW", "vw"},       {0x10u, "VR", "vr"},       {0x8u, "VO", "vo"},
      {0x4u, "SS", "ss"},        {0x2u, "CT", "ct"},        {0x1u, "TM", "tm"},
  };
  const char* s[24];
  for (int i = 0; i < 24; ++i) s[i] = (iMask & f[i].iBit) ? f[i].szUp : f[i].szLow;
  snprintf(szBuf, iSize, "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s-%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s",
           s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13],
           s[14], s[15], s[16], s[17], s[18], s[19], s[20], s[21], s[22], s[23]);
  return szBuf;
}

rc_t rcPrintSidTrace(cSingleton* oObj, const char* szTag, const char* szLabel, const tSid* pSid,
                     uint32_t iAttributes) {
  assert(oObj != nullptr && "oObj");
  assert(pSid != nullptr && "pSid");
  tAccount acc;
  vLookupAccount(pSid, (iAttributes & kSidLogonId) == 0, &acc);
  iTraceA(oObj, "[%s] %s %s %s\\%s (%s) Ty.:%s.\n", szTag, szLabel,
          szMark((iAttributes & kSidEnabled) != 0), acc.szDomain, acc.szName, acc.szSid,
          acc.szType);
  return kRcOk;
}

rc_t rcPrintLuidTrace(cSingleton* oObj, const tCapAndAttributes* pCap) {
  assert(oObj != nullptr && "oObj");
  assert(pCap != nullptr && "pCap");
  char szBuf[32];
  iTraceA(oObj, "[%s] %s %s %s %s %s \n", kTagToken, "Privileges",
          szMark((pCap->iAttributes & 0x2) != 0), szMark((pCap->iAttributes & 0x1) != 0),
          pf::szCapabilityName(pCap->iCap, szBuf, sizeof(szBuf)), pf::szCapabilityText(pCap->iCap));
  return kRcOk;
}

rc_t rcPrintAclToTrace(cSingleton* oObj, const tAcl* pAcl, const char* szTag) {
  assert(oObj != nullptr && "oObj");
  assert(pAcl != nullptr && "pAcl");
  for (uint32_t i = 0; i < pAcl->iCount; ++i) {
    const tAce& ace = pAcl->aAce[i];
    tAccount acc;
    char szMask[128];
    vLookupAccount(&ace.rSid, true, &acc);
    iTraceA(oObj, "[%s] DACL-ACE[%d] Type:%02X Flags:%02X Mask:%s %s\\%s (%s).\n", szTag, int(i),
            unsigned(ace.iType), unsigned(ace.iFlags),
            szAccessMaskText(ace.iMask, szMask, sizeof(szMask)), acc.szDomain, acc.szName,
            acc.szSid);
  }
  return kRcOk;
}

rc_t rcOnRepeatAction(uint32_t* piMask, const char* szName) {
  assert(piMask != nullptr && "piMask");
  assert(szName != nullptr && "szName");
  for (const tRight& r : kRights) {
    if (strcmp(r.szName, szName) == 0) {
      *piMask &= ~r.iMask;
      return kRcOk;
    }
  }
  fprintf(vEnsureOut(), "Not found privilege [%s].\n", szName);
  fflush(vEnsureOut());
  QM_ABEND();
  return kRcOutOfRange;
}

rc_t rcProcessTokenToTrace(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  pf::tProcessIds ids;
  pf::tProcessCaps caps;
  if (!pf::bGetProcessIds(&ids) || !pf::bGetProcessCaps(&caps)) {
    rc_t rc = rcSysFailed();
    QM_ABEND();
    return rc;
  }
  std::vector<gid_t> aSupp(64);
  int nSupp = pf::iGetSupplementaryGroups(aSupp.data(), int(aSupp.size()));
  if (nSupp > int(aSupp.size()) && nSupp <= kMaxGroups) {
    aSupp.resize(size_t(nSupp));
    nSupp = pf::iGetSupplementaryGroups(aSupp.data(), int(aSupp.size()));
  }
  if (nSupp < 0) {
    rc_t rc = rcSysFailed();
    QM_ABEND();
    return rc;
  }
  aSupp.resize(size_t(std::min(nSupp, int(aSupp.size()))));

  // User: the effective user decides access; the real user is shown beside it.
  tSid sid{kSidUser, uint32_t(ids.uEffectiveUid)};
  rcPrintSidTrace(oObj, kTagToken, "User", &sid, kSidEnabled);
  sid = tSid{kSidUser, uint32_t(ids.uRealUid)};
  rcPrintSidTrace(oObj, kTagToken, "Real user", &sid, 0);

  // Groups: the effective group first, then the supplementary ones.
  std::vector<gid_t> aGroups{ids.uEffectiveGid};
  for (gid_t g : aSupp)
    if (g != ids.uEffectiveGid) aGroups.push_back(g);
  iTraceA(oObj, "[%s] Number of the %s is %d.\n", kTagToken, "Groups", int(aGroups.size()));
  for (gid_t g : aGroups) {
    sid = tSid{kSidGroup, uint32_t(g)};
    rcPrintSidTrace(oObj, kTagToken, "Groups", &sid, kGroupAttributes);
  }
  sid = tSid{kSidGroup, uint32_t(ids.uRealGid)};
  rcPrintSidTrace(oObj, kTagToken, "Real group", &sid, 0);

  // Privileges: the capabilities the process holds (its permitted set).
  int nCaps = 0;
  for (int i = 0; i < 64; ++i)
    if (caps.iPermitted & (uint64_t(1) << i)) ++nCaps;
  iTraceA(oObj, "[%s] Number of the %s is %d.\n", kTagToken, "Privileges", nCaps);
  for (int i = 0; i < 64; ++i) {
    uint64_t bit = uint64_t(1) << i;
    if ((caps.iPermitted & bit) == 0) continue;
    tCapAndAttributes cap{i, ((caps.iEffective & bit) ? 0x2u : 0u) |
                                 ((caps.iAmbient & bit) ? 0x1u : 0u)};
    rcPrintLuidTrace(oObj, &cap);
  }

  // Owner and primary group of the files the process creates.
  sid = tSid{kSidUser, uint32_t(ids.uEffectiveUid)};
  rcPrintSidTrace(oObj, kTagToken, "Owner", &sid, kOwnerAttributes);
  sid = tSid{kSidGroup, uint32_t(ids.uEffectiveGid)};
  rcPrintSidTrace(oObj, kTagToken, "Primary Group", &sid, kOwnerAttributes);

  iTraceA(oObj, "[%s] %s is %s.\n", kTagToken, "Type", "Primary");

  // Default access list: what the file-creation mask leaves to owner, group
  // and others.
  uint32_t iAllowed = ~caps.uUmask & 0777;
  tAcl acl{};
  acl.aAce[acl.iCount++] =
      tAce{0, 0, iGenericRights(iAllowed >> 6), tSid{kSidUser, uint32_t(ids.uEffectiveUid)}};
  acl.aAce[acl.iCount++] =
      tAce{0, 0, iGenericRights((iAllowed >> 3) & 7), tSid{kSidGroup, uint32_t(ids.uEffectiveGid)}};
  acl.aAce[acl.iCount++] = tAce{0, 0, iGenericRights(iAllowed & 7), tSid{kSidEveryone, 0}};
  return rcPrintAclToTrace(oObj, &acl, kTagToken);
}

rc_t rcSetProcessPermission(const char* szProtectFrom, cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = kRcOk;
  cVector* oNames = nullptr;
  if (szProtectFrom != nullptr) {
    iTraceA(oObj, "[%s] It can be protected from %s operation.\n", kTagPerm, szProtectFrom);
    uint32_t iMask = kProcessAllAccess;
    rc = rcVector(&oNames, kRightNameSize, 10, 0);
    if (rc == kRcOk) rc = rcAddItemFromCsvVector(oNames, szProtectFrom, rcCpyRightName);
    if (rc == kRcOk) rc = rcSimpleForEachVector(oNames, &iMask, rcOnRightRow);
    if (rc == kRcOk) {
      iMask |= kAccessSystemSecurity;
      uint32_t iWithheld = kProcessAllAccess & ~iMask;
      if ((iWithheld & kProcessDebugRights) != 0 && !pf::bClearDumpable()) rc = rcSysFailed();
      uint32_t iKept = iWithheld & ~uint32_t(kProcessDebugRights);
      if (rc == kRcOk && iKept != 0) {
        char szMask[128];
        iTraceA(oObj, "[%s] Rights the same user keeps on this system: Mask:%s\n", kTagPerm,
                szAccessMaskText(iKept, szMask, sizeof(szMask)));
      }
    }
  }
  if (rc == kRcOk) {
    pf::tProcessIds ids;
    uid_t uOwner = 0;
    gid_t uGroup = 0;
    if (!pf::bGetProcessIds(&ids) || !pf::bGetProcessOwner(&uOwner, &uGroup)) {
      rc = rcSysFailed();
    } else {
      tSid sid{kSidUser, uint32_t(uOwner)};
      rcPrintSidTrace(oObj, kTagPerm, "        Owner", &sid, kOwnerAttributes);
      sid = tSid{kSidGroup, uint32_t(uGroup)};
      rcPrintSidTrace(oObj, kTagPerm, "Primary group", &sid, kOwnerAttributes);
      tAcl acl;
      vProcessAcl(ids, &acl);
      rc = rcPrintAclToTrace(oObj, &acl, kTagPerm);
    }
  }
  vVector(&oNames);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
