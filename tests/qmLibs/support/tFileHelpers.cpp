/*
** Test helpers of the file family's tests (see tFileHelpers.h).
*/
#include "tFileHelpers.h"

#include "qmTestUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Sets up and measures files for tests and turns a child's wait status into an exit code; a write
// that fails or comes up short aborts the process.
void vWriteWholeFile(const std::string& sPath, const std::string& sText, mode_t iMode) {
  int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  if (write(fd, sText.data(), sText.size()) != static_cast<ssize_t>(sText.size())) abort();
  close(fd);
  // Needed for the exact mode: open applies the umask to 0644 and leaves an existing file's mode
  // alone.
  chmod(sPath.c_str(), iMode);
}

long long iFileSize(const std::string& sPath) {
  struct stat st;
  if (stat(sPath.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int iRunInChild(const std::function<int()>& fn) {
  int iStatus = qmtest::RunInChild(fn);
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}
