/*
** Probe of the client-library binding, run by the binding tests in a child
** process with the LD_LIBRARY_PATH under test: binds the library, prints what
** the binding found on one line, optionally creates and frees one
** environment (argument "env", so the client reads its settings), releases
** the library and exits with the binding's result.
**
**   RESULT rc=<n> ver=<text> exe=<path>|- lib=<path>|- resolved=<n> missing=<names>
*/
#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/qmOciCommon.h"

int main(int argc, char** argv) {
  bool bEnv = argc > 1 && strcmp(argv[1], "env") == 0;
  char szVer[kOciVerSize] = "";
  char szExe[kMaxPath] = "";
  char szLib[kMaxPath] = "";
  int32_t iExe = -1;
  int32_t iLib = -1;
  rc_t rc = rcImportOciLibrary(szVer, szExe, &iExe, szLib, &iLib);
  int iResolved = 0;
  std::string sMissing;
#define PROBE_COUNT(name)                    \
  if (gOci.name != nullptr) {                \
    iResolved++;                             \
  } else {                                   \
    sMissing += sMissing.empty() ? "" : ","; \
    sMissing += #name;                       \
  }
  QM_OCI_ENTRY_POINTS(PROBE_COUNT)
#undef PROBE_COUNT
  FILE* fp = vEnsureOut();
  fprintf(fp, "RESULT rc=%d ver=%s exe=%s lib=%s resolved=%d missing=%s local=%s\n", rc, szVer,
          iExe > 0 && static_cast<size_t>(iExe) == strlen(szExe) ? szExe : "-",
          iLib > 0 && static_cast<size_t>(iLib) == strlen(szLib) ? szLib : "-", iResolved,
          sMissing.c_str(), szLocalOciVer);
  fflush(fp);
  if (rc == kRcOk && bEnv) {
    OCIEnv* envhp = nullptr;
    cOciErr* oOciErr = nullptr;
    rc = rcCreateEnv(&envhp, &oOciErr, OCI_THREADED | OCI_OBJECT);
    vHandleFree(&envhp, &oOciErr);
  }
  vReleaseOciLibrary();
  fprintf(fp, "RELEASED\n");
  fflush(fp);
  return rc;
}
