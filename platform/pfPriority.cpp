/*
** Process priority classes as nice values (see pfPriority.h).
*/
#include "platform/pfPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pfError.h"

namespace pf {

int iNiceOfPriorityClass(uint32_t iClass) {
  switch (iClass) {
    case kIdlePriorityClass: return 19;
    case kBelowNormalPriorityClass: return 10;
    case kAboveNormalPriorityClass: return -5;
    case kHighPriorityClass: return -10;
    case kRealtimePriorityClass: return -20;
    default: return 0;
  }
}

tPriorityClassResult eSetProcessPriorityClass(uint32_t iClass) {
  // PRIO_PROCESS with the process id acts on the main thread alone.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(getpid()), iNiceOfPriorityClass(iClass)) == 0)
    return kPriorityClassOk;
  int iErr = errno;
  uSetLastErrorFromErrno(iErr);
  return (iErr == EACCES || iErr == EPERM) ? kPriorityClassRefused : kPriorityClassFailed;
}

}  // namespace pf
