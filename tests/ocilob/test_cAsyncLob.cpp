// The reader of single LOB values against the stand-in: CLOB, NCLOB, BLOB and
// BFILE values of every size that matters read on the calling thread and on
// workers into files and stream outputs; the handed locator overwritten by
// the fetch loop right after the hand-off; an empty value (no read call); a
// locator that is not initialised; children that fail; a break during a long
// read; a BFILE that changes length while it is read; the 32-bit calls of an
// old client.
#include "qmLibs/cAsyncLob.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ocilobTest.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cStreamLocator.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"

extern char** environ;

namespace {
using namespace ocilob;

// One value of each size, as valid UTF-8 of exactly that many bytes (the
// BLOB and BFILE hold the same bytes).
std::string ValueOfSize(size_t n, unsigned iSeed) {
  std::string s = Text(n / 2 + 1, iSeed);
  while (s.size() > n) {
    // drop whole characters from the end
    size_t k = s.size() - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) k--;
    s.resize(k);
  }
  s.append(n - s.size(), 'x');
  return s;
}

// A column of the table and how its values come out.
struct tColumn {
  const char* szCol;
  ub2 iDty;
  uint8_t iCsForm;
  uint16_t iCsId;
  bool bUtf16;  // the output is UTF-16 big-endian
};
const tColumn kColumns[] = {
    {"C", SQLT_CLOB, SQLCS_IMPLICIT, 0, false},
    {"N", SQLT_CLOB, SQLCS_NCHAR, kOciCsidAl16Utf16, true},
    {"B", SQLT_BLOB, 0, 0, false},
    {"F", SQLT_BFILEE, 0, 0, false},
};

// A stand-in cOciStmt: the reader only keeps the pointer.
int gStmtStandIn = 0;
cOciStmt* StmtStandIn() { return reinterpret_cast<cOciStmt*>(&gStmtStandIn); }

// The pool "cAsyncLob" of n readers writing to oLocator (with iStdout
// kLobToStream) or to files; with bAsync an overlap pool into *poOverlap.
rc_t MakeReaderPool(cPool** poReaders, cPool** poOverlap, int n, bool bAsync, cOciSvc* oSvc,
                    uint64_t* piTotal, cStreamLocator* oLocator, uint32_t iStdout,
                    uint32_t* pExitCode) {
  if (bAsync) {
    rc_t rc = rcPool(poOverlap, "OverlapPool", rcOverlapPool, vOverlapPool, 2 * n, 2,
                     reinterpret_cast<void*>(static_cast<intptr_t>(kAsyncLobBufSize)),
                     reinterpret_cast<void*>(static_cast<intptr_t>(0)));
    if (rc != 0) return rc;
  }
  return rcPool(poReaders, "cAsyncLob", rcAsyncLobInPool, vAsyncLobInPool, n, 7,
                static_cast<void*>(oSvc), static_cast<void*>(StmtStandIn()),
                static_cast<void*>(bAsync ? *poOverlap : nullptr), static_cast<void*>(piTotal),
                static_cast<void*>(oLocator), reinterpret_cast<void*>(static_cast<intptr_t>(iStdout)),
                static_cast<void*>(pExitCode));
}

