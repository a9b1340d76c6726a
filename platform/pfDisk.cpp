/*
** Volume space through statvfs and file space through posix_fallocate,
** behind the replaceable table of pfDisk.h.
*/
#include "platform/pfDisk.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>

#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace pf {
namespace {

int iSystemQuerySpace(const char* szPath, tDiskSpace* pOut) {
  struct statvfs st;
  if (statvfs(szPath, &st) != 0) return errno;
  uint64_t iUnit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  pOut->iBytesAvailable = static_cast<uint64_t>(st.f_bavail) * iUnit;
  pOut->iTotalBytes = static_cast<uint64_t>(st.f_blocks) * iUnit;
  pOut->iFreeBytes = static_cast<uint64_t>(st.f_bfree) * iUnit;
  pOut->iBlockSize = static_cast<uint32_t>(iUnit);
  return 0;
}

int iSystemReserve(int fd, uint64_t iOffset, uint64_t iLength) {
  if (iLength == 0) return 0;
  // posix_fallocate returns the error number instead of setting errno.
  int iErr;
  do {
    iErr = posix_fallocate(fd, static_cast<off_t>(iOffset), static_cast<off_t>(iLength));
  } while (iErr == EINTR);
  return iErr;
}

const tDiskOps kSystemOps = {iSystemQuerySpace, iSystemReserve};
std::atomic<const tDiskOps*> gOps{&kSystemOps};

}  // namespace

const tDiskOps* pSetDiskOps(const tDiskOps* pOps) {
  return gOps.exchange(pOps != nullptr ? pOps : &kSystemOps);
}

const tDiskOps* pSystemDiskOps() { return &kSystemOps; }

bool bGetDiskSpace(const char* szPath, tDiskSpace* pOut) {
  int iErr = gOps.load()->iQuerySpace(szPath, pOut);
  if (iErr == 0) return true;
  uSetLastErrorFromErrno(iErr);
  return false;
}

bool bReserveFileSpace(int fd, uint64_t iOffset, uint64_t iLength) {
  // The file-fault seam counts a reservation as a write (a full disk shows
  // here when a view is mapped).
  if (bFileFaultAt(kFaultWrite, fd)) {
    uSetLastErrorFromErrno(errno);
    return false;
  }
  int iErr = gOps.load()->iReserve(fd, iOffset, iLength);
  if (iErr == 0) return true;
  uSetLastErrorFromErrno(iErr);
  return false;
}

}  // namespace pf
