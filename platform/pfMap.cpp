/*
** Mapped views with mmap/msync/munmap (see pfMap.h).
*/
#include "platform/pfMap.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace pf {

uint32_t uAllocationGranularity() {
  static const uint32_t kPage = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return kPage;
}

void* pvMapView(int fd, uint64_t iOffset, size_t iLength) {
  void* p = mmap(nullptr, iLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                 static_cast<off_t>(iOffset));
  if (p == MAP_FAILED) {
    uSetLastErrorFromErrno();
    return nullptr;
  }
  return p;
}

bool bFlushView(void* pvView, size_t iLength) {
  // The file-fault seam counts a view's flush as a sync of its file.
  if (!bFileFaultAt(kFaultSync, -1) && msync(pvView, iLength, MS_SYNC) == 0) return true;
  uSetLastErrorFromErrno();
  return false;
}

bool bPrefaultView(void* pvPart, size_t iLength) {
#ifdef MADV_POPULATE_WRITE
  return madvise(pvPart, iLength, MADV_POPULATE_WRITE) == 0;
#else
  (void)pvPart;
  (void)iLength;
  return false;
#endif
}

bool bUnmapView(void* pvView, size_t iLength) {
  if (munmap(pvView, iLength) == 0) return true;
  uSetLastErrorFromErrno();
  return false;
}

}  // namespace pf
