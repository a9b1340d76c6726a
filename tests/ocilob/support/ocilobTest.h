// Helpers of the LOB reader and statement executor tests: a temporary
// directory, the stand-in database with LOB columns of every size that
// matters, sessions made by hand with the call wrappers (the fields of the
// session record are filled as the session module fills them), a service
// object holding a pool of them, and a query that fetches one LOB column
// in arrays of locators.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/ociDefs.h"
#include "qmTestUtil.h"

namespace ocilob {

using qmtest::readFile;
using qmtest::tScratch;

void WriteFile(const std::string& sPath, const std::string& sData);
// Deterministic bytes (NULs, CRs and LFs included) and UTF-8 text with
// two- and three-byte characters.
std::string Bytes(size_t n, unsigned iSeed);
std::string Text(size_t iChars, unsigned iSeed);
// UTF-8 to UTF-16 big-endian (characters of the basic plane).
std::string Utf16Be(const std::string& sUtf8);

// The sizes every reader is tried with: 0, 1, exactly one read buffer of
// the reader (iChunk bytes), many buffers, and a megabyte: more than the
// readers' overlap pool (two buffers a reader) and a pipe hold at once.
struct tLobCase {
  const char* szName;
  size_t iSize;
};
std::vector<tLobCase> LobSizes(size_t iChunk);

// The stand-in database: SCOTT/tiger, table LOBS (ID, C CLOB, B BLOB,
// F BFILE, N NCLOB), one row per entry of asRows (the CLOB holds the text
// as given, the BLOB its bytes, the BFILE a file of those bytes in the
// directory DOCDIR, the NCLOB the text); a row whose text is "<null>" is
// null in every column.
class LobDb {
 public:
  explicit LobDb(const std::vector<std::string>& asRows);
  const std::string& Path() const { return m_sDb; }
  std::string Dir() const { return m_dir.sPath(); }
  std::string BfilePath(size_t iRow) const;

 private:
  tScratch m_dir;
  std::string m_sDb;
};

// The pool item constructor and destructor of hand-made sessions; the one
// argument is the database path (a const std::string*).
rc_t rcTestSesInPool(void** ppvNew, void* const* apvArgs);
void vTestSesInPool(void** ppvObj);

// A service object with the fields the readers and the executor use:
// environment, error object, client character set, client version and the
// session pool "cOciSes" of iSessions sessions on the database sDb (which
// must outlive it).
cOciSvc* MakeSvc(const std::string& sDb, int iSessions);
void FreeSvc(cOciSvc** oSvc);

// A query of one LOB column on a session of its own (not one of the pool),
// fetched in arrays of iArray locators of type iDty.
class LobQuery {
 public:
  LobQuery(const std::string& sDb, const std::string& sSql, ub2 iDty, uint32_t iArray);
  ~LobQuery();
  // Fetches the next batch; the rows fetched (0 at the end).
  uint32_t Fetch();
  OCILobLocator** Locators() { return m_aLocs.data(); }
  sb2* Indicators() { return m_aInd.data(); }
  cOciSes* Session() { return m_oSes; }

 private:
  cOciSes* m_oSes = nullptr;
  OCIStmt* m_stmtp = nullptr;
  std::vector<OCILobLocator*> m_aLocs;
  std::vector<sb2> m_aInd;
  ub4 m_iDescType;
  bool m_bDone = false;
};

// A suite over one stand-in database made once from the rows the suite
// sets with BuildDb (in SetUpTestSuite); each test gets a service object of
// m_iSessions sessions and starts and ends without a caught failure.
class LobSuite : public ::testing::Test {
 protected:
  static void BuildDb(const std::vector<std::string>& asRows);
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static LobDb* db;
  static std::vector<std::string>* values;
  int m_iSessions = 1;
  cOciSvc* m_oSvc = nullptr;
};

// The text of the error records of an error handle.
std::string ErrText(OCIError* errhp);

// The process's caught failure (qmtest::bResetProcessObject clears it).
uint32_t CaughtFailure();

}  // namespace ocilob
