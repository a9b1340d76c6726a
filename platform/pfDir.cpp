/*
** Directory searches with opendir/readdir and fnmatch (see pfDir.h).
*/
#include "platform/pfDir.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pfError.h"

namespace pf {

bool bListDirectory(const char* szDir, const char* szPattern, std::vector<std::string>* pNames) {
  pNames->clear();
  DIR* d = opendir(szDir);
  if (d == nullptr) {
    uSetLastErrorFromErrno();
    return false;
  }
  bool bOk = true;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    struct dirent* e = readdir(d);
    if (e == nullptr) {
      if (errno != 0) {
        // Recorded before closedir, which may change errno.
        uSetLastErrorFromErrno();
        bOk = false;
      }
      break;
    }
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    // With flags 0, "*" also matches names that start with a dot, while "*.*" skips a name without
    // one, such as "Makefile".
    if (fnmatch(szPattern, e->d_name, 0) == 0) pNames->emplace_back(e->d_name);
  }
  closedir(d);
  if (!bOk) {
    pNames->clear();
    return false;
  }
  // std::string compares as unsigned bytes: the order of iCmpString.
  std::sort(pNames->begin(), pNames->end());
  return true;
}

bool bPathExists(const char* szPath) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  if (stat(szPath, &st) == 0) return true;
  uSetLastErrorFromErrno();
  return false;
}

bool bGetCurrentDirectory(char* szBuf, size_t iSize) {
  if (getcwd(szBuf, iSize) != nullptr) return true;
  uSetLastErrorFromErrno();
  // Leaves an empty text rather than undefined contents.
  if (iSize > 0) szBuf[0] = '\0';
  return false;
}

bool bSetCurrentDirectory(const char* szDir) {
  // The current directory belongs to the whole process, so relative paths change for every thread.
  if (chdir(szDir) == 0) return true;
  uSetLastErrorFromErrno();
  return false;
}

}  // namespace pf
