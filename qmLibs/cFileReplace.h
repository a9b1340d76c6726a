/*
** cFileReplace: a disk file written under a temporary name beside its final
** name and renamed over it only when it is complete. A run that fails or is
** interrupted half-way leaves the earlier file of that name as it was; the
** final name never shows a part-written file. Scripts, reports and data
** files of ulx are written this way.
**
**   cFileReplace* oRep = nullptr;
**   cFile* oFile = nullptr;              // borrowed: owned by oRep
**   rc = rcFileReplace(&oRep, szPath, kFileReplacePlain, &iBytes, 65536, &oFile);
**   ... rcPrintFmtFile(oFile, ...) ...
**   if (rc == kRcOk) rc = rcCommitFileReplace(oRep);  // complete: rename
**   vFileReplace(&oRep);                 // not committed: temporary removed
**
** The temporary is "_<program>_<pid>_<n>.tmp" in the final name's directory
** (same file system, so the rename is one step), created exclusively (never
** through a link), mode 0600 while it is written. At the commit it gets its
** final mode: the user's umask for a plain file, 0600 for a file that holds
** a password (kFileReplaceSecret). Its data reaches the device before the
** rename, so a crash leaves the old file or the whole new one: the commit
** syncs it, or (kFileReplaceUnsynced) it is written without the page cache,
** each write on the device when it returns.
**
** An existing final file that is read-only or a directory is refused at
** the start with the message a direct open gives (result 44); one that is
** no regular file (a device such as /dev/null, a FIFO, a socket: shared
** with others, never ours to replace) likewise, with the reason as the
** message's text. Nothing is created then.
**
** Ownership: rcFileReplace stores a new record in *oNew also when it fails;
** the caller always releases it with vFileReplace. The cFile handed back is
** the record's: valid until the commit or vFileReplace, never released by
** the caller. Thread-safety: writes through the cFile follow cFileBase (any
** thread); the commit and release belong to the owner's thread.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cFile.h"
#include "qmLibs/qmBase.h"

struct cSingleton;

// What the file holds, and so its mode once complete; kFileReplaceUnsynced
// may be added to either.
enum : uint32_t {
  kFileReplacePlain = 0,   // the user's umask (0666 less it)
  kFileReplaceSecret = 1,  // a password: 0600
  // Written without the page cache (kFileNoBuffering, where the file system
  // takes it) and completed without a sync: for files made by the thousand
  // (the value files of a LOB unload), where a sync each would cost more
  // than their writes.
  kFileReplaceUnsynced = 2,
};

struct cFileReplace {
  cSingleton* oSingleton;
  cFile* oFile;                // the temporary, open for writing; null once closed
  char szPath[kMaxPath];       // the final name
  char szTmpPath[kMaxPath];    // the temporary beside it
  uint32_t iKind;              // kFileReplacePlain or kFileReplaceSecret, with kFileReplaceUnsynced
  uint32_t bCreated;           // the temporary exists and is ours to remove
  uint32_t bCommitted;         // renamed over the final name
  uint32_t bFinished;          // rcFinishFileReplace ran: the commit only closes and renames
  rc_t rcFinished;             // its result, which the commit returns as its own
};

// Creates the temporary for szPath (a disk file written through a cache of
// iCacheSize bytes, as rcMakeFileBase) and hands back its cFile in *oFile.
// piBytes (optional) receives the bytes written when the file closes.
// Failures print their message and return: 15 a name too long, 44 a failed
// system call (the final file read-only or a directory, the temporary not
// creatable), 5 no memory, or rcMakeFileBase's code.
rc_t rcFileReplace(cFileReplace** oNew, const char* szPath, uint32_t iKind, uint64_t* piBytes,
                   uint32_t iCacheSize, cFile** oFile);
// The same for a data file of the unload engine: its full blocks go out as
// overlapped writes through the blocks of oOverlapPool (optional, blocks of
// iCacheSize bytes), or, with iMapping 1 or 2, it is written through the
// mapped view handed back in *oMapping (owned by the file; unmapped at the
// commit, before the end of the file is set and the file synced).
rc_t rcFileReplaceIo(cFileReplace** oNew, const char* szPath, uint32_t iKind, uint64_t* piBytes,
                     uint32_t iCacheSize, cPool* oOverlapPool, uint32_t iMapping, cFile** oFile,
                     cFileMapping** oMapping);
// Completes the file: writes its cached tail, syncs it (unless unsynced),
// closes it, gives it its final mode and renames it over the final name. A
// failure removes the temporary and leaves the final name as it was: 7 (the
// tail or the sync did not reach the device: a failed write), 44 (the
// mode), 19 (rename), with the message. Called once, also after
// rcCloseFileReplace.
rc_t rcCommitFileReplace(cFileReplace* oObj);
// Completes the file's writing now (the cached tail, the final mode and
// the sync, as at the commit) and keeps it open; the commit then only
// closes and renames it, and a failure here is the commit's failure (it
// drops the temporary then, with the message of the failed step printed
// here). For an owner that commits under a lock other writers wait on:
// the sync, which waits for the device, runs before that lock is taken.
// Nothing may be written to the file after it. Called at most once,
// before the commit.
void vFinishFileReplace(cFileReplace* oObj);
// Completes the file's writing now and closes it, for a writer that makes
// many files and names them all at the end (no descriptor stays open): the
// cached tail, the final mode and the sync as at the commit, which then
// only renames. A failure removes the temporary: 7 or 44 as above.
rc_t rcCloseFileReplace(cFileReplace* oObj);
// The final name (for messages).
const char* lpGetFileReplaceName(const cFileReplace* oObj);
// Closes the temporary and removes it unless it was committed, then frees
// the record and clears *oObj. A null pointer or record is ignored.
void vFileReplace(cFileReplace** oObj);
