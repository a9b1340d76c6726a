// The call wrappers: the environment with the counted allocator, every
// wrapper's failure line and abnormal-end line (each call made to fail by the
// stand-in's fault injection), the advice by ORA number of server attach and
// session begin, the server release text, numbers, dates, binds and defines
// against a real stand-in database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "ocibindTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmOciCommon.h"

namespace {

using ocibind::NoLines;
using ocibind::SetFaults;

const char kAbend[] = "が異常終了しました。";
const std::string kOra1031 = "\nORA-01031: insufficient privileges\n";

std::string Abend(const std::string& sFunc, const std::string& sFile = "qmLibs/qmOciCommon.cpp") {
  return "関数 " + sFunc + "() " + kAbend + "(" + sFile + "-N)\n";
}

class OciWrappers : public ocibind::BoundTest {
 protected:
  void TearDown() override {
    for (auto& h : m_handles) vHandleFree(h.first, h.second);
    m_handles.clear();
    ocibind::BoundTest::TearDown();
  }
  // A handle of the test's environment, freed at the end of the test.
  void* Alloc(ub4 iType) {
    void* h = nullptr;
    sword st = iType >= OCI_DTYPE_LOB
                   ? gOci.OCIDescriptorAlloc(m_envhp, &h, iType, 0, nullptr)
                   : gOci.OCIHandleAlloc(m_envhp, &h, iType, 0, nullptr);
    EXPECT_EQ(st, OCI_SUCCESS) << iType;
    m_handles.push_back({h, iType});
    return h;
  }
  // A successful call on the error handle: clears its records.
  void ClearErrors() {
    ub4 iCsid = 0;
    gOci.OCIAttrGet(m_envhp, OCI_HTYPE_ENV, &iCsid, nullptr, OCI_ATTR_ENV_CHARSET_ID,
                    m_oErr->errhp);
  }
  std::vector<std::pair<void*, ub4>> m_handles;
};

TEST_F(OciWrappers, EnvironmentAllocatesThroughTheCountedAllocator) {
  cSingleton* oObj = nullptr;
  ASSERT_EQ(rcSingleton(&oObj), kRcOk);
  uint32_t iMallocs = iMallocCount(oObj->oMalloc);
  uint32_t iFrees = iFreeCount(oObj->oMalloc);
  OCIEnv* envhp = nullptr;
  cOciErr* oErr = nullptr;
  ASSERT_EQ(rcCreateEnv(&envhp, &oErr, OCI_OBJECT), kRcOk);
  ASSERT_NE(envhp, nullptr);
  ASSERT_NE(oErr, nullptr);
  EXPECT_EQ(oErr->envhp, envhp);
  EXPECT_NE(oErr->errhp, nullptr);
  EXPECT_GT(iMallocCount(oObj->oMalloc), iMallocs);
  vHandleFree(&envhp, &oErr);
  EXPECT_EQ(envhp, nullptr);
  EXPECT_EQ(oErr, nullptr);
  EXPECT_GT(iFreeCount(oObj->oMalloc), iFrees);
  // Freeing again does nothing.
  vHandleFree(&envhp, &oErr);
  vSingleton(&oObj);
}

TEST_F(OciWrappers, EnvironmentCreationFailureNamesOracleHome) {
  for (const char* szHome : {"/opt/oracle/product/19c", static_cast<const char*>(nullptr)}) {
    qmtest::tEnvVar oHome("ORACLE_HOME", szHome);
    SetFaults("call=OCIEnvCreate,status=-1");
    OCIEnv* envhp = reinterpret_cast<OCIEnv*>(0x1);
    cOciErr* oErr = reinterpret_cast<cOciErr*>(0x1);
    qmtest::tCaptureStream out(gOut);
    gErrLine.store(0);
    EXPECT_EQ(rcCreateEnv(&envhp, &oErr, OCI_THREADED | OCI_OBJECT), OCI_ERROR);
    EXPECT_EQ(envhp, nullptr);
    EXPECT_EQ(oErr, nullptr);
    EXPECT_NE(gErrLine.load(), 0);
    EXPECT_EQ(out.sText(),
              std::string("Error - ＯＣＩの初期化に失敗しました。下記の点を確認してください。\n"
                          "1, Oracle 製品がマニュアル通りに正しくインストールされていること。\n"
                          "2. ULX の bit 数 (32-bit 版 or 64-bit 版) と OCI の bit 数が同じであること。\n"
                          "3, 環境変数 ORACLE_HOME に指定された値が適切であること。現在の値を表示します：\n"
                          "ORACLE_HOME=") +
                  (szHome ? szHome : "N/A") + "\n");
  }
}

TEST_F(OciWrappers, FailureLinesOfEveryWrapper) {
  struct Case {
    const char* szCall;          // the entry point made to fail
    const char* szFault;         // the rest of its rule
    std::function<rc_t()> fn;    // runs the wrapper; its result
    rc_t rcWant;
    std::string sWant;
  };
  OCIStmt* stmtp = static_cast<OCIStmt*>(Alloc(OCI_HTYPE_STMT));
  OCISvcCtx* svchp = static_cast<OCISvcCtx*>(Alloc(OCI_HTYPE_SVCCTX));
  OCISession* usrhp = static_cast<OCISession*>(Alloc(OCI_HTYPE_SESSION));
  OCILobLocator* locp = static_cast<OCILobLocator*>(Alloc(OCI_DTYPE_LOB));
  cOciErr* e = m_oErr;
  const char* kHere = "tests/ocibind/test_qmOciCommon.cpp";
  Case cases[] = {
      {"OCIHandleAlloc", "status=-1", [&] {
         void* h = nullptr;
         return rcHandleAlloc(&h, OCI_HTYPE_STMT, e);
       }, 1, "Error - ＯＣＩハンドルの割当に失敗しました。\n" + Abend("rcHandleAlloc")},
      {"OCIDescriptorAlloc", "status=-1", [&] {
         void* h = nullptr;
         return rcDescriptorAlloc(&h, OCI_DTYPE_LOB, e);
       }, 1, "Error - 記述ハンドルの割当に失敗しました。\n" + Abend("rcDescriptorAlloc")},
      {"OCIAttrGet", "ora=1031", [&] {
         ub4 v = 0;
         return rcAttrGet(stmtp, OCI_HTYPE_STMT, &v, nullptr, OCI_ATTR_ROW_COUNT, e);
       }, 1, kOra1031 + "Error - ＯＣＩハンドル属性の取得に失敗しました。\n" + Abend("rcAttrGet")},
      {"OCIAttrSet", "ora=1031", [&] {
         ub4 v = 10;
         return rcAttrSet(stmtp, OCI_HTYPE_STMT, &v, 0, OCI_ATTR_PREFETCH_ROWS, e);
       }, 1, kOra1031 + "Error - ＯＣＩハンドル属性の設定に失敗しました。\n" + Abend("rcAttrSet")},
      {"OCINlsCharSetIdToName", "status=-1", [&] {
         char sz[kOciCharSetNameSize];
         return rcNlsCharSetIdToName(sz, 873, e);
       }, 1, "Error - Oracle キャラクタ・セット名の値取得に失敗しました。キャラクタ・セットID 873 \n" +
                 Abend("rcNlsCharSetIdToName")},
      {"OCIStmtPrepare", "ora=1031", [&] {
         return rcStmtPrepare(stmtp, e, "select 1 from dual", 18);
       }, 1, kOra1031 + "Error - 文の準備に失敗しました。\n" + Abend("rcStmtPrepare")},
      {"OCITransStart", "ora=1031", [&] { return rcTransStart(svchp, OCI_TRANS_READONLY, e); },
       1, kOra1031 + "Error - トランザクションの開始に失敗しました。\n" + Abend("rcTransStart")},
      {"OCITransCommit", "ora=1031", [&] { return rcTransCommit(svchp, e); }, 1,
       kOra1031 + "Error - トランザクションのコミットに失敗しました。\n" + Abend("rcTransCommit")},
      {"OCIBreak", "ora=1031", [&] {
         vBreak(svchp, e);
         return 0;
       }, 0, kOra1031 + "Warning - OCIBreak 要求に失敗しました。\n" + Abend("vBreak")},
      {"OCISessionEnd", "ora=1031", [&] {
         vSessionEnd(svchp, e, usrhp);
         return 0;
       }, 0, kOra1031 + "Warning - ユーザ・セッション終了に失敗しました。\n" + Abend("vSessionEnd")},
      {"OCIDefineByPos", "ora=1031", [&] {
         OCIDefine* d = nullptr;
         char buf[8];
         return rcDefineArrayOfStruct(stmtp, e, 2, &d, buf, sizeof buf, SQLT_STR, nullptr,
                                      nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
       }, 1, kOra1031 + "Error - 3 番目の出力変数の定義に失敗しました。\n" +
                 Abend("rcDefineArrayOfStruct")},
      {"OCIDefineByPos", "ora=1031", [&] {
         OCIDefine* d = nullptr;
         return rcDefineDynamicFetch(stmtp, e, 0, &d);
       }, 1, kOra1031 + Abend("rcDefineDynamicFetch")},
      {"OCIBindByName", "ora=1031", [&] {
         int v = 0;
         return rcBindArrayOfStruct(stmtp, e, ":b_x", &v, sizeof v, SQLT_INT, nullptr, nullptr,
                                    nullptr, 0, 0, 0, 0);
       }, 1, kOra1031 + Abend("rcBindArrayOfStruct")},
      {"OCIThreadInit", "ora=1031", [&] { return rcThreadInit(e); }, 1,
       kOra1031 + Abend("rcThreadInit")},
      {"OCILobCreateTemporary", "ora=1031", [&] {
         return rcLobCreateTemporary(svchp, e, locp, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB);
       }, 1, kOra1031 + Abend("rcLobCreateTemporary")},
      {"OCILobLocatorAssign", "ora=1031", [&] {
         OCILobLocator* dst = locp;
         return rcLobLocatorAssign(svchp, e, locp, &dst);
       }, 1, kOra1031 + Abend("rcLobLocatorAssign")},
      {"OCINumberFromInt", "ora=1031", [&] {
         OCINumber n;
         return QM_OCI_NUMBER_FROM_SINT64(&n, 42, e);
       }, 1, kOra1031 +
                 "Error - 符号付６４ビット整数をOCINumber型引数 &oFbqScnへ変換する処理でエラーが発生しました。(" +
                 kHere + "-N)\n" + Abend("rcOCINumberFromSint64Ctx")},
      {"OCIDateToText", "ora=1031", [&] {
         OCIDate d{2024, 1, 2, {3, 4, 5}};
         char sz[kOciDateTextSize];
         return QM_OCI_DATE_TO_TEXT(&d, sz, e);
       }, 1, kOra1031 + "Error - 引数 &oDtm は未初期化のままOCI関数へ渡されました。(" + kHere +
                 "-N)\n" + Abend("rcDateToText")},
      {"OCIDateTimeSysTimeStamp", "ora=1031", [&] {
         char sz[kOciDateTimeTextSize];
         return rcGetClientDateTime(e, sz, "YYYY-MM-DD HH24:MI:SS");
       }, 1, kOra1031 + Abend("rcDateTimeSysTimeStamp") + Abend("rcGetClientDateTime")},
      {"OCIDateTimeToText", "ora=1031", [&] {
         char sz[kOciDateTimeTextSize];
         return rcGetClientDateTime(e, sz, "YYYY-MM-DD HH24:MI:SS");
       }, 1, kOra1031 +
                 "Error - 引数 oDtm は未初期化のままOCI関数へ渡されました。(qmLibs/qmOciCommon.cpp-N)\n" +
                 Abend("rcDateTimeToText") + Abend("rcGetClientDateTime")},
  };
  for (Case& c : cases) {
    ClearErrors();
    SetFaults(std::string("call=") + c.szCall + "," + c.szFault);
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(c.fn(), c.rcWant) << c.szCall;
    EXPECT_EQ(NoLines(out.sText()), c.sWant) << c.szCall;
  }
}

TEST_F(OciWrappers, HandleFreeFailuresAreWarnings) {
  void* stmtp = nullptr;
  void* locp = nullptr;
  ASSERT_EQ(gOci.OCIHandleAlloc(m_envhp, &stmtp, OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(gOci.OCIDescriptorAlloc(m_envhp, &locp, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  {
    SetFaults("call=OCIHandleFree,status=-1");
    qmtest::tCaptureStream out(gOut);
    vHandleFree(stmtp, OCI_HTYPE_STMT);
    EXPECT_EQ(NoLines(out.sText()),
              "\nOCI_ERROR detected.Warning - ＯＣＩハンドルの開放に失敗しました。タイプ: 4\n" +
                  Abend("vHandleFree"));
  }
  {
    SetFaults("call=OCIDescriptorFree,status=-1");
    qmtest::tCaptureStream out(gOut);
    vHandleFree(locp, OCI_DTYPE_LOB);
    EXPECT_EQ(NoLines(out.sText()),
              "\nOCI_ERROR detected.Warning - 記述ハンドルの開放に失敗しました。\n" +
                  Abend("vHandleFree"));
  }
  SetFaults("");
  {
    qmtest::tCaptureStream out(gOut);
    vHandleFree(stmtp, OCI_HTYPE_STMT);
    vHandleFree(locp, OCI_DTYPE_LOB);
    vHandleFree(nullptr, OCI_HTYPE_STMT);
    EXPECT_EQ(out.sText(), "");
  }
  {
    // A handle freed twice: the interface's invalid-handle answer, a warning.
    qmtest::tCaptureStream out(gOut);
    vHandleFree(stmtp, OCI_HTYPE_STMT);
    EXPECT_EQ(NoLines(out.sText()),
              "\nOCI_INVALID_HANDLE\nWarning - ＯＣＩハンドルの開放に失敗しました。タイプ: 4\n" +
                  Abend("vHandleFree"));
  }
}

TEST_F(OciWrappers, NullHandlesAreLeftAlone) {
  qmtest::tCaptureStream out(gOut);
  vBreak(nullptr, m_oErr);
  vSessionEnd(nullptr, m_oErr, nullptr);
  OCIServer* srvhp = nullptr;
  vDetachFromServer(&srvhp, m_oErr);
  vDetachFromServer(nullptr, m_oErr);
  EXPECT_EQ(out.sText(), "");
}

TEST_F(OciWrappers, AttachAdviceByOraNumber) {
  struct {
    int iOra;
    const char* szAlias;
    std::string sLine;
  } cases[] = {
      {12154, "PRODDB",
       "Error - ネット・サービス名 PRODDB が TNSNAMES.ORA、または Oracle Namesへ登録済か確認してください。\n"},
      {12541, "PRODDB",
       "Error - ネット・サービス名 PRODDB に定義されたIPアドレスとポート番号の位置に動作中のリスナがあるか確認して下さい。\n"},
      {12514, "PRODDB",
       "Error - lsnrctl service コマンドを使用してネット・サービス名 PRODDB に定義されたアドレス位置のリスナにサービス・ハンドラがあるか確認して下さい。\n"},
      {12545, "PRODDB",
       "Error - ネット・サービス名 PRODDB に定義されたIPアドレスまたはホスト名の到達可能性を確認して下さい。\n"},
      {12560, "", "Error - IPC接続を利用するときは有効な ORACLE_SID を設定してください。\n"},
      {12560, "PRODDB",
       "Error - サーバーへのアタッチに失敗しました。ネット・サービス名 PRODDB SQLCODE 12560\n"},
      {1031, "%s%n",
       "Error - サーバーへのアタッチに失敗しました。ネット・サービス名 %s%n SQLCODE 1031\n"},
  };
  for (const auto& c : cases) {
    SetFaults("call=OCIServerAttach,ora=" + std::to_string(c.iOra));
    OCIServer* srvhp = nullptr;
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcAttachToServer(m_oErr, c.szAlias, &srvhp), 1) << c.iOra;
    std::string sText = NoLines(out.sText());
    EXPECT_EQ(sText.substr(sText.find("Error -")), c.sLine + Abend("rcAttachToServer"))
        << c.iOra;
    EXPECT_EQ(sText.find("\nORA-" + std::string(c.iOra < 10000 ? "0" : "") +
                         std::to_string(c.iOra) + ": "),
              0u)
        << sText;
    // The handle stays with the caller, who frees it.
    ASSERT_NE(srvhp, nullptr);
    vHandleFree(srvhp, OCI_HTYPE_SERVER);
  }
}

TEST_F(OciWrappers, SessionBeginAdviceByOraNumber) {
  OCISvcCtx* svchp = static_cast<OCISvcCtx*>(Alloc(OCI_HTYPE_SVCCTX));
  OCISession* usrhp = static_cast<OCISession*>(Alloc(OCI_HTYPE_SESSION));
  struct {
    int iOra;
    ub4 iMode;
    std::string sLine;
  } cases[] = {
      {18, OCI_DEFAULT, "接続数が初期化パラメータ SESSIONS へ指定した数を超えました。\n"},
      {1017, OCI_DEFAULT, "ユーザ名 SCOTT が存在するか、あるいはパスワードの有効性を確認して下さい。\n"},
      {1033, OCI_DEFAULT, "データベースがオープンされていません。\n"},
      {1034, OCI_DEFAULT, "インスタンスが起動されていません。\n"},
      {1035, OCI_DEFAULT, "特定のシステム権限を持つユーザの接続のみが許されています。\n"},
      {1089, OCI_DEFAULT, "インスタンスがシャットダウンされました。\n"},
      {28000, OCI_DEFAULT, "ユーザ名 SCOTT はアカウント・ロックされています。\n"},
      {28009, OCI_DEFAULT, "特権ユーザとして接続する為には AS {SYSDBA|SYSOPER} を設定してください。\n"},
      {28009, OCI_SYSDBA, "認証処理中にエラーが発生しました。\n"},
      {1031, OCI_DEFAULT, "認証処理中にエラーが発生しました。\n"},
  };
  for (const auto& c : cases) {
    SetFaults("call=OCISessionBegin,ora=" + std::to_string(c.iOra));
    qmtest::tCaptureStream out(gOut);
    int32_t iSqlCode = 0;
    EXPECT_EQ(rcSessionBegin(svchp, m_oErr, usrhp, &iSqlCode, OCI_CRED_RDBMS, c.iMode, "SCOTT"),
              1);
    EXPECT_EQ(iSqlCode, c.iOra);
    std::string sText = NoLines(out.sText());
    EXPECT_EQ(sText.substr(sText.find("Error -")),
              "Error - " + c.sLine + Abend("rcSessionBegin"))
        << c.iOra << " mode " << c.iMode;
  }
}

// A stand-in database with one user and one table.
class OciWrappersDb : public OciWrappers {
 protected:
  std::string Build(const std::string& sBanner = "") {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    fx.table("SCOTT", "DEPT")
        .column("DEPTNO", "NUMBER(2)", false)
        .column("DNAME", "VARCHAR2(14)")
        .primaryKey("PK_DEPT", {"DEPTNO"})
        .rows({{10LL, std::string("ACCOUNTING")}, {20LL, std::string("RESEARCH")}});
    if (!sBanner.empty()) fx.setting("banner", sBanner);
    std::string sPath = m_dir.sFile("db" + std::to_string(m_iDbs++) + ".sqlite");
    fx.build(sPath);
    return sPath;
  }
  // Attaches and logs on; the handles are freed at the end of the test.
  rc_t Logon(const std::string& sDb, const char* szUser, const char* szPassword,
             int32_t* piSqlCode) {
    rc_t rc = rcAttachToServer(m_oErr, sDb.c_str(), &m_srvhp);
    if (rc != 0) return rc;
    m_svchp = static_cast<OCISvcCtx*>(Alloc(OCI_HTYPE_SVCCTX));
    m_usrhp = static_cast<OCISession*>(Alloc(OCI_HTYPE_SESSION));
    EXPECT_EQ(rcAttrSet(m_svchp, OCI_HTYPE_SVCCTX, m_srvhp, 0, OCI_ATTR_SERVER, m_oErr), 0);
    EXPECT_EQ(rcAttrSet(m_usrhp, OCI_HTYPE_SESSION, const_cast<char*>(szUser),
                        static_cast<ub4>(strlen(szUser)), OCI_ATTR_USERNAME, m_oErr),
              0);
    EXPECT_EQ(rcAttrSet(m_usrhp, OCI_HTYPE_SESSION, const_cast<char*>(szPassword),
                        static_cast<ub4>(strlen(szPassword)), OCI_ATTR_PASSWORD, m_oErr),
              0);
    rc = rcSessionBegin(m_svchp, m_oErr, m_usrhp, piSqlCode, OCI_CRED_RDBMS, OCI_DEFAULT, szUser);
    if (rc == 0) {
      m_bBegun = true;
      EXPECT_EQ(rcAttrSet(m_svchp, OCI_HTYPE_SVCCTX, m_usrhp, 0, OCI_ATTR_SESSION, m_oErr), 0);
    }
    return rc;
  }
  void TearDown() override {
    if (m_bBegun) vSessionEnd(m_svchp, m_oErr, m_usrhp);
    vDetachFromServer(&m_srvhp, m_oErr);
    OciWrappers::TearDown();
  }
  qmtest::tScratch m_dir;
  int m_iDbs = 0;
  OCIServer* m_srvhp = nullptr;
  OCISvcCtx* m_svchp = nullptr;
  OCISession* m_usrhp = nullptr;
  bool m_bBegun = false;
};

TEST_F(OciWrappersDb, LogonQueryAndLogoff) {
  std::string sDb = Build();
  qmtest::tCaptureStream out(gOut);
  int32_t iSqlCode = -1;
  ASSERT_EQ(Logon(sDb, "SCOTT", "tiger", &iSqlCode), 0) << out.sText();
  EXPECT_EQ(iSqlCode, 0);
  EXPECT_EQ(rcTransStart(m_svchp, OCI_TRANS_READONLY, m_oErr), 0);

  // A bind by name and a define with a character set form and id.
  OCIStmt* stmtp = static_cast<OCIStmt*>(Alloc(OCI_HTYPE_STMT));
  const char kSql[] = "select DNAME from DEPT where DEPTNO = :b_deptno";
  ASSERT_EQ(rcStmtPrepare(stmtp, m_oErr, kSql, sizeof kSql - 1), 0);
  int iDeptno = 20;
  ASSERT_EQ(rcBindArrayOfStruct(stmtp, m_oErr, ":b_deptno", &iDeptno, sizeof iDeptno, SQLT_INT,
                                nullptr, nullptr, nullptr, 0, 0, 0, 0),
            0);
  char szName[15] = "";
  sb2 iInd = -1;
  ub2 iLen = 0;
  OCIDefine* defnp = nullptr;
  ASSERT_EQ(rcDefineArrayOfStruct(stmtp, m_oErr, 0, &defnp, szName, sizeof szName, SQLT_STR,
                                  &iInd, &iLen, nullptr, 0, 0, 0, 0, SQLCS_IMPLICIT,
                                  kOciCsidAl32Utf8, 0, 0),
            0);
  ASSERT_EQ(QM_CHECK_OCI(m_oErr, nullptr,
                         gOci.OCIStmtExecute(m_svchp, stmtp, m_oErr->errhp, 1, 0, nullptr,
                                             nullptr, OCI_DEFAULT)),
            0);
  EXPECT_STREQ(szName, "RESEARCH");
  EXPECT_EQ(iInd, 0);
  EXPECT_EQ(rcTransCommit(m_svchp, m_oErr), 0);

  vSessionEnd(m_svchp, m_oErr, m_usrhp);
  m_bBegun = false;
  vDetachFromServer(&m_srvhp, m_oErr);
  EXPECT_EQ(m_srvhp, nullptr);
  EXPECT_EQ(out.sText(), "");
}

TEST_F(OciWrappersDb, WrongPasswordNamesTheUser) {
  std::string sDb = Build();
  qmtest::tCaptureStream out(gOut);
  int32_t iSqlCode = 0;
  EXPECT_EQ(Logon(sDb, "SCOTT", "lion", &iSqlCode), 1);
  EXPECT_EQ(iSqlCode, 1017);
  EXPECT_EQ(NoLines(out.sText()),
            "\nORA-01017: invalid username/password; logon denied\n"
            "Error - ユーザ名 SCOTT が存在するか、あるいはパスワードの有効性を確認して下さい。\n" +
                Abend("rcSessionBegin"));
}

TEST_F(OciWrappersDb, UnknownAliasAdvisesTheNameFile) {
  qmtest::tCaptureStream out(gOut);
  OCIServer* srvhp = nullptr;
  EXPECT_EQ(rcAttachToServer(m_oErr, "NOSUCHDB", &srvhp), 1);
  EXPECT_EQ(NoLines(out.sText()),
            "\nORA-12154: TNS:could not resolve the connect identifier specified\n"
            "Error - ネット・サービス名 NOSUCHDB が TNSNAMES.ORA、または Oracle Namesへ登録済か確認してください。\n" +
                Abend("rcAttachToServer"));
  vHandleFree(srvhp, OCI_HTYPE_SERVER);
}

TEST_F(OciWrappersDb, ServerReleaseFromTheBanner) {
  struct {
    const char* szBanner;
    const char* szVer;
  } cases[] = {
      {"Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production", "0902000800"},
      {"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production\nVersion 19.3.0.0.0",
       "1900000000"},
      {"Oracle Database 11g Release 11.2.0.4.0 - 64bit Production", "1102000400"},
      {"Oracle Database 10g Release 10.2", "1002000000"},
      {"Personal Oracle Release 123.4.5.6.7 - Production", "9904050607"},
      {"A server that names no release", "0000000000"},
  };
  for (const auto& c : cases) {
    std::string sDb = Build(c.szBanner);
    OCIServer* srvhp = nullptr;
    ASSERT_EQ(rcAttachToServer(m_oErr, sDb.c_str(), &srvhp), 0);
    char szBanner[kOciBannerSize];
    char szVer[kOciVerSize];
    EXPECT_EQ(rcServerVersion(m_oErr, srvhp, OCI_HTYPE_SERVER, szBanner, szVer), 0);
    EXPECT_STREQ(szBanner, c.szBanner);
    EXPECT_STREQ(szVer, c.szVer) << c.szBanner;
    vDetachFromServer(&srvhp, m_oErr);
  }
}

TEST_F(OciWrappers, NumbersToText) {
  OCINumber oNum;
  ASSERT_EQ(QM_OCI_NUMBER_FROM_SINT64(&oNum, -1234567890123LL, m_oErr), 0);
  char szStr[64];
  const char kFmt[] = "FM99999999999999";
  ub4 iStr = sizeof szStr;
  ASSERT_EQ(QM_OCI_NUMBER_TO_TEXT(&oNum, kFmt, sizeof kFmt - 1, szStr, &iStr, m_oErr, "diag"), 0);
  EXPECT_STREQ(szStr, "-1234567890123");
  EXPECT_EQ(iStr, strlen(szStr));

  // A format too narrow: the overflow text is the result, not a failure.
  const char kNarrow[] = "99";
  iStr = sizeof szStr;
  qmtest::tCaptureStream out(gOut);
  ASSERT_EQ(QM_OCI_NUMBER_TO_TEXT(&oNum, kNarrow, sizeof kNarrow - 1, szStr, &iStr, m_oErr, "d"),
            0);
  EXPECT_EQ(out.sText(), "");
  EXPECT_EQ(iStr, strlen(szStr));
  EXPECT_EQ(std::string(szStr), std::string(iStr, '#'));
}

TEST_F(OciWrappers, NumberToTextFailureShowsItsBoundedText) {
  OCINumber oNum;
  ASSERT_EQ(QM_OCI_NUMBER_FROM_SINT64(&oNum, 7, m_oErr), 0);
  // The output buffer holds no terminator; the format is not terminated
  // either: both are shown only as far as their sizes go.
  char szStr[5];
  memset(szStr, 'X', sizeof szStr);
  const char kFmt[] = "FM9XYZ";
  ub4 iStr = sizeof szStr;
  SetFaults("call=OCINumberToText,ora=1031");
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(QM_OCI_NUMBER_TO_TEXT(&oNum, kFmt, 3, szStr, &iStr, m_oErr, "colA"), 1);
  EXPECT_EQ(NoLines(out.sText()),
            kOra1031 +
                "Error - OCINumber型引数 oSrc を所定の書式:FM9(len=3) で表現された文字列へ変換する処理でエラーが発生しました。"
                "変換後文字列:XXXXX(len=5) 診断情報:colA (tests/ocibind/test_qmOciCommon.cpp-N)\n" +
                Abend("rcOCINumberToTextCtx"));
}

TEST_F(OciWrappers, DatesAndClientTime) {
  OCIDate oDate{2024, 1, 2, {3, 4, 5}};
  char szDate[kOciDateTextSize];
  ASSERT_EQ(QM_OCI_DATE_TO_TEXT(&oDate, szDate, m_oErr), 0);
  EXPECT_STREQ(szDate, "2024-01-02 03:04:05");

  char szNow[kOciDateTimeTextSize];
  ASSERT_EQ(rcGetClientDateTime(m_oErr, szNow, "YYYY-MM-DD HH24:MI:SS"), 0);
  EXPECT_TRUE(std::regex_match(szNow, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << szNow;
  ASSERT_EQ(rcGetClientDateTime(m_oErr, szNow, "YYYY-MM-DD HH24:MI:SS TZH:TZM"), 0);
  EXPECT_TRUE(std::regex_match(
      szNow, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{2}:[0-9]{2}")))
      << szNow;
}

TEST_F(OciWrappers, CharacterSetNames) {
  char szName[kOciCharSetNameSize];
  ASSERT_EQ(rcNlsCharSetIdToName(szName, kOciCsidAl32Utf8, m_oErr), 0);
  EXPECT_STREQ(szName, "AL32UTF8");
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(rcNlsCharSetIdToName(szName, 9999, m_oErr), 1);
  EXPECT_EQ(NoLines(out.sText()),
            "Error - Oracle キャラクタ・セット名の値取得に失敗しました。キャラクタ・セットID 9999 \n" +
                Abend("rcNlsCharSetIdToName"));
}

}  // namespace
