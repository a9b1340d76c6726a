// Fuzz target of the option values' readers of the unload controller: the
// sizes (every number-with-unit row of the option table), the delimiters
// with their hexadecimal escapes (TERMINATOR, ENCLOSER, ENCLOSER2,
// ROWSEPARATOR) and EMBED_COLUMN_NAME. The input is up to four records,
// each a selector byte (which variable) and its value, ended by a zero
// byte; the variables are set on top of a valid base set and the whole
// option table is read by rcReadC1021Options, as a run reads it. Any value
// must be taken or refused, never crash, read or write out of bounds or
// loop. A taken delimiter's loader clause names its bytes (quoted as they
// are, or X'..' in hexadecimal) within the clause's buffer; a header run
// (EMBED_COLUMN_NAME) always has a terminator. The size parser and the
// escape parser run on each value as well: a plain decimal reads as its
// number (up to 15 digits, exact in a double), and the escape parser
// counts as many bytes as it writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cC1021Options.h"
#include "ulx/qmGetData/qmLdrDelim.h"

namespace {

void vCheck(bool b, const char* szWhat) {
  if (!b) {
    fprintf(stderr, "fuzz_options: %s\n", szWhat);
    abort();
  }
}

const char* const kDelimiters[] = {"TERMINATOR", "ENCLOSER", "ENCLOSER2", "ROWSEPARATOR", "EMBED_COLUMN_NAME"};

// What a run needs set to be accepted (the option tests' base set).
const char* const kBase[][2] = {{"LOADMETHOD", "append"}, {"TERMINATOR", ","},    {"SKIPSCR", "1"},
                                {"EXEC_PLUS", "sqlplus"}, {"EXEC_LOAD", "sqlldr"}, {"MAXLONGSIZE", "1000"},
                                {"EXTNAMEBLOB", "blb"},   {"EXTNAMECLOB", "clb"}};

// The run's fixed parts: the process object, the variables a record may
// set (the table's size rows and the delimiter rows, found by name), and
// the console sent to /dev/null.
struct tWorld {
  cSingleton* oProc = nullptr;
  std::vector<const char*> vVars;
  tWorld() {
    vCheck(rcSingleton(&oProc) == kRcOk, "no process object");
    for (const tC1021Option& o : kC1021Options) {
      if (o.iKind == tC1021OptKind::kSize) vVars.push_back(o.szName);
    }
    vCheck(!vVars.empty(), "no size rows in the option table");
    for (const char* sz : kDelimiters) {
      bool bFound = false;
      for (const tC1021Option& o : kC1021Options) bFound = bFound || strcmp(o.szName, sz) == 0;
      vCheck(bFound, "a delimiter row is missing from the option table");
      vVars.push_back(sz);
    }
    gOut = fopen("/dev/null", "w");
    vCheck(gOut != nullptr, "no /dev/null");
  }
};

tWorld& world() {
  static tWorld w;
  return w;
}

// The clause of a delimiter's bytes begins with szHead and the rendering
// of bytes p[0..n): 'bytes' (a quote among them doubled, the loader's
// quoting) or X'HEX'. Returns the clause's rest.
const char* szAfterRendering(const char* szClause, const char* szHead, const uint8_t* p, uint32_t n) {
  size_t iHead = strlen(szHead);
  vCheck(strncmp(szClause, szHead, iHead) == 0, "a clause without its head");
  std::string sRaw = "'";
  for (uint32_t i = 0; i < n; i++) {
    if (p[i] == '\'') sRaw += '\'';
    sRaw += static_cast<char>(p[i]);
  }
  sRaw += "'";
  std::string sHex = "X'";
  for (uint32_t i = 0; i < n; i++) {
    char sz[3];
    snprintf(sz, sizeof sz, "%02X", p[i]);
    sHex += sz;
  }
  sHex += "'";
  const char* q = szClause + iHead;
  if (strncmp(q, sHex.c_str(), sHex.size()) == 0) return q + sHex.size();
  vCheck(strncmp(q, sRaw.c_str(), sRaw.size()) == 0, "a clause that does not name its bytes");
  return q + sRaw.size();
}

void vCheckDelimiters(const tC1021Settings& r) {
  vCheck(memchr(r.szTermClause, 0, sizeof r.szTermClause) != nullptr, "a terminator clause without its end");
  vCheck(memchr(r.szEnclClause, 0, sizeof r.szEnclClause) != nullptr, "an enclosure clause without its end");
  vCheck(memchr(r.szRowSepClause, 0, sizeof r.szRowSepClause) != nullptr, "a row separator clause without its end");
  vCheck(r.iTerminator > 0 && r.iTerminator <= kDelimOptMax, "a terminator count out of its limits");
  vCheck(r.iEncloser <= kDelimOptMax && r.iEncloser2 <= kDelimOptMax, "an enclosure count out of its limits");
  vCheck(r.iRowSep > 0 && r.iRowSep <= kRowSepMax, "a row separator count out of its limits");
  if (!r.bRfc4180) {
    vCheck(*szAfterRendering(r.szTermClause, "TERMINATED BY ", r.sTerminator, r.iTerminator) == '\0',
           "a terminator clause longer than its bytes");
  }
  vCheck(*szAfterRendering(r.szRowSepClause, "STR ", r.sRowSep, r.iRowSep) == '\0',
         "a row separator clause longer than its bytes");
  if (r.szEnclClause[0] != '\0') {
    vCheck(r.iEncloser > 0, "an enclosure clause without bytes");
    const char* szRest = szAfterRendering(r.szEnclClause, "ENCLOSED BY ", r.sEncloser, r.iEncloser);
    if (*szRest != '\0') {
      szRest = szAfterRendering(szRest, " AND ", r.sEncloser2, r.iEncloser2);
      vCheck(*szRest == '\0', "an enclosure clause longer than its bytes");
    }
  }
  if (r.bEmbedColumnName) vCheck(r.iTerminator > 0 && r.bDiscrete, "a header run without terminator or DISCRETE");
}

// The parsers on one value by themselves.
void vCheckParsers(const std::string& sValue) {
  uint64_t iSize = 0;
  rc_t rc = rcNumWithAuxUnitToUint64(sValue.c_str(), &iSize);
  if (!sValue.empty() && sValue.size() <= 15 && sValue.find_first_not_of("0123456789") == std::string::npos) {
    vCheck(rc == kRcOk && iSize == strtoull(sValue.c_str(), nullptr, 10), "a decimal size read otherwise");
  }
  uint32_t iCount = 0, iWritten = 0;
  int n = iParseHexEscapes(sValue.c_str(), nullptr, &iCount);
  if (n >= 0) {
    std::vector<uint8_t> v(sValue.size() + 1);
    vCheck(iParseHexEscapes(sValue.c_str(), v.data(), &iWritten) == n && iWritten == iCount,
           "the escape parser counts otherwise than it writes");
    vCheck(iCount + 3u * static_cast<uint32_t>(n) == sValue.size(), "escapes and bytes do not add up to the text");
  }
}

// Sets (or unsets) an environment variable for the run of one input. Each
// variable keeps one buffer of its own for its "NAME=value" (putenv): setenv
// would keep every value it was ever given, and a long run would run out
// of memory.
void vSet(const char* szName, const char* szValue) {
  static std::map<std::string, std::vector<char>> aBuffers;
  if (szValue == nullptr) {
    unsetenv(szName);
    return;
  }
  const std::string s = std::string(szName) + "=" + szValue;
  std::vector<char>& b = aBuffers[szName];
  if (b.size() < s.size() + 1) {
    unsetenv(szName);  // the environment must not keep the old buffer
    b.assign(s.size() + 1 < 8192 ? 8192 : s.size() + 1, '\0');
  }
  memcpy(b.data(), s.c_str(), s.size() + 1);
  putenv(b.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  tWorld& w = world();
  for (const tC1021Option& o : kC1021Options) {
    if (o.iKind != tC1021OptKind::kRule) vSet(o.szName, nullptr);
  }
  for (const auto& kv : kBase) vSet(kv[0], kv[1]);
  const char* p = reinterpret_cast<const char*>(pData);
  const char* pEnd = p + iSize;
  for (int k = 0; k < 4 && p < pEnd; k++) {
    const char* szName = w.vVars[static_cast<uint8_t>(*p++) % w.vVars.size()];
    const char* pZero = static_cast<const char*>(memchr(p, 0, static_cast<size_t>(pEnd - p)));
    const char* pStop = pZero != nullptr ? pZero : pEnd;
    std::string sValue(p, pStop);
    p = pStop + (pZero != nullptr ? 1 : 0);
    vCheckParsers(sValue);
    vSet(szName, sValue.c_str());
  }
  tC1021Settings r;
  rc_t rc = rcReadC1021Options(w.oProc, 1, &r);
  if (rc == kRcOk) vCheckDelimiters(r);
  return 0;
}
