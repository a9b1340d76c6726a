/*
** cOciStmt: the statement call. Every SQL statement and PL/SQL block of ulx
** runs through rcOciStmtList (or rcOciStmtVa), described by a tStmtSpec
** whose fields name the parts of the call: it formats the text, prepares
** it on an environment of its own, binds the entries of the bind list whose
** placeholders the text uses, and then executes and fetches, either at once
** on the calling thread or as one job on a worker of the connection's
** "cThread" pool (when the caller hands over an object to free at the end).
**
** Kinds of statement (the low three bits of iSqlType): iPrepareOnly leaves
** the object prepared and bound for rcExecAndFetchParsed; iExecute runs DDL,
** DML and PL/SQL (DML and blocks with a row vector run as array executions
** in chunks of the vector's bulk size); iSelect fetches into the row vector
** in arrays of its bulk size. Fetched rows are either collected (the vector
** grows; rcChgDefineAddr re-points the defines at each new bulk) or handed
** one by one to rcOnRepeatAction (per-row mode: every fetch overwrites the
** vector's first bulk). A per-row run may hand its arrays out on a second
** thread while the next arrays are fetched (vOverlapBatches: a queue of a
** few copies of the fetched arrays).
**
** A busy resource (ORA-00054) is retried up to iMaxRetry times after 1, 2,
** 4, ... seconds. ORA-01013 that answers the run's own break (the continue
** flag already clear) ends the run quietly with 0; a cancel the run did not
** ask for fails it like any other error.
** Progress lines are printed only while the output stream is standard
** output, and only with a label. Every other failure comes back as the
** result code; a failed execute also clears the continue flag.
**
** Ownership: the caller owns the object that *oNew receives (also a partly
** built one after a failure) and frees it with vOciStmt, after the run (for
** an asynchronous run, after its job ended, typically from vDestructor).
** Bind and define lists are copied; the variables they point at, the row
** vector, the row list and the connection are the caller's and must outlive
** the run.
** Thread-safety: one object is used by one thread at a time (the creating
** thread, or the worker running its job); many objects run at once, each
** with its own environment, handles and session.
** Preconditions (asserted): see tStmtSpec.
*/
#pragma once
#include <cstdarg>
#include <cstdint>

#include "qmLibs/cDefine.h"
#include "qmLibs/cVector.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cOciErr;
struct cOciSvc;
struct cOciSes;
struct cPool;
struct cThread;
struct cList;
struct cBind;
struct cDefine;
struct cDesc;

// Kinds of statement: the low three bits of iSqlType.
enum : uint32_t { iPrepareOnly = 0, iExecute = 1, iSelect = 2 };
inline uint32_t iGetSqlType(uint32_t iSqlType) { return iSqlType & 7u; }

// Callbacks. Each returns a result code; a non-zero one ends the statement
// with that code.
// rcChgDefineAddr(oContainer, oDefine, first new row): re-points the
// defines; oContainer is the statement's container.
typedef rc_t (*tChgDefineAddrFnc)(void* oContainer, cDefine* oDefine, void* rFirstRow);
// rcParamDescAction(oContainer, oDesc, &oDefine, &oRowVector): builds the
// define list (and, if it wishes, the row vector) from the description.
typedef rc_t (*tParamDescFnc)(void* oContainer, cDesc* oDesc, cDefine** poDefine,
                              cVector** poRowVector);
// Progress and completion messages, called under the console lock. The
// argument list holds: const char* label, uint32_t* iTotalRows, int64_t*
// elapsed microseconds, then uint32_t* continue word (progress; store 1 to
// go on) or int32_t* last fetch status (completion).
typedef rc_t (*tFetchMsgFnc)(void* oContainer, va_list ap);
// rcTakeBatch(oContainer, rows, slot): copies the rows just fetched into
// copy slot `slot` (0 .. kOverlapSlots - 1) of the container
// (vOverlapBatches); on the fetching thread.
typedef rc_t (*tTakeBatchFnc)(void* oContainer, uint32_t iRows, uint32_t iSlot);
// rcReadBatch(oContainer, slot): points the batch callbacks at copy slot
// `slot` before they run for its array; on the thread that runs them.
typedef void (*tReadBatchFnc)(void* oContainer, uint32_t iSlot);
// Frees the caller's object after an asynchronous run.
typedef void (*tDestructorFnc)(void* oDel);

