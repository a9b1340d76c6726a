/*
** qmConsWriter: name clause and state words of constraints; see
** qmConsWriter.h.
*/
#include "ulx/qmGetMeta/qmConsWriter.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

rc_t rcWriteConsName(cFile* oFile, cOciSvc* oOciSvc, const char* szName, const char* szGenerated) {
  assert(oOciSvc != nullptr && szName != nullptr && szGenerated != nullptr);
  char szEncl[80];
  snprintf(szEncl, sizeof szEncl, "%s%s%s", QM_ENCL(oOciSvc, szName));
  if (strcmp(szGenerated, "USER NAME") == 0) return rcMetaPrintf(oFile, "constraint %-32s ", szEncl);
  rc_t rc = rcMetaPuts(oFile, "/* constraint ");
  if (rc == kRcOk) rc = rcMetaPutsInComment(oFile, szEncl);
  if (rc == kRcOk) rc = rcMetaPuts(oFile, " */ ");
  return rc;
}

void vConsStateWords(const char* szDeferrable, const char* szDeferred, bool bEnabled, bool bStatusText,
                     const char* szValidated, char (&szOut)[kConsStateWords]) {
  assert(szDeferrable != nullptr && szDeferred != nullptr && szValidated != nullptr);
  size_t n = 0;
  szOut[0] = '\0';
  auto add = [&](const char* w) {
    const int k = snprintf(szOut + n, kConsStateWords - n, "%s%s", n != 0 ? " " : "", w);
    assert(k > 0 && n + static_cast<size_t>(k) < kConsStateWords && "the words fit");
    n += static_cast<size_t>(k);
  };
  if (strcmp(szDeferrable, "NOT DEFERRABLE") == 0)
    add("not deferrable");
  else if (szDeferrable[0] != '\0')
    add("deferrable");
  if (strcmp(szDeferred, "IMMEDIATE") == 0)
    add("initially immediate");
  else if (szDeferred[0] != '\0')
    add("initially deferred");
  if (bStatusText) add(bEnabled ? "enable" : "disable");
  add(bEnabled && strcmp(szValidated, "VALIDATED") == 0 ? "validate" : "novalidate");
}
