/*
** The two foundation modules orv uses, behind one small interface: the
** version reader (the banner) and the credential reader (a /csi value
** "@file"). Everything else of orv stands on nsCompo alone.
**
** Thread-safety: called from the main thread during start-up and before
** the first line runs.
*/
#pragma once
#include <string>

namespace nsLocal {

struct tVersionText {
  std::string modulePath, productName, productVersion, fileVersion, legalNotice;
  int rc = 0;  // the reader's result code, 0 on success
};
// The program's own version texts.
tVersionText versionText();

struct tCredentialText {
  std::string text;  // the connect string the credential tool gave
  int rc = 0;        // the reader's result code, 0 on success
};
// Runs the credential tool of szDir on the credential file szFile.
tCredentialText credentialText(const std::string& szDir, const std::string& szFile);

}  // namespace nsLocal
