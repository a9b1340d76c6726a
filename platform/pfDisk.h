/*
** Free disk space of a directory's file system (statvfs), behind a provider
** that tests replace to simulate a full disk. Used by the failure-report
** wrappers (rcGetDiskFreeSpaceEx) and the unload writers through them.
**
** Thread-safety: reentrant; the provider is process-wide (set it before the
** threads that ask).
*/
#pragma once
#include <cstdint>

namespace pf {

// Bytes available to the caller and total bytes; false with the last error
// set when the directory cannot be asked.
typedef bool (*tDiskSpaceFnc)(const char* szDir, uint64_t* piAvail, uint64_t* piTotal);
bool bGetDiskFreeSpace(const char* szDir, uint64_t* piAvail, uint64_t* piTotal);
// Replaces the provider (null restores statvfs); returns the previous one.
tDiskSpaceFnc vSetDiskSpaceProvider(tDiskSpaceFnc fn);

}  // namespace pf
