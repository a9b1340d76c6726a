/*
** cAllRefreshChildren: the members of the schema's refresh groups
** (all_refresh_children). The refresh-group writer (cAllRefresh) calls it
** per group for the member list of its PL/SQL block:
**   mviews(1) := 'SCOTT.MV_A';
**   mviews(2) := 'SCOTT.MV_B';
**   mviews(mviews.last + 1) := null;
** and asks it whether a group has a member that a test picks (a member
** written late in the script takes its group along).
**
** Ownership: made by rcAllRefreshChildren, freed by vAllRefreshChildren.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllRefreshChildren;

// Results: 0, 26 (a value too long for its field), 5, the statement call's
// code.
rc_t rcAllRefreshChildren(cAllRefreshChildren** oNew, cOciSvc* oOciSvc, cFile** pFp);

// The member lines of the group szGroup (non-empty) in owner and name
// order, their rows taken, then the line that ends the list; a group
// without members (or one written already) gets that line alone. Names go
// inside the literal with their single quotes doubled. 7 on a failed
// write.
rc_t rcRptAllRefreshChildren(cAllRefreshChildren* oObj, const char* szGroup);

// True when bTest(oCtx, owner, name) holds for a member of the group,
// also one already written.
typedef bool (*tRefreshMemberTest)(void* oCtx, const char* szOwner, const char* szName);
bool bAnyRefreshChild(const cAllRefreshChildren* oObj, const char* szGroup, tRefreshMemberTest bTest, void* oCtx);

void vAllRefreshChildren(cAllRefreshChildren** oObj);
