/*
** cFileBase: the cFile implementation for disk files and for standard output.
** Every write goes through a write cache of a fixed size that mirrors one
** block of the file; full blocks are written whole, synchronously or as
** overlapped writes whose buffers come from a pool of cOverlap blocks, and
** the tail is written when the file is closed. Moves are block-wise: the
** cache is written back to its own block and the target block read in, so a
** move never loses data. With the mapping option the file is written through
** a cFileMapping instead. The console variant shares one process-wide cache
** that is written out when full and when a console file is closed
** (rcCloseConsole returns a failure there as 7; vFile marks the run failed);
** at process exit only what was written after the last close.
**
** Linux: overlapped writes complete on the issuing thread (a positioned
** write, then the completion routine queued to that thread), behind the same
** interface; no buffering is O_DIRECT, with a warning and buffered I/O where
** the file system refuses it; the share mode is an flock lock (pfFile.h).
**
** Ownership: made by rcMakeFileBase / rcMakeAttachedConsole (cFile.h) and
** released by vFile. Thread-safety: every slot takes the file lock (the
** console lock for the console), so several threads may write one file;
** completion routines take the completion lock and the pool's lock only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cFile.h"

struct cSingleton;
struct cCriticalSection;
struct cCache;

// Windows create options kept in iCreateOptions.
enum : uint32_t {
  kFileAttributeNormal = 0x80u,
  kFileFlagNoBuffering = 0x20000000u,
  kFileFlagOverlapped = 0x40000000u,
};

// The end of file of unbuffered files moves in steps of this size.
constexpr uint64_t kEofStep = 0x8000000u;
// Disk files start the write-back of their data in steps of this many bytes,
// so that the sync at their close (a file under a temporary name) waits for
// the last step only.
constexpr uint64_t kWriteBackStep = 0x800000u;

enum eWriteMethod : uint32_t { kWriteSync = 0, kWriteOverlapped = 1 };

struct cFileBase {
  int hFile;                       // descriptor, -1 while not open
  uint32_t iCreateOptions;         // kFileAttributeNormal | no buffering | overlapped
  int64_t iAttr;                   // the word of slots 1 and 2
  cSingleton* oSingleton;
  cCriticalSection* oLock;         // file lock (the console: the console lock)
  cCriticalSection* oCompLock;     // completion lock (disk files)
  char szFileName[kMaxPath];       // at most 259 bytes; "STDOUT" for the console
  uint32_t iDesiredAccess;
  uint64_t iBytesTransferred;      // everything written or read through the handle
  uint64_t* piBytes;               // the caller's counter, added to at close
  char* lpLineBuf;                 // sector-aligned: line reads; made by the first
                                   // (a disk file's), null before
  void* pLineBufRaw;
  uint32_t iLineBufSize;
  cCache* oCache;                  // the write cache: the block at iBlockPos
  void* pCacheRaw;                 // its aligned memory (disk files)
  uint32_t iCacheSize;
  cPool* oOverlapPool;             // cOverlap blocks, or none
  uint64_t iNextOffset;            // next overlapped offset; the mapping's position
  uint64_t iBlockPos;              // file offset of the block that the cache mirrors
  uint64_t iBlockHigh;             // bytes of that block that hold data
  uint32_t bBlockDirty;            // the cache holds bytes not yet written
  uint64_t iHighest;               // end of the data written so far (size on disk)
  uint64_t iSizeAtOpen;            // the file's size when it was opened
  uint64_t iEofMark;               // where the end of file was last set
  uint64_t iWriteBackMark;         // data before it is on its way to the device
  uint32_t iWriteMethod;           // eWriteMethod
  uint32_t iIssued;                // overlapped writes issued
  uint32_t iCompleted;             // and completed
  uint32_t iFileType;              // pf::kFileTypeDisk, kFileTypeChar, ...
  uint32_t bOpened;
  uint32_t bConsole;
  uint32_t iDirectAlign;           // write alignment while O_DIRECT is on, else 0
  // Volume geometry.
  uint32_t iSectorsPerCluster;
  uint32_t iBytesPerSector;
  uint32_t iFreeClusters;
  uint32_t iTotalClusters;
  uint32_t iMapping;               // the mapping option
  cFileMapping* oMapping;
};

// The constructors behind rcMakeFileBase and rcMakeAttachedConsole.
rc_t rcFileBase(cFile* oFile, const char* szFileName, uint32_t iDesiredAccess,
                uint32_t iCreationDisposition, uint64_t* piBytes, cPool* oOverlapPool,
                uint32_t iCacheSize, uint32_t iNoBuffering, uint32_t iMapping,
                cFileMapping** oMapping);
rc_t rcAttachedConsole(cFile* oFile, uint64_t* piBytes, uint32_t iCacheSize);

// Writes the cached tail at its block and sets the end of file after the
// last byte written (called by vFileBase under the file lock).
rc_t rcFlushCacheEnd(cFileBase* oObj);
// Forgets the cached tail of a file that is being dropped (its bytes will
// never be read), and unmaps a mapped view without flushing it: its close
// then writes nothing that could fail. Takes the file lock.
void vDiscardCacheEnd(cFileBase* oObj);
// Reads the volume geometry of the volume that holds the file.
rc_t rcRetrieveDiskSpaceInfo(cFileBase* oObj);

// The slots.
rc_t rcGetAttrFileBase(void* oImpl, int32_t iAttr, int64_t* piValue);
rc_t rcSetAttrFileBase(void* oImpl, int32_t iAttr, int64_t iValue);
const char* lpGetFilenameBase(void* oImpl);
uint64_t iGetFileBytesBase(void* oImpl);
rc_t rcSetPointerFileBase(void* oImpl, int64_t iPos, uint32_t iMethod, uint64_t* piNewPos);
rc_t rcWriteFileBase(void* oImpl, const void* sStr, uint32_t iLen);
rc_t rcCancelIoFileBase(void* oImpl);
int32_t iGetsFileBase(void* oImpl, uint32_t iSize, char* szBuf);
rc_t rcReadFileBase(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead);
rc_t rcWaitForFileBase(void* oImpl, uint32_t iMs, uint32_t* piResult);
void vFileBase(void** poImpl);

// The completion routine of overlapped writes: counts the write, adds its
// bytes and returns the block to its pool. Runs on the issuing thread.
void vCommonIoCompletion(uint32_t iErrorCode, uint32_t iActual, void* lpOverlapped);
