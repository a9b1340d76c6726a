/*
** cFileNamedPipe: the cFile implementation for the server end of a named
** pipe. It makes the pipe, waits until the other side has opened it, and then
** serves writes like a file. The stream locator uses it to send unload
** output to a loader that reads the pipe as its input file.
**
** Linux: the pipe is a FIFO made with mode 0600 (an existing FIFO is reused,
** another kind of file of that name is refused with error 80) and opened for
** writing, which waits for a reader: the reader is the "client". A FIFO
** carries one direction only, so reads are an operation this file does not
** offer (56). The FIFO this file made is removed when it is closed. SIGPIPE
** is ignored: a reader that goes away makes writes fail with a broken pipe
** (109), which is reported.
**
** Ownership: made by rcMakeFileNamedPipeVa (cFile.h), released by vFile.
** Thread-safety: one lock serialises all operations of a pipe; making it
** blocks the calling thread until a reader has opened it.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cFile.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cCriticalSection;

// The longest pipe name (bytes, after formatting).
constexpr uint32_t kMaxPipeName = 260;
// The limit of formatted writes (terminator included) and the chunk of
// writes.
constexpr uint32_t kNamedPipeFmtBuf = 262144;
constexpr uint32_t kNamedPipeBufSize = 65536;

struct cFileNamedPipe {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  char szPipeName[kMaxPipeName + 1];
  cCriticalSection* oLock;
  int hPipe;                 // the write end, -1 while not connected
  int64_t iAttr;             // the word of slots 1 and 2
  uint64_t iBytes;           // bytes written
  uint64_t* piBytes;
  // The pipe information read after connecting.
  uint32_t iFlags;
  uint32_t iOutBufferSize;
  uint32_t iInBufferSize;
  uint32_t iMaxInstances;
  uint32_t bCreated;         // this file made the FIFO (removed at close)
};

// The constructor behind rcMakeFileNamedPipeVa.
rc_t rcFileNamedPipe(cFile* oFile, uint64_t* piBytes, const char* szPipeName, va_list ap)
    QM_PRINTF(3, 0);

// The slots.
rc_t rcGetAttrFileNamedPipe(void* oImpl, int32_t iAttr, int64_t* piValue);
rc_t rcSetAttrFileNamedPipe(void* oImpl, int32_t iAttr, int64_t iValue);
const char* lpGetFilenameNamedPipe(void* oImpl);
uint64_t iGetFileBytesNamedPipe(void* oImpl);
rc_t rcWriteFileNamedPipe(void* oImpl, const void* sStr, uint32_t iLen);
int32_t iGetsFileNamedPipe(void* oImpl, uint32_t iSize, char* szBuf);
rc_t rcReadFileNamedPipe(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead);
rc_t rcWaitForFileNamedPipe(void* oImpl, uint32_t iMs, uint32_t* piResult);
void vFileNamedPipe(void** poImpl);
