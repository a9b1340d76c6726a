/*
** cDuration: duration records. For named items of work it keeps the local
** times at which each started and ended, and at the end writes all items as
** a tab-separated text file sorted by start time ("name\tstart\tend\n", an
** unset time being an empty field). The unload engine records one item per
** unit of work from its worker threads and writes the file when it is done.
**
** Ownership: rcDuration makes the record (it holds a reference to the
** process object); vDuration frees it.
** Thread-safety: rcAddItemDuration may run on any thread (the record's lock
** serialises the item table); rcWriteDurationFile runs once, after every
** worker has finished.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cCriticalSection;
struct cVector;

enum : uint32_t {
  kDurationNameSize = 62,  // 61 bytes and the terminator
  kDurationTimeSize = 20,  // "%04d/%02d/%02d %02d:%02d:%02d" and the terminator
};

struct tDurationItem {
  char szName[kDurationNameSize];
  char szStart[kDurationTimeSize];  // empty until set
  char szEnd[kDurationTimeSize];    // empty until set
};

struct cDuration {
  cSingleton* oSingleton;
  cCriticalSection* oLock;
  char szPath[kMaxPath];
  char szMode[3];      // C-library open mode, at most 2 characters
  cVector* oItems;     // tDurationItem rows, growing by 10
};

// Makes the record for the file szPath, opened later with szMode. A path of
// kMaxPath bytes or more: 15; a mode longer than 2 characters: 26; no
// memory: 5. On failure *oNew may hold a partly built record for vDuration.
rc_t rcDuration(cDuration** oNew, const char* szPath, const char* szMode);
// Stores the current local time as the start (bStart non-zero) or end time
// of the item szName, adding the item when there is none; a later call for
// the same name and kind overwrites the time. A name longer than 61 bytes is
// refused with 26.
rc_t rcAddItemDuration(cDuration* oObj, const char* szName, int bStart);
// Sorts the items by start time, then name (bytes), and writes the file.
// Open failure: 6; write failure: 7.
rc_t rcWriteDurationFile(cDuration* oObj);
// Frees the items, the lock and the record and clears *oObj; null ignored.
void vDuration(cDuration** oObj);