class AsyncLob : public LobSuite {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> asRows;
    for (const tLobCase& c : LobSizes(kAsyncLobBufSize))
      asRows.push_back(ValueOfSize(c.iSize, static_cast<unsigned>(c.iSize)));
    BuildDb(asRows);
  }
  AsyncLob() { m_iSessions = 4; }
  void TearDown() override {
    vPool(&m_oReaders);
    vPool(&m_oOverlap);
    LobSuite::TearDown();
  }
  // The pool "cAsyncLob" of n readers; with bAsync an overlap pool too.
  void MakeReaders(int n, bool bAsync, cStreamLocator* oLocator = nullptr, uint32_t iStdout = 0,
                   uint32_t* pExitCode = nullptr) {
    ASSERT_EQ(MakeReaderPool(&m_oReaders, &m_oOverlap, n, bAsync, m_oSvc, &m_iTotal, oLocator,
                             iStdout, pExitCode),
              0);
  }
  // Reads every row of a column through the reader pool into
  // "<dir>/<col><id>.lob"; the fetch goes on while the readers work.
  void ReadColumn(const tColumn& c, const std::string& sDir, uint32_t iArray) {
    LobQuery q(db->Path(), std::string("select ") + c.szCol + " from lobs order by id", c.iDty,
               iArray);
    int id = 0;
    for (uint32_t n; (n = q.Fetch()) > 0;) {
      for (uint32_t i = 0; i < n; i++) {
        id++;
        void* pv = nullptr;
        ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
        std::string sName = std::string(c.szCol) + std::to_string(id);
        EXPECT_EQ(rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[i], sDir.c_str(),
                                 sName.c_str(), "lob", c.iCsForm, c.iCsId, m_oReaders),
                  0)
            << sName;
      }
    }
    EXPECT_EQ(rcWaitForReturningAllItems(m_oReaders), 0);
  }
  std::string Expected(const tColumn& c, size_t i) {
    return c.bUtf16 ? Utf16Be((*values)[i]) : (*values)[i];
  }
  void ExpectFiles(const tColumn& c, const std::string& sDir) {
    for (size_t i = 0; i < values->size(); i++) {
      std::string sFile = sDir + "/" + c.szCol + std::to_string(i + 1) + ".lob";
      std::string sGot = qmtest::readFile(sFile);
      std::string sWant = Expected(c, i);
      EXPECT_EQ(sGot.size(), sWant.size()) << sFile;
      EXPECT_TRUE(sGot == sWant) << sFile;
    }
  }

  cPool* m_oReaders = nullptr;
  cPool* m_oOverlap = nullptr;
  uint64_t m_iTotal = 0;
};

TEST_F(AsyncLob, EveryKindAndSizeOnTheCallingThread) {
  tScratch out;
  MakeReaders(1, false);
  uint64_t iWant = 0;
  for (const tColumn& c : kColumns) {
    ReadColumn(c, out.sPath(), 2);
    ExpectFiles(c, out.sPath());
    for (size_t i = 0; i < values->size(); i++) iWant += Expected(c, i).size();
  }
  vPool(&m_oReaders);
  EXPECT_EQ(m_iTotal, iWant);
  EXPECT_EQ(CaughtFailure(), 0u);
}

TEST_F(AsyncLob, EveryKindAndSizeOnWorkersWhileTheFetchGoesOn) {
  tScratch out;
  MakeReaders(3, true);
  for (const tColumn& c : kColumns) {
    ReadColumn(c, out.sPath(), 2);
    ExpectFiles(c, out.sPath());
  }
  EXPECT_EQ(CaughtFailure(), 0u);
  // Every session went back to its pool.
  EXPECT_EQ(m_oSvc->oSesPool->iFree, m_oSvc->oSesPool->iTotal);
}

TEST_F(AsyncLob, TheHandedLocatorMayBeOverwrittenAsSoonAsTheCallReturns) {
  tScratch out;
  MakeReaders(2, true);
  const size_t iBig = values->size() - 1;
  LobQuery q(db->Path(), "select b from lobs order by id", SQLT_BLOB, 1);
  LobQuery other(db->Path(), "select b from lobs order by id", SQLT_BLOB, 1);
  ASSERT_EQ(other.Fetch(), 1u);  // the empty value
  uint32_t id = 0;
  while (q.Fetch() == 1) {
    id++;
    void* pv = nullptr;
    ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
    std::string sName = "B" + std::to_string(id);
    ASSERT_EQ(rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[0], out.sPath().c_str(),
                             sName.c_str(), "lob", 0, 0, m_oReaders),
              0);
    // The fetch loop's array gets another value at once.
    OCILobLocator* loc = q.Locators()[0];
    ASSERT_EQ(gOci.OCILobLocatorAssign(q.Session()->svchp, q.Session()->oOciErr->errhp,
                                       other.Locators()[0], &loc),
              OCI_SUCCESS);
  }
  ASSERT_EQ(rcWaitForReturningAllItems(m_oReaders), 0);
  EXPECT_EQ(id, values->size());
  EXPECT_TRUE(qmtest::readFile(out.sFile("B" + std::to_string(iBig + 1) + ".lob")) == (*values)[iBig]);
  ExpectFiles(kColumns[2], out.sPath());
}

