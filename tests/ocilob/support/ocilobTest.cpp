// Helpers of the LOB reader and statement executor tests (see ocilobTest.h).
#include "ocilobTest.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "ocibindTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"

namespace ocilob {

void WriteFile(const std::string& sPath, const std::string& sData) {
  std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
  out.write(sData.data(), static_cast<std::streamsize>(sData.size()));
}

std::string Bytes(size_t n, unsigned iSeed) {
  std::mt19937 g(iSeed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

std::string Text(size_t iChars, unsigned iSeed) {
  static const char* const kChars[] = {"a", "Z", "7", " ", "\n", "ß", "ü", "日", "本", "語", ";"};
  std::mt19937 g(iSeed);
  std::string s;
  s.reserve(iChars * 2);
  for (size_t i = 0; i < iChars; i++) s += kChars[g() % (sizeof kChars / sizeof kChars[0])];
  return s;
}

std::string Utf16Be(const std::string& sUtf8) {
  std::string out;
  for (size_t i = 0; i < sUtf8.size();) {
    unsigned char c = static_cast<unsigned char>(sUtf8[i]);
    unsigned u;
    if (c < 0x80) {
      u = c;
      i += 1;
    } else if (c < 0xE0) {
      u = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(sUtf8[i + 1]) & 0x3Fu);
      i += 2;
    } else {
      u = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(sUtf8[i + 1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(sUtf8[i + 2]) & 0x3Fu);
      i += 3;
    }
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

std::vector<tLobCase> LobSizes(size_t iChunk) {
  return {{"empty", 0},
          {"one", 1},
          {"one chunk", iChunk},
          {"many chunks", iChunk * 5 + 17},
          {"a megabyte", (1u << 20) + 5}};
}

LobDb::LobDb(const std::vector<std::string>& asRows) {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  fx.directory("DOCDIR", m_dir.sPath());
  ocifx::Table& t = fx.table("SCOTT", "LOBS")
                        .column("ID", "NUMBER(10)", false)
                        .column("C", "CLOB")
                        .column("B", "BLOB")
                        .column("F", "BFILE")
                        .column("N", "NCLOB")
                        .primaryKey("PK_LOBS", {"ID"});
  for (size_t i = 0; i < asRows.size(); i++) {
    long long id = static_cast<long long>(i + 1);
    if (asRows[i] == "<null>") {
      t.row({id, nullptr, nullptr, nullptr, nullptr});
      continue;
    }
    std::string sFile = "f" + std::to_string(i + 1) + ".bin";
    WriteFile(m_dir.sFile(sFile), asRows[i]);
    t.row({id, asRows[i], ocifx::Bytes{asRows[i]}, ocifx::bfile("DOCDIR", sFile), asRows[i]});
  }
  m_sDb = m_dir.sFile("lobs.sqlite");
  fx.build(m_sDb);
}

std::string LobDb::BfilePath(size_t iRow) const {
  return m_dir.sFile("f" + std::to_string(iRow + 1) + ".bin");
}

rc_t rcTestSesInPool(void** ppvNew, void* const* apvArgs) {
  const std::string& sDb = *static_cast<const std::string*>(apvArgs[0]);
  cOciSes* o = new cOciSes();
  *ppvNew = o;
  rc_t rc = 0;
  const char* szUser = "SCOTT";
  const char* szPassword = "tiger";
  int32_t iSqlCode = 0;
  if ((rc = rcSingleton(&o->oSingleton)) != 0) return rc;
  if ((rc = rcCreateEnv(&o->envhp, &o->oOciErr, OCI_THREADED | OCI_OBJECT)) != 0) return rc;
  if ((rc = rcAttachToServer(o->oOciErr, sDb.c_str(), &o->srvhp)) != 0) return rc;
  if ((rc = rcHandleAlloc(reinterpret_cast<void**>(&o->svchp), OCI_HTYPE_SVCCTX, o->oOciErr)) != 0 ||
      (rc = rcHandleAlloc(reinterpret_cast<void**>(&o->sesshp), OCI_HTYPE_SESSION, o->oOciErr)) != 0 ||
      (rc = rcAttrSet(o->svchp, OCI_HTYPE_SVCCTX, o->srvhp, 0, OCI_ATTR_SERVER, o->oOciErr)) != 0 ||
      (rc = rcAttrSet(o->sesshp, OCI_HTYPE_SESSION, const_cast<char*>(szUser),
                      static_cast<ub4>(strlen(szUser)), OCI_ATTR_USERNAME, o->oOciErr)) != 0 ||
      (rc = rcAttrSet(o->sesshp, OCI_HTYPE_SESSION, const_cast<char*>(szPassword),
                      static_cast<ub4>(strlen(szPassword)), OCI_ATTR_PASSWORD, o->oOciErr)) != 0 ||
      (rc = rcSessionBegin(o->svchp, o->oOciErr, o->sesshp, &iSqlCode, OCI_CRED_RDBMS, OCI_DEFAULT,
                           szUser)) != 0) {
    return rc;
  }
  o->bBegun = 1;
  return rcAttrSet(o->svchp, OCI_HTYPE_SVCCTX, o->sesshp, 0, OCI_ATTR_SESSION, o->oOciErr);
}

void vTestSesInPool(void** ppvObj) {
  cOciSes* o = static_cast<cOciSes*>(*ppvObj);
  *ppvObj = nullptr;
  if (o == nullptr) return;
  if (o->bBegun) vSessionEnd(o->svchp, o->oOciErr, o->sesshp);
  if (o->oOciErr != nullptr) {
    vHandleFree(o->sesshp, OCI_HTYPE_SESSION);
    vHandleFree(o->svchp, OCI_HTYPE_SVCCTX);
    vDetachFromServer(&o->srvhp, o->oOciErr);
  }
  vHandleFree(&o->envhp, &o->oOciErr);
  vSingleton(&o->oSingleton);
  delete o;
}

cOciSvc* MakeSvc(const std::string& sDb, int iSessions) {
  ocibind::BindStandIn();
  cOciSvc* o = new cOciSvc();
  EXPECT_EQ(rcSingleton(&o->oSingleton), 0);
  EXPECT_EQ(rcCreateEnv(&o->envhp, &o->oOciErr, OCI_THREADED | OCI_OBJECT), 0);
  o->iCharsetId = kOciCsidAl32Utf8;
  snprintf(o->szOciVer, sizeof o->szOciVer, "%s", szLocalOciVer);
  EXPECT_EQ(rcPool(&o->oSesPool, "cOciSes", rcTestSesInPool, vTestSesInPool, iSessions, 1,
                   const_cast<void*>(static_cast<const void*>(&sDb))),
            0);
  return o;
}

void FreeSvc(cOciSvc** oSvc) {
  cOciSvc* o = *oSvc;
  *oSvc = nullptr;
  if (o == nullptr) return;
  vPool(&o->oSesPool);
  vHandleFree(&o->envhp, &o->oOciErr);
  vSingleton(&o->oSingleton);
  delete o;
}

LobQuery::LobQuery(const std::string& sDb, const std::string& sSql, ub2 iDty, uint32_t iArray)
    : m_aLocs(iArray, nullptr), m_aInd(iArray, 0) {
  m_iDescType = iDty == SQLT_BFILEE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB;
  void* apvArgs[1] = {const_cast<void*>(static_cast<const void*>(&sDb))};
  void* pvSes = nullptr;
  EXPECT_EQ(rcTestSesInPool(&pvSes, apvArgs), 0);
  m_oSes = static_cast<cOciSes*>(pvSes);
  OCIError* errhp = m_oSes->oOciErr->errhp;
  for (auto& l : m_aLocs) {
    EXPECT_EQ(gOci.OCIDescriptorAlloc(m_oSes->envhp, reinterpret_cast<void**>(&l), m_iDescType, 0,
                                      nullptr),
              OCI_SUCCESS);
  }
  EXPECT_EQ(rcHandleAlloc(reinterpret_cast<void**>(&m_stmtp), OCI_HTYPE_STMT, m_oSes->oOciErr), 0);
  EXPECT_EQ(rcStmtPrepare(m_stmtp, m_oSes->oOciErr, sSql.c_str(), static_cast<ub4>(sSql.size())), 0);
  EXPECT_EQ(gOci.OCIStmtExecute(m_oSes->svchp, m_stmtp, errhp, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << ErrText(errhp);
  OCIDefine* defnp = nullptr;
  EXPECT_EQ(gOci.OCIDefineByPos(m_stmtp, &defnp, errhp, 1, m_aLocs.data(), sizeof(OCILobLocator*),
                                iDty, m_aInd.data(), nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << ErrText(errhp);
  EXPECT_EQ(gOci.OCIDefineArrayOfStruct(defnp, errhp, sizeof(OCILobLocator*), sizeof(sb2), 0, 0),
            OCI_SUCCESS);
}

LobQuery::~LobQuery() {
  vHandleFree(m_stmtp, OCI_HTYPE_STMT);
  for (auto& l : m_aLocs) vHandleFree(l, m_iDescType);
  void* pvSes = m_oSes;
  vTestSesInPool(&pvSes);
}

uint32_t LobQuery::Fetch() {
  if (m_bDone) return 0;
  OCIError* errhp = m_oSes->oOciErr->errhp;
  sword st = gOci.OCIStmtFetch2(m_stmtp, errhp, static_cast<ub4>(m_aLocs.size()), OCI_FETCH_NEXT, 0,
                                OCI_DEFAULT);
  EXPECT_TRUE(st == OCI_SUCCESS || st == OCI_NO_DATA) << ErrText(errhp);
  if (st != OCI_SUCCESS) m_bDone = true;
  ub4 iRows = 0;
  gOci.OCIAttrGet(m_stmtp, OCI_HTYPE_STMT, &iRows, nullptr, OCI_ATTR_ROWS_FETCHED, errhp);
  return iRows;
}

LobDb* LobSuite::db = nullptr;
std::vector<std::string>* LobSuite::values = nullptr;

void LobSuite::BuildDb(const std::vector<std::string>& asRows) {
  values = new std::vector<std::string>(asRows);
  db = new LobDb(*values);
}

void LobSuite::TearDownTestSuite() {
  delete db;
  delete values;
  db = nullptr;
  values = nullptr;
}

void LobSuite::SetUp() {
  qmtest::bResetProcessObject();
  m_oSvc = MakeSvc(db->Path(), m_iSessions);
  ASSERT_NE(m_oSvc->oSesPool, nullptr);
}

void LobSuite::TearDown() {
  FreeSvc(&m_oSvc);
  qmtest::bResetProcessObject();
}

std::string ErrText(OCIError* errhp) {
  std::string out;
  for (ub4 rec = 1;; rec++) {
    sb4 code = 0;
    OraText buf[1024];
    if (gOci.OCIErrorGet(errhp, rec, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
      break;
    out += reinterpret_cast<char*>(buf);
  }
  return out;
}

uint32_t CaughtFailure() {
  cSingleton* s = nullptr;
  if (rcSingleton(&s) != 0) return 0;
  uint32_t i = iGetException(s);
  vSingleton(&s);
  return i;
}

}  // namespace ocilob
