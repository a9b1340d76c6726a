// Stand-in client library: every entry point that takes a handle, called
// with one that was freed (handles of a freed environment, a freed
// statement, freed descriptors, a destroyed thread key and mutex) and with an
// error handle that was freed, answers OCI_INVALID_HANDLE and touches
// nothing; the live handles beside them keep working. Run under the address
// sanitizer this also shows that no freed record is read. Handles made and
// freed on many threads at once stay apart.
#include "typesFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {
using namespace ocitest;

// One database serves the suite. The connection made in SetUp is the live one, whose handles fill
// the arguments that a call is not being tested on.
class Handles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(typesFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* Handles::db = nullptr;

// Handles of every kind, made on their own connection and then freed.
struct Stale {
  // The fields keep plain addresses for use after the free. Nothing here owns or releases them,
  // and their targets must not be read by the test itself.
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  OCIStmt* stmt = nullptr;
  OCIBind* bind = nullptr;
  OCIDefine* define = nullptr;
  // Untyped because OCIParamGet returns the column descriptor through a void pointer.
  void* param = nullptr;
  OCILobLocator* lob = nullptr;
  // Has the same C type as lob but is allocated as OCI_DTYPE_FILE, for the calls that work on a
  // BFILE.
  OCILobLocator* file = nullptr;
  OCIDateTime* dtm = nullptr;
  OCIThreadKey* key = nullptr;
  OCIThreadMutex* mutex = nullptr;
};

// A named call without arguments. Wrapping the entry points in lambdas lets functions of different
// signatures stand in one table and delays the call until the loop runs it.
struct Case {
  // Printed on failure to show which entry point answered wrongly.
  const char* szEntry;
  std::function<sword()> call;
};

// Works in three steps: fill a Stale with handles from a second connection and free them, call the
// entry points with one freed handle at a time, then repeat some calls with a freed error handle.
// At the end the live connection is used once more to show that the refused calls left it intact.
TEST_F(Handles, EveryEntryPointRefusesFreedHandles) {
  const Oci& o = c.o();
  // Live handles of the test's own connection, for the arguments that are
  // not under test. They are made first: a handle made after the frees could
  // take a freed handle's address.
  OCILobLocator* lob = nullptr;
  ASSERT_EQ(o.OCIDescriptorAlloc(c.env, (void**)&lob, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  OCIStmt* stmt = c.prepare("select 1 from dual");
  Stale s;
  {
    // The inner scope limits the second connection to the time needed to make and free its
    // handles.
    Conn k;
    ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
    // Addresses alone are copied; they become stale when the environment is freed below.
    s.env = k.env;
    s.err = k.err;
    s.srv = k.srv;
    s.svc = k.svc;
    s.ses = k.ses;
    // The placeholder is there so that a bind handle can be made as well.
    s.stmt = k.prepare("select c_varchar from types where id = :id");
    int id = 1;
    char buf[32];
    // Has to come before the execute, which reads id through this address.
    ASSERT_EQ(o.OCIBindByName(s.stmt, &s.bind, k.err, (const OraText*)":id", -1, &id, 4, SQLT_INT, nullptr,
                              nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(o.OCIStmtExecute(k.svc, s.stmt, k.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(k.err);
    ASSERT_EQ(o.OCIDefineByPos(s.stmt, &s.define, k.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
              OCI_SUCCESS);
    // The execute above has made the select list known, so the descriptor of its first column can
    // be taken.
    ASSERT_EQ(o.OCIParamGet(s.stmt, OCI_HTYPE_STMT, k.err, &s.param, 1), OCI_SUCCESS);
    ASSERT_EQ(o.OCIDescriptorAlloc(k.env, (void**)&s.lob, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(o.OCIDescriptorAlloc(k.env, (void**)&s.file, OCI_DTYPE_FILE, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(o.OCIDescriptorAlloc(k.env, (void**)&s.dtm, OCI_DTYPE_TIMESTAMP_LTZ, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(o.OCIThreadKeyInit(k.env, k.err, &s.key, nullptr), OCI_SUCCESS);
    ASSERT_EQ(o.OCIThreadMutexInit(k.env, k.err, &s.mutex), OCI_SUCCESS);
    // The destroy calls take the address of the pointer and may change it. They are given copies,
    // so that s.key and s.mutex keep the old addresses for the calls below.
    OCIThreadKey* key = s.key;
    OCIThreadMutex* mutex = s.mutex;
    // Key and mutex are destroyed one by one while the environment and error handle that the calls
    // need are still alive.
    ASSERT_EQ(o.OCIThreadKeyDestroy(k.env, k.err, &key), OCI_SUCCESS);
    ASSERT_EQ(o.OCIThreadMutexDestroy(k.env, k.err, &mutex), OCI_SUCCESS);
    // Freeing the environment frees every handle and descriptor made from it.
    ASSERT_EQ(o.OCIHandleFree(k.env, OCI_HTYPE_ENV), OCI_SUCCESS);
    // k lives until the closing brace; cleared, it no longer holds the address of the freed
    // environment.
    k.env = nullptr;
  }


  // Arguments shared by the lambdas, which capture them by reference. They have to be real storage
  // of the right type, so that the freed handle is the one thing wrong with a call.
  void* pv = nullptr;
  ub4 u4 = 0;
  ub2 u2 = 0;
  sb2 ind = 0;
  boolean flag = 0;
  // LOB offsets count from 1, so off is a legal start, and bufl stays within the 64 bytes of text.
  oraub8 u8 = 0, u8b = 0, off = 1, bufl = 16;
  OraText text[64];
  ub4 textLen = sizeof text;
  OCINumber num{};
  OCIDate date{};
  sb8 i8 = 5;
  // Starts null and is passed as the target when a freed locator is the source; the check after
  // the loop expects it to be null still.
  OCILobLocator* dst = nullptr;
  // The array read takes its locators as an array, so the freed one is wrapped in one of length 1.
  OCILobLocator* lobs[1] = {s.lob};
  void* bufs[1] = {text};
  ub4 iter = 1;
  ub1 piece = 0;
  const OraText* alias = (const OraText*)db->alias().c_str();
  sb4 aliasLen = (sb4)db->alias().size();

  // Each call has one freed handle; every other handle is live.
  std::vector<Case> cases = {
      {"OCIHandleAlloc", [&] { return o.OCIHandleAlloc(s.env, &pv, OCI_HTYPE_STMT, 0, nullptr); }},
      {"OCIHandleFree stmt", [&] { return o.OCIHandleFree(s.stmt, OCI_HTYPE_STMT); }},
      {"OCIHandleFree env", [&] { return o.OCIHandleFree(s.env, OCI_HTYPE_ENV); }},
      {"OCIDescriptorAlloc", [&] { return o.OCIDescriptorAlloc(s.env, &pv, OCI_DTYPE_LOB, 0, nullptr); }},
      {"OCIDescriptorFree", [&] { return o.OCIDescriptorFree(s.lob, OCI_DTYPE_LOB); }},
      {"OCIDescriptorFree param", [&] { return o.OCIDescriptorFree(s.param, OCI_DTYPE_PARAM); }},
      {"OCINlsCharSetIdToName", [&] { return o.OCINlsCharSetIdToName(s.env, text, sizeof text, 873); }},
      {"OCIBreak", [&] { return o.OCIBreak(s.svc, c.err); }},
      {"OCITransStart", [&] { return o.OCITransStart(s.svc, c.err, 0, OCI_TRANS_READONLY); }},
      {"OCITransCommit", [&] { return o.OCITransCommit(s.svc, c.err, OCI_DEFAULT); }},
      {"OCISessionEnd", [&] { return o.OCISessionEnd(s.svc, c.err, s.ses, OCI_DEFAULT); }},
      {"OCISessionEnd session", [&] { return o.OCISessionEnd(c.svc, c.err, s.ses, OCI_DEFAULT); }},
      {"OCIAttrGet", [&] { return o.OCIAttrGet(s.stmt, OCI_HTYPE_STMT, &u4, nullptr, OCI_ATTR_ROW_COUNT, c.err); }},
      {"OCIAttrGet param",
       [&] { return o.OCIAttrGet(s.param, OCI_DTYPE_PARAM, &u2, nullptr, OCI_ATTR_DATA_TYPE, c.err); }},
      {"OCIAttrSet", [&] { return o.OCIAttrSet(s.stmt, OCI_HTYPE_STMT, &u4, 4, OCI_ATTR_PREFETCH_ROWS, c.err); }},
      {"OCIAttrSet define",
       [&] { return o.OCIAttrSet(s.define, OCI_HTYPE_DEFINE, &u2, 2, OCI_ATTR_CHARSET_ID, c.err); }},
      {"OCIStmtGetPieceInfo",
       [&] { return o.OCIStmtGetPieceInfo(s.stmt, c.err, &pv, &u4, &piece, &u4, &u4, &piece); }},
      {"OCIStmtSetPieceInfo",
       [&] { return o.OCIStmtSetPieceInfo(s.define, OCI_HTYPE_DEFINE, c.err, text, &textLen, OCI_ONE_PIECE, &ind,
                                          &u2); }},
      {"OCINumberFromInt", [&] { return o.OCINumberFromInt(s.err, &i8, 8, OCI_NUMBER_SIGNED, &num); }},
      {"OCINumberToText",
       [&] { return o.OCINumberToText(s.err, &num, (const OraText*)"99", 2, nullptr, 0, &textLen, text); }},
      {"OCIDateToText",
       [&] { return o.OCIDateToText(s.err, &date, (const OraText*)"YYYY", 4, nullptr, 0, &textLen, text); }},
      {"OCIServerAttach", [&] { return o.OCIServerAttach(s.srv, c.err, alias, aliasLen, OCI_DEFAULT); }},
      {"OCIServerDetach", [&] { return o.OCIServerDetach(s.srv, c.err, OCI_DEFAULT); }},
      {"OCIServerVersion", [&] { return o.OCIServerVersion(s.svc, c.err, text, sizeof text, OCI_HTYPE_SVCCTX); }},
      {"OCIErrorGet", [&] { return o.OCIErrorGet(s.err, 1, nullptr, nullptr, text, sizeof text, OCI_HTYPE_ERROR); }},
      {"OCISessionBegin", [&] { return o.OCISessionBegin(s.svc, c.err, s.ses, OCI_CRED_RDBMS, OCI_DEFAULT); }},
      {"OCIBindByName",
       [&] {
         // A null bind pointer asks for a new handle, so the freed statement is the reason to
         // refuse, not a stale bind.
         OCIBind* b = nullptr;
         return o.OCIBindByName(s.stmt, &b, c.err, (const OraText*)":id", -1, &u4, 4, SQLT_INT, nullptr, nullptr,
                                nullptr, 0, nullptr, OCI_DEFAULT);
       }},
      {"OCIBindArrayOfStruct", [&] { return o.OCIBindArrayOfStruct(s.bind, c.err, 8, 2, 2, 2); }},
      {"OCIDefineByPos",
       [&] {
         OCIDefine* d = nullptr;
         return o.OCIDefineByPos(s.stmt, &d, c.err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT);
       }},
      {"OCIDefineArrayOfStruct", [&] { return o.OCIDefineArrayOfStruct(s.define, c.err, 8, 2, 2, 2); }},
      {"OCILobLocatorIsInit", [&] { return o.OCILobLocatorIsInit(c.env, c.err, s.lob, &flag); }},
      {"OCILobFileExists", [&] { return o.OCILobFileExists(c.svc, c.err, s.file, &flag); }},
      {"OCILobFileGetName",
       [&] { return o.OCILobFileGetName(c.env, c.err, s.file, text, &u2, text + 32, &u2); }},
      {"OCILobGetLength2", [&] { return o.OCILobGetLength2(c.svc, c.err, s.lob, &u8); }},
      {"OCILobGetLength2 svc", [&] { return o.OCILobGetLength2(s.svc, c.err, lob, &u8); }},
      {"OCILobGetStorageLimit", [&] { return o.OCILobGetStorageLimit(c.svc, c.err, s.lob, &u8); }},
      {"OCILobGetLength", [&] { return o.OCILobGetLength(c.svc, c.err, s.lob, &u4); }},
      {"OCILobRead2",
       [&] {
         return o.OCILobRead2(c.svc, c.err, s.lob, &u8, &u8b, 1, text, sizeof text, OCI_ONE_PIECE, nullptr, nullptr,
                              0, SQLCS_IMPLICIT);
       }},
      {"OCILobArrayRead",
       [&] {
         // The count is passed by address and could be changed by a call, so it is set again right
         // before use.
         iter = 1;
         return o.OCILobArrayRead(c.svc, c.err, &iter, lobs, &u8, &u8b, &off, bufs, &bufl, OCI_ONE_PIECE, nullptr,
                                  nullptr, 0, SQLCS_IMPLICIT);
       }},
      {"OCILobRead",
       [&] {
         return o.OCILobRead(c.svc, c.err, s.lob, &u4, 1, text, sizeof text, nullptr, nullptr, 0, SQLCS_IMPLICIT);
       }},
      {"OCILobCreateTemporary",
       [&] {
         return o.OCILobCreateTemporary(c.svc, c.err, s.lob, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB, 1,
                                        OCI_DURATION_SESSION);
       }},
      {"OCILobFreeTemporary", [&] { return o.OCILobFreeTemporary(c.svc, c.err, s.lob); }},
      {"OCILobIsTemporary", [&] { return o.OCILobIsTemporary(c.env, c.err, s.lob, &flag); }},
      {"OCILobLocatorAssign source", [&] { return o.OCILobLocatorAssign(c.svc, c.err, s.lob, &dst); }},
      {"OCILobLocatorAssign target",
       [&] {
         // A copy, because the assignment gets the address of the pointer and might replace it;
         // s.lob must go on naming the freed locator. The source here is the live one.
         OCILobLocator* target = s.lob;
         return o.OCILobLocatorAssign(c.svc, c.err, lob, &target);
       }},
      {"OCIStmtPrepare",
       [&] { return o.OCIStmtPrepare(s.stmt, c.err, (const OraText*)"select 1 from dual", 18, OCI_NTV_SYNTAX,
                                     OCI_DEFAULT); }},
      {"OCIStmtExecute stmt",
       [&] { return o.OCIStmtExecute(c.svc, s.stmt, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT); }},
      {"OCIStmtExecute svc",
       [&] { return o.OCIStmtExecute(s.svc, stmt, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT); }},
      {"OCIStmtFetch2", [&] { return o.OCIStmtFetch2(s.stmt, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT); }},
      {"OCIParamGet", [&] { return o.OCIParamGet(s.stmt, OCI_HTYPE_STMT, c.err, &pv, 1); }},
      {"OCIThreadInit", [&] { return o.OCIThreadInit(s.env, c.err); }},
      {"OCIThreadTerm", [&] { return o.OCIThreadTerm(s.env, c.err); }},
      {"OCIThreadKeyInit",
       [&] {
         OCIThreadKey* key = nullptr;
         return o.OCIThreadKeyInit(s.env, c.err, &key, nullptr);
       }},
      {"OCIThreadKeyDestroy",
       [&] {
         // Copied for the same reason as above: OCIThreadKeySet and OCIThreadKeyGet still need the
         // old address in s.key.
         OCIThreadKey* key = s.key;
         return o.OCIThreadKeyDestroy(c.env, c.err, &key);
       }},
      {"OCIThreadKeySet", [&] { return o.OCIThreadKeySet(c.env, c.err, s.key, &u4); }},
      {"OCIThreadKeyGet", [&] { return o.OCIThreadKeyGet(c.env, c.err, s.key, &pv); }},
      {"OCIThreadMutexInit",
       [&] {
         OCIThreadMutex* m = nullptr;
         return o.OCIThreadMutexInit(s.env, c.err, &m);
       }},
      {"OCIThreadMutexDestroy",
       [&] {
         // Here too the destroy gets the address of a copy, so the call cannot alter s.mutex.
         OCIThreadMutex* m = s.mutex;
         return o.OCIThreadMutexDestroy(c.env, c.err, &m);
       }},
      {"OCIDateTimeSysTimeStamp", [&] { return o.OCIDateTimeSysTimeStamp(c.env, c.err, s.dtm); }},
      {"OCIDateTimeToText",
       [&] { return o.OCIDateTimeToText(c.env, c.err, s.dtm, nullptr, 0, 0, nullptr, 0, &textLen, text); }},
  };
  for (const Case& k : cases) {
    // Passed by address as the buffer size and possibly overwritten with a length, so it is
    // restored before each call.
    textLen = sizeof text;
    // Not fatal, so one run lists every entry point that gives another answer.
    EXPECT_EQ(k.call(), OCI_INVALID_HANDLE) << k.szEntry;
  }
  EXPECT_EQ(dst, nullptr) << "no locator made from a freed one";

  // The same calls with live handles but the freed error handle.
  OCIDefine* def = nullptr;
  // The freed error handle must be noticed even though the other handles would let the call go
  // through. Both kinds of call are here: those that change something, such as prepare and
  // execute, and those that read, such as the LOB length.
  std::vector<Case> errCases = {
      {"OCIBreak", [&] { return o.OCIBreak(c.svc, s.err); }},
      {"OCITransCommit", [&] { return o.OCITransCommit(c.svc, s.err, OCI_DEFAULT); }},
      {"OCIAttrGet", [&] { return o.OCIAttrGet(stmt, OCI_HTYPE_STMT, &u4, nullptr, OCI_ATTR_ROW_COUNT, s.err); }},
      {"OCIAttrSet", [&] { return o.OCIAttrSet(stmt, OCI_HTYPE_STMT, &u4, 4, OCI_ATTR_PREFETCH_ROWS, s.err); }},
      {"OCIServerVersion", [&] { return o.OCIServerVersion(c.svc, s.err, text, sizeof text, OCI_HTYPE_SVCCTX); }},
      {"OCIStmtPrepare",
       [&] { return o.OCIStmtPrepare(stmt, s.err, (const OraText*)"select 2 from dual", 18, OCI_NTV_SYNTAX,
                                     OCI_DEFAULT); }},
      {"OCIStmtExecute", [&] { return o.OCIStmtExecute(c.svc, stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT); }},
      {"OCIDefineByPos",
       [&] { return o.OCIDefineByPos(stmt, &def, s.err, 1, &u4, 4, SQLT_INT, nullptr, nullptr, nullptr,
                                     OCI_DEFAULT); }},
      {"OCIParamGet", [&] { return o.OCIParamGet(stmt, OCI_HTYPE_STMT, s.err, &pv, 1); }},
      {"OCILobGetLength2", [&] { return o.OCILobGetLength2(c.svc, s.err, lob, &u8); }},
      {"OCILobIsTemporary", [&] { return o.OCILobIsTemporary(c.env, s.err, lob, &flag); }},
      {"OCIThreadKeyInit",
       [&] {
         // Starts null so that the call would have to make a new key; with the error handle freed
         // it has to refuse first.
         OCIThreadKey* key = nullptr;
         return o.OCIThreadKeyInit(c.env, s.err, &key, nullptr);
       }},
      {"OCIThreadMutexInit",
       [&] {
         OCIThreadMutex* m = nullptr;
         return o.OCIThreadMutexInit(c.env, s.err, &m);
       }},
  };
  for (const Case& k : errCases) EXPECT_EQ(k.call(), OCI_INVALID_HANDLE) << k.szEntry << " with a freed error handle";
  // The refused define must not have handed out a handle.
  EXPECT_EQ(def, nullptr);

  // Nothing above disturbed the live connection.
  ASSERT_EQ(o.OCIStmtExecute(c.svc, stmt, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  // A full round on the live connection, from prepare to fetched value, works after the refusals.
  EXPECT_EQ(c.scalar("select c_varchar from types where id = 1"), "hello");
  // The live locator took part in several refused calls, as source of an assignment among others,
  // and can still be freed normally.
  EXPECT_EQ(o.OCIDescriptorFree(lob, OCI_DTYPE_LOB), OCI_SUCCESS);
}

// The handle types are distinct C types, but a cast or a wrong type code gets past the compiler.
// The library therefore has to check at run time what kind of handle it was given.
TEST_F(Handles, WrongHandleTypesAreInvalidToo) {
  // A live handle of another type than the call expects, or named with the
  // wrong type, is no better than a freed one.
  const Oci& o = c.o();
  OCIStmt* stmt = c.prepare("select 1 from dual");
  ub4 u4 = 0;
  // The same shape as Case, with a description of the mistake in place of an entry point's name.
  struct {
    const char* szCall;
    std::function<sword()> call;
  } cases[] = {
      {"free a statement as an environment", [&] { return o.OCIHandleFree(stmt, OCI_HTYPE_ENV); }},
      {"free a statement as a descriptor", [&] { return o.OCIDescriptorFree(stmt, OCI_DTYPE_LOB); }},
      {"free the error handle as a statement", [&] { return o.OCIHandleFree(c.err, OCI_HTYPE_STMT); }},
      {"a server as the service context",
       [&] { return o.OCIStmtExecute((OCISvcCtx*)c.srv, stmt, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT); }},
      {"the service context as a statement",
       [&] { return o.OCIStmtFetch2((OCIStmt*)c.svc, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT); }},
      {"a statement as the error handle", [&] { return o.OCITransCommit(c.svc, (OCIError*)stmt, OCI_DEFAULT); }},
      {"a session as the server", [&] { return o.OCIServerDetach((OCIServer*)c.ses, c.err, OCI_DEFAULT); }},
      {"a statement as a LOB locator",
       [&] { return o.OCILobGetLength(c.svc, c.err, (OCILobLocator*)stmt, &u4); }},
      {"a statement read as a session",
       [&] { return o.OCIAttrGet(stmt, OCI_HTYPE_SESSION, &u4, nullptr, OCI_ATTR_ROW_COUNT, c.err); }},
      {"a null statement", [&] { return o.OCIStmtExecute(c.svc, nullptr, c.err, 0, 0, nullptr, nullptr, 0); }},
      {"a null service context", [&] { return o.OCITransCommit(nullptr, c.err, OCI_DEFAULT); }},
  };
  // The first three cases ask for a free under a wrong type. They must leave the handle alone,
  // since the cases after them and the checks below use it again.
  for (const auto& k : cases) EXPECT_EQ(k.call(), OCI_INVALID_HANDLE) << k.szCall;
  // The handles are still alive and of their own type.
  ASSERT_EQ(o.OCIStmtExecute(c.svc, stmt, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  // Shows that the service context and the error handle, both passed in a wrong role above, still
  // work in their own.
  EXPECT_EQ(o.OCITransCommit(c.svc, c.err, OCI_DEFAULT), OCI_SUCCESS);
}

TEST_F(Handles, HandlesMadeAndFreedOnManyThreadsAtOnce) {
  // Eight threads make error handles from one environment at once, check
  // each and free every other one. Afterwards the kept ones answer, the
  // freed ones are invalid, and freeing the environment takes every kept
  // one with it.
  const Oci& o = c.o();
  // 8 threads times 200 handles make 1600, of which half are kept and half freed.
  constexpr int kThreads = 8, kEach = 200;
  OCIEnv* env = nullptr;
  // An environment of its own, made for use by several threads, so that it can be freed at the end
  // without touching the fixture's connection.
  ASSERT_EQ(o.OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
  // One inner vector for each thread. The outer ones have their full size before the threads
  // start, so each thread writes to its own element and no lock is needed.
  std::vector<std::vector<OCIError*>> kept(kThreads), freed(kThreads);
  // Threads count their failures here instead of asserting; the main thread checks the counts
  // after the join.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // t is captured by value because the loop goes on changing it while threads run. The rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      sb4 code = 0;
      for (int i = 0; i < kEach; i++) {
        OCIError* e = nullptr;
        // A new error handle holds no error, so OCI_NO_DATA is the answer of a working one. Any
        // other answer means the handle is unusable or shared with another thread's.
        if (o.OCIHandleAlloc(env, (void**)&e, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS ||
            o.OCIErrorGet(e, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR) != OCI_NO_DATA) {
          failures[t]++;
          continue;
        }
        // Odd rounds keep the handle and even ones free it, which gives 100 of each for a thread.
        // Freeing in between lets addresses be reused while other threads allocate.
        if (i % 2) {
          kept[t].push_back(e);
        } else if (o.OCIHandleFree(e, OCI_HTYPE_ERROR) == OCI_SUCCESS) {
          // Stored after the free, as an address to test later.
          freed[t].push_back(e);
        } else {
          failures[t]++;
        }
      }
    });
  }
  // The vectors may be read from here on, since no thread writes to them any more.
  for (auto& th : threads) th.join();
  // A set, so that two kept handles with one address would count once and make the total too
  // small.
  std::set<OCIError*> live;
  for (int t = 0; t < kThreads; t++) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    live.insert(kept[t].begin(), kept[t].end());
  }
  // 8 * 200 / 2 = 800 different addresses are expected. Fatal, because the checks below rely on
  // this set.
  ASSERT_EQ(live.size(), (size_t)kThreads * kEach / 2);
  sb4 code = 0;
  // The kept handles still answer after their neighbours were freed by several threads at once.
  for (OCIError* e : live) ASSERT_EQ(o.OCIErrorGet(e, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_NO_DATA);
  // a freed handle's address may have been taken by a kept one made later
  for (const auto& v : freed) {
    for (OCIError* e : v) {
      // Such an address names a live handle again and would rightly answer OCI_NO_DATA, so it is
      // left out of the check.
      if (!live.count(e)) {
        ASSERT_EQ(o.OCIErrorGet(e, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
      }
    }
  }
  // The kept handles are not freed one by one; this single call has to take them along.
  ASSERT_EQ(o.OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
  // The same addresses that answered OCI_NO_DATA a moment ago must now be refused.
  for (OCIError* e : live)
    ASSERT_EQ(o.OCIErrorGet(e, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
}

}  // namespace
