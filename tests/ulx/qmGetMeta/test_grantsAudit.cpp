// The modules attached to every object of getmeta: object grants
// (cAllTabPrivs), object audit options (cUserObjAuditOpts) and the audit
// trail (cUserAuditObject), on the stand-in in this process. For each
// object of a small schema the three writers run as the object writers run
// them; the text is compared with a golden fragment per release (the
// flashback option exists from 10.1 on), also with rows shuffled. Beside
// the goldens: the statements of one option value, the words of the audit
// statement (never "exe", "rea", "wri", "reference"), a trail line that cannot end its
// comment, the DBA and the USER forms, no trail without NUMDAYS_AUDIT,
// another schema without the DBA views (a warning, nothing read), values
// too long for their fields (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "metaTest.h"
#include "qmGolden.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::date;

ocifx::Fixture grantFixture() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "T1").column("ID", "NUMBER", false).primaryKey("PK_T1", {"ID"});
  fx.table("SCOTT", "T2").column("ID", "NUMBER");
  fx.table("HR", "H1").column("ID", "NUMBER");
  fx.sequence("SCOTT", "S1");
  fx.source("SCOTT", "PK", "PACKAGE", {"package PK is", "  procedure p;", "end;"});
  fx.source("SCOTT", "PK", "PACKAGE BODY", {"package body PK is", "  procedure p is begin null; end;", "end;"});
  fx.grant("SCOTT", "T1", "HR", "SELECT", true);
  fx.grant("SCOTT", "T1", "PUBLIC", "UPDATE");
  fx.grant("SCOTT", "T1", "HR", "INSERT");
  fx.grant("SCOTT", "S1", "HR", "SELECT");
  fx.grant("SCOTT", "PK", "HR", "EXECUTE", true);
  fx.grant("HR", "H1", "SCOTT", "SELECT");
  fx.auditOptions("SCOTT", "T1", "TABLE",
                  {{"SEL", std::string("S/-")}, {"INS", std::string("A/A")}, {"UPD", std::string("-/S")}});
  fx.auditOptions("SCOTT", "T2", "TABLE",
                  {{"CRE", std::string("S/S")}, {"REA", std::string("A/-")}, {"WRI", std::string("-/A")},
                   {"FBK", std::string("A/A")}, {"REF", std::string("S/-")}});
  fx.auditOptions("SCOTT", "PK", "PACKAGE", {{"EXE", std::string("S/S")}});
  fx.auditOptions("HR", "H1", "TABLE", {{"SEL", std::string("A/A")}});
  fx.auditRecord("SCOTT", "T1", "SELECT", date(2024, 3, 14, 9, 0, 0),
                 {{"OS_USERNAME", std::string("alice*/ drop table T1; /*")}, {"USERHOST", std::string("ws1\nws2")}});
  fx.auditRecord("SCOTT", "T1", "INSERT", date(2024, 3, 13, 8, 30, 0),
                 {{"USERHOST", nullptr}, {"TERMINAL", nullptr}, {"PRIV_USED", std::string("INSERT ANY TABLE")}, {"RETURNCODE", 1031LL}});
  fx.auditRecord("SCOTT", "T1", "SELECT", date(2023, 12, 1, 8, 30, 0));  // older than the days asked for
  fx.auditRecord("SCOTT", "PK", "EXECUTE PROCEDURE", date(2024, 3, 15, 7, 0, 0));
  fx.auditRecord("HR", "H1", "SELECT", date(2024, 3, 14, 9, 0, 0));
  return fx;
}

const char* const kObjects[] = {"H1", "PK", "S1", "T1", "T2"};

struct tAttached {
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oTrail = nullptr;
  rc_t rc = 0;
  tAttached(cOciSvc* svc, cFile** pFp, int32_t bDba, const char* szNumDays) {
    rc = rcAllTabPrivs(&oPrivs, svc, pFp, bDba);
    if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, bDba);
    if (rc == 0) rc = rcUserAuditObject(&oTrail, svc, pFp, bDba, szNumDays);
  }
  ~tAttached() {
    vUserAuditObject(&oTrail);
    vUserObjAuditOpts(&oOpts);
    vAllTabPrivs(&oPrivs);
  }
  // As an object writer does for each object; twice, the second writing
  // what is left (a package body's run after the package's).
  std::string all(tScript& out) {
    for (int k = 0; k < 2; k++)
      for (const char* o : kObjects) {
        EXPECT_EQ(rcRptAllTabPrivs(oPrivs, o), 0);
        EXPECT_EQ(rcRptUserObjAuditOpts(oOpts, o), 0);
        EXPECT_EQ(rcRptUserAuditObject(oTrail, o), 0);
      }
    return out.text();
  }
};

