// Fuzz target of the placeholder scan and the comment stripper: any text
// must come back either scanned or refused with 24 (unterminated comment or
// literal) or 26 (a name longer than 30 bytes), with a message, never crash,
// read or write out of bounds or loop. Found names are sorted, unique, start
// with ':', hold only name characters, stand in the text, and never come
// from inside a quoted literal or a comment. A stripped copy is never longer
// than the text and keeps every literal, byte for byte, in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qmLibs/cPlaceHolder.h"
#include "qmLibs/rcFmtStmt.h"

namespace {

void vCheck(bool b, const char* szWhat) {
  if (!b) {
    fprintf(stderr, "fuzz_placeholder: %s\n", szWhat);
    abort();
  }
}

bool bIsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The text outside literals and comments, each literal or comment replaced
// by one blank (so a name can never run across one), and the literals.
void vSplit(const std::string& s, std::string* psCode, std::vector<std::string>* pvLits) {
  const char* pHead = s.c_str();
  const char* pTail = pHead + s.size();
  for (const char* p = pHead; p < pTail;) {
    size_t n = 0;
    if (*p == ':' && p + 1 < pTail && bIsNameChar(static_cast<unsigned char>(p[1]))) {
      // a placeholder runs over its name characters before anything else
      const char* q = p + 1;
      while (q < pTail && bIsNameChar(static_cast<unsigned char>(*q))) q++;
      psCode->append(p, q);
      p = q;
    } else if (iScanLiteral(pHead, p, pTail, &n) == kScanOk) {
      if (pvLits) pvLits->emplace_back(p, n);
      *psCode += ' ';
      p += n;
    } else if (iScanComment(p, pTail, &n) == kScanOk) {
      *psCode += ' ';
      p += n;
    } else {
      *psCode += *p++;
    }
  }
}

char* gszMsg = nullptr;
size_t giMsg = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  std::string sText(reinterpret_cast<const char*>(pData), iSize);
  sText.resize(strlen(sText.c_str()));
  gOut = open_memstream(&gszMsg, &giMsg);
  if (gOut == nullptr) abort();

  cPlaceHolder* oObj = nullptr;
  rc_t rc = rcPlaceHolder(&oObj, sText.c_str());
  char* szCopy = nullptr;
  rc_t rcStrip = rcCommentSTrip(sText.c_str(), &szCopy);

  fclose(gOut);
  gOut = nullptr;
  std::string sMsg(gszMsg, giMsg);
  free(gszMsg);
  gszMsg = nullptr;

  vCheck(rc == kRcOk || rc == kRcUnterminated || rc == kRcOverrun, "an unexpected result");
  if (rc != kRcOk) {
    vCheck(oObj == nullptr, "a list on failure");
    vCheck(sMsg.rfind("Error - ", 0) == 0, "a failure without its message");
  } else {
    vCheck(oObj != nullptr, "no list on success");
    std::string sCode;
    vSplit(sText, &sCode, nullptr);
    for (uint32_t i = 0; i < iNumPlaceHolder(oObj); i++) {
      std::string sName = szGetPlaceHolder(oObj, i);
      vCheck(sName.size() >= 2 && sName.size() <= kPlaceHolderMax, "a name of a bad length");
      vCheck(sName[0] == ':', "a name without its colon");
      for (size_t k = 1; k < sName.size(); k++) {
        vCheck(bIsNameChar(static_cast<unsigned char>(sName[k])), "a bad character in a name");
      }
      vCheck(sCode.find(sName) != std::string::npos, "a name from a literal or a comment");
      vCheck(bHasPlaceHolder(oObj, sName.c_str()), "a name the search does not find");
      if (i > 0) {
        vCheck(strcmp(szGetPlaceHolder(oObj, i - 1), sName.c_str()) < 0, "names not sorted");
      }
    }
    vPlaceHolder(&oObj);
  }
  if (rcStrip == kRcOk && szCopy != nullptr) {
    std::string sCopy = szCopy;
    vCheck(sCopy.size() <= sText.size(), "the copy grew");
    std::vector<std::string> vIn;
    std::vector<std::string> vOut;
    std::string sIgnore;
    vSplit(sText, &sIgnore, &vIn);
    sIgnore.clear();
    vSplit(sCopy, &sIgnore, &vOut);
    vCheck(vIn == vOut, "a literal changed");
  }
  vCheck(rcStrip == kRcOk || rcStrip == kRcUnterminated, "an unexpected result of the stripper");
  free(szCopy);
  return 0;
}
