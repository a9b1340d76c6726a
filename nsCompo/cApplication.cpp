/*
** The application frame of orv; see cApplication.h.
*/
#include "nsCompo/cApplication.h"

#include <climits>

#include "nsCompo/cException.h"
#include "platform/pfDir.h"
#include "platform/pfSystem.h"

namespace nsCompo {

cApplication::cApplication() {
  char szPath[PATH_MAX];
  throwUnless(pf::iGetModuleFileName(szPath, sizeof szPath) != 0, cApplicationError("API returns a error."));
  std::string s = szPath;
  size_t iSlash = s.find_last_of('/');
  m_dir = iSlash == std::string::npos ? std::string() : s.substr(0, iSlash + 1);
  std::string szFile = iSlash == std::string::npos ? s : s.substr(iSlash + 1);
  size_t iDot = szFile.find_last_of('.');
  m_baseName = iDot == std::string::npos ? szFile : szFile.substr(0, iDot);
  m_extension = iDot == std::string::npos ? std::string() : szFile.substr(iDot);
  m_moduleDir = m_drive + m_dir;

  char szCwd[PATH_MAX];
  throwUnless(pf::bGetCurrentDirectory(szCwd, sizeof szCwd),
              cApplicationError("Error - Faild to invoke ::GetCurrentDirectory()."));
  m_startDir = szCwd;
}

cApplication::~cApplication() = default;

}  // namespace nsCompo