// Counts the read calls that reach the stand-in.
std::atomic<int> giRead2Calls{0};
tOCILobRead2 gRealRead2 = nullptr;
sword CountingRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                    oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                    OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm) {
  giRead2Calls++;
  return gRealRead2(svchp, errhp, locp, byte_amtp, char_amtp, offset, bufp, bufl, piece, ctxp, cbfp,
                    csid, csfrm);
}

// Puts a stand-in entry point in the table for the life of the guard.
template <class T>
class tSwap {
 public:
  tSwap(T* pSlot, T fnNew, T* pReal) : m_pSlot(pSlot), m_fnOld(*pSlot) {
    *pReal = m_fnOld;
    *pSlot = fnNew;
  }
  ~tSwap() { *m_pSlot = m_fnOld; }

 private:
  T* m_pSlot;
  T m_fnOld;
};

TEST_F(AsyncLob, AnEmptyValueGivesAnEmptyFileWithoutAReadCall) {
  tScratch out;
  MakeReaders(1, false);
  tSwap<tOCILobRead2> swap(&gOci.OCILobRead2, CountingRead2, &gRealRead2);
  LobQuery q(db->Path(), "select c from lobs order by id", SQLT_CLOB, 2);
  ASSERT_EQ(q.Fetch(), 2u);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
  giRead2Calls = 0;
  ASSERT_EQ(rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[0], out.sPath().c_str(), "E",
                           "lob", SQLCS_IMPLICIT, 0, m_oReaders),
            0);
  EXPECT_EQ(giRead2Calls.load(), 0);
  EXPECT_TRUE(std::filesystem::exists(out.sFile("E.lob")));
  EXPECT_EQ(qmtest::readFile(out.sFile("E.lob")), "");
  // The one-byte value does call the read.
  ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
  ASSERT_EQ(rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[1], out.sPath().c_str(), "O",
                           "lob", SQLCS_IMPLICIT, 0, m_oReaders),
            0);
  EXPECT_EQ(giRead2Calls.load(), 1);
  EXPECT_EQ(qmtest::readFile(out.sFile("O.lob")), (*values)[1]);
}

