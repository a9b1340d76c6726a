/*
** cCompressObject: compression values and their clauses; see
** cCompressObject.h.
*/
#include "ulx/qmGetMeta/cCompressObject.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

// Turns the dictionary's two compression values into a record with a ready-made clause, and orders
// such records. The clause is settled once, at creation; the comparison never reads it and goes by
// the stored values alone, so the rewriting of "NONE" to "DISABLED" is what lets those two texts
// compare equal.
rc_t rcCompressObject(cCompressObject** oNew, const char* szCompression, const char* szCompressFor,
                      int32_t nCompressForInd) {
  assert(oNew != nullptr && "oNew");
  assert(szCompression != nullptr && "szCompression");
  assert(szCompressFor != nullptr && "szCompressFor");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cCompressObject* o = *oNew;
  // The fields just hold the longest values tested below: "DISABLED" is 8 bytes in 9, "FOR ALL
  // OPERATIONS" 18 in 19. The branches test the arguments, not these copies.
  snprintf(o->szCompression, sizeof o->szCompression, "%s", szCompression);
  snprintf(o->szCompressFor, sizeof o->szCompressFor, "%s", szCompressFor);
  o->nCompressForInd = nCompressForInd;
  if (strcmp(szCompression, "ENABLED") == 0) {
    const char* szFor = "";
    if (nCompressForInd == 0) {
      if (strcmp(szCompressFor, "FOR ALL OPERATIONS") == 0)
        szFor = "for all operations ";
      else if (strcmp(szCompressFor, "OLTP") == 0)
        szFor = "for oltp ";
      else if (strncmp(szCompressFor, "QUERY", 5) == 0)
        szFor = "for query ";
      else if (strncmp(szCompressFor, "ARCHIVE", 7) == 0)
        szFor = "for archive ";
    }
    // With "OLTP" this gives "compress for oltp ", 18 bytes; with a null indicator or an unlisted
    // value, plain "compress ".
    snprintf(o->szClause, sizeof o->szClause, "compress %s", szFor);
  } else if (strcmp(szCompression, "DISABLED") == 0) {
    snprintf(o->szClause, sizeof o->szClause, "%s", "nocompress ");
  } else if (strcmp(szCompression, "NONE") == 0) {
    // No compression of its own: equal to a disabled one.
    snprintf(o->szCompression, sizeof o->szCompression, "%s", "DISABLED");
  }
  o->iClauseLen = strlen(o->szClause);
  return kRcOk;
}

int iCmpCompressObject(const cCompressObject* oLhs, const cCompressObject* oRhs) {
  assert(oLhs != nullptr && oRhs != nullptr);
  int d = strcmp(oLhs->szCompression, oRhs->szCompression);
  if (d != 0) return d < 0 ? -1 : 1;
  // An indicator of -1 against 0 gives -1, so a null sorts first.
  if (oLhs->nCompressForInd != oRhs->nCompressForInd) return oLhs->nCompressForInd - oRhs->nCompressForInd;
  d = strcmp(oLhs->szCompressFor, oRhs->szCompressFor);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

void vCompressObject(cCompressObject** oObj) {
  if (oObj != nullptr) vFreeRecord(oObj);
}
