/*
** Test helper: capture of gOut (see tCaptureOut.h).
*/
#include "tCaptureOut.h"

#include <cstdlib>

#include "qmLibs/qmBase.h"

// Swaps gOut for an unnamed temporary file until destruction; reading rewinds that file and then
// returns to its end, so later output appends.
tCaptureOut::tCaptureOut() : fpOld_(gOut), fp_(tmpfile()) {
  if (fp_ == nullptr) abort();
  gOut = fp_;
}

tCaptureOut::~tCaptureOut() {
  gOut = fpOld_;
  fclose(fp_);
}

std::string tCaptureOut::sText() {
  fflush(fp_);
  long iEnd = ftell(fp_);
  std::string s(static_cast<size_t>(iEnd), '\0');
  rewind(fp_);
  size_t iRead = fread(s.data(), 1, s.size(), fp_);
  s.resize(iRead);
  fseek(fp_, 0, SEEK_END);
  return s;
}
