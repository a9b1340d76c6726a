/*
** Disk space of a volume and space reservation in a file: the stand-ins for
** GetDiskFreeSpaceEx/GetDiskFreeSpace and for the space a file mapping takes
** when it extends its file. Used by the unload buffers (cFileMapping), the
** disk files and the free-space wrapper of qmLibs.
**
** Both operations go through a replaceable table (tDiskOps) so that tests
** can simulate a full disk: pSetDiskOps installs a table of their own, and
** pSetDiskOps(nullptr) brings back the system's (statvfs, posix_fallocate).
** Reserving the space of a mapped window before writing through it turns a
** full disk into error 112 at the reservation instead of a SIGBUS at the
** first store into the page.
**
** Thread-safety: the query functions may run on any thread; pSetDiskOps is
** for tests and start-up (an atomic swap; the old table stays valid).
*/
#pragma once
#include <cstdint>

namespace pf {

// The space of the volume that holds a path.
struct tDiskSpace {
  uint64_t iBytesAvailable;  // free bytes the caller may use
  uint64_t iTotalBytes;      // size of the volume
  uint64_t iFreeBytes;       // free bytes, those reserved for root included
  uint32_t iBlockSize;       // the volume's allocation unit in bytes
};

// The replaceable operations; each returns 0 or an errno value.
struct tDiskOps {
  // Fills *pOut for the volume of szPath (a file or a directory).
  int (*iQuerySpace)(const char* szPath, tDiskSpace* pOut);
  // Makes sure that bytes [iOffset, iOffset + iLength) of the open file fd
  // are allocated on disk, extending the file when it is shorter.
  int (*iReserve)(int fd, uint64_t iOffset, uint64_t iLength);
};

// Installs a table (nullptr: the system's); returns the one that was in use.
const tDiskOps* pSetDiskOps(const tDiskOps* pOps);
// The system's own table, for a test table that forwards to it.
const tDiskOps* pSystemDiskOps();

// The space of the volume of szPath. False with the last error set (2 for a
// missing path, ...).
bool bGetDiskSpace(const char* szPath, tDiskSpace* pOut);
// Reserves file space as tDiskOps::iReserve. False with the last error set:
// 112 when the disk is full.
bool bReserveFileSpace(int fd, uint64_t iOffset, uint64_t iLength);

}  // namespace pf
