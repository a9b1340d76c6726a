/*
** Entries of ulxFuncs.h whose modules have not joined the build yet. Each
** ends with a message that names the function and result 56 (an operation
** the program does not offer), never with a silent success. A module that
** brings its entry deletes the entry's line here.
*/
#include <cassert>

#include "qmLibs/qmBase.h"
#include "ulx/ulxFuncs.h"

namespace {
rc_t rcPending(const char* szWord, const char* szEntry, int iLine) {
  fprintf(vEnsureOut(), "%s 機能 %s (%s) はこの版にはまだ組み込まれていません。\n", "Error -",
          szWord, szEntry);
  fflush(gOut);
  vAbnormalEnd(szEntry, __FILE__, iLine);
  return kRcNotSupported;
}
}  // namespace

#define ULX_PENDING(entry, word) \
  rc_t entry(cOciSvc* oOciSvc) {  \
    assert(oOciSvc != nullptr && "oOciSvc"); \
    return rcPending(word, #entry, __LINE__); \
  }

ULX_PENDING(rcQuery, "QUERY")

