/*
** Mapped views with mmap/msync/munmap (see pfMap.h).
*/
#include "platform/pfMap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace pf {

uint32_t uAllocationGranularity() {
  static const uint32_t kPage = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  return kPage;
}

namespace {

// An address for a view of iLength bytes that is a multiple of kHugeView:
// a reservation one huge page longer, cut down to the aligned part. Null
// when nothing could be reserved (the view then goes where mmap puts it).
void* pvAlignedHole(size_t iLength) {
  const size_t iReserve = iLength + kHugeView;
  void* pv = mmap(nullptr, iReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pv == MAP_FAILED) return nullptr;
  char* pStart = static_cast<char*>(pv);
  const uintptr_t a = (reinterpret_cast<uintptr_t>(pStart) + kHugeView - 1) & ~static_cast<uintptr_t>(kHugeView - 1);
  char* pAligned = reinterpret_cast<char*>(a);
  if (pAligned > pStart) munmap(pStart, static_cast<size_t>(pAligned - pStart));
  char* pEnd = pStart + iReserve;
  if (pAligned + iLength < pEnd) munmap(pAligned + iLength, static_cast<size_t>(pEnd - (pAligned + iLength)));
  return pAligned;
}

}  // namespace

void* pvMapView(int fd, uint64_t iOffset, size_t iLength, bool bHugePages) {
  // A view of whole huge pages at a file offset that is a multiple of one
  // is placed at an address that is one too and, if asked, advised for
  // huge pages:
  // where the file reaches over a whole huge page, its page cache comes in
  // one large folio, made present and mapped at one fault. Page by page, the first store into each fresh
  // page of a view costs tens of microseconds in a virtual machine, far
  // more than writing it.
  const bool bHuge = bHugePages && iLength >= kHugeView && iOffset % kHugeView == 0;
  void* pvAt = bHuge ? pvAlignedHole(iLength) : nullptr;
  void* p = mmap(pvAt, iLength, PROT_READ | PROT_WRITE, MAP_SHARED | (pvAt != nullptr ? MAP_FIXED : 0), fd,
                 static_cast<off_t>(iOffset));
  if (p == MAP_FAILED) {
    uSetLastErrorFromErrno();
    // A failed fixed mapping may leave the reservation in place.
    if (pvAt != nullptr) munmap(pvAt, iLength);
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  // Only a hint: without transparent huge pages the view works page by page.
  if (bHuge) madvise(p, iLength, MADV_HUGEPAGE);
#endif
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