class GrantsAudit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(grantFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;
};
tStandin* GrantsAudit::db = nullptr;

TEST_F(GrantsAudit, PerObjectGolden) {
  struct {
    std::vector<std::string> env;
    const char* szRelease;
    int32_t bDba;
    const char* szGolden;
  } const kCases[] = {
      {{}, "1101", 1, "grants_audit_1101.sql"},
      {{metatest::kShuffled}, "1101", 1, "grants_audit_1101.sql"},
      {{}, "1101", 0, "grants_audit_1101.sql"},
      {{}, "0900", 1, "grants_audit_0900.sql"},
      {{"NMENCLS=1", metatest::kShuffled}, "1101", 1, "grants_audit_quoted.sql"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.szGolden) + (c.bDba ? " DBA" : " USER"));
    tSession ses(*db, c.env, c.szRelease);
    tScript out(ses.dir / "attached.sql");
    tAttached m(ses.svc, &out.fp, c.bDba, "7");
    ASSERT_EQ(m.rc, 0);
    qmtest::expectGolden(m.all(out), "ulx/qmGetMeta", c.szGolden);
  }
}

// The statements of one option value: the first character for successful,
// the third for unsuccessful statements.
TEST_F(GrantsAudit, TheStatementsOfOneOptionValue) {
  struct {
    const char* szValue;
    const char* szText;
  } const kCases[] = {
      {"S/-", "audit select on T by session whenever successful;\r\n"},
      {"A/A", "audit select on T by access whenever successful;\r\naudit select on T by access whenever not successful;\r\n"},
      {"-/S", "audit select on T by session whenever not successful;\r\n"},
      {"-/-", ""},
      {"S/A", "audit select on T by session whenever successful;\r\naudit select on T by access whenever not successful;\r\n"},
  };
  tSession ses(*db);
  for (const auto& c : kCases) {
    tScript out(ses.dir / "opt.sql");
    ASSERT_EQ(rcPrtObjAuditStmt(out.fp, "T", "select", c.szValue, ""), 0);
    EXPECT_EQ(out.text(), c.szText) << c.szValue;
  }
}

