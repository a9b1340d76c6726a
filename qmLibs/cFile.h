/*
** cFile: the one handle through which ulx writes its scripts, reports and
** data files and reads its input files, whatever lies behind it: a disk file
** or the console (cFileBase), a child process fed through pipes
** (cFileLocProc) or a named pipe (cFileNamedPipe). A cFile is a record of an
** implementation object, the limit of its formatted writes and eleven
** operation slots; the makers below fill them, callers use the fronts and
** never touch the implementation. The three write fronts share one path:
** the front formats (and checks the limit) once for every implementation,
** then hands the bytes to the implementation's single write operation.
**
** Ownership: a maker stores a new record in the caller's pointer, also when
** the implementation failed half-way; the caller always releases it with
** vFile, which clears the pointer.
** Thread-safety: each implementation serialises its own operations with its
** locks (see its header); the record itself is not changed after the maker.
** Preconditions: the fronts assert the record, the slot and oImpl.
*/
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/pfFile.h"
#include "qmLibs/qmBase.h"

struct cPool;         // pools of overlap blocks and worker threads
struct cFileMapping;  // the mapped-view writer of data files

// Desired access, creation disposition and move methods, with the values of
// the system the callers were written for.
enum : uint32_t {
  GENERIC_READ = pf::kGenericRead,
  GENERIC_WRITE = pf::kGenericWrite,
  FILE_SHARE_READ = pf::kShareRead,
  FILE_SHARE_WRITE = pf::kShareWrite,
  CREATE_NEW = pf::kCreateNew,
  CREATE_ALWAYS = pf::kCreateAlways,
  OPEN_EXISTING = pf::kOpenExisting,
  OPEN_ALWAYS = pf::kOpenAlways,
  TRUNCATE_EXISTING = pf::kTruncateExisting,
  FILE_BEGIN = 0,
  FILE_CURRENT = 1,
  FILE_END = 2,
};

// The no-buffering option of rcMakeFileBase (any other value: buffered).
constexpr uint32_t kFileNoBuffering = 0x100000u;
// The exit code of a child that is still running.
constexpr uint32_t kStillActive = 259;
// Attributes defined by implementations (slots 1 and 2).
enum : int32_t {
  kAttrStdoutRead = 1,  // child process: read end of its standard output
  kAttrStderrRead = 2,  // child process: read end of its standard error
  kAttrPipeHandle = 3,  // named pipe: the pipe's descriptor
};

struct cFile {
  void* oImpl;
  // The longest formatted write plus its terminator; a longer one is refused
  // with the overrun message naming this number.
  uint32_t iFmtLimit;
  // 1, 2: a defined attribute reads or writes its value; any other number
  // warns and reads or writes the implementation's one stored word.
  rc_t (*rcGetAttrFile)(void* oImpl, int32_t iAttr, int64_t* piValue);
  rc_t (*rcSetAttrFile)(void* oImpl, int32_t iAttr, int64_t iValue);
  // 3: the file's name (disk file), command line (child) or pipe name.
  const char* (*lpGetFilename)(void* oImpl);
  // 4: bytes written (disk files: on disk plus cached).
  uint64_t (*iGetFileBytes)(void* oImpl);
  // 5: move (method FILE_BEGIN, FILE_CURRENT, FILE_END); disk files only.
  rc_t (*rcSetPointerFile)(void* oImpl, int64_t iPos, uint32_t iMethod, uint64_t* piNewPos);
  // 6: the write: all iLen bytes, under the implementation's lock, with its
  // own report of a failure. Every write front ends here.
  rc_t (*rcWriteFile)(void* oImpl, const void* sStr, uint32_t iLen);
  // 7: cancel pending overlapped I/O.
  rc_t (*rcCancelIoFile)(void* oImpl);
  // 8: one line, its line feed included, of at most iSize - 1 bytes,
  // terminated; returns its length, 0 at the end, -1 when the read failed
  // (reported by the slot), so that a reader never takes a failure for the
  // end of its file.
  int32_t (*iGetsFile)(void* oImpl, uint32_t iSize, char* szBuf);
  // 9: read up to iLen bytes; *piRead receives the count (0 at the end).
  rc_t (*rcReadFile)(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead);
  // 10: wait (disk file, named pipe: sleep; child: for its end); *piResult
  // (optional) receives the wait's result.
  rc_t (*rcWaitForFile)(void* oImpl, uint32_t iMs, uint32_t* piResult);
  // 11: releases the implementation and clears *poImpl.
  void (*vDestructor)(void** poImpl);
};

