/*
** orv's use of the foundation's version reader and credential reader; see
** cFoundation.h. Text is UTF-8 on both sides, so no conversion is needed.
*/
#include "orv/cFoundation.h"

#include "qmLibs/cCredReader.h"
#include "qmLibs/cVersionInfo.h"

// The product texts of the version reader.
extern "C" const char gszQmProductName[] = "orv";
extern "C" const char gszQmFileDescription[] = "Runs the lines of a command file as child processes in parallel";

namespace nsLocal {

tVersionText versionText() {
  tVersionText r;
  cVersionInfo* oInfo = nullptr;
  r.rc = rcVersionInfo(&oInfo, nullptr);
  if (r.rc == 0 && oInfo) {
    const tVersionTexts& t = oInfo->rTexts;
    r.modulePath.assign(oInfo->szModule, oInfo->iModule);
    r.productName.assign(t.szProductName, t.iProductName);
    r.productVersion.assign(t.szProductVersion, t.iProductVersion);
    r.fileVersion.assign(t.szFileVersion, t.iFileVersion);
    r.legalNotice.assign(t.szLegalCopyright, t.iLegalCopyright);
  }
  vVersionInfo(&oInfo);
  return r;
}

tCredentialText credentialText(const std::string& szDir, const std::string& szFile) {
  tCredentialText r;
  char szConnect[kCredLineSize] = "";
  cCredReader* oReader = nullptr;
  std::string szToolDir = szDir;
  while (szToolDir.size() > 1 && szToolDir.back() == '/') szToolDir.pop_back();  // the reader adds its own
  r.rc = rcCredReader(&oReader, szToolDir.c_str(), szFile.c_str(), szConnect, sizeof szConnect);
  if (r.rc == 0) r.text = szConnect;
  vCredReader(&oReader);
  return r;
}

}  // namespace nsLocal
