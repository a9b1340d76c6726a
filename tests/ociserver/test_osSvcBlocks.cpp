// Stand-in client library: the blocks of the service object and of the
// privilege probe (logon report, server type, schema look-up, the probe as
// an array execution, dbms_output through the work package's collection,
// undo management, flashback query).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "ociClient.h"

namespace {
using namespace ocitest;

// For the user's own schema the privilege is ignored and the object just has to exist. Otherwise
// exact grants are counted. If that gives 0 and the object is visible outside SYS, the count is
// replaced by the number of matching ANY privileges held. A privilege word in neither list keeps
// the count from all_objects.
const char kProbe[] =
    "begin if :b_table_schema = USER then select count(*) into :b_privs_given from user_objects "
    "where object_name = :b_table_name; else select count(*) into :b_privs_given from all_tab_privs "
    "where table_schema = :b_table_schema and table_name = :b_table_name and privilege = "
    ":b_privilege; end if; if :b_privs_given = 0 then select count(*) into :b_privs_given from "
    "all_objects where owner = :b_table_schema and owner != 'SYS' and object_name = :b_table_name; "
    "if :b_privs_given > 0 then if :b_privilege in ('INSERT','SELECT','UPDATE','DELETE') then "
    "select count(*) into :b_privs_given from session_privs where privilege = :b_privilege || ' ANY "
    "TABLE'; elsif :b_privilege = 'EXECUTE' then select count(*) into :b_privs_given from "
    "session_privs where privilege = :b_privilege || ' ANY PROCEDURE'; end if; end if; end if; end; ";

// The probe's row: the same layout as the program's entry (112 bytes).
struct ProbeRow {
  // The sizes hold 30, 30 and 40 characters plus the terminating zero, and the probe's binds pass
  // the same 31, 31 and 41.
  char szSchema[31];
  char szName[31];
  char szPriv[41];
  // Not bound by the probe; it takes up its four bytes so that iGiven lands at the right offset.
  unsigned iRequired;
  int iGiven;
};
// The text fields take 103 bytes, one byte of padding aligns the integers, and two times four
// bytes make 112. The binds step through the rows by this size.
static_assert(sizeof(ProbeRow) == 112);

class SvcBlocks : public ::testing::Test {
 protected:
  // The grants cover the ways to reach a table of OTHER: directly, through PUBLIC, or not at all
  // for SCOTT, since HIDDEN is granted to somebody else. POWER has no object grants here, just two
  // ANY privileges. DBMS_FLASHBACK exists without a grant, to show that SYS objects are left out
  // of the ANY rule.
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    fx.user("OTHER", "pw");
    fx.user("POWER", "pw");
    fx.table("OTHER", "GRANTED").column("ID", "NUMBER");
    fx.table("OTHER", "HIDDEN").column("ID", "NUMBER");
    fx.table("OTHER", "PUBLIC_T").column("ID", "NUMBER");
    fx.source("OTHER", "PKG", "PACKAGE", {"package pkg is end;"});
    fx.object("SYS", "DBMS_FLASHBACK", "PACKAGE");
    fx.object("SYS", "V_$SESSION", "VIEW");
    fx.grant("OTHER", "GRANTED", "SCOTT", "SELECT");
    fx.grant("OTHER", "HIDDEN", "SOMEONE", "SELECT");
    fx.grant("OTHER", "PUBLIC_T", "PUBLIC", "SELECT");
    fx.grant("SYS", "V_$SESSION", "SCOTT", "SELECT");
    fx.sysPriv("POWER", "SELECT ANY TABLE");
    fx.sysPriv("POWER", "EXECUTE ANY PROCEDURE");
    fx.user("MixedCase", "pw");
    fx.setting("undo_management", "MANUAL");
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static Db* db;

