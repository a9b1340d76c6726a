// Stand-in client library: environment, server attach, session begin/end
// with the fixture's users, the server banner and the client version.
#include "ociClient.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

// Takes connections from alias lookup through logon to session end, and checks the error number
// and text where a step is refused. Each test creates its own Conn, since the logon is what is
// being tested; only the database is shared. Settings read from the environment are changed
// through tEnvVar objects local to a test or block. The client version and memory callback tests
// need no database and work on bare environment handles.
class Connect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(baseFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static Db* db;
};
Db* Connect::db = nullptr;

TEST_F(Connect, LogsOnAndReportsTheUser) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select user from dual"), "SCOTT");
  OraText* name = nullptr;
  ub4 len = 0;
  // The call hands back a pointer and a length instead of filling a buffer, so the text is built
  // from both. The name is in upper case although the logon used scott.
  ASSERT_EQ(c.o().OCIAttrGet(c.ses, OCI_HTYPE_SESSION, &name, &len, OCI_ATTR_USERNAME, c.err), OCI_SUCCESS);
  EXPECT_EQ(std::string((const char*)name, len), "SCOTT");
}

TEST_F(Connect, LogonFailuresCarryTheServersNumbers) {
  // The cases fix several rules: user names match in any case but passwords do not, an unknown
  // user gets the same error as a wrong password, and SYS is refused without a privileged mode
  // even when its password is right.
  struct {
    std::string alias, user, password;
    ub4 mode;
    int ora;
    const char* text;
  } cases[] = {
      {"TESTDB", "scott", "wrong", OCI_DEFAULT, 1017, "ORA-01017: invalid username/password; logon denied\n"},
      {"TESTDB", "nobody", "x", OCI_DEFAULT, 1017, "ORA-01017: invalid username/password; logon denied\n"},
      {"TESTDB", "scott", "TIGER", OCI_DEFAULT, 1017, "ORA-01017: invalid username/password; logon denied\n"},
      {"NOSUCHALIAS", "scott", "tiger", OCI_DEFAULT, 12154,
       "ORA-12154: TNS:could not resolve the connect identifier specified\n"},
      {"TESTDB", "locked", "pw", OCI_DEFAULT, 28000, "ORA-28000: the account is locked\n"},
      {"TESTDB", "sys", "change_on_install", OCI_DEFAULT, 28009,
       "ORA-28009: connection as SYS should be as SYSDBA or SYSOPER\n"},
      {"TESTDB", "scott", "tiger", OCI_SYSDBA, 1031, "ORA-01031: insufficient privileges\n"},
  };
  for (auto& k : cases) {
    // A new connection per case keeps the error records of one failure out of the next.
    Conn c;
    // The error handle has to exist even when the alias cannot be resolved, because the number and
    // text are read from it afterwards.
    EXPECT_EQ(c.connect(k.alias, k.user, k.password, k.mode), OCI_ERROR) << k.user;
    EXPECT_EQ(errCode(c.err), k.ora) << k.user;
    EXPECT_EQ(errText(c.err), k.text) << k.user;
  }
}

TEST_F(Connect, PrivilegedLogonOfAUserWithThePrivilege) {
  Conn c;
  // These are the credentials refused with ORA-28009 above; only the mode differs.
  EXPECT_EQ(c.connect(db->alias(), "sys", "change_on_install", OCI_SYSDBA), OCI_SUCCESS) << errText(c.err);
}

