/*
** The LOB columns of an unload unit (qmUnitLobs.h): readers, sessions,
** locators, the value files of each fetched array, the LOB clause and the
** BFILE names. Used by cUnLoadUnit and, for the clause, qmUnitColumn.
*/
#include "ulx/qmGetData/qmUnitLobs.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "platform/pfFile.h"
#include "qmLibs/cArrayedLobs.h"
#include "qmLibs/cAsyncLob.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmOciCommon.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/cUnLoadUnit.h"
#include "ulx/qmGetData/qmRowFormat.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmValueFiles.h"

static_assert(static_cast<uint32_t>(kStdoutLobs) == static_cast<uint32_t>(kLobToStream), "STDOUT's LOB bit is the LOB readers' stream flag");

namespace {

// Columns whose values are read into files of their own.
bool bValueFileLob(const tUnitColumn* c) {
  return !c->bVirtual && bLobFileType(c->iType);
}
bool bLobColumn(const tUnitColumn* c) {
  return !c->bVirtual && bLobColumnType(c->iType);
}
ub4 iLocatorType(const tUnitColumn* c) { return bBfileType(c->iType) ? OCI_DTYPE_FILE : OCI_DTYPE_LOB; }

OCILobLocator** aLocators(const tUnitColumn* c) { return reinterpret_cast<OCILobLocator**>(c->pValues); }

// Two names equal in any case (a loader on a case-blind file system).
bool bSameWord(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

void* vpArg(intptr_t i) { return reinterpret_cast<void*>(i); }

}  // namespace

rc_t rcPreRepeatAllocLob(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  if (o->rLayout.nLobCols == 0) return kRcOk;
  const tC1021Settings& s = o->rSet;
  rc_t rc = kRcOk;
  // Merged LOBs are read array by array on the unit's thread: no readers.
  if (s.bMergeLobsIntoSdf) {
    rc = rcPreRepeatCreateMergeLobs(o);
    l.iReaders = 0;
  } else {
    l.iReaders = s.iNumAsyncLobs > 1 ? s.iNumAsyncLobs : 1;
  }
  // With NUM_ASYNCLOBS the readers write with overlapped writes on their
  // own threads; the blocks come from a pool of the unit.
  if (rc == kRcOk && l.iReaders > 0 && s.iNumAsyncLobs > 0) {
    rc = rcPool(&l.oOverlap, "cUnLoadUnit:OverlapPool", rcOverlapPool, vOverlapPool, 2 * l.iReaders, 2,
                vpArg(kAsyncLobBufSize), vpArg(0));
  }
  if (rc == kRcOk && l.iReaders > 0) {
    rc = rcPool(&l.oReaders, "cAsyncLob", rcAsyncLobInPool, vAsyncLobInPool, l.iReaders, 7,
                static_cast<void*>(o->oOciSvc), static_cast<void*>(o->oOciStmt), static_cast<void*>(l.oOverlap),
                static_cast<void*>(&l.iBytes), static_cast<void*>(o->rFile.oStream),
                vpArg(static_cast<intptr_t>(bLobsToStream(s) ? kLobToStream : 0u)), static_cast<void*>(&l.iExitCode));
  }
  // Every reader reads on a session of its own.
  if (rc == kRcOk && l.iReaders > 0) {
    rc = rcDiffNumItemsPool(o->oOciSvc->oSesPool, l.iReaders);
    if (rc == kRcOk) l.bSessions = 1;
  }
  iTraceA(o->oSingleton, "[%s] %s has %d LOB column(s).\n", "cUnLoadUnit", o->szConcatName,
          static_cast<int>(o->rLayout.nLobCols));
  uint32_t n = iNumUnitColumns(&o->rLayout);
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (bLobColumn(c)) rc = rcOnRepeatAllocLob(o, c, i);
  }
  if (rc != kRcOk) vAbnormalEnd("rcPreRepeatAllocLob", __FILE__, __LINE__);
  return rc;
}

