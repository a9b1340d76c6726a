/*
** The failure reporter of system calls and the guarded wrappers (see
** qmWin32.h). The Windows error numbers come from the platform layer, which
** maps errno and keeps the system's text.
*/
#include "qmLibs/qmWin32.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pfCodePage.h"
#include "platform/pfDisk.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfLibrary.h"
#include "platform/pfSystem.h"
#include "platform/pfThread.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cSystemInfo.h"
#include "qmLibs/qmSettings.h"

namespace {

// Prints the report of a failed call with code uCode.
void vReport(uint32_t uCode) {
  char szMsg[512];
  pf::szErrorMessage(uCode, szMsg, sizeof szMsg);
  FILE* fp = vEnsureOut();
  if (szMsg[0] != '\0') {
    fprintf(fp, "%s Win32API の実行に失敗しました。Code=0x%x (%05d), Msg=%s\n", "Error -", uCode,
            static_cast<int>(uCode), szMsg);
  } else {
    fprintf(fp, "%s Win32API の実行に失敗しました。Code=0x%x (%05d), Msg=%s", "Error -", uCode,
            static_cast<int>(uCode), "No message.\n");
  }
  // Which call failed: the code alone does not say (a full disk strikes at
  // a write, a flush or a rename alike).
  const char* szCall = pf::szLastErrorCall();
  if (szCall[0] != '\0') fprintf(fp, "%s 失敗した呼び出し：%s\n", "Error -", szCall);
  fflush(fp);
}

void vOverrun(size_t iLimit) {
  rcOverrun(nullptr, iLimit);
}

// Appends n bytes to szOut (iSize bytes, *piPos used); false when they do
// not fit with the terminator.
bool bPut(char* szOut, size_t iSize, size_t* piPos, const char* p, size_t n) {
  if (*piPos + n >= iSize) return false;
  memcpy(szOut + *piPos, p, n);
  *piPos += n;
  szOut[*piPos] = '\0';
  return true;
}

bool bPutNum(char* szOut, size_t iSize, size_t* piPos, int iValue, int iWidth) {
  char sz[16];
  int n = snprintf(sz, sizeof sz, "%0*d", iWidth, iValue);
  return bPut(szOut, iSize, piPos, sz, static_cast<size_t>(n));
}

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};

// Formats the local time with a Windows date or time picture. Letters of
// the other kind are copied as they are; text in single quotes is literal.
// False when the result does not fit.
bool bFormatPicture(const char* szPicture, bool bDate, char* szOut, size_t iSize) {
  pf::tLocalTime t;
  pf::vGetLocalTime(&t);
  size_t iPos = 0;
  if (iSize == 0) return false;
  szOut[0] = '\0';
  for (const char* p = szPicture; *p != '\0';) {
    char c = *p;
    size_t n = 1;
    while (p[n] == c) n++;
    bool bOk = true;
    if (c == '\'') {
      const char* q = strchr(p + 1, '\'');
      size_t iLit = q != nullptr ? static_cast<size_t>(q - p - 1) : strlen(p + 1);
      bOk = bPut(szOut, iSize, &iPos, p + 1, iLit);
      p += iLit + 1 + (q != nullptr ? 1 : 0);
      if (!bOk) return false;
      continue;
    }
    if (bDate && c == 'd') {
      if (n <= 2) bOk = bPutNum(szOut, iSize, &iPos, t.iDay, static_cast<int>(n));
      else bOk = bPut(szOut, iSize, &iPos, kDays[t.iDayOfWeek], n == 3 ? 3 : strlen(kDays[t.iDayOfWeek]));
    } else if (bDate && c == 'M') {
      if (n <= 2) bOk = bPutNum(szOut, iSize, &iPos, t.iMonth, static_cast<int>(n));
      else bOk = bPut(szOut, iSize, &iPos, kMonths[t.iMonth - 1], n == 3 ? 3 : strlen(kMonths[t.iMonth - 1]));
    } else if (bDate && c == 'y') {
      if (n == 1) bOk = bPutNum(szOut, iSize, &iPos, t.iYear % 100, 1);
      else if (n == 2) bOk = bPutNum(szOut, iSize, &iPos, t.iYear % 100, 2);
      else bOk = bPutNum(szOut, iSize, &iPos, t.iYear, 4);
    } else if (bDate && c == 'g') {
      bOk = bPut(szOut, iSize, &iPos, "A.D.", 4);
    } else if (!bDate && (c == 'h' || c == 'H')) {
      int h = c == 'H' ? t.iHour : (t.iHour % 12 == 0 ? 12 : t.iHour % 12);
      bOk = bPutNum(szOut, iSize, &iPos, h, n >= 2 ? 2 : 1);
    } else if (!bDate && c == 'm') {
      bOk = bPutNum(szOut, iSize, &iPos, t.iMinute, n >= 2 ? 2 : 1);
    } else if (!bDate && c == 's') {
      bOk = bPutNum(szOut, iSize, &iPos, t.iSecond, n >= 2 ? 2 : 1);
    } else if (!bDate && c == 't') {
      const char* sz = t.iHour < 12 ? "AM" : "PM";
      bOk = bPut(szOut, iSize, &iPos, sz, n >= 2 ? 2 : 1);
    } else {
      bOk = bPut(szOut, iSize, &iPos, p, n);
    }
    if (!bOk) return false;
    p += n;
  }
  return true;
}

}  // namespace

