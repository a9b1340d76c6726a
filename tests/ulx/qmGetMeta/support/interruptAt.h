// Ctrl-C at a chosen place of a script (tests/ulx/qmGetMeta): the write
// operation of a scratch script is wrapped so that the continue flag is
// cleared, as Ctrl-C clears it, by the first write whose bytes hold a
// marker text. A writer that finishes its object and stops before the
// next one shows the interruption handled; no timing is involved.
//
// Not thread-safe: one at a time per process (the wrapped operation has no
// context of its own). The destructor puts the file's operation back, so
// the object ends before the script is closed (tScript::text()); the test
// lets work go on again (metatest::vResumeWork) afterwards.
#pragma once
#include <string>

struct cFile;
struct cSingleton;

namespace metatest {

class tInterruptAt {
 public:
  tInterruptAt(cFile* fp, cSingleton* oSingleton, std::string sMarker);
  ~tInterruptAt();
  tInterruptAt(const tInterruptAt&) = delete;
  tInterruptAt& operator=(const tInterruptAt&) = delete;
  // True once the marker was written.
  bool bFired() const;

 private:
  cFile* fp_;
};

}  // namespace metatest
