// Test kit, for tests linked with qmLibs: the process object put back to
// its state at start (work goes on, no failure caught), for tests that stop
// the work or catch a failure on purpose and for fixtures that must not
// inherit that from the test before them in the same program.
//
// Thread-safety: as the two flags themselves (atomic); call it while no
// worker of the test runs.
#pragma once
#include <cstdint>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"

namespace qmtest {

// Sets the continue flag to 1 (its stop event reset) and clears the caught
// failure and the stop request of oProc, or of the process object (made
// when missing) when oProc is null. Returns false when the process object
// cannot be had.
inline bool bResetProcessObject(cSingleton* oProc = nullptr) {
  cSingleton* o = oProc;
  if (o == nullptr && rcSingleton(&o) != kRcOk) return false;
  // The flag's writer, so that the stop event is reset with it.
  uint32_t iOne = 1;
  vLockedCall(o->oFlagLock, vLocalSetContinueFlag, o, &iOne);
  o->iCaughtException.store(0);
  o->bStopRequested.store(0);
  if (oProc == nullptr) vSingleton(&o);
  return true;
}

// Blocks of the process object's counted allocator not given back yet
// (allocations less frees); -1 when the process object cannot be had.
inline int64_t iLiveCountedBlocks() {
  cSingleton* o = nullptr;
  if (rcSingleton(&o) != kRcOk) return -1;
  int64_t n = int64_t(iMallocCount(o->oMalloc)) - int64_t(iFreeCount(o->oMalloc));
  vSingleton(&o);
  return n;
}

}  // namespace qmtest
