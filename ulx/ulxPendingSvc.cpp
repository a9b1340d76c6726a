/*
** The connection's entries while the service object (qmLibs/cOciSvc.cpp)
** has not joined the build: opening fails with a message and result 56.
** The build takes this file only while qmLibs/cOciSvc.cpp or a module it
** stands on is missing (ulx/CMakeLists.txt).
*/
#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"

rc_t rcOciSvc(cOciSvc** oNew, const char* szConnStr) {
  assert(oNew != nullptr && "oNew");
  assert(szConnStr != nullptr && "szConnStr");
  *oNew = nullptr;
  fprintf(vEnsureOut(), "%s 接続オブジェクト (%s) はこの版にはまだ組み込まれていません。\n", "Error -",
          "rcOciSvc");
  fflush(gOut);
  QM_ABEND();
  return kRcNotSupported;
}
void vOciSvc(cOciSvc** oObj) {
  if (oObj != nullptr) *oObj = nullptr;
}
int iCmpCompat(const cOciSvc* oObj, const char* szRelease, size_t n) {
  return strncmp(oObj->szCompat, szRelease, n);
}
void vBreakOciSvc(cOciSvc* oObj) { (void)oObj; }