rc_t rcChkWin32Api(bool bFailed) {
  vEnsureOut();
  if (!bFailed) return kRcOk;
  uint32_t uCode = pf::uGetLastError();
  if (uCode == pf::kErrHandleEof) return kRcOk;
  vReport(uCode);
  QM_ABEND();
  return kRcSysCall;
}

rc_t rcChkWin32ApiEx(bool bFailed, const uint32_t* aiIgnore, int iNumIgnore) {
  vEnsureOut();
  if (!bFailed) return kRcOk;
  uint32_t uCode = pf::uGetLastError();
  for (int i = 0; i < iNumIgnore; i++) {
    assert(aiIgnore != nullptr && "aiIgnore");
    if (aiIgnore[i] == uCode) return kRcOk;
  }
  vReport(uCode);
  QM_ABEND();
  return kRcSysCall;
}

rc_t rcGetDataFormat(const char* szPicture, size_t iSize, char* szOut) {
  assert(szPicture != nullptr && "szPicture");
  assert(szOut != nullptr && "szOut");
  if (!bFormatPicture(szPicture, true, szOut, iSize)) {
    if (iSize > 0) szOut[0] = '\0';
    vOverrun(iSize);
    QM_ABEND();
    return kRcOverrun;
  }
  return kRcOk;
}

rc_t rcGetTimeFormat(const char* szPicture, size_t iSize, char* szOut) {
  assert(szPicture != nullptr && "szPicture");
  assert(szOut != nullptr && "szOut");
  if (!bFormatPicture(szPicture, false, szOut, iSize)) {
    if (iSize > 0) szOut[0] = '\0';
    vOverrun(iSize);
    QM_ABEND();
    return kRcOverrun;
  }
  return kRcOk;
}

