/*
** Test helpers of the file family's tests (see tFileHelpers.h).
*/
#include "tFileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

tTempDir::tTempDir() {
  char sz[] = "/tmp/qmFileXXXXXX";
  if (mkdtemp(sz) == nullptr) abort();
  sPath_ = sz;
}

tTempDir::~tTempDir() {
  std::string s = "rm -rf '" + sPath_ + "'";
  if (system(s.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", sPath_.c_str());
}

std::string tTempDir::sFile(const char* szName) const { return sPath_ + "/" + szName; }

std::string sReadWholeFile(const std::string& sPath) {
  std::string s;
  int fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

void vWriteWholeFile(const std::string& sPath, const std::string& sText, mode_t iMode) {
  int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  if (write(fd, sText.data(), sText.size()) != static_cast<ssize_t>(sText.size())) abort();
  close(fd);
  chmod(sPath.c_str(), iMode);
}

long long iFileSize(const std::string& sPath) {
  struct stat st;
  if (stat(sPath.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int iRunInChild(const std::function<int()>& fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = fn();
    fflush(nullptr);
    _exit(rc);
  }
  int iStatus = 0;
  while (waitpid(pid, &iStatus, 0) < 0) {
  }
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}
