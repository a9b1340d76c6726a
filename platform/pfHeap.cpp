/*
** The thresholds of the process's heap (see pfHeap.h).
*/
#include "platform/pfHeap.h"

#include <malloc.h>

namespace pf {

bool bKeepFreedHeap() {
  // Setting either threshold also stops glibc's own raising of them.
  bool bMap = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMapThreshold)) == 1;
  bool bTrim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimThreshold)) == 1;
  return bMap && bTrim;
}

}  // namespace pf
