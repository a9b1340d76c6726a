/*
** cDataFileDir: where the units of an unload write their data files.
** AUXILIARY_DEST spreads the units over several directories in turn;
** DFILE_ALT_DIRS lists spare directories that take over, one after
** another, when the free space of the current directory falls below
** MINIMUM_FREE_SIZE. The controller owns both lists, the rotation and
** spare positions and the current data-file directory.
**
** Thread-safety: the rotation and the switch run under the controller lock
** (the Safe/Test entries take it); the listing runs on the main thread
** before any unit. Preconditions: non-null arguments (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cC1021;

// Reads AUXILIARY_DEST and DFILE_ALT_DIRS into the controller (only with
// DISCRETE and without EMBED_COLUMN_NAME): comma lists of directories of
// at most 260 characters (26 with the too-long message otherwise).
rc_t rcReadDataFileDirs(cC1021* oC1021);
// Frees the two lists.
void vFreeDataFileDirs(cC1021* oC1021);
// Start of the run: prints and checks every listed directory (a missing
// one: its code; not a directory: 8; too little room: 61).
rc_t rcPrintDataFileDirs(cC1021* oC1021);
// A new unit's directory (kMaxPath bytes) and its AUXILIARY_DEST index;
// the Safe form takes the controller lock.
void vNextDataFileDir(cC1021* oC1021, char* szDir, uint32_t* piIndex);
void vSafeNextDataFileDir(cC1021* oC1021, char* szDir, uint32_t* piIndex);
// Tests the free space before a unit writes; *pbSwitched is set when the
// unit must move to a new data file in the (new) directory szDir.
// 61 when no directory has room.
rc_t rcTestOrSwitchDataFileDir(cC1021* oC1021, char* szDir, uint32_t iIndex, int32_t* pbSwitched);