  // OCI keeps the address of v and ind, not a copy, so both must live until the last execution.
  // With a skip, v is the field in the first element and iteration i uses the address v + i *
  // skip; without one, the same buffer serves each execution. A failing ASSERT leaves this helper
  // but not the calling test.
  void bind(Conn& c, OCIStmt* st, const char* name, void* v, sb4 size, ub2 dty, ub4 skip = 0,
            void* ind = nullptr) {
    OCIBind* b = nullptr;
    ASSERT_EQ(c.o().OCIBindByName(st, &b, c.err, (const OraText*)name, -1, v, size, dty, ind,
                                  nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << name << "\n" << errText(c.err);
    if (skip != 0) {
      ASSERT_EQ(c.o().OCIBindArrayOfStruct(b, c.err, skip, 0, 0, 0), OCI_SUCCESS);
    }
  }
  // iters is the number of array elements to process. The mode does not commit, so a block's
  // changes stay in the session's transaction.
  sword run(Conn& c, OCIStmt* st, ub4 iters = 1) {
    return c.o().OCIStmtExecute(c.svc, st, c.err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
  }
  // The probe as one array execution over rows, as user/password, on the
  // suite's database or the one of another alias; *failure receives the
  // error text when the execution fails (else that is a test failure).
  std::vector<int> probe(const std::string& user, std::vector<ProbeRow> rows, const std::string& alias = "",
                         std::string* failure = nullptr) {
    Conn c;
    // EXPECT instead of ASSERT, because gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_EQ(c.connect(alias.empty() ? db->alias() : alias, user, passwordOf(user)), OCI_SUCCESS)
        << errText(c.err);
    OCIStmt* st = c.prepare(kProbe);
    // The four binds point into element 0 and share the stride of a whole row, so rows must not be
    // empty. The vector is the function's own copy: the counts are written there and reach the
    // caller through the returned list.
    bind(c, st, ":b_table_schema", rows[0].szSchema, 31, SQLT_STR, sizeof(ProbeRow));
    bind(c, st, ":b_table_name", rows[0].szName, 31, SQLT_STR, sizeof(ProbeRow));
    bind(c, st, ":b_privilege", rows[0].szPriv, 41, SQLT_STR, sizeof(ProbeRow));
    bind(c, st, ":b_privs_given", &rows[0].iGiven, 4, SQLT_INT, sizeof(ProbeRow));
    sword rc = run(c, st, static_cast<ub4>(rows.size()));
    // With failure given, the outcome is handed over and not judged; an empty string then means
    // success.
    if (failure) *failure = rc == OCI_SUCCESS ? std::string() : errText(c.err);
    else EXPECT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    std::vector<int> out;
    for (const ProbeRow& r : rows) out.push_back(r.iGiven);
    return out;
  }
  static std::string passwordOf(const std::string& user) { return user == "scott" ? "tiger" : "pw"; }
  // The count starts at -1, which no count can be, so a row the execution skipped shows up in the
  // comparison instead of passing for 0. Names too long for their field are cut.
  static ProbeRow row(const char* schema, const char* name, const char* priv) {
    ProbeRow r{};
    snprintf(r.szSchema, sizeof r.szSchema, "%s", schema);
    snprintf(r.szName, sizeof r.szName, "%s", name);
    snprintf(r.szPriv, sizeof r.szPriv, "%s", priv);
    r.iGiven = -1;
    return r;
  }
};
Db* SvcBlocks::db = nullptr;

TEST_F(SvcBlocks, ProbeCountsOwnObjectsGrantsAndAnyPrivileges) {
  // As SCOTT: own objects with any privilege word, a direct grant, a grant to
  // PUBLIC, another user's grant, a missing object, a SYS grant.
  std::vector<int> got = probe("scott", {row("SCOTT", "EMP", "WHATEVER"),
                                         row("OTHER", "GRANTED", "SELECT"),
                                         row("OTHER", "GRANTED", "UPDATE"),
                                         row("OTHER", "PUBLIC_T", "SELECT"),
                                         row("OTHER", "HIDDEN", "SELECT"),
                                         row("SCOTT", "NOSUCH", "SELECT"),
                                         row("SYS", "V_$SESSION", "SELECT"),
                                         row("SYS", "DBMS_FLASHBACK", "EXECUTE")});
  // EMP gives 1 whatever the privilege word, because it is SCOTT's own. UPDATE on GRANTED gives 0:
  // the grant is for SELECT, and SCOTT holds no UPDATE ANY TABLE. V_$SESSION gives 1 by its direct
  // grant, while DBMS_FLASHBACK has none and the second look excludes SYS.
  EXPECT_EQ(got, (std::vector<int>{1, 1, 0, 1, 0, 0, 1, 0}));
}

TEST_F(SvcBlocks, ProbeAnswersSetByTheFixtureComeBeforeItsGrants) {
  // The fixture's grants alone: SCOTT may read DBA_SEGMENTS, not DBA_INDEXES.
  auto fixture = [](const char* setting) {
    // A fixture is built anew for each case, so that a setting from one case cannot carry over
    // into the next.
    ocifx::Fixture fx = baseFixture();
    fx.grant("SYS", "DBA_SEGMENTS", "SCOTT", "SELECT");
    if (setting) fx.setting("privilege_probe", setting);
    return fx;
  };
  std::vector<ProbeRow> rows = {row("SYS", "DBA_SEGMENTS", "SELECT"), row("SYS", "DBA_INDEXES", "SELECT"),
                                row("SCOTT", "EMP", "SELECT")};
  // An entry is a name pattern, an equals sign and the count to answer; commas separate entries. A
  // name that no entry matches falls back to the fixture's grants, as EMP does under DBA_%=0.
  struct {
    const char* setting;
    std::vector<int> given;
  } cases[] = {
      {nullptr, {1, 0, 1}},
      {"DBA_%=0", {0, 0, 1}},                  // a user without the DBA_ views
      {"DBA_INDEXES=1", {1, 1, 1}},            // more than the grants give
      {"DBA_SEGMENTS=1, DBA_%=0", {1, 0, 1}},  // the first matching entry answers
      {"%=0", {0, 0, 0}},                      // even own objects look inaccessible
  };
  for (auto& k : cases) {
    // Each database lives for one pass of the loop, and probe is given its alias so that it does
    // not connect to the suite's database.
    Db d(fixture(k.setting), "PROBEDB");
    EXPECT_EQ(probe("scott", rows, d.alias()), k.given) << (k.setting ? k.setting : "(none)");
  }
  // An entry without an equals sign is noticed when the probe is executed and not at connect:
  // probe still expects the logon to succeed, and the error arrives through failure.
  Db bad(fixture("DBA_SEGMENTS"), "BADPROBE");
  std::string failure;
  probe("scott", rows, bad.alias(), &failure);
  EXPECT_EQ(failure,
            "ORA-00096: invalid value 'DBA_SEGMENTS' in the fixture setting privilege_probe, must be NAME=count\n");
}

// HIDDEN is not granted to POWER, so the first count is 0 and the second look decides: SELECT ANY
// TABLE gives 1. EXECUTE ANY PROCEDURE gives 1 for PKG but not for DBMS_FLASHBACK, as SYS is
// excluded.
TEST_F(SvcBlocks, ProbeTakesAnyPrivilegesForVisibleObjectsButNotForSys) {
  std::vector<int> got = probe("power", {row("OTHER", "HIDDEN", "SELECT"),
                                         row("OTHER", "HIDDEN", "DELETE"),
                                         row("OTHER", "PKG", "EXECUTE"),
                                         row("SYS", "DBMS_FLASHBACK", "EXECUTE"),
                                         row("OTHER", "NOSUCH", "SELECT"),
                                         row("other", "HIDDEN", "SELECT")});
  // DELETE ANY TABLE is not held; names are compared as they stand.
  EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 0, 0}));
}

TEST_F(SvcBlocks, LogonReportEnablesOutputAndAnswersUserNameAuditIdAndDate) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  OCIStmt* st = c.prepare(
      "begin dbms_output.enable (1000000);select user, global_name into :b_user, :b_global_name "
      "from global_name; select userenv('sessionid') into :b_audsid from dual; select sysdate "
      "into :b_sysdate from dual; end;");
  char szUser[31] = {};
  char szGlobal[513] = {};
  unsigned iAudsid = 0;
  // SQLT_ODT delivers the date as an OCIDate structure, so the year can be read as a number
  // without a format mask.
  OCIDate d{};
  bind(c, st, ":b_user", szUser, sizeof szUser, SQLT_STR);
  bind(c, st, ":b_global_name", szGlobal, sizeof szGlobal, SQLT_STR);
  bind(c, st, ":b_audsid", &iAudsid, 4, SQLT_UIN);
  bind(c, st, ":b_sysdate", &d, sizeof d, SQLT_ODT);
  ASSERT_EQ(run(c, st), OCI_SUCCESS) << errText(c.err);
  EXPECT_STREQ(szUser, "SCOTT");
  EXPECT_STREQ(szGlobal, "STANDIN.LOCALDOMAIN");
  EXPECT_GT(iAudsid, 0u);
  // Just a lower limit, so that the test does not depend on the day it runs.
  EXPECT_GE(d.OCIDateYYYY, 2020);

