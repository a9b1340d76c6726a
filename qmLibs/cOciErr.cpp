/*
** The error object of an environment and the check of client-library
** statuses (see cOciErr.h).
*/
#include "qmLibs/cOciErr.h"

#include <cstdlib>
#include <cstring>

#include "platform/pfUtf8.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"

namespace {

// The most records read from one error stack (a client that never answers
// "no data" must not hold the check forever).
constexpr ub4 kMaxErrorRecords = 256;

// The length of the longest prefix of szText (iLen bytes) that fits iCap
// bytes and ends on a character boundary.
size_t iFitUtf8(const char* szText, size_t iLen, size_t iCap) {
  if (iLen <= iCap) return iLen;
  size_t i = 0;
  while (i < iCap) {
    size_t n = pf::iUtf8CharLen(szText + i);
    if (i + n > iCap) break;
    i += n;
  }
  return i;
}

// Appends iLen bytes of szText to szBuf (iUsed bytes in use, kOciErrTextSize
// bytes in all), cut at a character boundary; returns the new length.
size_t iAppend(char* szBuf, size_t iUsed, const char* szText, size_t iLen) {
  size_t iRoom = kOciErrTextSize - 1 - iUsed;
  size_t n = iFitUtf8(szText, iLen, iRoom);
  memcpy(szBuf + iUsed, szText, n);
  szBuf[iUsed + n] = '\0';
  return iUsed + n;
}

}  // namespace

rc_t rcOciErr(cOciErr** oNew, OCIEnv* envhp) {
  assert(oNew != nullptr && "oNew");
  assert(envhp != nullptr && "envhp");
  *oNew = nullptr;
  cOciErr* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc == kRcOk) {
    o->envhp = envhp;
    rc = rcHandleAlloc(reinterpret_cast<void**>(&o->errhp), OCI_HTYPE_ERROR, o);
    if (rc != kRcOk) vFreeRecord(&o);
  }
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  *oNew = o;
  return kRcOk;
}

void vOciErr(cOciErr** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vHandleFree((*oObj)->errhp, OCI_HTYPE_ERROR);
  vFreeRecord(oObj);
}

int32_t rcGetOciErrorText(cOciErr* oOciErr, char* szBuf, int32_t* piSqlCode) {
  assert(oOciErr != nullptr && oOciErr->errhp != nullptr && "oOciErr->errhp");
  assert(szBuf != nullptr && piSqlCode != nullptr && "szBuf, piSqlCode");
  assert(gOci.OCIErrorGet != nullptr && "the client library is bound");
  size_t iLen = 0;
  szBuf[0] = '\0';
  *piSqlCode = 0;
  for (ub4 iRec = 1; iRec <= kMaxErrorRecords && iLen < kOciErrTextSize - 1; iRec++) {
    char szRec[kOciErrRecordSize];
    sb4 iCode = 0;
    szRec[0] = '\0';
    sword iStatus = gOci.OCIErrorGet(oOciErr->errhp, iRec, nullptr, &iCode,
                                     reinterpret_cast<OraText*>(szRec), sizeof szRec,
                                     OCI_HTYPE_ERROR);
    // OCI_NO_DATA ends the stack; any other failure ends it as well.
    if (iStatus != OCI_SUCCESS) break;
    szRec[sizeof szRec - 1] = '\0';
    if (iRec == 1) {
      *piSqlCode = iCode;
    } else {
      iLen = iAppend(szBuf, iLen, "\n", 1);
    }
    iLen = iAppend(szBuf, iLen, szRec, strlen(szRec));
  }
  return static_cast<int32_t>(iLen);
}

bool bOwnBreak(const cOciErr* oOciErr, int32_t iSqlCode) {
  return iSqlCode == 1013 && oOciErr != nullptr && oOciErr->oSingleton != nullptr &&
         iGetContinueFlag(oOciErr->oSingleton) == 0;
}

