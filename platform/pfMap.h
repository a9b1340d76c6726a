/*
** Views of a file mapped into memory: the stand-ins for CreateFileMapping and
** MapViewOfFile. Used by the unload buffers (cFileMapping) and the overlap
** blocks (buffer alignment).
**
** The allocation granularity is the system's page size: views start at a
** multiple of it, and sector-aligned buffers are aligned to it.
** Reserving the file space of a view before mapping it is the caller's part
** (pf::bReserveFileSpace), so that a full disk fails there and not with a
** SIGBUS at the first store.
**
** Thread-safety: reentrant; a view belongs to its mapper.
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

// The allocation granularity of views (the page size).
uint32_t uAllocationGranularity();
// The huge page size the views are placed for: a view of at least this
// many bytes at a file offset that is a multiple of it starts at an address
// that is a multiple of it.
enum : size_t { kHugeView = 2u << 20 };

// Maps iLength bytes of the open file fd (opened for reading and writing) at
// iOffset, a multiple of the granularity, shared and writable. Null with the
// last error set. With bHugePages, a view of whole huge pages (above) is
// advised for them, a hint the system may ignore; the system uses them only
// where the file already reaches over the whole huge page (bSetEndOfFile
// first). A huge page is written back whole: a view synced part by part is
// best mapped without.
void* pvMapView(int fd, uint64_t iOffset, size_t iLength, bool bHugePages);
// Writes a view's changed pages to the file and waits for them. False with
// the last error set. The file-fault seam (pfFile.h) counts it as a sync.
bool bFlushView(void* pvView, size_t iLength);
// Makes the pages of part of a view present and writable in one call
// instead of a fault at the first store into each page. The part must lie
// within the file (reserved first). Only a hint: false when the system
// cannot do it, and the stores then fault the pages in as usual.
bool bPrefaultView(void* pvPart, size_t iLength);
// Unmaps a view. False with the last error set.
bool bUnmapView(void* pvView, size_t iLength);

}  // namespace pf