  // dbms_output is on now: a line put is read back through the package.
  OCIStmt* put = c.prepare("begin dbms_output.put_line(:b_text); end;");
  char szText[16] = "first";
  bind(c, put, ":b_text", szText, sizeof szText, SQLT_STR);
  ASSERT_EQ(run(c, put), OCI_SUCCESS) << errText(c.err);
  // The bind refers to szText itself, so changing the buffer is enough for the next execution to
  // send the new line.
  strcpy(szText, "second");
  ASSERT_EQ(run(c, put), OCI_SUCCESS) << errText(c.err);

  OCIStmt* get = c.prepare("begin dbms_output.get_lines(\"SCOTT\".aplddp01.lines, :b_numlines); end; ");
  // The count goes both ways: on entry the most lines wanted, on return the lines delivered. The
  // largest 32-bit integer asks for all of them.
  int iLines = 2147483647;
  bind(c, get, ":b_numlines", &iLines, 4, SQLT_INT);
  ASSERT_EQ(run(c, get), OCI_SUCCESS) << errText(c.err);
  ASSERT_EQ(iLines, 2);

  struct Line {
    char szLine[256];
    unsigned iIndex;
  } lines[2] = {{"", 0}, {"", 1}};
  OCIStmt* rd = c.prepare("begin :b_line := \"SCOTT\".aplddp01.lines(:b_index + 1); end;");
  bind(c, rd, ":b_line", lines[0].szLine, 256, SQLT_STR, sizeof(Line));
  bind(c, rd, ":b_index", &lines[0].iIndex, 4, SQLT_UIN, sizeof(Line));
  ASSERT_EQ(run(c, rd, 2), OCI_SUCCESS) << errText(c.err);
  EXPECT_STREQ(lines[0].szLine, "first");
  EXPECT_STREQ(lines[1].szLine, "second");

