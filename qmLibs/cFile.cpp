/*
** The fronts of the file family and its record (see cFile.h). The makers live
** with their implementations: cFileBase.cpp, cFileLocProc.cpp and
** cFileNamedPipe.cpp.
*/
#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"

#include <cstdlib>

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

rc_t rcPrintFmtFile(cFile* oObj, const char* szFormat, ...) {
  QM_FILE_SLOT(oObj, rcPrintFmtFile);
  assert(szFormat != nullptr);
  va_list ap;
  va_start(ap, szFormat);
  rc_t rc = oObj->rcPrintFmtFile(oObj->oImpl, szFormat, ap);
  va_end(ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPutsFile(cFile* oObj, const char* szStr) {
  QM_FILE_SLOT(oObj, rcPutsFile);
  assert(szStr != nullptr);
  rc_t rc = oObj->rcPutsFile(oObj->oImpl, szStr);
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
