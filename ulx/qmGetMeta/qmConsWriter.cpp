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

std::string sConsStateWords(const char* szDeferrable, const char* szDeferred, bool bEnabled, bool bStatusText,
                            const char* szValidated) {
  assert(szDeferrable != nullptr && szDeferred != nullptr && szValidated != nullptr);
  std::string s;
  auto add = [&](const char* w) {
    if (!s.empty()) s += ' ';
    s += w;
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
  return s;
}
