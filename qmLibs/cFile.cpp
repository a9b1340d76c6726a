/*
** The fronts of the file family and its record (see cFile.h). The makers live
** with their implementations: cFileBase.cpp, cFileLocProc.cpp and
** cFileNamedPipe.cpp. Formatting happens here, once for all of them.
*/
#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cSingleton.h"

// Asserts that the record and the slot exist and the implementation is built.
#define QM_FILE_SLOT(oObj, slot) \
  (assert((oObj) != nullptr && (oObj)->slot != nullptr && (oObj)->oImpl != nullptr))

const char* lpGetFilename(cFile* oObj) {
  QM_FILE_SLOT(oObj, lpGetFilename);
  return oObj->lpGetFilename(oObj->oImpl);
}

uint64_t iGetFileBytes(cFile* oObj) {
  QM_FILE_SLOT(oObj, iGetFileBytes);
  return oObj->iGetFileBytes(oObj->oImpl);
}

int32_t iGetsFile(cFile* oObj, uint32_t iSize, char* szBuf) {
  QM_FILE_SLOT(oObj, iGetsFile);
  assert(szBuf != nullptr);
  return oObj->iGetsFile(oObj->oImpl, iSize, szBuf);
}

rc_t rcSetPointerFile(cFile* oObj, int64_t iPos) {
  QM_FILE_SLOT(oObj, rcSetPointerFile);
  rc_t rc = oObj->rcSetPointerFile(oObj->oImpl, iPos, FILE_BEGIN, nullptr);
  if (rc != 0) QM_ABEND();
  return rc;
}

namespace {

// Most formatted writes are lines: they are formatted on the stack, and only
// a longer text takes a buffer of its own size.
constexpr size_t kFmtStack = 8192;

// The overrun report of a formatted write, under the console lock when the
// process object can be had.
rc_t rcFmtOverrun(uint32_t iLimit) {
  cSingleton* oS = nullptr;
  bool bObj = rcSingleton(&oS) == 0;
  rcOverrun(bObj ? oS : nullptr, iLimit);
  if (bObj) vSingleton(&oS);
  return kRcOverrun;
}

}  // namespace

// Formats and writes through the slot; both formatted fronts end here and add
// their own abnormal-end line.
QM_PRINTF(2, 0) static rc_t rcFmtWrite(cFile* oObj, const char* szFormat, va_list ap) {
  QM_FILE_SLOT(oObj, rcWriteFile);
  assert(szFormat != nullptr);
  char szStack[kFmtStack];
  char* szText = szStack;
  va_list ap2;
  va_copy(ap2, ap);
  rc_t rc = 0;
  int n = vsnprintf(szStack, sizeof szStack, szFormat, ap);
  if (n < 0 || static_cast<uint64_t>(n) >= oObj->iFmtLimit) {
    rc = rcFmtOverrun(oObj->iFmtLimit);
  } else if (static_cast<size_t>(n) >= sizeof szStack) {
    szText = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (szText == nullptr) rc = rcNoMemory(nullptr);
    else vsnprintf(szText, static_cast<size_t>(n) + 1, szFormat, ap2);
  }
  va_end(ap2);
  if (rc == 0) rc = oObj->rcWriteFile(oObj->oImpl, szText, static_cast<uint32_t>(n));
  if (szText != szStack) free(szText);
  return rc;
}

rc_t rcVPrintFmtFile(cFile* oObj, const char* szFormat, va_list ap) {
  rc_t rc = rcFmtWrite(oObj, szFormat, ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPrintFmtFile(cFile* oObj, const char* szFormat, ...) {
  va_list ap;
  va_start(ap, szFormat);
  rc_t rc = rcFmtWrite(oObj, szFormat, ap);
  va_end(ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPutsFile(cFile* oObj, const char* szStr) {
  QM_FILE_SLOT(oObj, rcWriteFile);
  assert(szStr != nullptr);
  rc_t rc = oObj->rcWriteFile(oObj->oImpl, szStr, static_cast<uint32_t>(strlen(szStr)));
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcWriteFile(cFile* oObj, const void* sStr, uint32_t iLen) {
  QM_FILE_SLOT(oObj, rcWriteFile);
  assert(sStr != nullptr || iLen == 0);
  rc_t rc = oObj->rcWriteFile(oObj->oImpl, sStr, iLen);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCancelIoFile(cFile* oObj) {
  QM_FILE_SLOT(oObj, rcCancelIoFile);
  rc_t rc = oObj->rcCancelIoFile(oObj->oImpl);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcGetInstance(cFile** oNew) {
  assert(oNew != nullptr);
  *oNew = static_cast<cFile*>(calloc(1, sizeof(cFile)));
  if (*oNew == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  return 0;
}

void vFile(cFile** oObj) {
  assert(oObj != nullptr);
  cFile* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  // A maker that failed before its constructor ran leaves no implementation.
  if (o->vDestructor != nullptr) o->vDestructor(&o->oImpl);
  free(o);
}
