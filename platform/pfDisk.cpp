/*
** Free disk space through statvfs, replaceable for tests (see pfDisk.h).
*/
#include "platform/pfDisk.h"

#include <sys/statvfs.h>

#include <atomic>

#include "platform/pfError.h"

namespace pf {
namespace {

bool bStatVfs(const char* szDir, uint64_t* piAvail, uint64_t* piTotal) {
  struct statvfs st;
  if (statvfs(szDir, &st) != 0) {
    uSetLastErrorFromErrno();
    return false;
  }
  *piAvail = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  *piTotal = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  return true;
}

std::atomic<tDiskSpaceFnc> gProvider{nullptr};

}  // namespace

bool bGetDiskFreeSpace(const char* szDir, uint64_t* piAvail, uint64_t* piTotal) {
  tDiskSpaceFnc fn = gProvider.load();
  return (fn != nullptr ? fn : bStatVfs)(szDir, piAvail, piTotal);
}

tDiskSpaceFnc vSetDiskSpaceProvider(tDiskSpaceFnc fn) { return gProvider.exchange(fn); }

}  // namespace pf