TEST_F(AsyncLob, ALocatorThatIsNotInitialisedIs57AndTheReaderGoesBack) {
  tScratch out;
  MakeReaders(1, false);
  OCILobLocator* loc = nullptr;
  ASSERT_EQ(gOci.OCIDescriptorAlloc(m_oSvc->envhp, reinterpret_cast<void**>(&loc), OCI_DTYPE_LOB, 0,
                                    nullptr),
            OCI_SUCCESS);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
  qmtest::tCaptureStdout oOut(gOut);
  rc_t rc = rcReadAsyncLob(static_cast<cAsyncLob*>(pv), loc, out.sPath().c_str(), "U", "lob",
                           SQLCS_IMPLICIT, 0, m_oReaders);
  std::string sOut = oOut.sStop();
  EXPECT_EQ(rc, kRcNotInitialised);
  EXPECT_NE(sOut.find("Error - オブジェクトが初期化されていませんでした。\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("関数 rcReadAsyncLob() が異常終了しました。"), std::string::npos) << sOut;
  EXPECT_FALSE(std::filesystem::exists(out.sFile("U.lob")));
  EXPECT_EQ(m_oReaders->iFree, 1);
  EXPECT_EQ(m_oSvc->oSesPool->iFree, m_oSvc->oSesPool->iTotal);
  vHandleFree(loc, OCI_DTYPE_LOB);
}

// Reads row iRow of column B through a stream locator; the read's result.
rc_t ReadThroughLocator(cOciSvc* oSvc, LobDb* db, const std::string& sLocator, size_t iRow,
                        bool bAsync, uint32_t* piExit) {
  cStreamLocator* oLoc = nullptr;
  EXPECT_EQ(rcStreamLocator(&oLoc, sLocator.data(), static_cast<uint32_t>(sLocator.size()), nullptr,
                            nullptr, nullptr, "O", "A", "T", "P", 1, "C", ""),
            0);
  cPool* oOverlap = nullptr;
  cPool* oReaders = nullptr;
  uint64_t iTotal = 0;
  EXPECT_EQ(MakeReaderPool(&oReaders, &oOverlap, 1, bAsync, oSvc, &iTotal, oLoc, kLobToStream,
                           piExit),
            0);
  LobQuery q(db->Path(), "select b from lobs order by id", SQLT_BLOB, 1);
  rc_t rc = -1;
  for (size_t i = 0; i <= iRow; i++) EXPECT_EQ(q.Fetch(), 1u);
  void* pv = nullptr;
  EXPECT_EQ(rcPopPoolItem(oReaders, &pv), 0);
  rc = rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[0], "", "T1", "dat", 0, 0,
                      oReaders);
  EXPECT_EQ(rcWaitForReturningAllItems(oReaders), 0);
  vPool(&oReaders);
  vPool(&oOverlap);
  vStreamLocator(&oLoc);
  return rc;
}

TEST_F(AsyncLob, StreamOutputsGetEveryByte) {
  tScratch out;
  const size_t iBig = values->size() - 1;
  for (bool bAsync : {false, true}) {
    SCOPED_TRACE(bAsync ? "worker" : "calling thread");
    uint32_t iExit = 99;
    EXPECT_EQ(ReadThroughLocator(m_oSvc, db, "ipc_pipe:sh -c \"cat > " + out.sPath() + "/{C}.{X}\"",
                                 iBig, bAsync, &iExit),
              0);
    EXPECT_EQ(iExit, 0u);
    EXPECT_TRUE(qmtest::readFile(out.sFile("T1.dat")) == (*values)[iBig]);

    iExit = 99;
    EXPECT_EQ(ReadThroughLocator(m_oSvc, db,
                                 "ipc_pipe:sh -c \"gzip -c > " + out.sPath() + "/{C}.{X}.gz\"", iBig,
                                 bAsync, &iExit),
              0);
    EXPECT_EQ(iExit, 0u);
    std::string sCmd = "gzip -dc " + out.sFile("T1.dat.gz") + " > " + out.sFile("unzipped");
    ASSERT_EQ(system(sCmd.c_str()), 0);
    EXPECT_TRUE(qmtest::readFile(out.sFile("unzipped")) == (*values)[iBig]);

    std::string sFifo = out.sFile("pipe_T1.dat");
    std::string sGot;
    std::thread reader([&] {
      int fd = -1;
      while ((fd = open(sFifo.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
      char buf[65536];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) sGot.append(buf, static_cast<size_t>(n));
      close(fd);
    });
    EXPECT_EQ(ReadThroughLocator(m_oSvc, db, "named_pipe:" + out.sPath() + "/pipe_{C}.{X}", iBig,
                                 bAsync, &iExit),
              0);
    reader.join();
    EXPECT_TRUE(sGot == (*values)[iBig]);
    EXPECT_EQ(CaughtFailure(), 0u);
  }
}

TEST_F(AsyncLob, AChildThatEndsEarlyOrFailsIsAFailureOfTheValue) {
  const size_t iBig = values->size() - 1;
  struct {
    const char* szLocator;
    uint32_t iExit;  // 0: not checked
  } aCases[] = {
      {"ipc_pipe:head -c 10", 0},                        // stops reading: broken pipe
      {"ipc_pipe:sh -c \"cat > /dev/null; exit 3\"", 3},  // reads it all, then fails
      {"ipc_pipe:no-such-program-qm", 0},                // cannot start
  };
  for (const auto& c : aCases) {
    for (bool bAsync : {false, true}) {
      SCOPED_TRACE(std::string(c.szLocator) + (bAsync ? " on a worker" : " on the caller"));
      qmtest::bResetProcessObject();
      uint32_t iExit = 0;
      qmtest::tCaptureStream oQuiet(gOut);
      rc_t rc = ReadThroughLocator(m_oSvc, db, c.szLocator, iBig, bAsync, &iExit);
      oQuiet.sStop();
      if (bAsync) {
        // A failure after the start is the worker's: the caught failure.
        EXPECT_TRUE(rc != 0 || CaughtFailure() != 0u) << rc;
      } else {
        EXPECT_NE(rc, 0);
      }
      if (c.iExit != 0) {
        EXPECT_EQ(iExit, c.iExit);
        if (bAsync) {
          EXPECT_EQ(CaughtFailure(), static_cast<uint32_t>(kRcChildFailed));
        } else {
          EXPECT_EQ(rc, kRcChildFailed);
        }
      }
    }
  }
}

TEST_F(AsyncLob, ABreakStopsALongReadAndTheReaderAndSessionStayUsable) {
  tScratch out;
  MakeReaders(1, true);
  const size_t iBig = values->size() - 1;
  const std::string& sValue = (*values)[iBig];
  std::string sLocator = "named_pipe:" + out.sPath() + "/brk_{C}";
  cStreamLocator* oLoc = nullptr;
  ASSERT_EQ(rcStreamLocator(&oLoc, sLocator.data(), static_cast<uint32_t>(sLocator.size()), nullptr,
                            nullptr, nullptr, "O", "A", "T", "P", 1, "C", ""),
            0);
  vPool(&m_oReaders);
  vPool(&m_oOverlap);
  uint32_t iExit = 0;
  MakeReaders(1, true, oLoc, kLobToStream, &iExit);
  LobQuery q(db->Path(), "select b from lobs order by id", SQLT_BLOB, 1);
  for (size_t i = 0; i <= iBig; i++) ASSERT_EQ(q.Fetch(), 1u);

  for (bool bBreak : {true, false}) {
    SCOPED_TRACE(bBreak ? "broken" : "read again");
    std::atomic<bool> bFirst{false};
    std::atomic<bool> bGoOn{false};
    std::string sGot;
    std::string sFifo = out.sFile(bBreak ? "brk_A" : "brk_B");
    std::thread reader([&] {
      int fd = -1;
      while ((fd = open(sFifo.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
      char buf[65536];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        sGot.append(buf, static_cast<size_t>(n));
        if (!bFirst.exchange(true) && bBreak) {
          while (!bGoOn) usleep(1000);
        }
      }
      close(fd);
    });
    void* pv = nullptr;
    ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
    cAsyncLob* oReader = static_cast<cAsyncLob*>(pv);
    qmtest::tCaptureStream oQuiet(gOut);
    ASSERT_EQ(rcReadAsyncLob(oReader, q.Locators()[0], "", bBreak ? "A" : "B", nullptr, 0, 0,
                             m_oReaders),
              0);
    if (bBreak) {
      // The read is under way (the first piece arrived) and cannot end
      // before the pipe is drained: break its session now.
      while (!bFirst) usleep(1000);
      OCISvcCtx* svchp = oReader->oOciSes->svchp;
      vBreak(svchp, m_oSvc->oOciErr);
      bGoOn = true;
    }
    EXPECT_EQ(rcWaitForReturningAllItems(m_oReaders), 0);
    reader.join();
    oQuiet.sStop();
    if (bBreak) {
      EXPECT_LT(sGot.size(), sValue.size());
      EXPECT_TRUE(sValue.compare(0, sGot.size(), sGot) == 0);
      EXPECT_NE(CaughtFailure(), 0u) << "a broken read is not a value read";
      qmtest::bResetProcessObject();
    } else {
      EXPECT_TRUE(sGot == sValue);
      EXPECT_EQ(CaughtFailure(), 0u);
    }
    EXPECT_EQ(m_oSvc->oSesPool->iFree, m_oSvc->oSesPool->iTotal);
  }
  vPool(&m_oReaders);
  vStreamLocator(&oLoc);
}

// Rewrites a BFILE's file between the length and the read.
std::string gsRewritePath;
std::string gsRewriteData;
sword RewritingRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                     oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece,
                     void* ctxp, OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm) {
  WriteFile(gsRewritePath, gsRewriteData);
  return gRealRead2(svchp, errhp, locp, byte_amtp, char_amtp, offset, bufp, bufl, piece, ctxp, cbfp,
                    csid, csfrm);
}

// A value whose length changes between the length and the read (a BFILE
// rewritten meanwhile) is a failure that names the value by its label: the
// file would not hold the value the row had.
TEST_F(AsyncLob, ABfileThatChangesLengthWhileItIsReadIsAFailureNamingTheValue) {
  tScratch out;
  MakeReaders(1, false);
  const size_t iRow = 3;  // many chunks
  std::string sOriginal = qmtest::readFile(db->BfilePath(iRow));
  struct {
    const char* szName;
    std::string sNew;
  } aCases[] = {
      {"grows", sOriginal + Bytes(200000, 1)},
      {"shrinks", sOriginal.substr(0, 1000)},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szName);
    gsRewritePath = db->BfilePath(iRow);
    gsRewriteData = c.sNew;
    LobQuery q(db->Path(), "select f from lobs order by id", SQLT_BFILEE, 1);
    for (size_t i = 0; i <= iRow; i++) ASSERT_EQ(q.Fetch(), 1u);
    tSwap<tOCILobRead2> swap(&gOci.OCILobRead2, RewritingRead2, &gRealRead2);
    void* pv = nullptr;
    ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
    vSetAsyncLobLabel(static_cast<cAsyncLob*>(pv), "table T row 4");
    qmtest::tCaptureStdout oOut(gOut);
    EXPECT_EQ(rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[0], out.sPath().c_str(),
                             c.szName, "lob", 0, 0, m_oReaders),
              7);
    std::string sOut = oOut.sStop();
    EXPECT_NE(sOut.find("Error - LOB 値の長さが読出し中に変わりました。table T row 4 長さ " +
                        std::to_string(sOriginal.size()) + " 読出し量 " + std::to_string(c.sNew.size())),
              std::string::npos)
        << sOut;
    WriteFile(db->BfilePath(iRow), sOriginal);
  }
}

// The caller's record of the files that took their names (tLobFileDone):
// the ids told, and the answer it gives.
struct tDoneRecord {
  std::vector<uint64_t> vIds;
  rc_t rcAnswer = 0;
};
rc_t rcRecordDone(void* pvCtx, uint64_t iId) {
  tDoneRecord* r = static_cast<tDoneRecord*>(pvCtx);
  r->vIds.push_back(iId);
  return r->rcAnswer;
}

// A value's disk file takes its name only when the value is whole, with the
// mode of a plain file (the user's umask), and the caller is told of it; a
// read that fails (here a BFILE that changes its length) leaves the earlier
// file of that name as it was, tells nobody and leaves no temporary; a
// caller that cannot record the name fails the value, and the file goes.
// On the calling thread and on a worker.
TEST_F(AsyncLob, AValueFileTakesItsNameOnlyWhenWholeAndTellsTheCaller) {
  const size_t iRow = 3;  // many chunks
  const std::string sOriginal = qmtest::readFile(db->BfilePath(iRow));
  const mode_t iUmask = umask(0);
  umask(iUmask);
  for (bool bAsync : {false, true}) {
    SCOPED_TRACE(bAsync ? "on a worker" : "on the calling thread");
    tScratch out;
    vPool(&m_oReaders);
    vPool(&m_oOverlap);
    MakeReaders(1, bAsync);
    struct tCase {
      const char* szName;
      bool bChange;    // the BFILE changes its length while it is read
      rc_t rcAnswer;   // the caller's answer
      rc_t rcWant;     // the value's result
      bool bNamed;     // the file holds the value
    };
    const tCase aCases[] = {
        {"whole", false, 0, 0, true},
        {"changed while read", true, 0, 7, false},
        {"not recorded", false, 5, 5, false},
    };
    for (const tCase& c : aCases) {
      SCOPED_TRACE(c.szName);
      const std::string sFile = out.sFile(std::string(c.szName) + ".lob");
      WriteFile(sFile, "an earlier file");
      gsRewritePath = db->BfilePath(iRow);
      gsRewriteData = c.bChange ? sOriginal.substr(0, 1000) : sOriginal;
      LobQuery q(db->Path(), "select f from lobs order by id", SQLT_BFILEE, 1);
      for (size_t i = 0; i <= iRow; i++) ASSERT_EQ(q.Fetch(), 1u);
      tSwap<tOCILobRead2> swap(&gOci.OCILobRead2, RewritingRead2, &gRealRead2);
      void* pv = nullptr;
      ASSERT_EQ(rcPopPoolItem(m_oReaders, &pv), 0);
      tDoneRecord rDone;
      rDone.rcAnswer = c.rcAnswer;
      vSetAsyncLobDone(static_cast<cAsyncLob*>(pv), rcRecordDone, &rDone, 4711);
      qmtest::tCaptureStdout oOut(gOut);
      rc_t rc = rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[0], out.sPath().c_str(), c.szName, "lob",
                               0, 0, m_oReaders);
      EXPECT_EQ(rcWaitForReturningAllItems(m_oReaders), 0);
      oOut.sStop();
      // A worker's failure is the process's caught failure.
      EXPECT_EQ(bAsync ? static_cast<rc_t>(CaughtFailure()) : rc, c.rcWant);
      if (bAsync) qmtest::bResetProcessObject();
      EXPECT_EQ(rDone.vIds, c.bChange ? std::vector<uint64_t>{} : std::vector<uint64_t>{4711});
      if (c.bNamed) {
        EXPECT_TRUE(qmtest::readFile(sFile) == sOriginal);
        EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(sFile).permissions() & std::filesystem::perms::all),
                  0666 & ~iUmask);
      } else if (c.bChange) {
        EXPECT_EQ(qmtest::readFile(sFile), "an earlier file");
      } else {
        EXPECT_FALSE(std::filesystem::exists(sFile));
      }
      WriteFile(db->BfilePath(iRow), sOriginal);
    }
    std::vector<std::string> vLeft;
    for (auto& e : std::filesystem::directory_iterator(out.sPath())) vLeft.push_back(e.path().filename().string());
    std::sort(vLeft.begin(), vLeft.end());
    EXPECT_EQ(vLeft, (std::vector<std::string>{"changed while read.lob", "whole.lob"})) << "no temporary left";
  }
}

