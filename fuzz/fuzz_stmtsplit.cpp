// Fuzz target of the statement splitter of query files (iSplitStmts): any
// bytes must split without a crash, an out-of-bounds access or a loop. The
// spans come in order, never overlap, stay inside the text, start and end
// on something other than a blank, and never hold only comments; asking
// with a short array gives the same count and the same first spans. The
// statements joined again by terminators split into exactly the same
// statements: a terminator is only ever found where the text has one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qmLibs/qmStmtSplit.h"
#include "qmLibs/rcFmtStmt.h"

namespace {

void vCheck(bool b, const char* szWhat) {
  if (!b) {
    fprintf(stderr, "fuzz_stmtsplit: %s\n", szWhat);
    abort();
  }
}

bool bIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string> vSplit(const std::string& s) {
  size_t n = iSplitStmts(s.data(), s.size(), nullptr, 0);
  std::vector<tStmtSpan> v(n);
  vCheck(iSplitStmts(s.data(), s.size(), v.data(), v.size()) == n, "the count changed");
  if (n > 1) {
    std::vector<tStmtSpan> w(n / 2);
    vCheck(iSplitStmts(s.data(), s.size(), w.data(), w.size()) == n, "a short array changed the count");
    for (size_t k = 0; k < w.size(); k++) {
      vCheck(w[k].iOffset == v[k].iOffset && w[k].iLength == v[k].iLength, "a short array got other spans");
    }
  }
  std::vector<std::string> out;
  size_t iEnd = 0;
  for (const tStmtSpan& r : v) {
    vCheck(r.iLength > 0, "an empty span");
    vCheck(r.iOffset >= iEnd && r.iOffset <= s.size() && r.iLength <= s.size() - r.iOffset,
           "a span out of order or outside the text");
    iEnd = r.iOffset + r.iLength;
    vCheck(!bIsBlank(s[r.iOffset]) && !bIsBlank(s[iEnd - 1]), "a span with blanks around it");
    const char* p = s.data() + r.iOffset;
    const char* pTail = s.data() + iEnd;
    size_t iLen = 0;
    for (;;) {
      while (p < pTail && bIsBlank(*p)) p++;
      if (p >= pTail || iScanComment(p, pTail, &iLen) == kScanNone) break;
      p += iLen;
    }
    vCheck(p < pTail, "a span of comments only");
    out.emplace_back(s, r.iOffset, r.iLength);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  const std::string sText(reinterpret_cast<const char*>(pData), iSize);
  const std::vector<std::string> v = vSplit(sText);
  // Each statement after "; " (so it never starts a line, and its first
  // line is never taken for a '/' line), then a line feed (which ends a
  // line comment before the next ';'), but a last line of a lone '/' (which
  // was not alone on its line where it was found: a ';' followed) gets its
  // ';' back instead, the last statement's too. That ';' is the last
  // statement's own when it was left open (a literal or comment).
  std::string sJoined;
  bool bSlashLast = false;
  for (size_t k = 0; k < v.size(); k++) {
    sJoined += "; ";
    sJoined += v[k];
    size_t iLast = v[k].rfind('\n');
    std::string sLast = v[k].substr(iLast == std::string::npos ? 0 : iLast + 1);
    sLast.erase(0, sLast.find_first_not_of(" \t"));
    bSlashLast = sLast == "/";
    if (bSlashLast) sJoined += ';';
    else if (k + 1 < v.size()) sJoined += '\n';
  }
  std::vector<std::string> w = vSplit(sJoined);
  if (bSlashLast && w.size() == v.size() && w.back() == v.back() + ";") w.back() = v.back();
  vCheck(w == v, "the joined statements split otherwise");
  return 0;
}
