/*
** cCredReader: the credential file turned into a connect string by the
** credential tool (see cCredReader.h). The tool is a child-process file
** (cFileLocProc) whose standard output is read line by line; its exit code
** arrives when the file is closed.
**
** The connect string is a password: it goes only into the caller's buffer.
** The copy of the output kept for the failure message has that line masked.
*/
#include "qmLibs/cCredReader.h"

#include <cstdlib>
#include <cstring>

#include "platform/pfSystem.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kToolName[] = "lockbox";
const char kWindowTitle[] = "資格証明ファイル読み取り";
// The marker line before the connect string, spelled as the tool spells it.
const char kMarker[] = "Coonect string is:";

// True for the marker line with its line end (CR LF, or LF alone).
bool bIsMarker(const char* szLine) {
  size_t n = sizeof(kMarker) - 1;
  return strncmp(szLine, kMarker, n) == 0 &&
         (strcmp(szLine + n, "\r\n") == 0 || strcmp(szLine + n, "\n") == 0);
}

// The directory of the running program (from /proc/self/exe), without the
// trailing slash. 0, or 25 when the path cannot be read or is too long.
rc_t rcOwnDirectory(char* szDir, size_t iSize) {
  char szExe[kMaxPath];
  size_t n = pf::iGetModuleFileName(szExe, sizeof(szExe));
  if (n == 0) {
    return rcOwnPathTooLong(nullptr, true);
  }
  char* pSlash = strrchr(szExe, '/');
  size_t iDir = pSlash == nullptr ? 0 : size_t(pSlash - szExe);
  if (iDir >= iSize) {
    return rcOwnPathTooLong(nullptr, true);
  }
  memcpy(szDir, szExe, iDir);
  szDir[iDir] = '\0';
  return kRcOk;
}

// One line of the tool's output: the marker, the connect string after it, or
// free text. Every line goes to the kept output, the connect string masked.
rc_t rcOnLine(cCredReader* oObj, int32_t iLine, size_t iConnectTo) {
  char* szLine = oObj->szLine;
  if (iLine < 0 || iLine > kCredLineSize - 1 ||
      (iLine == kCredLineSize - 1 && szLine[iLine - 1] != '\n')) {
    rcOverrun(oObj->oSingleton);
    return kRcOverrun;
  }
  if (bIsMarker(szLine)) {
    oObj->bNextIsConnect = 1;
  } else if (oObj->bNextIsConnect) {
    oObj->bNextIsConnect = 0;
    size_t iText = strcspn(szLine, "\r\n");
    if (iText >= iConnectTo) {
      rcOverrun(oObj->oSingleton, int(iConnectTo) - 1);
      memset(szLine, 0, size_t(iLine));
      return kRcOverrun;
    }
    memcpy(oObj->szConnect, szLine, iText);
    oObj->szConnect[iText] = '\0';
    oObj->bConnectFound = 1;
    memset(szLine, '*', iText);
  }
  return rcAppendRowsVector(oObj->oOutput, szLine, uint32_t(iLine));
}

// The tool's program name from the display text: up to and including the
// closing quote when it begins with one, else up to the first blank.
void vProgramName(const char* szDisplay, char* szName, size_t iSize) {
  size_t n = 0;
  if (szDisplay[0] == '"') {
    const char* pEnd = strchr(szDisplay + 1, '"');
    n = pEnd == nullptr ? strlen(szDisplay) : size_t(pEnd - szDisplay) + 1;
  } else {
    n = strcspn(szDisplay, " ");
  }
  snprintf(szName, iSize, "%.*s", int(n), szDisplay);
}

}  // namespace