rc_t rcOnRepeatAllocLob(cUnLoadUnit* o, tUnitColumn* c, uint32_t /*iIndex*/) {
  assert(o != nullptr && c != nullptr && "oUnit, rCur");
  assert(c->iStride >= sizeof(OCILobLocator*) && "a locator per element");
  uint32_t n = o->rLayout.iArraySize > 0 ? o->rLayout.iArraySize : 1;
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    void* pv = nullptr;
    rc = rcDescriptorAlloc(&pv, iLocatorType(c), o->oOciStmt->oOciErr);
    memcpy(c->pValues + static_cast<size_t>(i) * c->iStride, &pv, sizeof pv);
  }
  if (rc != kRcOk) vAbnormalEnd("rcOnRepeatAllocLob", __FILE__, __LINE__);
  return rc;
}

rc_t rcWriteLobValues(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  if (l.oReaders == nullptr) return kRcOk;
  tUnitLayout* u = &o->rLayout;
  uint32_t n = iNumUnitColumns(u);
  rc_t rc = kRcOk;
  for (uint32_t r = 0; rc == kRcOk && r < iRows; ++r) {
    for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
      tUnitColumn* c = lpUnitColumn(u, i);
      if (!bValueFileLob(c) || c->pInd[r] == -1) continue;
      if (iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
      // The name the record holds, without its extension.
      const uint32_t iExt = iValueFileExt(u, c);
      const char* szExt = szValueFileExt(u, iExt);
      char szName[kMaxPath];
      rc = rcValueFileName(u, r, i, szExt, szName);
      if (rc != kRcOk) break;
      szName[strlen(szName) - strlen(szExt) - 1] = '\0';
      void* pv = nullptr;
      rc = rcPopPoolItem(l.oReaders, &pv);
      if (rc != kRcOk) break;
      cAsyncLob* oReader = static_cast<cAsyncLob*>(pv);
      // The reader names the value in its messages: table, column, row.
      char szLabel[kAsyncLobLabelSize];
      snprintf(szLabel, sizeof szLabel, "表 %s 列 %s 行 %s", o->szTableName, c->szName,
               szNumWithComma(static_cast<int64_t>(u->iRowBase + 1 + r)));
      vSetAsyncLobLabel(oReader, szLabel);
      // The file, once named, is the unit's to take back when it fails.
      if (u->pValueFiles != nullptr) {
        vSetAsyncLobDone(oReader, rcValueFileDone, u->pValueFiles, iValueFileId(u->iRowBase + 1 + r, i, iExt));
      }
      rc = rcReadAsyncLob(oReader, aLocators(c)[r], u->szLobDir, szName, szExt, c->csfrm, c->csid, l.oReaders);
      // A read broken by an interruption ends the unit as interrupted.
      if (rc != kRcOk && iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
    }
  }
  if (rc != kRcOk) vAbnormalEnd("rcWriteLobValues", __FILE__, __LINE__);
  return rc;
}

rc_t rcWaitLobValues(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->rLobs.oReaders == nullptr) return kRcOk;
  // A reader's failure is the process's caught failure: it cleared the
  // continue flag, and the unit's files are then dropped at close.
  return rcWaitForReturningAllItems(o->rLobs.oReaders);
}

void vPostRepeatFreeLob(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  // The merged files the close completed keep their names; any other
  // (a unit ended before its files closed) never takes its name.
  vFreeMergedLobs(&l.rMerged);
  vFreeValueFiles(&l.rValues);
  // The readers first: a value in progress still reads its locator copy
  // and holds a session.
  vPool(&l.oReaders);
  vPool(&l.oOverlap);
  if (l.bSessions) {
    l.bSessions = 0;
    rc_t rc = rcDiffNumItemsPool(o->oOciSvc->oSesPool, -l.iReaders);
    if (rc != kRcOk) vAbnormalEnd("rcPostRepeatFreeLob", __FILE__, __LINE__);
  }
  uint32_t n = iNumUnitColumns(&o->rLayout);
  uint32_t iRows = o->rLayout.iArraySize > 0 ? o->rLayout.iArraySize : 1;
  for (uint32_t i = 0; i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (!bLobColumn(c) || c->pValues == nullptr) continue;
    for (uint32_t k = 0; k < iRows; ++k) {
      OCILobLocator* p = aLocators(c)[k];
      if (p == nullptr) continue;
      vHandleFree(p, iLocatorType(c));
      aLocators(c)[k] = nullptr;
    }
  }
}

