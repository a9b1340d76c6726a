/*
** The output stream, the error-line word and the abnormal-end report shared
** by every module of ulx (see qmBase.h).
*/
#include "qmLibs/qmBase.h"

#include "platform/pfFile.h"
#include "platform/pfTty.h"

FILE* gOut = nullptr;
std::atomic<int32_t> gErrLine{0};

FILE* vEnsureOut() {
  if (gOut == nullptr) gOut = stdout;
  return gOut;
}

bool bProgressShown() { return vEnsureOut() == stdout && pf::bIsTerminal(pf::iStreamFd(stdout)); }

void vAbnormalEnd(const char* szFunc, const char* szFile, int iLine) {
  gErrLine.store(iLine);
  FILE* fp = vEnsureOut();
  fprintf(fp, "関数 %s() が異常終了しました。(%s-%d)\n", szFunc, szFile, iLine);
  fflush(fp);
}
