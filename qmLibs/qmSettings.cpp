/*
** qmSettings: the settings reader (see qmSettings.h).
*/
#include "qmLibs/qmSettings.h"

#include <cassert>
#include <cinttypes>

#include "platform/pfEnv.h"
#include "qmLibs/cSingleton.h"

const char* szEnv(const char* szName) {
  assert(szName != nullptr && "szName");
  return pf::szGetEnv(szName);
}

bool bUnsignedText(const char* szText, uint64_t* piValue) {
  assert(szText != nullptr && piValue != nullptr);
  const char* p = szText;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t d = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  *piValue = v;
  return true;
}

bool bSignedText(const char* szText, int64_t* piValue) {
  assert(szText != nullptr && piValue != nullptr);
  const char* p = szText;
  while (*p == ' ' || *p == '\t') ++p;
  bool bNeg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // A blank between the sign and the digits is no number.
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  if (!bUnsignedText(p, &v)) return false;
  if (bNeg ? v > static_cast<uint64_t>(INT64_MAX) + 1 : v > static_cast<uint64_t>(INT64_MAX))
    return false;
  *piValue = bNeg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool bHexText(const char* szText, uint32_t* piValue) {
  assert(szText != nullptr && piValue != nullptr);
  const char* p = szText;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t v = 0;
  int nDigits = 0;
  for (;; ++p, ++nDigits) {
    int d = (*p >= '0' && *p <= '9')   ? *p - '0'
            : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
            : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                       : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > UINT32_MAX) return false;
  }
  if (nDigits == 0) return false;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  *piValue = static_cast<uint32_t>(v);
  return true;
}

void vPrintEnvRange(cSingleton* oObj, const char* szName, uint64_t iMin, uint64_t iMax,
                    const char* szValue) {
  iPrintSafeConsole(oObj, "%s 環境変数 %s へ指定可能な範囲は %" PRIu64 "以上 %" PRIu64 "以下です。現在値 %s\n",
                    "Error -", szName, iMin, iMax, szValue);
}

rc_t rcEnvUint(cSingleton* oObj, const char* szName, uint64_t iMin, uint64_t iMax,
               uint32_t iDefault, uint32_t* piValue) {
  assert(piValue != nullptr && iMin <= iMax && iMax <= UINT32_MAX);
  const char* v = szEnv(szName);
  if (v == nullptr) {
    *piValue = iDefault;
    return kRcOk;
  }
  uint64_t n = 0;
  if (bUnsignedText(v, &n) && n >= iMin && n <= iMax) {
    *piValue = static_cast<uint32_t>(n);
    return kRcOk;
  }
  // The value as it was given: a number that does not fit, or no number.
  vPrintEnvRange(oObj, szName, iMin, iMax, v);
  return kRcOutOfRange;
}