// Field sizes (terminators included).
enum { kStmtTagSize = 30, kStmtPrioritySize = 16, kStmtExtraCapacity = 8192 };

struct cOciStmt {
  char* szSqlStmt;                // text buffer (counted allocator)
  uint32_t iSqlStmt;              // its length in bytes
  uint32_t iCapacity;             // format length + 8192
  char szStmtTag[kStmtTagSize];   // progress label
  uint32_t iStmtTag;              // 0: no progress display
  uint32_t iSqlType;
  uint16_t iStmtType;             // OCI_ATTR_STMT_TYPE after prepare
  uint32_t iMaxRetry;
  cBind* oBind;                   // owned copy, or null
  cDefine* oDefine;               // owned copy, or null
  cDesc* oDesc;                   // owned, made with rcParamDescAction
  cVector* oRowVector;            // not owned
  cList* oRowList;                // not owned
  tCmpFnc rcRowCompare;
  tChgDefineAddrFnc rcChgDefineAddr;
  tAssignLongFnc vAssignLongPtr;  // the define list's, with its context
  void* oAssignLongCtx;
  int32_t bShowStmt;              // SHOWSTMT was set at creation
  int32_t bKeepLayout;            // _SCCAPE2FORMAT was set at creation
  tRepeatAction rcOnRepeatAction;
  tStepAction rcPreFetchAction;
  tStepAction rcFoundAction;
  tStepAction rcNoRowsAction;
  tStepAction rcPreBatchAction;
  tStepAction rcPostBatchAction;
  tTakeBatchFnc rcTakeBatch;      // overlapped hand-out of this run (vOverlapBatches), or null
  tReadBatchFnc rcReadBatch;      // its reading side
  cOciSvc* oOciSvc;               // not owned
  cSingleton* oSingleton;         // a reference
  cMalloc* oMalloc;
  OCIEnv* envhp;                  // owned, OCI_OBJECT mode
  cOciErr* oOciErr;               // owned, of envhp
  OCISvcCtx* svchp;               // the session's, during a run
  OCIStmt* stmtp;                 // owned
  cOciSes** poOciSes;             // the caller's session, or null
  cPool* oSesPool;                // when poOciSes is null
  cPool* oThrPoolMain;            // "cThread"
  cThread* oThread;               // the worker of an asynchronous run
  tStepAction rcManipFnc;
  void* oContainer;
  tDestructorFnc vDestructor;
  void* oDel;
  tParamDescFnc rcParamDescAction;
  tFetchMsgFnc rcMsgFetchProgress;
  tFetchMsgFnc rcMsgFetchCompletion;
  bool bCompletionWithoutRows;    // the completion callback also after no row
  int64_t iProgressGapUsec;       // least time between two progress calls
  char szPriority[kStmtPrioritySize];  // THREAD_PRIORITY, default "NORMAL"
  cOciSes* oOciSes;               // the session in use during a run
  int64_t iFreq;                  // performance-counter frequency
  int64_t iStartTick;             // sample at the start of the run
  int64_t iElapsedUsec;           // accumulated over the run
  uint16_t iCharsetId;            // of envhp
  uint32_t iTotalRows;            // rows fetched by the last run
  int32_t iLastStatus;            // last fetch status of the last run
  rc_t iJobResult;                // result of the last asynchronous run
};