namespace {

// The merged files of the unit: a shared data file's, or its own.
tMergedLobs* lpMergedLobs(cUnLoadUnit* o) { return o->rFile.rSfc != nullptr ? &o->rFile.rSfc->rMerged : &o->rLobs.rMerged; }
// Columns whose values go to a merged file.
bool bMergedLob(const tUnitColumn* c) { return bValueFileLob(c); }

// Frees the arrays and gives back the stream workers added for the
// writers, which are all closed by now.
void vFreeMergedArrays(tMergedLobs* m) {
  vFreeCnt(m->oMalloc, m->aFiles);
  vFreeCnt(m->oMalloc, m->aszPaths);
  if (m->iThreads > 0 && rcDiffNumItemsPool(m->oThreads, -m->iThreads) != kRcOk) {
    vAbnormalEnd("vFreeMergedArrays", __FILE__, __LINE__);
  }
  *m = tMergedLobs{};
}

// With the values streamed through an "ipc_pipe" stream (it has a worker
// pool), the pool grows by the three workers of each merged file's child,
// which runs as long as the file is open beside the unit's other children.
rc_t rcAddMergedStreamWorkers(cUnLoadUnit* o, tMergedLobs* m) {
  cPool* oPool = o->rFile.oStreamThreads;
  if (!bLobsToStream(o->rSet) || oPool == nullptr) return kRcOk;
  int32_t n = 0;
  for (uint32_t i = 0; i < iNumUnitColumns(&o->rLayout); ++i) {
    if (bMergedLob(lpUnitColumn(&o->rLayout, i))) n += 3;
  }
  rc_t rc = n > 0 ? rcDiffNumItemsPool(oPool, n) : kRcOk;
  if (rc == kRcOk) {
    m->oThreads = oPool;
    m->iThreads = n;
  }
  return rc;
}

// Drops the writers not completed; with bRemoveDone the files completed
// under their names are removed too. Frees the arrays.
void vEndMergedLobs(tMergedLobs* m, bool bRemoveDone) {
  if (m->aFiles == nullptr) return;
  for (uint32_t i = 0; i < m->nFiles; ++i) {
    if (i >= m->iDone) {
      vDropArrayedLobs(&m->aFiles[i]);
    } else if (bRemoveDone && m->aszPaths[i][0] != '\0') {
      pf::bRemoveFile(m->aszPaths[i]);
    }
  }
  vFreeMergedArrays(m);
}

}  // namespace

rc_t rcPreRepeatCreateMergeLobs(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  rc_t rc = kRcOk;
  if (o->rFile.oAggregator != nullptr) {
    // Each piece would write the whole merged file of a column under the
    // one name the table's control file gives it.
    iPrintSafeConsole(o->oSingleton,
                      "%s 環境変数 MERGE_LOBS_INTO_SDF へ値を指定して、 LOB を含むパーティション表やヒープ表の並列アンロードを行う場合は、"
                      "単一ファイル出力（環境変数 PARTITIONING=0）を指定してください。\n",
                      "Error -");
    rc = kRcOutOfRange;
  }
  uint32_t n = iNumUnitColumns(&o->rLayout);
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (bMergedLob(c)) rc = rcCreateLobSdfName(o, c, i);
  }
  if (rc != kRcOk) vAbnormalEnd("rcPreRepeatCreateMergeLobs", __FILE__, __LINE__);
  return rc;
}

rc_t rcCreateLobSdfName(cUnLoadUnit* o, tUnitColumn* c, uint32_t iIndex) {
  assert(o != nullptr && c != nullptr && "oUnit, rCur");
  const tUnitLayout& u = o->rLayout;
  int k = snprintf(c->szFName, sizeof c->szFName, "%s_C%04u", o->szConcatName, iIndex + 1);
  snprintf(c->szLobExt, sizeof c->szLobExt, "%s", szValueFileExt(&u, iValueFileExt(&u, c)));
  rc_t rc = kRcOk;
  // The file's path must fit as every other output's does.
  char szPath[kMaxPath];
  if (k < 0 || static_cast<size_t>(k) >= sizeof c->szFName) {
    rc = rcOverrun(o->oSingleton, sizeof c->szFName - 1);
  } else {
    rc = rcLobOutputPath(o->oSingleton, u.szLobDir, c->szFName, c->szLobExt, szPath);
  }
  if (rc != kRcOk) vAbnormalEnd("rcCreateLobSdfName", __FILE__, __LINE__);
  return rc;
}