rc_t rcCredReader(cCredReader** oNew, const char* szToolDir, const char* szCredFName,
                  char* szConnectTo, size_t iConnectTo) {
  assert(oNew != nullptr && "oNew");
  assert(szCredFName != nullptr && "szCredFName");
  assert(szConnectTo != nullptr && iConnectTo > 0 && "szConnectTo");
  *oNew = nullptr;
  if (rcChkFileExists(szCredFName) != kRcOk) {
    QM_ABEND();
    return kRcNotFound;
  }
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cCredReader* oObj = *oNew;
  cFile* oFile = nullptr;
  char szDir[kMaxPath];
  iPrintSafeConsole(oObj->oSingleton, "%s Credential file: %s\n", "Information -", szCredFName);
  rc = rcVector(&oObj->oOutput, 1, kCredLineSize, 0);
  if (rc == kRcOk) {
    if (szToolDir != nullptr && szToolDir[0] != '\0') {
      int n = snprintf(szDir, sizeof(szDir), "%s", szToolDir);
      if (n < 0 || size_t(n) >= sizeof(szDir)) {
        rc = rcOwnPathTooLong(oObj->oSingleton, true);
      }
    } else {
      rc = rcOwnDirectory(szDir, sizeof(szDir));
    }
  }
  if (rc == kRcOk) {
    rc = rcMakeFileLocProcList(&oFile, nullptr, kWindowTitle, 0, &oObj->iExitCode, nullptr,
                               nullptr, nullptr, nullptr, 1, "\"%s%c%s\" /f \"%s\" /inv", szDir,
                               '/', kToolName, szCredFName);
  }
  if (rc == kRcOk) {
    snprintf(oObj->szDisplay, sizeof(oObj->szDisplay), "%s", lpGetFilename(oFile));
    // A line read hands back what the pipe holds, which may be a piece of a
    // line while the tool is still writing: pieces are joined up to the line
    // feed (or the end of the output) before the line is looked at. Reading
    // goes on to the end even after a bad line, so that the tool never blocks
    // on a full pipe while it is being waited for.
    int32_t iFill = 0;
    for (;;) {
      int32_t iGot = iGetsFile(oFile, uint32_t(kCredLineSize - iFill), oObj->szLine + iFill);
      if (iGot < 0 && rc == kRcOk) rc = kRcSysCall;  // reported by the read
      if (iGot <= 0) {
        if (iFill > 0 && rc == kRcOk) rc = rcOnLine(oObj, iFill, iConnectTo);
        break;
      }
      iFill += iGot;
      if (oObj->szLine[iFill - 1] != '\n' && iFill < kCredLineSize - 1) continue;
      if (rc == kRcOk) rc = rcOnLine(oObj, iFill, iConnectTo);
      iFill = 0;
    }
    memset(oObj->szLine, 0, sizeof(oObj->szLine));
  }
  if (rc == kRcOk) rc = rcAllocCStr(oObj->oOutput, &oObj->szOutput, &oObj->iOutput);
  if (oFile != nullptr) vFile(&oFile);  // waits for the tool; its exit code arrives
  if (rc == kRcOk && (oObj->iExitCode != 0 || !oObj->bConnectFound)) {
    char szName[kMaxPath];
    vProgramName(oObj->szDisplay, szName, sizeof(szName));
    iPrintSafeConsole(oObj->oSingleton,
                      "%s 子プロセスが異常終了しました。rc=%d\nコマンドライン:%s\n子プロセスの標準出力:\n%s",
                      "Error -", int(oObj->iExitCode), szName, oObj->szOutput);
    rc = kRcChildFailed;
  }
  // The caller's buffer receives the connect string only on success.
  if (rc == kRcOk) memcpy(szConnectTo, oObj->szConnect, strlen(oObj->szConnect) + 1);
  memset(oObj->szConnect, 0, sizeof(oObj->szConnect));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vCredReader(cCredReader** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  cCredReader* o = *oObj;
  free(o->szOutput);
  vVector(&o->oOutput);
  // The record held a connect string: wiped before the block goes back (the
  // reference survives the wipe, to be dropped with the block).
  cSingleton* oSingleton = o->oSingleton;
  memset(o, 0, sizeof(*o));
  o->oSingleton = oSingleton;
  vFreeRecord(oObj);
}