// What the replay needs: real audit words, nothing that ends a comment
// early, the right objects only (checked on the text; nothing is replayed
// here).
TEST_F(GrantsAudit, TextHoldsWhatAReplayNeedsAndNothingThatBreaksIt) {
  tSession ses(*db);
  tScript out(ses.dir / "attached.sql");
  tAttached m(ses.svc, &out.fp, 1, "7");
  ASSERT_EQ(m.rc, 0);
  std::string text = m.all(out);
  struct {
    const char* szWhat;
    const char* szText;
    bool bPresent;
  } const kCases[] = {
      {"execute", "audit execute on PK by session whenever successful;\r\n", true},
      {"read", "audit read on T2 by access whenever successful;\r\n", true},
      {"write", "audit write on T2 by access whenever not successful;\r\n", true},
      {"flashback", "audit flashback on T2 by access whenever not successful;\r\n", true},
      {"create has no statement", "-- audit create on T2 by session whenever successful;\r\n", true},
      {"references", "audit references on T2 by session whenever successful;\r\n", true},
      {"never the column names", "audit exe ", false},
      {"never reference without its s", "audit reference ", false},
      {"never rea", "audit rea ", false},
      {"never wri", "audit wri ", false},
      {"no cut comment", "alice*/", false},
      {"the user name kept readable", "alice* / drop table T1; /*", true},
      {"no line break inside a trail line", "ws1\n", false},
      {"the host on one line", ", ws1 ws2, SCOTT, 0, \r\n", true},
      {"a null host is empty", ", oracle, , SCOTT, 1031, INSERT ANY TABLE\r\n", true},
      {"old records are left out", "2023-12-01", false},
      {"another schema's grants are not ours", "on H1", false},
      {"grants once, with grant option", "grant SELECT on T1 to HR with grant option;\r\n", true},
      {"no grant on the package body twice", "grant EXECUTE on PK to HR with grant option;\r\ngrant EXECUTE", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(qmtest::contains(text, c.szText), c.bPresent) << c.szWhat << "\n" << text;
  // One noaudit line per object with options, before its options.
  EXPECT_TRUE(qmtest::contains(text, "noaudit all on T1;\r\naudit insert on T1 by access whenever successful;\r\n"));
}

// No NUMDAYS_AUDIT: no trail. Another schema without the DBA views: a
// warning and nothing read (the USER views show only our own objects).
TEST_F(GrantsAudit, WhatIsNotRead) {
  {
    tSession ses(*db);
    tScript out(ses.dir / "none.sql");
    tAttached m(ses.svc, &out.fp, 1, nullptr);
    ASSERT_EQ(m.rc, 0);
    EXPECT_FALSE(qmtest::contains(m.all(out), "The audit trails"));
  }
  for (const char* szDays : {"0", "abc"}) {
    // No days (a text that is no number counts as none): only today's
    // records.
    tSession ses(*db);
    tScript out(ses.dir / "nodays.sql");
    tAttached m(ses.svc, &out.fp, 1, szDays);
    ASSERT_EQ(m.rc, 0);
    std::string text = m.all(out);
    EXPECT_TRUE(qmtest::contains(text, "2024-03-15 07:00:00, ")) << szDays << "\n" << text;
    EXPECT_FALSE(qmtest::contains(text, "2024-03-14")) << szDays << "\n" << text;
  }
  {
    tSession ses(*db, {"SRC_USER=HR"});
    tScript out(ses.dir / "hr.sql");
    qmtest::tCaptureStdout cap(gOut);
    tAttached m(ses.svc, &out.fp, 0, "7");
    std::string szOut = cap.sStop();
    ASSERT_EQ(m.rc, 0);
    EXPECT_TRUE(qmtest::contains(szOut, "Warning - DBA_OBJ_AUDIT_OPTS を参照できないため")) << szOut;
    EXPECT_TRUE(qmtest::contains(szOut, "Warning - DBA_AUDIT_OBJECT を参照できないため")) << szOut;
    EXPECT_EQ(rcRptAllTabPrivs(m.oPrivs, "H1"), 0);
    EXPECT_EQ(rcRptUserObjAuditOpts(m.oOpts, "H1"), 0);
    EXPECT_EQ(rcRptUserAuditObject(m.oTrail, "H1"), 0);
    EXPECT_EQ(out.text(), "grant SELECT on H1 to SCOTT;\r\n");
  }
  {
    tSession ses(*db, {"SRC_USER=HR"});
    tScript out(ses.dir / "hrdba.sql");
    tAttached m(ses.svc, &out.fp, 1, "7");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(rcRptUserObjAuditOpts(m.oOpts, "H1"), 0);
    EXPECT_EQ(out.text(),
              "noaudit all on H1;\r\naudit select on H1 by access whenever successful;\r\n"
              "audit select on H1 by access whenever not successful;\r\n");
  }
}

// A value longer than its field fails the creation with 26.
TEST(GrantsAuditTooLong, AValueTooLongFailsWith26) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T").column("ID", "NUMBER");
  fx.grant("SCOTT", "T", std::string(40, 'G'), "SELECT");
  fx.auditRecord("SCOTT", "T", "SELECT", date(2024, 3, 14), {{"PRIV_USED", std::string(60, 'P')}});
  tStandin db(fx);
  tSession ses(db);
  tScript out(ses.dir / "long.sql");
  cAllTabPrivs* oPrivs = nullptr;
  cUserAuditObject* oTrail = nullptr;
  EXPECT_EQ(rcAllTabPrivs(&oPrivs, ses.svc, &out.fp, 1), 26);
  EXPECT_EQ(rcUserAuditObject(&oTrail, ses.svc, &out.fp, 1, "7"), 26);
  vAllTabPrivs(&oPrivs);
  vUserAuditObject(&oTrail);
  EXPECT_EQ(out.text(), "");
  metatest::vResumeWork();
}

// Statements that cannot be written end with 7.
TEST_F(GrantsAudit, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db);
  tScript out("/dev/full");
  ASSERT_NE(out.fp, nullptr);
  rc_t rc = 0;
  // Enough statements to pass the write cache.
  for (int k = 0; k < 2000 && rc == 0; k++) rc = rcPrtObjAuditStmt(out.fp, "T", "select", "A/A", "");
  EXPECT_EQ(rc, 7);
}

}  // namespace