// What a statement call needs besides its text, each part by name. Build
// it with designated initializers, in the order of the fields below; every
// field left out keeps its default (null, iExecute, no retries):
//
//   cOciStmt* oStmt = nullptr;
//   rc_t rc = rcOciStmtList(&oStmt, {.oOciSvc = oSvc, .oBind = oBind}, "delete from t where n = :b_n");
//   vOciStmt(&oStmt);
//
// Preconditions (asserted): oOciSvc present;
//   (iPrepareOnly && oDefine) || (iSelect && (oDefine || rcParamDescAction))
//   || (iExecute && !oDefine);
// !oDel || vDestructor; !rcManipFnc || oContainer; !rcOnRepeatAction ||
// oContainer; !rcParamDescAction || oContainer; !rcMsgFetchCompletion ||
// oContainer; !oDefine || rcOnRepeatAction || rcChgDefineAddr; !poOciSes ||
// *poOciSes.
struct tStmtSpec {
  cOciSvc* oOciSvc = nullptr;      // the connection (required)
  cOciSes** poOciSes = nullptr;    // the session to run on; null: one from the pool per run
  const char* szStmtTag = nullptr; // progress label (29 bytes kept); null: no progress lines
  cBind* oBind = nullptr;          // copied; bound after prepare
  uint32_t iSqlType = iExecute;    // iPrepareOnly, iExecute or iSelect
  uint32_t iMaxRetry = 0;          // retries while the resource is busy (ORA-00054)
  cVector* oRowVector = nullptr;   // fetched rows, or the bind arrays of an array execution
  cList* oRowList = nullptr;       // the fetched rows are linked into it after the fetch
  tCmpFnc rcRowCompare = nullptr;  // sort order of fetched rows
  cDefine* oDefine = nullptr;      // copied
  tChgDefineAddrFnc rcChgDefineAddr = nullptr;  // collect mode: re-points the defines
  tStepAction rcManipFnc = nullptr;             // after the fetch
  void* oContainer = nullptr;                   // first argument of every callback
  tDestructorFnc vDestructor = nullptr;         // frees oDel after an asynchronous run
  void* oDel = nullptr;                         // non-null: run as a job on a worker
  tRepeatAction rcOnRepeatAction = nullptr;     // non-null: per-row mode
  tStepAction rcPreFetchAction = nullptr;       // once before the first fetch
  tStepAction rcFoundAction = nullptr;          // per-row mode: rows came
  tStepAction rcNoRowsAction = nullptr;         // per-row mode: no row came
  tStepAction rcPreBatchAction = nullptr;       // per batch, before its rows
  tStepAction rcPostBatchAction = nullptr;      // per batch, after its rows
  tParamDescFnc rcParamDescAction = nullptr;    // builds the defines from the description
  tFetchMsgFnc rcMsgFetchProgress = nullptr;    // null: rcDefMsgFetchProgress
  tFetchMsgFnc rcMsgFetchCompletion = nullptr;  // null: rcDefMsgFetchCompletion
  bool bCompletionWithoutRows = false;          // true: the completion callback also after a run with no row
  // The least time between two progress calls (0: one every FEEDBACK
  // arrays). The call runs under the console lock, which every thread
  // shares: a caller whose callback prints seldom asks for a gap, so that
  // units fetching at once do not queue on that lock every few rows.
  int64_t iProgressGapUsec = 0;
};

// The statement call: its settings (tStmtSpec), then the statement as a printf format and
// its arguments. oNew present and *oNew null (asserted).
// poOciSes null: each run takes a session from the connection's pool.
// oDel non-null: the run is posted to a worker and 0 returned at once.
// Results: 0; 5 no memory; 24 and 26 from the placeholder scan; 26 a text
// that does not fit its buffer; 1 a fatal status of the client (its text is
// printed); any non-zero result of a callback.
rc_t rcOciStmtList(cOciStmt** oNew, const tStmtSpec& rSpec, const char* szSqlStmt, ...)
    QM_PRINTF(3, 4);
// The same with the format's arguments as a list; pArgs null: no arguments
// (the text is used as it stands, "%%" read as "%").
rc_t rcOciStmtVa(cOciStmt** oNew, const tStmtSpec& rSpec, const char* szSqlStmt, va_list* pArgs)
    QM_PRINTF(3, 0);

