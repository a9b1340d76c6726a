/*
** cFileMapping: the unload buffer that writes straight into the pages of
** the output file through a mapped view, window by window, with the six
** buffer operations of cCache.h. The disk file opened with the mapping
** option makes it over its descriptor and hands it to the unload engine.
**
** Each window is reserved on disk (pf::bReserveFileSpace) before it is
** stored into, with huge pages (below) every huge page it touches whole: a
** full disk is then error 112 with result 44, never a SIGBUS inside a store. The owning file sets the real end of the file when it
** closes (the position).
**
** The windows are views into a larger span of the file mapped at once
** (kMapSpan bytes, whole windows): on Linux each unmap of a multi-threaded
** process stops every core to flush its address translations, so the span
** is unmapped only when the position leaves it, not at every window. A
** window is still reserved, and with the flush option synced, as it is
** entered and left. Spans lie at multiples of their size in the file;
** written back, the file is extended over a span before it is mapped with
** huge pages (pfMap.h): a fault per small page costs far more than the
** bytes stored into it. A span left behind is started on its way to the
** disk, and the one before it leaves the page cache, so that its memory
** serves the next spans.
**
** Writes in place: rRoom describes the current window (base, offset in it,
** and a capacity one byte short of its end, so that every window switch
** stays with the operations). The view's one writer may copy into it and
** advance its position without the lock (tBufWriter does); every operation
** first takes those bytes into the position and the byte count.
**
** Ownership: rcFileMapping makes the record and maps the first window;
** rcCloseFileMapping unmaps (flushing with the flush option) and frees it,
** telling whether the pages reached the file; vFileMapping does the same for
** a file that fails anyway. The descriptor stays the owning file's.
** Thread-safety: every operation takes the record's lock. Writes in place
** through rRoom are for the view's one writer only (a unit's own data file;
** a data file shared by several units is never mapped).
*/
#pragma once
#include <cstdint>

#include "qmLibs/cCache.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

struct cFileMapping {
  cSingleton* oSingleton;
  cCriticalSection* oLock;
  uint32_t iGranularity;    // the system's allocation granularity
  int hFile;                // the owning file's descriptor (read and write)
  uint64_t* piPosition;     // the absolute write position (the file's field)
  uint64_t* piBytes;        // the file's bytes-transferred count
  uint32_t bFlush;          // 1: flush each view before unmapping it
  uint32_t bMapped;         // a view is mapped
  uint64_t iViewOffset;     // file offset of the current window
  uint64_t iMappingSize;    // view offset + window size
  uint32_t iWindowSize;
  char* lpView;             // base of the current view
  uint64_t iOffsetInWindow;
  uint64_t iWindowIndex;
  uint64_t iFileEnd;        // the file's end when the mapping was made
  uint64_t iCountedTo;      // the end of what *piBytes counts: bytes written again count once
  char* szFmtBuf;           // kMaxFormattedWrite + 1 bytes for formatted writes
  uint32_t uFailure;        // the last error of the first failed map or unmap, 0 none
  char* lpSpan;             // the mapped span that holds the current window, or null
  uint64_t iSpanOffset;     // its file offset
  uint64_t iSpanSize;       // its length (whole windows)
  uint64_t iReservedFrom;   // the last range reserved on disk: its start
  uint64_t iReservedTo;     // and its end (none while equal)
  cCache rRoom;             // the current window for writes in place (not owned)
};

// The span of the file mapped at once: this many bytes rounded down to whole
// windows, at least one window.
enum : uint64_t { kMapSpan = 8u << 20 };

// Makes the mapping over hFile at the file's end. The window size must be a
// multiple of the granularity (at least one): else the IO_OVERLAP_SCALE
// message and 4. The volume of szFileName must have more free space than one
// window: else the disk-space message and 61. Mapping failures: 44.
rc_t rcFileMapping(cFileMapping** oNew, uint32_t bFlush, int hFile, const char* szFileName,
                   uint32_t iWindowSize, uint64_t* piPosition, uint64_t* piBytes);
// The last error of the first window that could not be mapped or unmapped
// (pf's code: 112 a full disk), 0 while none failed. The buffer operations
// report a failure only as a null or -1; the owner asks here what it was.
uint32_t uMappingFailure(const cFileMapping* oObj);
// Unmaps the view (flushing it with the flush option), frees the record,
// clears *oObj (null does nothing) and tells whether the last pages reached
// the file: the failed flush or unmap's result (44, its report printed, the
// error kept in uFailure until the record goes), else 0. The owner of a file
// being completed closes its mapping with this.
rc_t rcCloseFileMapping(cFileMapping** oObj);
// The same for a mapping whose file is failing or thrown away: nothing to
// report.
void vFileMapping(cFileMapping** oObj);
// The room of the current window for writes in place by the view's one
// writer (see above); its position is the offset in the window.
cCache* pMappingRoom(cFileMapping* oObj);
// Maps the current window, unmaps it, moves to the next window.
rc_t rcAllocateMap(cFileMapping* oObj);
rc_t rcFreeMap(cFileMapping* oObj);
rc_t rcSwitchMapView(cFileMapping* oObj);

// The six buffer operations (see cCache.h). Fill and copy return the address
// just after the bytes in the current view, or null when a window could not
// be mapped (the position then stands where the last good window ended).
uint64_t iGetPosMapping(void* oObj);
void* lpGetViewMapping(void* oObj);
void vSkipMapping(void* oObj, int64_t n);
void* lpMemSetMapping(void* oObj, int c, uint64_t n);
void* lpMemCpyMapping(void* oObj, const void* pvSrc, uint64_t n);
int iPrintFmtMapping(void* oObj, const char* szFmt, ...) QM_PRINTF(2, 3);
