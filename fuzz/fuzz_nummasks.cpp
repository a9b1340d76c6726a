// Fuzz target of the number format masks file (NUM_FMT_MASKS): any bytes,
// written to a file and read by rcNumberFmtMasks, must be taken or refused
// with one of the reader's codes, never crash, read or write out of bounds
// or loop. A refused file leaves no module; a taken file echoes each
// definition ("TABLE.COLUMN<pad>:MASK") and every one of them is then found
// by the lookups with that mask, of at most 50 characters, whose width is
// its elements' and above 0; no column is defined twice in one table; once
// all are looked up, none is reported unused. Reading the same file again
// gives the same result. The mask measure runs on the raw bytes as well:
// it never reports a bad element outside the mask.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/cNumberFmtMasks.h"

namespace {

void vCheck(bool b, const char* szWhat) {
  if (!b) {
    fprintf(stderr, "fuzz_nummasks: %s\n", szWhat);
    abort();
  }
}

// The run's fixed parts: the process object, a directory of its own for
// the masks file, and the console sent to a memory stream.
struct tWorld {
  cSingleton* oProc = nullptr;
  std::string sDir;
  char* pOut = nullptr;
  size_t iOut = 0;
  tWorld() {
    vCheck(rcSingleton(&oProc) == kRcOk, "no process object");
    char szDir[] = "/tmp/fuzz_nummasks.XXXXXX";
    vCheck(mkdtemp(szDir) != nullptr, "no scratch directory");
    sDir = szDir;
    gOut = open_memstream(&pOut, &iOut);
    vCheck(gOut != nullptr, "no memory stream");
  }
  // The console text since the last call.
  std::string sTake() {
    fflush(gOut);
    std::string s(pOut, iOut);
    rewind(gOut);
    fflush(gOut);
    return s;
  }
};

tWorld& world() {
  static tWorld w;
  return w;
}

struct tRead {
  rc_t rc = 0;
  cNumberFmtMasks* m = nullptr;
  std::string sOut;
};

tRead read(const char* szName) {
  tWorld& w = world();
  tRead r;
  w.sTake();
  r.rc = rcNumberFmtMasks(&r.m, w.oProc, w.sDir.c_str(), szName);
  r.sOut = w.sTake();
  return r;
}

// The definitions the reader echoed: (table, column) and mask. The name is
// padded to 30 with blanks (names never end in one), the mask holds no ':'.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> vEchoed(const std::string& sOut) {
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> v;
  size_t b = sOut.find('\n');  // the first line names the file
  while (b != std::string::npos && b + 1 < sOut.size()) {
    size_t e = sOut.find('\n', b + 1);
    vCheck(e != std::string::npos, "an echo line without its line feed");
    std::string l = sOut.substr(b + 1, e - b - 1);
    b = e;
    size_t c = l.rfind(':');
    size_t d = l.find('.');
    vCheck(c != std::string::npos && d != std::string::npos && d < c, "an echo line without TABLE.COLUMN:MASK");
    std::string sName = l.substr(0, c);
    sName.erase(sName.find_last_not_of(' ') + 1);
    v.push_back({{sName.substr(0, d), sName.substr(d + 1)}, l.substr(c + 1)});
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  tWorld& w = world();
  // The mask measure on the raw bytes.
  size_t iBad = SIZE_MAX;
  const char* szRaw = reinterpret_cast<const char*>(pData);
  if (iNumberMaskTextWidth(szRaw, iSize, &iBad) == 0) vCheck(iBad == 0 || iBad < iSize, "a bad element outside the mask");

  const std::string sPath = w.sDir + "/masks.txt";
  FILE* fp = fopen(sPath.c_str(), "wb");
  vCheck(fp != nullptr && fwrite(pData, 1, iSize, fp) == iSize && fclose(fp) == 0, "the masks file cannot be written");

  tRead r = read("masks.txt");
  static const rc_t kCodes[] = {kRcOk, 26, 66, 67};
  bool bKnown = false;
  for (rc_t c : kCodes) bKnown = bKnown || r.rc == c;
  vCheck(bKnown, "a result the reader does not give");
  vCheck((r.rc == kRcOk) == (r.m != nullptr), "a module on a refusal, or none on success");
  if (r.rc == kRcOk) {
    auto v = vEchoed(r.sOut);
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& d : v) {
      const std::string& sTable = d.first.first;
      const std::string& sColumn = d.first.second;
      const std::string& sMask = d.second;
      vCheck(seen.insert(d.first).second, "a column defined twice in one table");
      vCheck(!sTable.empty() && sTable.size() <= kMaskNameMax, "a table name out of its limits");
      vCheck(!sColumn.empty() && sColumn.size() <= kMaskNameMax, "a column name out of its limits");
      vCheck(!sMask.empty() && sMask.size() <= kMaskTextMax, "a mask out of its limits");
      char szMask[kMaskTextMax + 1];
      uint32_t n = iGetNumberFmtMask(r.m, sTable.c_str(), sColumn.c_str(), szMask);
      vCheck(n == sMask.size() && memcmp(szMask, sMask.data(), n) == 0 && szMask[n] == '\0',
             "a definition the lookup does not find");
      uint32_t iWidth = iNumberMaskWidth(r.m, sTable.c_str(), sColumn.c_str());
      vCheck(iWidth > 0 && iWidth == iNumberMaskTextWidth(sMask.data(), sMask.size(), nullptr),
             "a mask whose width is not its elements'");
    }
    w.sTake();
    vWarnUnusedNumberMasks(r.m, w.oProc);
    vCheck(w.sTake().empty(), "a definition reported unused after its lookup");
  }
  tRead again = read("masks.txt");
  vCheck(again.rc == r.rc && again.sOut == r.sOut, "the same file read otherwise");
  vNumberFmtMasks(&again.m);
  vNumberFmtMasks(&r.m);
  return 0;
}
