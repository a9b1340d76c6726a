// Test kit, for tests linked with qmLibs: the process object put back to
// its state at start (work goes on, no failure caught), for tests that stop
// the work or catch a failure on purpose and for fixtures that must not
// inherit that from the test before them in the same program.
//
// Thread-safety: as the two flags themselves (atomic); call it while no
// worker of the test runs.
#pragma once
#include "qmLibs/cSingleton.h"

namespace qmtest {

// Sets the continue flag to 1 and clears the caught failure of oProc, or of
// the process object (made when missing) when oProc is null. Returns false
// when the process object cannot be had.
inline bool bResetProcessObject(cSingleton* oProc = nullptr) {
  cSingleton* o = oProc;
  if (o == nullptr && rcSingleton(&o) != kRcOk) return false;
  o->iContinueFlag.store(1);
  o->iCaughtException.store(0);
  if (oProc == nullptr) vSingleton(&o);
  return true;
}

}  // namespace qmtest
