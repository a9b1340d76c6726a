/*
** The output stream, the error-line word and the abnormal-end report shared
** by every module of ulx (see qmBase.h).
*/
#include "qmLibs/qmBase.h"

#include "platform/pfFile.h"
#include "platform/pfTty.h"

FILE* gOut = nullptr;
std::atomic<int32_t> gErrLine{0};

namespace {
bool sbConsoleOnStderr = false;
}  // namespace

void vConsoleToStderr() {
  sbConsoleOnStderr = true;
  if (gOut == stdout) gOut = stderr;
}

FILE* pConsole() { return sbConsoleOnStderr ? stderr : stdout; }

FILE* vEnsureOut() {
  if (gOut == nullptr) gOut = pConsole();
  return gOut;
}

bool bOutIsConsole() { return vEnsureOut() == pConsole(); }

bool bProgressShown() { return bOutIsConsole() && pf::bIsTerminal(pf::iStreamFd(pConsole())); }

void vAbnormalEnd(const char* szFunc, const char* szFile, int iLine) {
  gErrLine.store(iLine);
  FILE* fp = vEnsureOut();
  fprintf(fp, "関数 %s() が異常終了しました。(%s-%d)\n", szFunc, szFile, iLine);
  fflush(fp);
}