// Clients older than release 10.0 read with the 32-bit calls. The choice is
// made once per process, so the test runs itself again in a child bound to
// the 9.2 variant of the stand-in.
std::atomic<int> giRead1Calls{0};
tOCILobRead gRealRead1 = nullptr;
sword CountingRead1(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                    void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp, ub2 csid,
                    ub1 csfrm) {
  giRead1Calls++;
  return gRealRead1(svchp, errhp, locp, amtp, offset, bufp, bufl, ctxp, cbfp, csid, csfrm);
}

TEST_F(AsyncLob, AnOldClientReadsWithThe32BitCalls) {
  if (getenv("QM_OCILOB_V9_CHILD") == nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
      std::string sLib = std::string(QM_TEST_BINARY_DIR) + "/ociserver/lib-v9";
      setenv("LD_LIBRARY_PATH", sLib.c_str(), 1);
      setenv("QM_OCILOB_V9_CHILD", "1", 1);
      execle("/proc/self/exe", "ocilob-child",
             "--gtest_filter=AsyncLob.AnOldClientReadsWithThe32BitCalls", static_cast<char*>(nullptr),
             environ);
      _exit(127);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0) << "the run on the 9.2 client failed";
    return;
  }
  // In the child: the 9.2 client has no OCILobRead2.
  EXPECT_EQ(gOci.OCILobRead2, nullptr);
  EXPECT_EQ(std::string(szLocalOciVer).substr(0, 4), "0902");
  tScratch out;
  MakeReaders(2, true);
  EXPECT_EQ(rcChosenGetLobFile(), rcGetLobFile1);
  tSwap<tOCILobRead> swap(&gOci.OCILobRead, CountingRead1, &gRealRead1);
  for (const tColumn& c : kColumns) {
    ReadColumn(c, out.sPath(), 2);
    ExpectFiles(c, out.sPath());
  }
  EXPECT_GT(giRead1Calls.load(), 0);
  EXPECT_EQ(CaughtFailure(), 0u);
}

}  // namespace