  // The buffer is empty now; an index past the collection is no data.
  iLines = 2147483647;
  ASSERT_EQ(run(c, get), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(iLines, 0);
  // Index 5 asks for element 6, which does not exist; the block must report 1403 and not return an
  // empty line.
  lines[0].iIndex = 5;
  EXPECT_EQ(run(c, rd, 1), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1403);
}

// A line put while output is off is dropped without an error. Switching output on afterwards does
// not bring it back, so the read, though it allows 100 lines, returns 0.
TEST_F(SvcBlocks, OutputWithoutEnableIsNotKept) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  OCIStmt* put = c.prepare("begin dbms_output.put_line(:b_text); end;");
  char szText[8] = "lost";
  bind(c, put, ":b_text", szText, sizeof szText, SQLT_STR);
  ASSERT_EQ(run(c, put), OCI_SUCCESS) << errText(c.err);
  OCIStmt* on = c.prepare("begin dbms_output.enable( buffer_size => :b_size ); end;");
  int iSize = 20000;
  bind(c, on, ":b_size", &iSize, 4, SQLT_INT);
  ASSERT_EQ(run(c, on), OCI_SUCCESS) << errText(c.err);
  OCIStmt* get = c.prepare("begin dbms_output.get_lines(\"SCOTT\".aplddp01.lines, :b_numlines); end; ");
  int iLines = 100;
  bind(c, get, ":b_numlines", &iLines, 4, SQLT_INT);
  ASSERT_EQ(run(c, get), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(iLines, 0);
}

TEST_F(SvcBlocks, ServerTypeOfAnUnlistedSessionIsTheSetting) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  OCIStmt* st = c.prepare(
      "begin select server into :b_server from v$session where type = 'USER' and status = "
      "'ACTIVE' and audsid = :b_audsid and username = user and last_call_et = 0; exception when "
      "no_data_found then  :b_server := NULL; end;");
  char szServer[10] = {};
  // Neither a null (-1) nor a normal value (0), so the check for 0 below proves that the execution
  // wrote the indicator.
  sb2 ind = -2;
  unsigned iAudsid = 12345;
  bind(c, st, ":b_server", szServer, sizeof szServer, SQLT_STR, 0, &ind);
  bind(c, st, ":b_audsid", &iAudsid, 4, SQLT_UIN);
  ASSERT_EQ(run(c, st), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(ind, 0);
  EXPECT_STREQ(szServer, "DEDICATED");
}

// chr(34) is the double quote. An empty :b_i_nmencls is null, the comparison is then not true, and
// the name is put into upper case: other finds OTHER, but MixedCase becomes MIXEDCASE and finds
// nothing. With the quote the name is compared as typed, so the two results swap.
TEST_F(SvcBlocks, SchemaLookUpIsUpperCaseUnlessQuoted) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  OCIStmt* st = c.prepare(
      "begin if substrb(:b_i_nmencls,1,1) = chr(34) then select username into :b_o_src_user from "
      "all_users where username = :b_i_src_user; else select username into :b_o_src_user from "
      "all_users where username = upper(:b_i_src_user); end if; exception when no_data_found then "
      "raise_application_error ( -20020,'Specified user ' || :b_i_src_user || ' is not exists.'); "
      "end;");
  char szIn[31] = {};
  char szEncls[2] = {};
  char szOut[31] = {};
  bind(c, st, ":b_i_src_user", szIn, sizeof szIn, SQLT_STR);
  bind(c, st, ":b_i_nmencls", szEncls, sizeof szEncls, SQLT_STR);
  bind(c, st, ":b_o_src_user", szOut, sizeof szOut, SQLT_STR);
  struct Case {
    const char* szUser;
    const char* szEncls;
    const char* szWant;  // null: ORA-20020
  } cases[] = {
      {"other", "", "OTHER"},
      {"other", "\"", nullptr},
      {"MixedCase", "\"", "MixedCase"},
      {"MixedCase", "", nullptr},
      {"NOBODY", "", nullptr},
  };
  for (const Case& k : cases) {
    snprintf(szIn, sizeof szIn, "%s", k.szUser);
    snprintf(szEncls, sizeof szEncls, "%s", k.szEncls);
    // The same statement and buffers serve all cases, so the last answer is cleared lest it pass
    // for the current one.
    szOut[0] = '\0';
    sword s = run(c, st);
    if (k.szWant != nullptr) {
      EXPECT_EQ(s, OCI_SUCCESS) << k.szUser << errText(c.err);
      EXPECT_STREQ(szOut, k.szWant);
    } else {
      EXPECT_EQ(s, OCI_ERROR) << k.szUser;
      EXPECT_EQ(errText(c.err).substr(0, 10), "ORA-20020:") << errText(c.err);
      // The message repeats the name as the caller gave it, not its upper-case form.
      EXPECT_NE(errText(c.err).find(std::string("Specified user ") + k.szUser + " is not exists."),
                std::string::npos)
          << errText(c.err);
    }
  }
}

