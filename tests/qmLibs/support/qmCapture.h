// Sends gOut to a file for one scope and gives back what was written.
#pragma once
#include <cstdio>
#include <string>

#include "qmLibs/qmBase.h"
#include "qmTestUtil.h"

namespace qmtest {

class CaptureOut {
 public:
  explicit CaptureOut(const std::string& sPath) : m_sPath(sPath), m_old(gOut) {
    m_fp = fopen(sPath.c_str(), "w");
    gOut = m_fp;
  }
  ~CaptureOut() { Stop(); }
  // Restores gOut (once) and returns the captured text.
  std::string Stop() {
    if (m_fp != nullptr) {
      gOut = m_old;
      fclose(m_fp);
      m_fp = nullptr;
    }
    return ReadFile(m_sPath);
  }

 private:
  std::string m_sPath;
  FILE* m_old;
  FILE* m_fp;
};

}  // namespace qmtest
