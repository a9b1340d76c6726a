/*
** qmGlobals: process-wide helpers (see qmGlobals.h). Messages go to gOut
** with one fprintf and a flush each, like the other failure reporters of the
** foundation library; formats are always literals.
*/
#include "qmLibs/qmGlobals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfSystem.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"

namespace {

// Stored by rcShowBanner and rcGetExeLoc at start-up.
char gszProductName[512];
char gszVersion[32];
char gszNotice[200];
char gszExeDir[kMaxPath];
char gszExeBaseName[kMaxPath];

void vPrint(const char* szFmt, ...) QM_PRINTF(1, 2);
void vPrint(const char* szFmt, ...) {
  FILE* fp = vEnsureOut();
  va_list ap;
  va_start(ap, szFmt);
  vfprintf(fp, szFmt, ap);
  va_end(ap);
  fflush(fp);
}

void vOverrun(size_t iLimit) {
  rcOverrun(nullptr, iLimit);
}

void vLongFileName(const char* szPath) {
  rcLongFileName(nullptr, strlen(szPath), kMaxPath, szPath);
}

bool bBlank(char c) { return c == ' ' || c == '\t'; }

// Open flags of a C-library mode; false for a mode that is not one.
bool bModeFlags(const char* szMode, uint32_t* puHow, char* szFdMode) {
  uint32_t uHow;
  switch (szMode[0]) {
    case 'r': uHow = pf::kOpenRead; break;
    case 'w': uHow = pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate; break;
    case 'a': uHow = pf::kOpenWrite | pf::kOpenCreate | pf::kOpenAppend; break;
    default: return false;
  }
  bool bPlus = false;
  for (const char* p = szMode + 1; *p != '\0'; p++) {
    if (*p == '+') {
      bPlus = true;
      uHow |= pf::kOpenRead | pf::kOpenWrite;
    } else if (*p == 'x') {
      uHow |= pf::kOpenExclusive;
    } else if (*p != 'b') {
      return false;
    }
  }
  szFdMode[0] = szMode[0];
  szFdMode[1] = bPlus ? '+' : '\0';
  szFdMode[2] = '\0';
  *puHow = uHow;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Character search

char* lpStrPbrkSjis(const char* szStr, const char* szSet) {
  assert(szStr);
  assert(szSet);
  for (const char* p = szStr; *p != '\0';) {
    size_t iLen = pf::iUtf8CharLen(p);
    for (const char* q = szSet; *q != '\0';) {
      size_t iSet = pf::iUtf8CharLen(q);
      if (iSet == iLen && memcmp(p, q, iLen) == 0) return const_cast<char*>(p);
      q += iSet;
    }
    p += iLen;
  }
  return nullptr;
}

char* lpStrRChrSjis(const char* szStr, int c) {
  assert(szStr);
  const char* pLast = nullptr;
  const char cWant = static_cast<char>(c);
  for (const char* p = szStr;; ) {
    if (*p == '\0') return cWant == '\0' ? const_cast<char*>(p) : const_cast<char*>(pLast);
    size_t iLen = pf::iUtf8CharLen(p);
    if (iLen == 1 && *p == cWant) pLast = p;
    p += iLen;
  }
}

// ---------------------------------------------------------------------------
// Banner and own location

rc_t rcShowBanner(const char* szProductName, const char* szVer, const char* szUnused,
                  const char* szNotice) {
  assert(szProductName);
  assert(szVer);
  assert(szNotice);
  char szBuf[256];
  size_t iLimit = 0;
  int iBuf = snprintf(szBuf, sizeof szBuf, "%s%s version %s\n%s\n", szProductName, "", szVer,
                      szNotice);
  if (iBuf < 0 || static_cast<size_t>(iBuf) >= sizeof szBuf) {
    iLimit = sizeof szBuf - 1;
  } else if (strlen(szVer) >= sizeof gszVersion) {
    iLimit = sizeof gszVersion - 1;
  } else if (strlen(szNotice) >= sizeof gszNotice) {
    iLimit = sizeof gszNotice - 1;
  }
  if (iLimit != 0) {
    vOverrun(iLimit);
    QM_ABEND();
    return kRcOverrun;
  }
  fputs(szBuf, vEnsureOut());
  fflush(gOut);
  // Each text is shorter than the whole, hence than its field.
  snprintf(gszProductName, sizeof gszProductName, "%s", szProductName);
  snprintf(gszVersion, sizeof gszVersion, "%s", szVer);
  snprintf(gszNotice, sizeof gszNotice, "%s", szNotice);
  return kRcOk;
}

const char* szGetBannerProductName() { return gszProductName; }
const char* szGetBannerVersion() { return gszVersion; }
const char* szGetBannerNotice() { return gszNotice; }

rc_t rcGetExeLoc(const char* szExeCmd) {
  assert(szExeCmd);
  const char* pSlash = lpStrRChrSjis(szExeCmd, '/');
  size_t iDir = pSlash != nullptr ? static_cast<size_t>(pSlash - szExeCmd) : 0;
  const char* szName = pSlash != nullptr ? pSlash + 1 : szExeCmd;
  const char* pDot = lpStrRChrSjis(szName, '.');
  size_t iName = pDot != nullptr ? static_cast<size_t>(pDot - szName) : strlen(szName);
  if (iDir >= kMaxPath) {
    rc_t rc = rcOwnPathTooLong(nullptr, true);
    QM_ABEND();
    return rc;
  }
  if (iName >= kMaxPath) {
    rc_t rc = rcOwnPathTooLong(nullptr, false);
    QM_ABEND();
    return rc;
  }
  memcpy(gszExeDir, szExeCmd, iDir);
  gszExeDir[iDir] = '\0';
  memcpy(gszExeBaseName, szName, iName);
  gszExeBaseName[iName] = '\0';
  return kRcOk;
}

const char* szGetExeDir() { return gszExeDir; }
const char* szGetExeBaseName() { return gszExeBaseName; }

// ---------------------------------------------------------------------------
// Numbers

rc_t rcNumWithAuxUnitToUint64(const char* szStr, uint64_t* iValue) {
  assert(szStr);
  assert(iValue);
  static const char kUnits[] = "KkMmGgTtPp";
  const char* pUnit = strpbrk(szStr, kUnits);
  size_t iNum = pUnit != nullptr ? static_cast<size_t>(pUnit - szStr) : strlen(szStr);
  char szNum[64];
  double dValue = 0;
  bool bOk = iNum < sizeof szNum;
  if (bOk) {
    memcpy(szNum, szStr, iNum);
    szNum[iNum] = '\0';
    char* pEnd = nullptr;
    errno = 0;
    dValue = strtod(szNum, &pEnd);
    while (pEnd != szNum && bBlank(*pEnd)) pEnd++;
    bOk = pEnd != szNum && *pEnd == '\0' && std::isfinite(dValue) && !std::signbit(dValue);
  }
  if (bOk && pUnit != nullptr) {
    int iPower = static_cast<int>((strchr(kUnits, *pUnit) - kUnits) / 2) + 1;
    dValue = std::ldexp(dValue, 10 * iPower);
  }
  // 2^64 and above do not fit.
  if (!bOk || dValue >= 18446744073709551616.0) {
    vPrint("%s 数値として解釈できない値が指定されました。%s\n", "Error -", szStr);
    QM_ABEND();
    return kRcOutOfRange;
  }
  *iValue = static_cast<uint64_t>(dValue);
  return kRcOk;
}

int64_t iStrToInt64(const char* szStr) {
  assert(szStr);
  const char* p = szStr;
  bool bNeg = false;
  if (*p == '-') {
    bNeg = true;
    p++;
  }
  uint64_t iBase = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    iBase = 16;
    p += 2;
  }
  uint64_t u = 0;
  for (; *p != '\0'; p++) {
    int iDigit;
    if (*p >= '0' && *p <= '9') {
      iDigit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      iDigit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      iDigit = *p - 'A' + 10;
    } else {
      continue;
    }
    u = u * iBase + static_cast<uint64_t>(iDigit);  // wraps like the 64-bit original
  }
  return static_cast<int64_t>(bNeg ? 0 - u : u);
}

const char* szNumWithComma(int64_t iValue) {
  thread_local char szBuf[51];
  char szDigits[32];
  uint64_t u = iValue < 0 ? 0 - static_cast<uint64_t>(iValue) : static_cast<uint64_t>(iValue);
  int n = 0;
  do {
    if (n % 4 == 3) szDigits[n++] = ',';
    szDigits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  int i = 0;
  if (iValue < 0) szBuf[i++] = '-';
  while (n > 0) szBuf[i++] = szDigits[--n];
  szBuf[i] = '\0';
  return szBuf;
}

const char* szHumanSize(int64_t iBytes) {
  thread_local char szBuf[16];
  static const char kUnits[] = ".kMGTP";
  uint64_t uAbs = iBytes < 0 ? 0 - static_cast<uint64_t>(iBytes) : static_cast<uint64_t>(iBytes);
  int u = 0;
  while (u < 5 && (uAbs >> (10 * u)) >= 10000) u++;
  snprintf(szBuf, sizeof szBuf, "%d%c", static_cast<int>(iBytes >> (10 * u)), kUnits[u]);
  return szBuf;
}

int64_t iElapsedUsec(int64_t* iLast, int64_t iFreq) {
  assert(iLast);
  assert(iFreq >= 1000);
  int64_t iNow = pf::iQueryPerformanceCounter();
  int64_t iUsec = 0;
  if (iFreq >= 1000) {
    iUsec = static_cast<int64_t>(static_cast<__int128>(iNow - *iLast) * 1000 / (iFreq / 1000));
  }
  *iLast = iNow;
  return iUsec;
}

// ---------------------------------------------------------------------------
// Files

rc_t rcGetOpenModeFromPath(char* szPath, const char** szMode) {
  assert(szPath);
  assert(szMode);
  static const struct {
    const char* szWord;
    const char* szMode;
    bool bCreate;
  } kWords[] = {
      {"replace", "w", false}, {"REPLACE", "w", false}, {"append", "a", false},
      {"APPEND", "a", false},  {"create", "wx", true},  {"CREATE", "wx", true},
  };
  size_t n = strlen(szPath);
  while (n > 0 && bBlank(szPath[n - 1])) szPath[--n] = '\0';
  char* szName = lpStrRChrSjis(szPath, '/');
  szName = szName != nullptr ? szName + 1 : szPath;
  char* pBlank = lpStrPbrkSjis(szName, " \t");
  *szMode = "w";
  if (pBlank == nullptr) return 0;
  char* szRest = pBlank;
  while (bBlank(*szRest)) szRest++;
  for (const auto& w : kWords) {
    char* pWord = strstr(szRest, w.szWord);
    if (pWord == nullptr) continue;
    // The blanks directly before the word end the path.
    for (char* p = pWord; p > szPath && bBlank(p[-1]);) *--p = '\0';
    *szMode = w.szMode;
    if (w.bCreate) {
      pf::tPathInfo rInfo;
      if (pf::bPathInfo(szPath, false, &rInfo)) return 1;
    }
    return 0;
  }
  fprintf(stderr, "******** Unexpected symbol spacified! \"%s\"\n", szRest);
  fprintf(stderr, "******** It is assumed that REPLACE was requested.\n");
  *pBlank = '\0';
  return 0;
}

rc_t rcUnlink(const char* szPath) {
  assert(szPath);
  if (pf::bRemoveFile(szPath)) return kRcOk;
  int iErr = errno;
  rc_t rc;
  if (iErr == EACCES || iErr == EPERM || iErr == EROFS) {
    vPrint("Error - パス名に読み出し専用ファイルを指定しました。%s:%s%s", szPath, strerror(iErr), "\n");
    rc = kRcReadOnly;
  } else if (iErr == ENOENT) {
    vPrint("Error - ファイル名またはパス名が見つかりませんでした。%s:%s%s", szPath, strerror(iErr), "\n");
    rc = kRcNotFound;
  } else {
    vPrint("Error - ファイルを削除できませんでした。%s:%s%s", szPath, strerror(iErr), "\n");
    rc = kRcDeleteFailed;
  }
  QM_ABEND();
  return rc;
}

rc_t rcOpenDiag(FILE** pFp, const char* szPath, const char* pszMode, uint32_t iPerm) {
  assert(pFp);
  assert(szPath && szPath[0] != '\0');
  assert(pszMode && pszMode[0] != '\0');
  vEnsureOut();
  rc_t rc = kRcOk;
  uint32_t uHow = 0;
  char szFdMode[3];
  pf::tPathInfo rInfo;
  bool bModeOk = bModeFlags(pszMode, &uHow, szFdMode);
  assert(bModeOk && "pszMode");
  if (!bModeOk) {
    errno = EINVAL;
    goto open_failed;
  }
  if (strlen(szPath) >= kMaxPath) {
    vLongFileName(szPath);
    rc = kRcLongFileName;
    goto fail;
  }
  if (pf::bPathInfo(szPath, false, &rInfo)) {
    // Overwrite policy: a fresh file rather than an old one truncated. A
    // create ("wx") keeps the file and is refused by the open below. Only a
    // regular file is deleted: a device or a FIFO (a log to /dev/null, a
    // reader's pipe) is written where it is, and a symbolic link
    // (/dev/stderr) is written through; neither is ever removed.
    if (pszMode[0] == 'w' && (uHow & pf::kOpenExclusive) == 0 && rInfo.bRegular) {
      if ((rc = rcUnlink(szPath)) != kRcOk) goto fail;
    }
  } else if (errno != ENOENT) {
    int iErr = errno;
    vPrint("Error - ファイルの検索に失敗しました。%s:(errno == %d) %s%s", szPath, iErr,
           strerror(iErr), "\n");
    rc = kRcOpenFailed;
    goto fail;
  } else if (pszMode[0] == 'r') {
    vPrint("Error - ファイル名またはパス名が見つかりませんでした。%s:%s%s", szPath, strerror(ENOENT), "\n");
    rc = kRcNotFound;
    goto fail;
  }
  *pFp = pf::pOpenFileStream(szPath, uHow, iPerm, szFdMode);
  if (*pFp == nullptr) {
    if (errno == EEXIST) {
      vPrint("%s 同名のファイルが既に存在します。%s\n", "Error -", szPath);
      rc = kRcOpenFailed;
      goto fail;
    }
    goto open_failed;
  }
  return kRcOk;
open_failed:
  pf::uSetLastErrorFromErrno(errno);
  vPrint("%s ファイルのオープンに失敗しました。%s:%s%s", "Error -", szPath, strerror(errno), "\n");
  rc = kRcOpenFailed;
fail:
  QM_ABEND();
  return rc;
}

rc_t rcWriteStr(const char* szPath, const void* pBuf, size_t iSize) {
  assert(szPath);
  assert(pBuf || iSize == 0);
  FILE* fp = nullptr;
  int iErr = 0;
  rc_t rc = rcOpenDiag(&fp, szPath, "w");
  if (rc != kRcOk) goto fail;
  // A failed flush at close loses the bytes as surely as a failed write.
  if (iSize > 0 && fwrite(pBuf, 1, iSize, fp) != iSize) iErr = errno;
  if (fflush(fp) != 0 && iErr == 0) iErr = errno;
  if (fclose(fp) != 0 && iErr == 0) iErr = errno;
  if (iErr != 0) {
    pf::uSetLastErrorFromErrno(iErr);
    vPrint("%s ファイルへの書込みに失敗しました。%s:%s%s", "Error -", szPath, strerror(iErr), "\n");
    rc = kRcWriteFailed;
    goto fail;
  }
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

rc_t rcReNameDiag(const char* szOldPath, const char* szNewPath) {
  assert(szOldPath);
  assert(szNewPath);
  const char* aszPaths[] = {szOldPath, szNewPath};
  for (const char* sz : aszPaths) {
    if (sz[0] == '\0' || strlen(sz) >= kMaxPath) {
      vLongFileName(sz);
      QM_ABEND();
      return kRcLongFileName;
    }
  }
  // A device, a FIFO or a socket at the new name is shared with others
  // (the machine's /dev/null): a file is never renamed over it. A regular
  // file or a link is replaced.
  pf::tPathInfo rInfo;
  const char* szWhy = nullptr;
  if (pf::bPathInfo(szNewPath, false, &rInfo) && !rInfo.bRegular && !rInfo.bLink) szWhy = kszNotRegularFile;
  // rename(2) replaces an existing target in one step: when it fails, the
  // target is still there.
  if (szWhy == nullptr && !pf::bRenameFile(szOldPath, szNewPath)) szWhy = strerror(errno);
  if (szWhy != nullptr) {
    vPrint("\n%s ファイル名を（前）%s から（後）%s へ変更できません。%s%s", "Error -", szOldPath,
           szNewPath, szWhy, "\n");
    QM_ABEND();
    return kRcRenameFailed;
  }
  return kRcOk;
}

rc_t rcReadRawFromFile(const char* szPath, char** szData, uint32_t* iData) {
  assert(szPath);
  assert(szData);
  assert(iData);
  constexpr uint32_t kPiece = 1000;
  rc_t rc = kRcOk;
  cVector* oVec = nullptr;
  int fd = -1;
  if (strlen(szPath) >= kMaxPath) {
    vLongFileName(szPath);
    rc = kRcLongFileName;
    goto fail;
  }
  // Others may keep writing the file while it is read.
  fd = pf::iCreateFile(szPath, pf::kGenericRead, pf::kShareRead | pf::kShareWrite,
                       pf::kOpenExisting, false);
  if (fd < 0) goto sys_failed;
  if ((rc = rcVector(&oVec, 1, kPiece, 0)) != kRcOk) goto fail;
  for (;;) {
    void* rCur = nullptr;
    size_t iRead = 0;
    if ((rc = rcAddNumBulkNeeded(oVec, kPiece, &rCur)) != kRcOk) goto fail;
    if (!pf::bReadSome(fd, rCur, kPiece, &iRead)) goto sys_failed;
    if (iRead == 0) break;
    vAddNumRowsVector(oVec, static_cast<uint32_t>(iRead));
  }
  if ((rc = rcAllocCStr(oVec, szData, iData)) != kRcOk) goto fail;
  pf::bCloseFile(fd);
  vVector(&oVec);
  return kRcOk;
sys_failed:
  rcChkWin32Api(true);
  vPrint("%s ファイルの名前：%s\n", "Error -", szPath);
  rc = kRcSysCall;
fail:
  if (fd >= 0) pf::bCloseFile(fd);
  vVector(&oVec);
  QM_ABEND();
  return rc;
}

const char kszNotRegularFile[] =
    "Not a regular file (a device, a pipe, a socket or a directory is never replaced)";
const char kszNameBadChars[] = "\\/:*?\"<>|";
const char kszPathBadChars[] = "\\*?\"<>|";

void vPrintInvalidChars(cSingleton* oObj, const char* szVar, const char* szSet, const char* szText) {
  iPrintSafeConsole(oObj, "%s %s %s へ無効な文字が指定されました。\n無効文字の集合：[%s]、%s へ指定された文字列：%s\n",
                    "Error -", "環境変数", szVar, szSet, szVar, szText);
}

rc_t rcSetLogDest(const char* szOutputDir) {
  rc_t rc = kRcOk;
  const char* szGiven = szEnv("FILELOG");
  char szValue[kMaxPath];
  char szPath[kMaxPath];
  const char* szMode = nullptr;
  const char* pSlash = nullptr;
  const char* szBadSet = nullptr;
  const char* szBadText = nullptr;
  FILE* fp = nullptr;
  vEnsureOut();
  // An empty value is no value (as on the system the variable comes from).
  if (szGiven == nullptr || strcmp(szGiven, "CON") == 0 || strcmp(szGiven, "con") == 0)
    return kRcOk;
  // Work on a copy: the open-mode word is cut off in place.
  if (strlen(szGiven) >= sizeof szValue) {
    vLongFileName(szGiven);
    rc = kRcLongFileName;
    goto fail;
  }
  memcpy(szValue, szGiven, strlen(szGiven) + 1);
  pSlash = lpStrRChrSjis(szValue, '/');
  if (pSlash != nullptr) {
    if (lpStrPbrkSjis(pSlash + 1, kszNameBadChars) != nullptr) {
      szBadSet = kszNameBadChars;
      szBadText = pSlash + 1;
    } else if (lpStrPbrkSjis(szValue, kszPathBadChars) != nullptr) {
      szBadSet = kszPathBadChars;
      szBadText = szValue;
    }
  } else if (lpStrPbrkSjis(szValue, kszNameBadChars) != nullptr) {
    szBadSet = kszNameBadChars;
    szBadText = szValue;
  }
  if (szBadSet != nullptr) {
    vPrintInvalidChars(nullptr, "FILELOG", szBadSet, szBadText);
    rc = kRcInvalidChar;
    goto fail;
  }
  if (pSlash != nullptr || szOutputDir == nullptr || szOutputDir[0] == '\0') {
    memcpy(szPath, szValue, strlen(szValue) + 1);
  } else {
    int n = snprintf(szPath, sizeof szPath, "%s%c%s", szOutputDir, '/', szValue);
    if (n < 0 || static_cast<size_t>(n) >= sizeof szPath) {
      rc = rcLongFileName(nullptr, static_cast<size_t>(n), kMaxPath, szOutputDir, szValue);
      goto fail;
    }
  }
  if (rcGetOpenModeFromPath(szPath, &szMode) != 0) {
    vPrint("%s 同名のファイルが既に存在します。%s\n", "Error -", szPath);
    rc = kRcOpenFailed;
    goto fail;
  }
  if ((rc = rcOpenDiag(&fp, szPath, szMode)) != kRcOk) goto fail;
  fflush(gOut);
  gOut = fp;
  fprintf(stderr, "画面出力はログファイルへ保存します。%s\n", szPath);
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

// ---------------------------------------------------------------------------
// Texts and buffers

std::string sQuotesDoubled(const char* szText) {
  assert(szText != nullptr && "szText");
  std::string s;
  for (const char* p = szText; *p != '\0'; p++) {
    s += *p;
    if (*p == '\'') s += '\'';
  }
  return s;
}

rc_t rcStrSwap(char* a, char* b, char* c) {
  assert(a && b && c);
  assert(a <= b && b <= c);
  std::rotate(a, b, c);
  return kRcOk;
}

rc_t rcLfOnly_To_CrLf(const char* szOrgStr, char** szNewStr, uint32_t* iNewLen) {
  assert(szOrgStr);
  assert(szNewStr);
  size_t n = strlen(szOrgStr), iExtra = 0;
  for (size_t i = 0; i < n; i++) {
    if (szOrgStr[i] == '\n' && (i == 0 || szOrgStr[i - 1] != '\r')) iExtra++;
    if (szOrgStr[i] == '\r' && szOrgStr[i + 1] != '\n') iExtra++;
  }
  size_t iLen = n + iExtra;
  char* sz = nullptr;
  if (iLen > UINT32_MAX) {
    vOverrun(UINT32_MAX);
    QM_ABEND();
    return kRcOverrun;
  }
  sz = static_cast<char*>(malloc(iLen + 1));
  if (sz == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  size_t j = 0;
  for (size_t i = 0; i < n; i++) {
    char c = szOrgStr[i];
    if (c == '\n' && (i == 0 || szOrgStr[i - 1] != '\r')) sz[j++] = '\r';
    sz[j++] = c;
    if (c == '\r' && szOrgStr[i + 1] != '\n') sz[j++] = '\n';
  }
  sz[j] = '\0';
  *szNewStr = sz;
  if (iNewLen != nullptr) *iNewLen = static_cast<uint32_t>(j);
  return kRcOk;
}

void* pvAlignedCalloc(void** oNew, size_t iAllocateSize, size_t iAlignmentSize) {
  assert(oNew);
  assert(iAlignmentSize > 0 && (iAlignmentSize & (iAlignmentSize - 1)) == 0);
  *oNew = nullptr;
  if (iAllocateSize > SIZE_MAX - iAlignmentSize) return nullptr;
  void* pv = calloc(1, iAllocateSize + iAlignmentSize);
  if (pv == nullptr) return nullptr;
  *oNew = pv;
  uintptr_t u = reinterpret_cast<uintptr_t>(pv);
  u = (u + iAlignmentSize - 1) & ~static_cast<uintptr_t>(iAlignmentSize - 1);
  return reinterpret_cast<void*>(u);
}