// The positional form: the twenty-four parts of tStmtSpec in its order
// between oNew and the text. It fills a tStmtSpec and runs the call above.
rc_t rcOciStmtList(cOciStmt** oNew, cOciSvc* oOciSvc, cOciSes** poOciSes, const char* szStmtTag,
                   cBind* oBind, uint32_t iSqlType, uint32_t iMaxRetry, cVector* oRowVector,
                   cList* oRowList, tCmpFnc rcRowCompare, cDefine* oDefine,
                   tChgDefineAddrFnc rcChgDefineAddr, tStepAction rcManipFnc, void* oContainer,
                   tDestructorFnc vDestructor, void* oDel, tRepeatAction rcOnRepeatAction,
                   tStepAction rcPreFetchAction, tStepAction rcFoundAction,
                   tStepAction rcNoRowsAction, tStepAction rcPreBatchAction,
                   tStepAction rcPostBatchAction, tParamDescFnc rcParamDescAction,
                   tFetchMsgFnc rcMsgFetchProgress, tFetchMsgFnc rcMsgFetchCompletion,
                   const char* szSqlStmt, ...) QM_PRINTF(26, 27);
// Overlapped hand-out, for this run of a per-row statement whose batch
// callbacks call neither the server nor anything bound to the fetching
// thread: from its second full array on, the callbacks of an array (pre-
// batch, per row, post-batch) run on a second thread of the run while the
// next arrays are fetched. The container keeps kOverlapSlots copy slots:
// once a slot is free (its array's callbacks are done), rcTakeBatch(
// oContainer, rows, slot) runs on the fetching thread and copies the rows
// into it, and the array joins a queue; the second thread takes the queued
// arrays in order and, for each, calls rcReadBatch(oContainer, slot) and
// then the array's callbacks (the defines keep their buffers; the arrays
// before run on the fetching thread, read where they were fetched). So the
// fetch runs up to kOverlapSlots arrays ahead of the callbacks. A failure
// of a callback stops the fetch at the next array and is the run's result,
// as without the overlap; the arrays queued behind the failed one are
// dropped; the thread ends (joined) before the fetch loop returns. Arrays
// of fewer than kOverlapMinRows rows, LONG values read piece by piece and
// sorted rows never overlap. Called from rcParamDescAction, on the thread
// running the statement.
enum : uint32_t { kOverlapMinRows = 64, kOverlapSlots = 3 };
void vOverlapBatches(cOciStmt* oObj, tTakeBatchFnc rcTakeBatch, tReadBatchFnc rcReadBatch);
// Runs execute, define and fetch again on an object made earlier (normally
// with iPrepareOnly) after the caller refreshed the bound values, on the
// calling thread. 0 at once when the continue flag is clear.
rc_t rcExecAndFetchParsed(cOciStmt* oObj);
// Frees the object (handles, copies, text, environment) and clears *oObj;
// null is ignored.
void vOciStmt(cOciStmt** oObj);
// The statement type the client reports (OCI_ATTR_STMT_TYPE: OCI_STMT_SELECT,
// ...) for the iText bytes at szText, prepared as they stand (no layout, no
// binds) on an environment of the call's own: no session is used and nothing
// runs on the server. Results: 0; 1 a fatal status of the client (its text
// is printed). Any thread.
rc_t rcStmtTypeOf(const char* szText, uint32_t iText, uint16_t* piType);
// For a BFILE locator fetched by this statement: when the file exists, its
// directory alias and file name (buffers of at least 31 and 256 bytes; the
// lengths go in as sizes and come out as lengths). A missing file leaves the
// outputs unchanged and returns 0.
rc_t rcLobFileGetName(cOciStmt* oObj, OCILobLocator* locp, char* szDir, ub2* iDir,
                      char* szFile, ub2* iFile);
// The directory alias and file name the locator holds, whether the file
// exists or not (same buffers and lengths as rcLobFileGetName).
rc_t rcLobFileNameOf(cOciStmt* oObj, OCILobLocator* locp, char* szDir, ub2* iDir, char* szFile,
                     ub2* iFile);

// The default progress and completion lines ("%-*s:%13s:%8.2f" with "\r"
// or "\n"), printed to gOut.
rc_t rcDefMsgFetchProgress(void* oContainer, va_list ap);
rc_t rcDefMsgFetchCompletion(void* oContainer, va_list ap);