rc_t rcGetEnvirValue(const char* szName, size_t iSize, char* szOut) {
  assert(szName != nullptr && "szName");
  assert(szOut != nullptr && "szOut");
  if (iSize > 0) szOut[0] = '\0';
  const char* szValue = szEnv(szName);
  if (szValue == nullptr) {
    pf::vSetLastError(pf::kErrEnvvarNotFound);
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  size_t n = strlen(szValue);
  if (n >= iSize) {
    vOverrun(iSize);
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(szOut, szValue, n + 1);
  return kRcOk;
}

rc_t rcChkFileExists(const char* szPath) {
  assert(szPath != nullptr && "szPath");
  pf::tPathInfo rInfo;
  if (!pf::bPathInfo(szPath, true, &rInfo)) {
    rcChkWin32Api(true);
    fprintf(vEnsureOut(), "%s ファイルの名前：%s\n", "Error -", szPath);
    fflush(gOut);
    QM_ABEND();
    return kRcSysCall;
  }
  if (rInfo.bDirectory) {
    // A directory is not a file: the name line and the caller's failure.
    fprintf(vEnsureOut(), "%s ファイルの名前：%s\n", "Error -", szPath);
    fflush(gOut);
    QM_ABEND();
    return kRcSysCall;
  }
  return kRcOk;
}

rc_t rcGetPathDirectory(const char* szPath, char* szDir) {
  assert(szPath != nullptr && "szPath");
  assert(szDir != nullptr && "szDir");
  memset(szDir, 0, kMaxPath);
  // Last '/' outside a multi-byte sequence (UTF-8 continuation bytes never
  // equal '/', but step by sequences all the same).
  const char* pLast = nullptr;
  for (const char* p = szPath; *p != '\0';) {
    if (*p == '/') pLast = p;
    size_t n = pf::iUtf8SeqLen(static_cast<unsigned char>(*p));
    for (size_t i = 0; i < n && *p != '\0'; i++) p++;
  }
  if (pLast == nullptr) {
    szDir[0] = '.';
    return kRcOk;
  }
  size_t n = static_cast<size_t>(pLast - szPath);
  if (n == 0 || (szPath[0] == '/' && szPath[1] == '/' && n == 1)) n = 1;  // "/file"
  else if (szPath[0] == '/' && szPath[1] == '/') n++;  // "//host/share/x" keeps the slash
  if (n >= kMaxPath) {
    rcLongFileName(nullptr, n, kMaxPath - 1, szPath);
    memset(szDir, 0, kMaxPath);
    QM_ABEND();
    return kRcLongFileName;
  }
  memcpy(szDir, szPath, n);
  return kRcOk;
}

rc_t rcGetDiskFreeSpaceEx(const char* szDir, uint64_t* iBytesAvailable,
                          uint64_t* iNumberOfBytes) {
  assert(szDir != nullptr && "szDir");
  assert(iBytesAvailable != nullptr && "iBytesAvailable");
  assert(iNumberOfBytes != nullptr && "iNumberOfBytes");
  pf::tDiskSpace rSpace;
  if (!pf::bGetDiskSpace(szDir[0] != '\0' ? szDir : ".", &rSpace)) {
    rc_t rc = rcChkWin32Api(true);
    QM_ABEND();
    return rc != kRcOk ? rc : kRcSysCall;
  }
  *iBytesAvailable = rSpace.iBytesAvailable;
  *iNumberOfBytes = rSpace.iTotalBytes;
  return kRcOk;
}

rc_t rcGetFileAttributes(const char* szPath, uint32_t* puAttr, int* bIsDir) {
  assert(szPath != nullptr && "szPath");
  assert(bIsDir != nullptr && "bIsDir");
  pf::tPathInfo rInfo;
  if (!pf::bPathInfo(szPath, true, &rInfo)) {
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  if (puAttr != nullptr) *puAttr = rInfo.uMode;
  *bIsDir = rInfo.bDirectory ? 1 : 0;
  return kRcOk;
}

rc_t rcCheckDirectory(cSingleton* o, const char* szLabel, const char* szDir) {
  assert(szLabel != nullptr && szDir != nullptr && "arguments");
  int bIsDir = 0;
  rc_t rc = rcGetFileAttributes(szDir, nullptr, &bIsDir);
  if (rc != kRcOk) {
    iPrintSafeConsole(o, "%s %sに無効な値が指定されました。%s\n", "Error -", szLabel, szDir);
    // The usual case, a directory not made yet, says what to do.
    pf::tPathInfo rInfo;
    if (!pf::bPathInfo(szDir, true, &rInfo) &&
        (pf::uGetLastError() == pf::kErrFileNotFound || pf::uGetLastError() == pf::kErrPathNotFound))
      iPrintSafeConsole(o, "%s ディレクトリ %s がありません。作成してから実行するか、%sへ既存のディレクトリを指定して下さい。\n",
                        "Error -", szDir, szLabel);
    return rc;
  }
  if (!bIsDir) {
    iPrintSafeConsole(o, "%s %sには有効な%s名を指定してください。%s\n", "Error -", szLabel, "ディレクトリ", szDir);
    return kRcOutOfRange;
  }
  return kRcOk;
}

rc_t rcConvertMbsEncode(uint32_t iCpSrc, uint32_t iCpDst, const char* szSrc, size_t iSrc,
                        char** szDst, size_t* iDst) {
  assert(szSrc != nullptr && "szSrc");
  assert(szDst != nullptr && "szDst");
  if (iSrc == 0) iSrc = strlen(szSrc);
  if (!pf::bConvertCodePage(iCpSrc, iCpDst, szSrc, iSrc, szDst, iDst)) {
    if (pf::uGetLastError() == pf::kErrNotEnoughMemory) {
      rcNoMemory(nullptr);
      QM_ABEND();
      return kRcNoMemory;
    }
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  return kRcOk;
}

rc_t rcAjustEncodeToCsid(bool bUtf8, char* szText, size_t iCap, int32_t* iLen) {
  assert(szText != nullptr && "szText");
  assert(iLen != nullptr && "iLen");
  size_t n = static_cast<size_t>(*iLen);
  bool bAscii = true;
  for (size_t i = 0; i < n && bAscii; i++) {
    unsigned char c = static_cast<unsigned char>(szText[i]);
    bAscii = c >= 0x20 && c < 0x7F;
  }
  if (bAscii) return kRcOk;
  bool bBom = n >= 3 && memcmp(szText, "\xEF\xBB\xBF", 3) == 0;
  const char* pSrc = bBom ? szText + 3 : szText;
  size_t iSrc = bBom ? n - 3 : n;
  // The process code page is UTF-8; text that is not UTF-8 came from the
  // Windows side (code page 932).
  char* szNew = nullptr;
  size_t iNew = 0;
  rc_t rc = kRcOk;
  if (bUtf8) {
    if (bBom || pf::bIsUtf8(pSrc, iSrc)) {
      if (!bBom) return kRcOk;  // valid UTF-8 stays as it is
      memmove(szText, pSrc, iSrc);
      *iLen = static_cast<int32_t>(iSrc);
      return kRcOk;
    }
    rc = rcConvertMbsEncode(pf::kCpShiftJis, pf::kCpUtf8, pSrc, iSrc, &szNew, &iNew);
  } else {
    if (!bBom && !pf::bIsUtf8(pSrc, iSrc)) return kRcOk;  // already in its own code page
    rc = rcConvertMbsEncode(pf::kCpUtf8, pf::kCpAcp, pSrc, iSrc, &szNew, &iNew);
  }
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if (iNew > iCap || iNew > static_cast<size_t>(INT32_MAX)) {
    free(szNew);
    vOverrun(iCap);
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(szText, szNew, iNew);
  *iLen = static_cast<int32_t>(iNew);
  free(szNew);
  return kRcOk;
}

char* lpWideToMbs(const wchar_t* wszText) {
  assert(wszText != nullptr && "wszText");
  char* sz = pf::szWideToUtf8(wszText);
  if (sz == nullptr) rcChkWin32Api(true);
  return sz;
}

rc_t rcEnumNonMsCrtDlls(void* pvUnused, cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  char szSelf[PATH_MAX];
  if (pf::iGetModuleFileName(szSelf, sizeof szSelf) == 0) {
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  const char* szSystemTree = oObj->oSystemInfo != nullptr ? oObj->oSystemInfo->szWindowsDir : "/usr/";
  size_t n = strlen(szSystemTree);
  std::vector<std::string> vNames;
  pf::vListLoadedModules(&vNames);
  for (const std::string& sName : vNames) {
    if (sName.empty()) continue;  // the program itself
    char szReal[PATH_MAX];
    const char* szPath = pf::bRealPath(sName.c_str(), szReal, sizeof szReal) ? szReal : sName.c_str();
    if (strcmp(szPath, szSelf) == 0) continue;
    char cMark = pf::iCompareNoCase(szPath, szSystemTree, n) == 0 ? ' ' : '*';
    iTraceA(oObj, "[%s] %c %s\n", "DLLs", cMark, szPath);
  }
  return kRcOk;
}

rc_t rcGetJustProcessBase(char* szOut) {
  assert(szOut != nullptr && "szOut");
  char szExe[PATH_MAX];
  szOut[0] = '\0';
  if (pf::iGetModuleFileName(szExe, sizeof szExe) == 0) {
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  const char* szBase = strrchr(szExe, '/');
  szBase = szBase != nullptr ? szBase + 1 : szExe;
  size_t n = strcspn(szBase, ".");
  if (n >= kMaxPath) {
    rc_t rc = rcOwnPathTooLong(nullptr, false);
    QM_ABEND();
    return rc;
  }
  memcpy(szOut, szBase, n);
  szOut[n] = '\0';
  return kRcOk;
}

rc_t rcGetProcessBasedName(char* szOut) {
  assert(szOut != nullptr && "szOut");
  char szBase[kMaxPath];
  rc_t rc = rcGetJustProcessBase(szBase);
  if (rc != kRcOk) {
    szOut[0] = '\0';
    QM_ABEND();
    return rc;
  }
  int n = snprintf(szOut, kMaxPath, "%s_%05d", szBase, static_cast<int>(pf::uGetCurrentProcessId()));
  if (n < 0 || n >= kMaxPath) {
    szOut[0] = '\0';
    rc_t rc = rcOwnPathTooLong(nullptr, false);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}
