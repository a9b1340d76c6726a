/*
** Test helper: captures what the code under test prints to gOut (the
** console stream of ulx) into a temporary file, and gives it back as text.
** The previous gOut is restored when the capture ends.
*/
#pragma once
#include <cstdio>
#include <string>

class tCaptureOut {
 public:
  tCaptureOut();
  ~tCaptureOut();
  tCaptureOut(const tCaptureOut&) = delete;
  tCaptureOut& operator=(const tCaptureOut&) = delete;
  // Everything printed to gOut since the capture began.
  std::string sText();

 private:
  FILE* fpOld_;
  FILE* fp_;
};
