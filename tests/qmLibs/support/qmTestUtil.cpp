// Helpers shared by the tests of qmLibs (see qmTestUtil.h).
#include "qmTestUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qmtest {

// Small POSIX helpers for tests: file queries by path, a line count, and a fork that runs a
// function apart from the test process and hands back its wait status.
bool FileExists(const std::string& sPath) { return access(sPath.c_str(), F_OK) == 0; }

int FileMode(const std::string& sPath) {
  struct stat st;
  if (stat(sPath.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

int RunInChild(const std::function<int()>& fn, const std::string& sOutPath) {
  // Text still buffered at the fork would be copied into the child and written twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!sOutPath.empty()) {
      int fd = open(sOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) dup2(fd, STDOUT_FILENO);
    }
    int rc = fn();
    fflush(nullptr);
    // Only the low 8 bits of rc reach the parent; _exit skips the exit handlers inherited from it.
    _exit(rc);
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

int CountLines(const std::string& sText, const std::string& sNeedle) {
  std::istringstream in(sText);
  std::string s;
  int n = 0;
  while (std::getline(in, s))
    if (s.find(sNeedle) != std::string::npos) n++;
  return n;
}

}  // namespace qmtest
