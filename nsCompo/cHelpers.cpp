/*
** System text and unique process name of orv; see cHelpers.h.
*/
#include "nsCompo/cHelpers.h"

#include <climits>
#include <cstdio>

#include "nsCompo/cOstream.h"
#include "platform/pfError.h"
#include "platform/pfSystem.h"

namespace nsCompo {

// Turns error numbers into console text, builds a name unique to the process, and hides secrets in
// text and arguments. The name built without arguments gets the path and process id from the
// platform and leaves the formatting to the two-argument form; when the path lookup fails, it
// reports the last error and returns an empty name.
std::string formatMessageText(uint32_t uCode) {
  char szBuf[512];
  std::string szText = pf::szErrorMessage(uCode, szBuf, sizeof szBuf);
  cConsole& con = cConsole::instance();
  // The caller may hold this lock already, as tTerminal::failed does, so the same thread must be
  // able to take it twice.
  cLockGuard g(consoleLock());
  con << '\n';
  if (szText.empty())
    con << "[::FormatMessage()]: No messages." << std::endl;
  else
    con << "[::FormatMessage()]: (rc=" << uCode << ") " << szText << std::endl;
  return szText;
}

std::string uniqueProcessName(const std::string& szModulePath, uint32_t uPid) {
  size_t iSlash = szModulePath.find_last_of('/');
  std::string szBase = iSlash == std::string::npos ? szModulePath : szModulePath.substr(iSlash + 1);
  // Cutting the directory first keeps a dot in it from ending the name: "/opt/a.b/orv.bin" gives
  // "orv.bin", then "orv".
  szBase = szBase.substr(0, szBase.find('.'));
  char szPid[16];
  snprintf(szPid, sizeof szPid, "%05u", uPid);
  return "_" + szBase + "_" + szPid;
}

std::string uniqueProcessName() {
  char szPath[PATH_MAX];
  if (pf::iGetModuleFileName(szPath, sizeof szPath) == 0) {
    formatMessageText(pf::uGetLastError());
    return std::string();
  }
  return uniqueProcessName(szPath, pf::uGetCurrentProcessId());
}

}  // namespace nsCompo

namespace nsCompo {

std::string maskedText(const std::string& szText) {
  std::string s;
  for (unsigned char c : szText)
    if ((c & 0xC0) != 0x80) s += '*';  // one per character, not per byte
  return s;
}

}  // namespace nsCompo

namespace nsCompo {

std::vector<std::string> takeArgumentsMaskingSecrets(int argc, char** argv) {
  std::vector<std::string> v;
  for (int i = 0; i < argc; ++i) v.emplace_back(argv[i]);
  for (int i = 1; i + 1 < argc; ++i) {
    // Compares the copy, since argv[i] may already be masked as the value of the switch before it.
    const std::string& a = v[i];
    if (a != "/csi" && a != "/CSI" && a != "--child_stdin") continue;
    char* p = argv[i + 1];
    if (p[0] == '@') continue;
    for (; *p; ++p) *p = '*';
  }
  return v;
}

}  // namespace nsCompo
