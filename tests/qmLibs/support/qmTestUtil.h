// Helpers shared by the tests of qmLibs: temporary files and directories,
// reading a file whole, running a function in a child process, capturing
// standard output or gOut.
#pragma once
#include <functional>
#include <string>

namespace qmtest {

// A fresh directory under the test temporary directory (removed with its
// files by the destructor).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return m_sPath; }
  std::string File(const std::string& sName) const { return m_sPath + "/" + sName; }

 private:
  std::string m_sPath;
};

std::string ReadFile(const std::string& sPath);
bool FileExists(const std::string& sPath);
// File mode bits (permission part), or -1.
int FileMode(const std::string& sPath);

// Runs fn in a forked child with its standard output sent to sOutPath (when
// not empty); returns the raw wait status.
int RunInChild(const std::function<int()>& fn, const std::string& sOutPath = "");

// Lines of a text.
int CountLines(const std::string& sText, const std::string& sNeedle);

}  // namespace qmtest