rc_t rcOpenMergeLobs(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (!o->rSet.bMergeLobsIntoSdf || o->rLayout.nLobCols == 0) return kRcOk;
  tMergedLobs* m = lpMergedLobs(o);
  rc_t rc = kRcOk;
  const bool bMake = m->aFiles == nullptr;
  if (bMake) {
    // The first opener makes the arrays; a shared data file's later pieces
    // find them made.
    m->oMalloc = o->oMalloc;
    m->nFiles = o->rLayout.nLobCols;
    m->aFiles = static_cast<cArrayedLobs**>(pvMallocCnt(o->oMalloc, m->nFiles * sizeof(cArrayedLobs*)));
    m->aszPaths = static_cast<char(*)[kMaxPath]>(pvMallocCnt(o->oMalloc, m->nFiles * sizeof *m->aszPaths));
    if (m->aFiles == nullptr || m->aszPaths == nullptr) {
      vFreeMergedArrays(m);
      rc = rcNoMemory(o->oSingleton);
    } else {
      memset(m->aFiles, 0, m->nFiles * sizeof(cArrayedLobs*));
      memset(m->aszPaths, 0, m->nFiles * sizeof *m->aszPaths);
      rc = rcAddMergedStreamWorkers(o, m);
    }
  }
  uint32_t n = iNumUnitColumns(&o->rLayout);
  for (uint32_t i = 0, iLob = 0; rc == kRcOk && i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (!bLobColumn(c)) continue;
    assert(iLob < m->nFiles && "the LOB columns of the table");
    if (bMergedLob(c)) {
      if (bMake) rc = rcOnRepeatCreateMergeLobs(o, c, iLob);
      c->oLobFile = m->aFiles[iLob];
    }
    ++iLob;
  }
  if (rc != kRcOk) vAbnormalEnd("rcOpenMergeLobs", __FILE__, __LINE__);
  return rc;
}

rc_t rcOnRepeatCreateMergeLobs(cUnLoadUnit* o, tUnitColumn* c, uint32_t iLob) {
  assert(o != nullptr && c != nullptr && "oUnit, rCur");
  tMergedLobs* m = lpMergedLobs(o);
  assert(iLob < m->nFiles && m->aFiles[iLob] == nullptr && "a new LOB column");
  const tC1021Settings& s = o->rSet;
  const uint32_t iStdout = bLobsToStream(s) ? kLobToStream : 0u;
  // The values are counted with the data file's bytes (a shared one's).
  uint64_t* piBytes = o->rFile.rSfc != nullptr ? &o->rFile.rSfc->iFileBytes : &o->rLobs.iBytes;
  // A BLOB has no character set form, whatever the description says.
  const uint8_t iCsForm = bBinaryValueType(c->iType) ? 0 : c->csfrm;
  rc_t rc = rcArrayedLobs(&m->aFiles[iLob], o->oOciSvc, piBytes, s.iOverlapBufferLength, o->rFile.oStream, iStdout,
                          &m->iExitCode, o->rLayout.szLobDir, c->szFName, c->szLobExt, iCsForm, c->csid,
                          o->rLayout.iArraySize > 0 ? o->rLayout.iArraySize : 1, s.bNoByteOrderMark ? 1u : 0u);
  // The control file declares each value at most MAXLONGSIZE long: a
  // longer one could not be loaded back.
  if (rc == kRcOk) vSetArrayedLobsMaxLength(m->aFiles[iLob], s.iMaxLongSize);
  if (rc == kRcOk && iStdout == 0) {
    rc = rcLobOutputPath(o->oSingleton, o->rLayout.szLobDir, c->szFName, c->szLobExt, m->aszPaths[iLob]);
  }
  if (rc != kRcOk) vAbnormalEnd("rcOnRepeatCreateMergeLobs", __FILE__, __LINE__);
  return rc;
}

