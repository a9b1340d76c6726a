/*
** The application frame of orv: cApplication holds what every application
** object needs about its own program file and the directory it was started
** in; the application class derives from it and implements run().
**
** Paths use '/'; there are no drive letters, so drive() is empty and
** moduleDir() is the program's directory with its trailing '/'.
**
** Thread-safety: filled at construction, read-only afterwards.
*/
#pragma once
#include <string>

namespace nsCompo {

class cApplication {
 public:
  // Throws cApplicationError "API returns a error." when the program's own
  // file cannot be read, "Error - Faild to invoke ::GetCurrentDirectory()."
  // when the current directory cannot.
  cApplication();
  virtual ~cApplication();
  virtual void run() = 0;

  const std::string& drive() const { return m_drive; }
  const std::string& dir() const { return m_dir; }
  const std::string& baseName() const { return m_baseName; }
  const std::string& extension() const { return m_extension; }
  const std::string& moduleDir() const { return m_moduleDir; }
  const std::string& startDir() const { return m_startDir; }

 private:
  std::string m_drive, m_dir, m_baseName, m_extension, m_moduleDir, m_startDir;
};

}  // namespace nsCompo
