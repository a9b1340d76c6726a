/*
** Test helpers of the file family's tests: a temporary directory removed at
** the end, whole-file reads and writes, and a function run in a forked child
** (for what changes the process for good, such as a cleared continue flag or
** a file size limit).
*/
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

class tTempDir {
 public:
  tTempDir();
  ~tTempDir();
  tTempDir(const tTempDir&) = delete;
  tTempDir& operator=(const tTempDir&) = delete;
  const std::string& sPath() const { return sPath_; }
  // sPath() + "/" + szName
  std::string sFile(const char* szName) const;

 private:
  std::string sPath_;
};

// The whole content of a file ("" when it cannot be read).
std::string sReadWholeFile(const std::string& sPath);
// Writes a file with the given content and mode.
void vWriteWholeFile(const std::string& sPath, const std::string& sText, mode_t iMode = 0644);
// The size of a file, or -1.
long long iFileSize(const std::string& sPath);
// Runs fn in a forked child and returns its exit status (fn's result), or
// -1 when the child did not exit normally.
int iRunInChild(const std::function<int()>& fn);