rc_t rcCheckOciErr(cOciErr* oOciErr, int32_t* piSqlCode, sword iStatus, const char* szFile,
                   int iLine) {
  static const char kNoHandle[] = "OCI_ERROR detected.";
  char szText[kOciErrTextSize];
  char szMsg[kOciErrTextSize];
  int32_t iSqlCode = 0;
  rc_t rc = 0;
  bool bHandle = oOciErr != nullptr && oOciErr->errhp != nullptr;
  szText[0] = '\0';
  szMsg[0] = '\0';

  switch (iStatus) {
    case OCI_SUCCESS:
      break;
    case OCI_SUCCESS_WITH_INFO: {
      const char* szClient = kNoHandle;
      if (bHandle) {
        rcGetOciErrorText(oOciErr, szText, &iSqlCode);
        szClient = szText;
      }
      size_t n = iAppend(szMsg, 0, "Warning - OCI_SUCCESS_WITH_INFO: ",
                         strlen("Warning - OCI_SUCCESS_WITH_INFO: "));
      iAppend(szMsg, n, szClient, strlen(szClient));
      break;
    }
    case OCI_NEED_DATA:
      snprintf(szMsg, sizeof szMsg, "%s", "OCI_NEED_DATA\n");
      break;
    case OCI_CONTINUE:
      snprintf(szMsg, sizeof szMsg, "%s", "OCI_CONTINUE\x08");
      break;
    case OCI_STILL_EXECUTING:
      snprintf(szMsg, sizeof szMsg, "%s", "OCI_STILL_EXECUTE\n");
      rc = 1;
      break;
    case OCI_INVALID_HANDLE:
      snprintf(szMsg, sizeof szMsg, "%s", "OCI_INVALID_HANDLE\n");
      rc = 1;
      break;
    case OCI_ERROR:
    case OCI_NO_DATA: {
      if (!bHandle) {
        snprintf(szMsg, sizeof szMsg, "%s", kNoHandle);
        rc = 1;
        break;
      }
      int32_t iLen = rcGetOciErrorText(oOciErr, szText, &iSqlCode);
      // The answer to the run's own break: the caller ends quietly. A
      // cancel the run did not ask for is a failure like any other.
      if (bOwnBreak(oOciErr, iSqlCode)) break;
      switch (iSqlCode) {
        case 22065:  // number-to-text overflow: the caller takes the text
          break;
        case 3115:
        case 24345: {
          // Not fatal: the text's final line feed gives way to the position.
          if (iLen > 0) {
            size_t iLast = 0;
            for (size_t i = 0; i < static_cast<size_t>(iLen); i += pf::iUtf8CharLen(szText + i))
              iLast = i;
            szText[iLast] = ' ';
            szText[iLast + 1] = '\0';
            iLen = static_cast<int32_t>(iLast + 1);
          }
          const char* szF = szFile != nullptr ? szFile : "";
          char szPos[32];
          snprintf(szPos, sizeof szPos, "-%d)\n", iLine);
          size_t n = iAppend(szMsg, 0, szText, static_cast<size_t>(iLen));
          n = iAppend(szMsg, n, "(", 1);
          n = iAppend(szMsg, n, szF, strlen(szF));
          iAppend(szMsg, n, szPos, strlen(szPos));
          break;
        }
        default:
          iAppend(szMsg, 0, szText, static_cast<size_t>(iLen));
          rc = 1;
          break;
      }
      break;
    }
    default:
      snprintf(szMsg, sizeof szMsg, "%s", "Unknown error\n");
      rc = 1;
      break;
  }

  if (szMsg[0] != '\0') {
    cSingleton* oObj = oOciErr != nullptr ? oOciErr->oSingleton : nullptr;
    cSingleton* oOwn = nullptr;
    if (oObj == nullptr && rcSingleton(&oOwn) == kRcOk) oObj = oOwn;
    iPrintSafeConsole(oObj, "\n%s", szMsg);
    if (oObj != nullptr) iTraceA(oObj, "[%s] %s", "SQLERRM", szMsg);
    vSingleton(&oOwn);
  }
  if (piSqlCode != nullptr) *piSqlCode = iSqlCode;
  return rc;
}
