/*
** cDuration: duration records and their tab-separated file (see
** cDuration.h). The time texts have a fixed width, so sorting them as bytes
** sorts them in time.
*/
#include "qmLibs/cDuration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pfSystem.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"

namespace {

// Records a start and an end time per name and writes them out as one line per item.
// rcAddItemDuration is called once for the start and once for the end; both calls meet in the same
// row because it is looked up by name under the record's lock. rcWriteDurationFile then sorts the
// rows and writes them.
constexpr uint32_t kItemBulk = 10;

// The two sides differ in type: the key is a bare name, the row a whole item. It therefore suits
// lookups only, not sorting.
int iCmpName(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tDurationItem*>(rRow)->szName);
}

// By start time, then by name; both compared as unsigned bytes.
int iCmpStartThenName(const void* a, const void* b) {
  const tDurationItem* x = static_cast<const tDurationItem*>(a);
  const tDurationItem* y = static_cast<const tDurationItem*>(b);
  // An item that was never started has an empty start text and comes before those with a time.
  int c = iCmpString(x->szStart, y->szStart);
  return c != 0 ? c : iCmpString(x->szName, y->szName);
}

void vNowText(char* szOut) {
  pf::tLocalTime t;
  pf::vGetLocalTime(&t);
  // Zero padding keeps the text at 19 characters, so "09:59:59" sorts before "10:00:00"; unpadded,
  // the 9 would sort after the 1.
  snprintf(szOut, kDurationTimeSize, "%04d/%02d/%02d %02d:%02d:%02d", t.iYear, t.iMonth, t.iDay,
           t.iHour, t.iMinute, t.iSecond);
}

}  // namespace

rc_t rcDuration(cDuration** oNew, const char* szPath, const char* szMode) {
  assert(oNew);
  assert(szPath);
  assert(szMode);
  cDuration* oObj = nullptr;
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) goto fail;
  oObj = *oNew;
  // The length excludes the NUL, so a path as long as the field is already refused.
  if (strlen(szPath) >= sizeof oObj->szPath) {
    rc = rcLongFileName(oObj->oSingleton, strlen(szPath), kMaxPath, szPath);
    goto fail;
  }
  if (strlen(szMode) >= sizeof oObj->szMode) {
    rcOverrun(oObj->oSingleton, static_cast<int>(sizeof oObj->szMode - 1));
    rc = kRcOverrun;
    goto fail;
  }
  memcpy(oObj->szPath, szPath, strlen(szPath) + 1);
  memcpy(oObj->szMode, szMode, strlen(szMode) + 1);
  if ((rc = rcCriticalSection(&oObj->oLock)) != kRcOk) goto fail;
  if ((rc = rcVector(&oObj->oItems, sizeof(tDurationItem), kItemBulk, 0)) != kRcOk) goto fail;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

rc_t rcAddItemDuration(cDuration* oObj, const char* szName, int bStart) {
  assert(oObj);
  assert(szName);
  rc_t rc = kRcOk;
  char szNow[kDurationTimeSize];
  // Taken before the lock is entered, so waiting for another thread does not shift the recorded
  // time.
  vNowText(szNow);
  if (strlen(szName) >= kDurationNameSize) {
    rcOverrun(oObj->oSingleton, static_cast<int>(kDurationNameSize - 1));
    rc = kRcOverrun;
  } else {
    // Lookup and insertion share one hold of the lock; otherwise two threads bringing the same new
    // name could both miss it and add two rows.
    vEnterCriticalSection(oObj->oLock);
    tDurationItem* rItem = static_cast<tDurationItem*>(lpFindVector(oObj->oItems, iCmpName, szName));
    if (rItem == nullptr) {
      void* rCur = nullptr;
      rc = rcAddBulkVector(oObj->oItems, &rCur);
      if (rc == kRcOk) {
        rItem = static_cast<tDurationItem*>(rCur);
        // Leaves both times empty, so an item with only one of them recorded still has a valid
        // text for the other.
        memset(rItem, 0, sizeof *rItem);
        memcpy(rItem->szName, szName, strlen(szName) + 1);
        vAddNumRowsVector(oObj->oItems, 1);
      }
    }
    // Repeating a call for the same name and kind replaces the earlier time. rItem is null only
    // when no row could be added.
    if (rItem != nullptr) memcpy(bStart != 0 ? rItem->szStart : rItem->szEnd, szNow, sizeof szNow);
    // Reached with and without a row, and ahead of the error message, so console output does not
    // hold up other threads.
    vLeaveCriticalSection(oObj->oLock);
  }
  if (rc != kRcOk) {
    iPrintSafeConsole(oObj->oSingleton, "%s ファイルの名前：%s\n", "Error -", szName);
    QM_ABEND();
  }
  return rc;
}

rc_t rcWriteDurationFile(cDuration* oObj) {
  assert(oObj);
  rc_t rc = kRcOk;
  FILE* fp = nullptr;
  int iErr = 0;
  // Sorts the rows in place, so their order in the record changes as well.
  vSortVector(oObj->oItems, iCmpStartThenName);
  // The abnormal-end lines of this function carry the name of the function
  // that records the items.
  // The durations hold no secret: the file follows the user's umask.
  if ((rc = rcOpenDiag(&fp, oObj->szPath, oObj->szMode, 0666)) != kRcOk) goto fail;
  for (uint32_t i = 0; i < iNumRowsVector(oObj->oItems) && iErr == 0; i++) {
    const tDurationItem* r = static_cast<const tDurationItem*>(lpGetRowVector(oObj->oItems, i));
    // A missing end time leaves the last field empty, but both tabs are still written. The first
    // failure ends the loop through iErr.
    if (fprintf(fp, "%s\t%s\t%s\n", r->szName, r->szStart, r->szEnd) < 0) iErr = errno;
  }
  // fprintf may only have filled the buffer, so a full disk can show up first at the flush or the
  // close. Both run even after an error, which releases the file, and iErr keeps the first cause.
  if (fflush(fp) != 0 && iErr == 0) iErr = errno;
  if (fclose(fp) != 0 && iErr == 0) iErr = errno;
  if (iErr != 0) {
    iPrintSafeConsole(oObj->oSingleton, "%s ファイルへの書込みに失敗しました。%s:%s%s", "Error -",
                      oObj->szPath, strerror(iErr), "\n");
    rc = kRcWriteFailed;
    goto fail;
  }
  return kRcOk;
fail:
  QM_ABEND_AS("rcAddItemDuration");
  return rc;
}

void vDuration(cDuration** oObj) {
  assert(oObj);
  cDuration* o = *oObj;
  if (o == nullptr) return;
  // The rows and the lock go before the record, which holds the pointers to them. No other thread
  // may still be adding items.
  vVector(&o->oItems);
  vDeleteCriticalSection(&o->oLock);
  vFreeRecord(oObj);
}