TEST_F(Connect, EmptyAliasWithoutSidIsTheProtocolError) {
  // An empty alias falls back to ORACLE_SID, so a value inherited from the caller's environment
  // would change the result.
  qmtest::tEnvVar noSid("ORACLE_SID", nullptr);
  Conn c;
  EXPECT_EQ(c.connect("", "scott", "tiger"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 12560);
}

TEST_F(Connect, EmptyAliasTakesOracleSid) {
  qmtest::tEnvVar sid("ORACLE_SID", db->alias());
  Conn c;
  EXPECT_EQ(c.connect("", "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
}

TEST_F(Connect, AnAliasThatIsAPathNeedsNoAliasFile) {
  // With no alias file the first logon must fail, which shows that the second one succeeds through
  // the path alone.
  qmtest::tEnvVar none("OCISERVER_ALIASES", "");
  Conn bad;
  EXPECT_EQ(bad.connect(db->alias(), "scott", "tiger"), OCI_ERROR);
  EXPECT_EQ(errCode(bad.err), 12154);
  Conn c;
  EXPECT_EQ(c.connect(db->path(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
}

TEST_F(Connect, ExternalCredentialsUseTheFixturesExternalUser) {
  ocifx::Fixture fx = baseFixture();
  // The setting belongs to this second database only, which has its own alias; the shared one
  // keeps no external user.
  fx.setting("external_user", "SCOTT");
  Db ext(fx, "EXTDB");
  Conn c;
  ASSERT_EQ(c.connect("EXTDB", "", "", OCI_DEFAULT, OCI_CRED_EXT), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select user from dual"), "SCOTT");
  Conn d;
  // The same logon against the shared database is refused as a wrong password would be.
  EXPECT_EQ(d.connect(db->alias(), "", "", OCI_DEFAULT, OCI_CRED_EXT), OCI_ERROR);
  EXPECT_EQ(errCode(d.err), 1017);
}

TEST_F(Connect, ServerVersionThroughServerAndServiceContext) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  OraText banner[2049];
  // The last argument must name the type of the handle passed: the server handle here, the service
  // context below.
  ASSERT_EQ(c.o().OCIServerVersion(c.srv, c.err, banner, sizeof banner, OCI_HTYPE_SERVER), OCI_SUCCESS);
  EXPECT_EQ(std::string((const char*)banner), "Stand-in Database Release 19.0.0.0.0 - Production");
  OraText banner2[2049];
  ASSERT_EQ(c.o().OCIServerVersion(c.svc, c.err, banner2, sizeof banner2, OCI_HTYPE_SVCCTX), OCI_SUCCESS);
  EXPECT_STREQ((const char*)banner2, (const char*)banner);
  // a short buffer gets a cut, terminated text
  OraText small[8];
  // Eight bytes leave room for seven characters and the terminating zero, and the cut is not
  // reported as an error.
  ASSERT_EQ(c.o().OCIServerVersion(c.srv, c.err, small, sizeof small, OCI_HTYPE_SERVER), OCI_SUCCESS);
  EXPECT_STREQ((const char*)small, "Stand-i");
}

TEST_F(Connect, BannerOfTheEnvironmentWins) {
  // The variable is set before the logon and stays set until the banner is read, so it holds for
  // both steps.
  qmtest::tEnvVar banner("OCISERVER_BANNER", "Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production");
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  OraText buf[2049];
  ASSERT_EQ(c.o().OCIServerVersion(c.srv, c.err, buf, sizeof buf, OCI_HTYPE_SERVER), OCI_SUCCESS);
  EXPECT_STREQ((const char*)buf, "Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production");
}

TEST_F(Connect, ClientVersionIsConfigurable) {
  const Oci& o = oci();
  // An entry point that the library does not export is null in the table, so this is checked
  // before the first call.
  ASSERT_NE(o.OCIClientVersion, nullptr);
  sword v[5];
  {
    // The five parts of the setting fill v[0] to v[4] in order. Once the block ends, a new
    // environment reports 19.3 again, so an earlier setting does not stick.
    qmtest::tEnvVar ver("OCISERVER_CLIENT_VERSION", "11.2.0.4.0");
    OCIEnv* env = nullptr;
    ASSERT_EQ(o.OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
    o.OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 11);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 0);
    o.OCIHandleFree(env, OCI_HTYPE_ENV);
  }
  OCIEnv* env = nullptr;
  ASSERT_EQ(o.OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
  o.OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(v[0], 19);
  EXPECT_EQ(v[1], 3);
  o.OCIHandleFree(env, OCI_HTYPE_ENV);
}

TEST_F(Connect, SessionEndCommitsAndTheHandleCanBeginAgain) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  ASSERT_EQ(c.exec("insert into bonus (ename, job) values ('X', 'Y')"), OCI_SUCCESS) << errText(c.err);
  // Nothing has committed the insert yet; the row counted after the next logon is there because
  // ending the session commits. The server stays attached and the handles stay valid.
  ASSERT_EQ(c.o().OCISessionEnd(c.svc, c.err, c.ses, OCI_DEFAULT), OCI_SUCCESS);
  // after the end the session is not logged on
  OCIStmt* st = c.prepare("select count(*) from bonus");
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1012);
  // The session handle still carries the user name and password that connect gave it, so nothing
  // has to be set again.
  ASSERT_EQ(c.o().OCISessionBegin(c.svc, c.err, c.ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(c.scalar("select count(*) from bonus where ename = 'X'"), "1");
  // The row was committed, so a rollback could not remove it from the shared database; the delete
  // needs a commit of its own.
  EXPECT_EQ(c.exec("delete from bonus"), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCITransCommit(c.svc, c.err, OCI_DEFAULT), OCI_SUCCESS);
}

TEST_F(Connect, MemoryCallbacksServeTheHandles) {
  struct Counter {
    long allocs = 0, frees = 0;
  } counter;
  // The lambdas capture nothing, which lets them convert to plain function pointers; the counter
  // reaches them through the context argument.
  auto m = [](void* ctx, size_t n) -> void* {
    static_cast<Counter*>(ctx)->allocs++;
    return malloc(n);
  };
  // Resizing keeps one block in use and therefore changes neither counter.
  auto r = [](void*, void* p, size_t n) -> void* { return realloc(p, n); };
  auto f = [](void* ctx, void* p) {
    static_cast<Counter*>(ctx)->frees++;
    free(p);
  };
  const Oci& o = oci();
  OCIEnv* env = nullptr;
  ASSERT_EQ(o.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, &counter, m, r, f, 0, nullptr), OCI_SUCCESS);
  OCIError* err = nullptr;
  OCIStmt* st = nullptr;
  ASSERT_EQ(o.OCIHandleAlloc(env, (void**)&err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(o.OCIHandleAlloc(env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
  // Environment, error and statement handle need at least one block each; the library may ask for
  // more.
  EXPECT_GE(counter.allocs, 3);
  // freeing the environment frees what was made from it
  ASSERT_EQ(o.OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
  EXPECT_EQ(counter.allocs, counter.frees);
  // The statement handle went with its environment, so freeing it again is refused.
  EXPECT_EQ(o.OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
}

}  // namespace