rc_t rcWriteMergeLobs(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && "oUnit");
  if (!o->rSet.bMergeLobsIntoSdf || o->rLayout.nLobCols == 0) return kRcOk;
  tUnitLayout* u = &o->rLayout;
  uint32_t n = iNumUnitColumns(u);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(u, i);
    cArrayedLobs* w = static_cast<cArrayedLobs*>(c->oLobFile);
    if (!bMergedLob(c) || w == nullptr) continue;
    assert(c->iStride == sizeof(OCILobLocator*) && "the locators lie side by side");
    // A writer made by another piece of the table may take fewer rows a
    // call than this unit fetches.
    for (uint32_t r = 0; rc == kRcOk && r < iRows;) {
      // An interrupted unit drops its merged files: nothing more to read.
      if (iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
      uint32_t k = iRows - r < w->iNumIters ? iRows - r : w->iNumIters;
      rc = rcWriteLobValueToSdf(w, k, aLocators(c) + r, c->pInd + r, o->oOciStmt->svchp);
      // A read broken by an interruption ends the unit as interrupted, not
      // as failed; its files are dropped at its close.
      if (rc != kRcOk && iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
      if (rc == kRcOutOfRange) {
        // One buffer of the thread holds the text of one number.
        char szRow[32];
        snprintf(szRow, sizeof szRow, "%s", szNumWithComma(static_cast<int64_t>(u->iRowBase + 1 + r + w->iTooLongRow)));
        iPrintSafeConsole(o->oSingleton,
                          "%s 表 %s 列 %s 行 %s の LOB 値は MAXLONGSIZE (%s) より長いため、制御ファイルの定義ではロードできません。"
                          "環境変数 MAXLONGSIZE へ必要十分な値を設定して下さい。\n",
                          "Error -", o->szTableName, c->szName, szRow,
                          szNumWithComma(static_cast<int64_t>(o->rSet.iMaxLongSize)));
      }
      r += k;
    }
  }
  if (rc != kRcOk) vAbnormalEnd("rcWriteMergeLobs", __FILE__, __LINE__);
  return rc;
}

rc_t rcCompleteMergedLobs(tMergedLobs* m) {
  assert(m != nullptr && "rMerged");
  rc_t rc = kRcOk;
  for (; rc == kRcOk && m->iDone < m->nFiles; ++m->iDone) {
    rc = rcCloseArrayedLobs(&m->aFiles[m->iDone]);
    // A file that failed is gone: nothing to remove under its name.
    if (rc != kRcOk) m->aszPaths[m->iDone][0] = '\0';
  }
  if (rc != kRcOk) vAbnormalEnd("rcCompleteMergedLobs", __FILE__, __LINE__);
  return rc;
}

void vDropMergedLobs(tMergedLobs* m) {
  assert(m != nullptr && "rMerged");
  vEndMergedLobs(m, true);
}

void vFreeMergedLobs(tMergedLobs* m) {
  assert(m != nullptr && "rMerged");
  vEndMergedLobs(m, false);
}

void vSetMergedLobsStream(tMergedLobs* m, cStreamLocator* oStream) {
  assert(m != nullptr && "rMerged");
  for (uint32_t i = 0; m->aFiles != nullptr && i < m->nFiles; ++i) {
    if (m->aFiles[i] != nullptr) m->aFiles[i]->oStreamLocator = oStream;
  }
}

rc_t rcCheckValueFileExts(cSingleton* oSingleton, const tC1021Settings* rSet) {
  assert(oSingleton != nullptr && rSet != nullptr && "arguments");
  const char* aszOther[] = {rSet->szDataExt, "ctl", "bak", "log", "bad", "dsc"};
  const struct {
    const char* szVar;
    const char* szExt;
  } aExt[] = {{"EXTNAMEBLOB", rSet->szExtNameBlob}, {"EXTNAMECLOB", rSet->szExtNameClob}};
  for (const auto& e : aExt) {
    for (const char* szOther : aszOther) {
      if (!bSameWord(e.szExt, szOther)) continue;
      iPrintSafeConsole(oSingleton,
                        "%s 環境変数 %s の拡張子 %s は他のファイル (*.%s) の名前と重なる場合があります。別の拡張子を指定して下さい。\n",
                        "Error -", e.szVar, e.szExt, szOther);
      return kRcOutOfRange;
    }
  }
  return kRcOk;
}

