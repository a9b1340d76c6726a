// Fuzz target of the SQL formatter: any text, with the statement style or
// the getmeta style, must come back either formatted or refused with one of
// the formatter's codes, never crash, read or write out of bounds or loop.
// A formatted text must hold the same characters as the input apart from
// white space, and the same literals, byte for byte, in the same order.
// The two checks of the formatter's own consistency (the writing run
// against the counting run) must never fire. The guard, the comment measure
// and the chunk joining run on the text as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qmLibs/rcFmtStmt.h"

namespace {

bool bIsWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string sNonWs(const char* s) {
  std::string r;
  for (; *s; s++) {
    if (!bIsWs(*s)) r += *s;
  }
  return r;
}

// The literals of a text, in order, as the scanner sees them.
std::vector<std::string> vLiterals(const char* s) {
  std::vector<std::string> r;
  const char* pTail = s + strlen(s);
  for (const char* p = s; p < pTail;) {
    size_t iLen = 0;
    if (iScanMbChar(p, pTail, &iLen) == kScanOk || iScanComment(p, pTail, &iLen) == kScanOk) {
      p += iLen;
    } else if (iScanLiteral(s, p, pTail, &iLen) == kScanOk) {
      r.emplace_back(p, iLen);
      p += iLen;
    } else {
      p++;
    }
  }
  return r;
}

void vCheck(bool b, const char* szWhat) {
  if (!b) {
    fprintf(stderr, "fuzz_fmt: %s\n", szWhat);
    abort();
  }
}

// The messages of one input, read back after the call.
char* gszMsg = nullptr;
size_t giMsg = 0;

void vOpenMessages() {
  gOut = open_memstream(&gszMsg, &giMsg);
  if (gOut == nullptr) abort();
}

std::string sCloseMessages() {
  fclose(gOut);
  gOut = nullptr;
  std::string s(gszMsg, giMsg);
  free(gszMsg);
  gszMsg = nullptr;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  if (iSize == 0) return 0;
  // the first byte picks the style; the rest, up to a NUL, is the text
  const bool bTab = (pData[0] & 1) != 0;
  std::string sText(reinterpret_cast<const char*>(pData + 1), iSize - 1);
  sText.resize(strlen(sText.c_str()));

  tStmtStyle rStyle{};
  strcpy(rStyle.szIndent, bTab ? "\t" : "  ");
  rStyle.iMaxCommas = 14;
  rStyle.iMaxWidth = bTab ? 120 : 50;
  char* szFmt = nullptr;
  vOpenMessages();
  rc_t rc = rcFmtStmt(sText.c_str(), &szFmt, &rStyle);
  std::string sMsg = sCloseMessages();
  if (sText.find("整形") == std::string::npos) {  // else the dump may echo the words
    vCheck(sMsg.find("整形後バッファ領域") == std::string::npos, "the writing run passed the count");
    vCheck(sMsg.find("整形前バッファ領域") == std::string::npos, "the writing run missed input");
  }
  if (rc == kRcOk) {
    vCheck(szFmt != nullptr, "no text on success");
    vCheck(static_cast<size_t>(rStyle.iDstLen) == strlen(szFmt), "iDstLen is not the length");
    vCheck(sNonWs(szFmt) == sNonWs(sText.c_str()), "a character other than white space changed");
    vCheck(vLiterals(szFmt) == vLiterals(sText.c_str()), "a literal changed");
  } else {
    vCheck(szFmt == nullptr, "a text on failure");
    vCheck(rc == kRcNestingTooDeep || rc == kRcUnterminated || rc == kRcOverrun,
           "an unexpected result code");
  }
  free(szFmt);

  vOpenMessages();
  (void)iFindStmtRange(sText.c_str(), "begin", "end;");
  (void)iFindStmtRange(sText.c_str(), "select", "from");
  if (!sText.empty()) {
    size_t iLen = 0;
    if (rcSkipCmt(sText.c_str(), sText.c_str() + sText.size(), &iLen) == kRcOk) {
      vCheck(iLen <= sText.size(), "comment longer than the text");
    }
    char* szJoin = strdup(sText.c_str());
    if (rcJoinStmtChunk(&szJoin, pData[0] >> 1) == kRcOk) {
      vCheck(strlen(szJoin) <= sText.size(), "joined text longer");
    }
    free(szJoin);
  }
  sCloseMessages();
  return 0;
}