TEST_F(SvcBlocks, UndoManagementAndFlashbackBlocks) {
  qmtest::tScratch dir;
  // Set before the connect, as the flashback calls are checked through the log and not through a
  // result.
  qmtest::tEnvVar log("OCISERVER_LOG", dir.sFile("calls.log"));
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  OCIStmt* st = c.prepare(
      "declare intval number; ret number; begin ret := dbms_utility.get_parameter_value "
      "('undo_management', intval, :b_undo_management); end;");
  // The value comes from the undo_management setting in SetUpTestSuite. intval and ret are local
  // to the block and need no binds.
  char szUndo[11] = {};
  bind(c, st, ":b_undo_management", szUndo, sizeof szUndo, SQLT_STR);
  ASSERT_EQ(run(c, st), OCI_SUCCESS) << errText(c.err);
  EXPECT_STREQ(szUndo, "MANUAL");

  OCIStmt* scn = c.prepare(
      "begin commit;dbms_flashback.enable_at_system_change_number(QUERY_SCN => :b_fbqscn); end;");
  int iScn = 4711;
  bind(c, scn, ":b_fbqscn", &iScn, 4, SQLT_INT);
  ASSERT_EQ(run(c, scn), OCI_SUCCESS) << errText(c.err);
  OCIStmt* tm = c.prepare(
      "begin commit;dbms_flashback.enable_at_time(QUERY_TIME => to_timestamp(:b_fbqtime, "
      "'yyyymmddhh24miss')); end;");
  // Fourteen digits for the mask yyyymmddhh24miss and the terminating zero.
  char szTime[15] = "20261212010203";
  bind(c, tm, ":b_fbqtime", szTime, sizeof szTime, SQLT_STR);
  ASSERT_EQ(run(c, tm), OCI_SUCCESS) << errText(c.err);
  ASSERT_EQ(c.exec("begin dbms_flashback.disable; end; "), OCI_SUCCESS) << errText(c.err);

  std::ifstream in(dir.sFile("calls.log"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string sLog = ss.str();
  size_t a = sLog.find("FLASHBACK SCN 4711");
  size_t b = sLog.find("FLASHBACK TIME '20261212010203'");
  size_t e = sLog.find("FLASHBACK OFF");
  // These checks must accompany the order checks below: npos is the largest size_t, so a missing
  // last entry would still compare as greater.
  EXPECT_NE(a, std::string::npos) << sLog;
  EXPECT_NE(b, std::string::npos) << sLog;
  EXPECT_NE(e, std::string::npos) << sLog;
  EXPECT_LT(a, b);
  EXPECT_LT(b, e);
}

}  // namespace
