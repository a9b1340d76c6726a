/*
** cDirEntries: the entries of a directory whose names match a name pattern
** and an extension, handed one by one to an action. The unload engine's
** query function uses it to find its query files.
**
** The search is "<dir>/<pattern>.<ext>" ("<dir>/<pattern>" with an empty
** extension) with shell wildcards in the pattern and the extension; the
** matches are taken in one pass when the record is made and walked sorted by
** name, so the order is the same on every file system.
**
** Ownership: rcDirEntries makes the record, vDirEntries frees it.
** Thread-safety: one owner.
*/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qmLibs/qmBase.h"

struct cDirEntries {
  char szDirName[kMaxPath];
  char szQueryFileName[kMaxPath];
  char szExtNameSql[kMaxPath];
  uint64_t iExtNameSql;               // length of szExtNameSql
  std::vector<std::string>* hFind;    // the matches; null when nothing matched
  size_t iCurrent;                    // index of the current match
};

// The action: a non-zero result stops the walk and is returned.
typedef rc_t (*tDirEntryFnc)(void* pvCtx, cDirEntries* oObj, const char* szFileName);

// Lists the matches. The directory must not be empty (asserted). A name of
// kMaxPath bytes or more: 15. A directory that does not exist: the message
// naming the current directory and 44. On failure *oNew is null.
rc_t rcDirEntries(cDirEntries** oNew, const char* szDirName, const char* szQueryFileName,
                  const char* szExtNameSql);
// Calls fnAction(pvCtx, oObj, name) for each match in name order.
rc_t rcForEachDirEntries(cDirEntries* oObj, tDirEntryFnc fnAction, void* pvCtx);
// Frees the record and clears *oObj (null does nothing).
void vDirEntries(cDirEntries** oObj);
