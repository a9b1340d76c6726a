/*
** The process's identity and protection on Linux (see pfSecurity.h): ids,
** groups, account names, capabilities and the dumpable attribute.
*/
#include "platform/pfSecurity.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pfError.h"

namespace pf {
namespace {

// Copies szSrc into szDst when it fits (terminator included).
bool bCopyFits(char* szDst, size_t iSize, const char* szSrc) {
  size_t iLen = strlen(szSrc);
  if (iSize == 0 || iLen >= iSize) return false;
  memcpy(szDst, szSrc, iLen + 1);
  return true;
}

struct tCapName {
  const char* szName;
  const char* szText;
};
// Capabilities by number, as the kernel numbers them.
const tCapName kCaps[] = {
    {"CAP_CHOWN", "Change the owner of any file"},
    {"CAP_DAC_OVERRIDE", "Bypass file read, write and execute permission checks"},
    {"CAP_DAC_READ_SEARCH", "Bypass file read and directory search permission checks"},
    {"CAP_FOWNER", "Bypass the checks that require owning the file"},
    {"CAP_FSETID", "Keep the set-user-id and set-group-id bits on modified files"},
    {"CAP_KILL", "Send signals to any process"},
    {"CAP_SETGID", "Change group ids"},
    {"CAP_SETUID", "Change user ids"},
    {"CAP_SETPCAP", "Change the capabilities of processes"},
    {"CAP_LINUX_IMMUTABLE", "Set the immutable and append-only file attributes"},
    {"CAP_NET_BIND_SERVICE", "Bind to privileged network ports"},
    {"CAP_NET_BROADCAST", "Broadcast and listen to multicast"},
    {"CAP_NET_ADMIN", "Administer the network"},
    {"CAP_NET_RAW", "Use raw and packet sockets"},
    {"CAP_IPC_LOCK", "Lock memory"},
    {"CAP_IPC_OWNER", "Bypass permission checks on shared memory and semaphores"},
    {"CAP_SYS_MODULE", "Load and unload kernel modules"},
    {"CAP_SYS_RAWIO", "Perform raw input and output"},
    {"CAP_SYS_CHROOT", "Change the root directory"},
    {"CAP_SYS_PTRACE", "Debug and trace any process"},
    {"CAP_SYS_PACCT", "Switch process accounting on or off"},
    {"CAP_SYS_ADMIN", "Administer the system"},
    {"CAP_SYS_BOOT", "Restart the system"},
    {"CAP_SYS_NICE", "Raise priorities and set the scheduling of any process"},
    {"CAP_SYS_RESOURCE", "Override resource limits"},
    {"CAP_SYS_TIME", "Change the system time"},
    {"CAP_SYS_TTY_CONFIG", "Configure terminals"},
    {"CAP_MKNOD", "Create device files"},
    {"CAP_LEASE", "Take leases on any file"},
    {"CAP_AUDIT_WRITE", "Write records to the audit log"},
    {"CAP_AUDIT_CONTROL", "Configure auditing"},
    {"CAP_SETFCAP", "Set the capabilities of files"},
    {"CAP_MAC_OVERRIDE", "Override mandatory access control"},
    {"CAP_MAC_ADMIN", "Configure mandatory access control"},
    {"CAP_SYSLOG", "Administer the kernel log"},
    {"CAP_WAKE_ALARM", "Set alarms that wake the system"},
    {"CAP_BLOCK_SUSPEND", "Prevent the system from suspending"},
    {"CAP_AUDIT_READ", "Read the audit log"},
    {"CAP_PERFMON", "Use performance monitoring"},
    {"CAP_BPF", "Use BPF programs and maps"},
    {"CAP_CHECKPOINT_RESTORE", "Checkpoint and restore processes"},
};
const int kNumCaps = int(sizeof(kCaps) / sizeof(kCaps[0]));

// Reads "<szKey>:\t<hex>" from the text of /proc/self/status.
bool bStatusHex(const char* szStatus, const char* szKey, uint64_t* pValue) {
  size_t iKey = strlen(szKey);
  for (const char* p = szStatus; p != nullptr && *p != '\0';) {
    if (strncmp(p, szKey, iKey) == 0 && p[iKey] == ':') {
      char* pEnd = nullptr;
      errno = 0;
      unsigned long long v = strtoull(p + iKey + 1, &pEnd, 16);
      if (errno != 0 || pEnd == p + iKey + 1) return false;
      *pValue = v;
      return true;
    }
    p = strchr(p, '\n');
    if (p != nullptr) ++p;
  }
  return false;
}

}  // namespace

bool bGetProcessIds(tProcessIds* pIds) {
  if (getresuid(&pIds->uRealUid, &pIds->uEffectiveUid, &pIds->uSavedUid) != 0 ||
      getresgid(&pIds->uRealGid, &pIds->uEffectiveGid, &pIds->uSavedGid) != 0) {
    uSetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

int iGetSupplementaryGroups(gid_t* aGroups, int iMax) {
  int n = getgroups(0, nullptr);
  if (n < 0) {
    uSetLastErrorFromErrno(errno);
    return -1;
  }
  if (n == 0) return 0;
  std::vector<gid_t> all(size_t(n) + 8);
  n = getgroups(int(all.size()), all.data());
  if (n < 0) {
    uSetLastErrorFromErrno(errno);
    return -1;
  }
  for (int i = 0; i < n && i < iMax; ++i) aGroups[i] = all[size_t(i)];
  return n;
}

bool bUserName(uid_t uUid, char* szName, size_t iSize) {
  std::vector<char> buf(4096);
  for (;;) {
    struct passwd pw, *pRes = nullptr;
    int e = getpwuid_r(uUid, &pw, buf.data(), buf.size(), &pRes);
    if (e == ERANGE && buf.size() < (size_t(1) << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (e != 0 || pRes == nullptr) return false;
    return bCopyFits(szName, iSize, pw.pw_name);
  }
}

bool bGroupName(gid_t uGid, char* szName, size_t iSize) {
  std::vector<char> buf(4096);
  for (;;) {
    struct group gr, *pRes = nullptr;
    int e = getgrgid_r(uGid, &gr, buf.data(), buf.size(), &pRes);
    if (e == ERANGE && buf.size() < (size_t(1) << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (e != 0 || pRes == nullptr) return false;
    return bCopyFits(szName, iSize, gr.gr_name);
  }
}

void vHostName(char* szName, size_t iSize) {
  if (iSize == 0) return;
  char szHost[256] = {0};
  if (gethostname(szHost, sizeof(szHost) - 1) != 0 || !bCopyFits(szName, iSize, szHost))
    szName[0] = '\0';
}

bool bGetProcessCaps(tProcessCaps* pCaps) {
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    uSetLastErrorFromErrno(errno);
    return false;
  }
  std::vector<char> text;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      uSetLastErrorFromErrno(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.insert(text.end(), chunk, chunk + n);
  }
  close(fd);
  text.push_back('\0');
  uint64_t iUmask = 022;
  bool bOk = bStatusHex(text.data(), "CapInh", &pCaps->iInheritable) &&
             bStatusHex(text.data(), "CapPrm", &pCaps->iPermitted) &&
             bStatusHex(text.data(), "CapEff", &pCaps->iEffective) &&
             bStatusHex(text.data(), "CapBnd", &pCaps->iBounding);
  if (!bOk) {
    vSetLastError(kErrInvalidData);
    return false;
  }
  // Older kernels have neither the ambient set nor the Umask line.
  if (!bStatusHex(text.data(), "CapAmb", &pCaps->iAmbient)) pCaps->iAmbient = 0;
  const char* p = strstr(text.data(), "\nUmask:");
  if (p != nullptr) {
    iUmask = strtoull(p + 7, nullptr, 8);
  } else {
    // umask() can only be read by setting it: put the old value back at once.
    mode_t m = umask(022);
    umask(m);
    iUmask = m;
  }
  pCaps->uUmask = uint32_t(iUmask & 0777);
  return true;
}

const char* szCapabilityName(int n, char* szBuf, size_t iSize) {
  if (n >= 0 && n < kNumCaps) return kCaps[n].szName;
  snprintf(szBuf, iSize, "CAP_%d", n);
  return szBuf;
}

const char* szCapabilityText(int n) {
  if (n >= 0 && n < kNumCaps) return kCaps[n].szText;
  return "Capability unknown to this program";
}

bool bGetProcessOwner(uid_t* pUid, gid_t* pGid) {
  struct stat st;
  if (stat("/proc/self", &st) != 0) {
    uSetLastErrorFromErrno(errno);
    return false;
  }
  *pUid = st.st_uid;
  *pGid = st.st_gid;
  return true;
}

bool bIsDumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

bool bClearDumpable() {
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    uSetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace pf