rc_t rcCheckMergeLobsClient(cSingleton* oSingleton, const tC1021Settings* rSet) {
  assert(oSingleton != nullptr && rSet != nullptr && "arguments");
  if (!rSet->bMergeLobsIntoSdf || gOci.OCILobArrayRead != nullptr) return kRcOk;
  iPrintSafeConsole(oSingleton,
                    "%s 環境変数 MERGE_LOBS_INTO_SDF へ値が設定されましたが、OCI が未対応です。この機能を使うには 10g Release 2 以上が必要です。\n",
                    "Error -");
  return kRcOutOfRange;
}

rc_t rcSetLobClause(tUnitLayout* u, tUnitColumn* c) {
  assert(u != nullptr && c != nullptr && "oUnit, rCur");
  c->szLobClause[0] = '\0';
  if (!bLobFileType(c->iType) || bBinaryValueType(c->iType)) return kRcOk;  // CLOB and NCLOB only
  if (u->pSet->bMergeLobsIntoSdf) {
    // A merged file holds its values in AL16UTF16 (the name of id 2000 in
    // every client), after a byte-order mark unless NOBYTEORDERMARK.
    snprintf(c->szLobCsName, sizeof c->szLobCsName, "%s", "AL16UTF16");
    snprintf(c->szLobClause, sizeof c->szLobClause, " CHARACTERSET %s BYTEORDER%s%s", c->szLobCsName, " BIG",
             u->pSet->bNoByteOrderMark ? " BYTEORDERMARK NOCHECK" : " BYTEORDERMARK CHECK");
    return kRcOk;
  }
  if (c->csfrm != SQLCS_NCHAR) {
    if (u->bUtf8Client) snprintf(c->szLobClause, sizeof c->szLobClause, "%s", " BYTEORDERMARK NOCHECK");
    return kRcOk;
  }
  char szName[kOciCharSetNameSize];
  rc_t rc = rcNlsCharSetIdToName(szName, c->csid, u->oOciErr);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  snprintf(c->szLobCsName, sizeof c->szLobCsName, "%.*s", static_cast<int>(sizeof c->szLobCsName - 1), szName);
  snprintf(c->szLobClause, sizeof c->szLobClause, " CHARACTERSET %.30s BYTEORDER%s%s", c->szLobCsName, " BIG",
           " BYTEORDERMARK NOCHECK");
  return kRcOk;
}

rc_t rcUnitBfileName(void* oCtx, void* pLocator, char* szDir, uint32_t* piDir, char* szFile,
                     uint32_t* piFile) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oCtx);
  assert(o != nullptr && pLocator != nullptr && "oUnit, locator");
  ub2 iDir = static_cast<ub2>(*piDir > 0xFFFF ? 0xFFFF : *piDir);
  ub2 iFile = static_cast<ub2>(*piFile > 0xFFFF ? 0xFFFF : *piFile);
  const ub2 iDirSize = iDir, iFileSize = iFile;
  OCILobLocator* pLoc = static_cast<OCILobLocator*>(pLocator);
  rc_t rc = rcLobFileGetName(o->oOciStmt, pLoc, szDir, &iDir, szFile, &iFile);
  // A file missing on the server leaves the lengths as they went in. The
  // locator still names it, and that name is the value: written empty it
  // would load back as NULL.
  if (rc == kRcOk && iDir == iDirSize && iFile == iFileSize) {
    rc = rcLobFileNameOf(o->oOciStmt, pLoc, szDir, &iDir, szFile, &iFile);
  }
  *piDir = rc == kRcOk ? iDir : 0;
  *piFile = rc == kRcOk ? iFile : 0;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
