// Ctrl-C at a chosen place of a script; see interruptAt.h.
#include "interruptAt.h"

#include <cassert>
#include <string>
#include <string_view>

#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"

namespace metatest {

namespace {

struct tHook {
  rc_t (*rcWrite)(void*, const void*, uint32_t) = nullptr;
  cSingleton* oSingleton = nullptr;
  std::string sMarker;
  bool bFired = false;
};
tHook gHook;

rc_t rcWriteAndInterrupt(void* oImpl, const void* sStr, uint32_t iLen) {
  rc_t rc = gHook.rcWrite(oImpl, sStr, iLen);
  std::string_view sBytes(static_cast<const char*>(sStr), iLen);
  if (!gHook.bFired && sBytes.find(gHook.sMarker) != std::string_view::npos) {
    gHook.bFired = true;
    vClearContinueFlag(gHook.oSingleton);
  }
  return rc;
}

}  // namespace

tInterruptAt::tInterruptAt(cFile* fp, cSingleton* oSingleton, std::string sMarker) : fp_(fp) {
  assert(fp != nullptr && gHook.rcWrite == nullptr && "one at a time");
  gHook.rcWrite = fp->rcWriteFile;
  gHook.oSingleton = oSingleton;
  gHook.sMarker = std::move(sMarker);
  gHook.bFired = false;
  fp->rcWriteFile = rcWriteAndInterrupt;
}

tInterruptAt::~tInterruptAt() {
  fp_->rcWriteFile = gHook.rcWrite;
  gHook = tHook{};
}

bool tInterruptAt::bFired() const { return gHook.bFired; }

}  // namespace metatest