// Fronts. Each rc front prints its own abnormal-end line when the slot fails
// and returns the slot's code. rcReadFile and rcWaitForFile have no front:
// callers call the slot with oImpl. rcPrintFmtFile formats first: a text that
// does not fit iFmtLimit is the overrun message and 11, and nothing is
// written; rcPutsFile writes the string without its terminator.
const char* lpGetFilename(cFile* oObj);
uint64_t iGetFileBytes(cFile* oObj);
int32_t iGetsFile(cFile* oObj, uint32_t iSize, char* szBuf);
rc_t rcSetPointerFile(cFile* oObj, int64_t iPos);  // from the start
rc_t rcPrintFmtFile(cFile* oObj, const char* szFormat, ...)
    QM_PRINTF(2, 3);
// The same with the format's arguments as a list.
rc_t rcVPrintFmtFile(cFile* oObj, const char* szFormat, va_list ap) QM_PRINTF(2, 0);
rc_t rcPutsFile(cFile* oObj, const char* szStr);
rc_t rcWriteFile(cFile* oObj, const void* sStr, uint32_t iLen);
rc_t rcCancelIoFile(cFile* oObj);

// A cleared record (all slots empty) in *oNew; out of memory: 5.
rc_t rcGetInstance(cFile** oNew);
// Calls the destructor slot, frees the record and clears *oObj; a null
// pointer is ignored (and cleared).
void vFile(cFile** oObj);

// Makers. Each allocates the record, fills the slots and builds the
// implementation; on failure the record stays in *oNew for vFile.

// A disk file (cFileBase.h). iShare, iReserved1 and iReserved2 are ignored
// (the share mode is FILE_SHARE_READ). piBytes (optional) receives the bytes
// transferred at close. oOverlapPool (optional): a pool of cOverlap blocks of
// iCacheSize bytes for overlapped writes. iNoBuffering: kFileNoBuffering or
// not. iMapping 1 or 2 writes through a cFileMapping handed back in
// *oMapping.
rc_t rcMakeFileBase(cFile** oNew, const char* szFileName, uint32_t iDesiredAccess,
                    uint32_t iShare, uint32_t iCreationDisposition, uint32_t iReserved1,
                    uint32_t iReserved2, uint64_t* piBytes, cPool* oOverlapPool,
                    uint32_t iCacheSize, uint32_t iNoBuffering, uint32_t iMapping,
                    cFileMapping** oMapping);
// Standard output with the process-wide console cache (cFileBase.h).
rc_t rcMakeAttachedConsole(cFile** oNew, uint32_t iReserved1, uint32_t iReserved2,
                           uint64_t* piBytes, uint32_t iReserved3, uint32_t iCacheSize);
// Releases a file of rcMakeAttachedConsole (null: nothing) after writing
// out the console cache: a standard output that refuses the bytes (a full
// disk, a reader gone) gives the file's message and 7, the failed write of
// the output. vFile alone does the same but can only mark the run failed.
rc_t rcCloseConsole(cFile** oObj);
// A child process (cFileLocProc.h): writes go to its standard input, reads
// come from its standard output; *piExitCode receives its exit code when
// the file is closed. szTitle and iShow are kept for the caller's sake only.
// szCommandLine is a non-empty format; callers with an array of values format
// the command line first and pass "%s".
rc_t rcMakeFileLocProcVa(cFile** oNew, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                         uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog,
                         cPool* oThrPool, const char* szMask, uint32_t iDisplay,
                         const char* szCommandLine, va_list ap)
    QM_PRINTF(11, 0);
rc_t rcMakeFileLocProcList(cFile** oNew, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                           uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog,
                           cPool* oThrPool, const char* szMask, uint32_t iDisplay,
                           const char* szCommandLine, ...)
    QM_PRINTF(11, 12);
// A named pipe (cFileNamedPipe.h): returns once the other side has opened it.
rc_t rcMakeFileNamedPipeVa(cFile** oNew, uint64_t* piBytes, const char* szPipeName, va_list ap)
    QM_PRINTF(3, 0);
