// The view and synonym modules of getmeta on the stand-in, in this process:
// the views of a small schema (with their columns, comments, an INSTEAD OF
// trigger, grants and audit options) and its synonyms (the own schema,
// another schema, over a link) compared with golden fragments, once more
// with shuffled rows. Beside the goldens: a view's query keeps its inside
// (blank lines, runs of blanks in literals) and is trimmed only at its
// ends, the view bit of SQLFMT reflows a query whose "select" and "from"
// stand on one line and leaves others, materialized views and other
// schemas stay out, query lines SQL*Plus would run as commands are warned
// about, the owner of a synonym's object only when it is another schema,
// NMENCLS quotes the link too, Ctrl-C between objects, values too long for
// their fields (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "interruptAt.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllSynonyms.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cAllViews.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// A query with blank lines, a literal with a run of blanks, and blank
// lines and blanks around it.
const char kBlankQuery[] = "\n\n  select ID,  'A  B' as AB\n\n  from T_BASE\n\n\n  where ID > 0  \n\n";
// "select" and "from" on one line: the formatter may reflow it.
const char kOneLineQuery[] = "select ID, NAME from T_BASE where ID > 0";

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "T_BASE").column("ID", "NUMBER(9)").column("NAME", "VARCHAR2(20)");
  fx.table("HR", "EMP").column("ID", "NUMBER(9)");
  fx.view("SCOTT", "V_BLANK", "select ID, 'A  B' as AB from {SCOTT.T_BASE} where ID > 0",
          {{"ID", "NUMBER(9)"}, {"AB", "VARCHAR2(4)"}}, kBlankQuery);
  fx.view("SCOTT", "V_ONE", "select ID, NAME from {SCOTT.T_BASE} where ID > 0",
          {{"ID", "NUMBER(9)"}, {"NAME", "VARCHAR2(20)"}}, kOneLineQuery);
  fx.view("HR", "V_HR", "select ID from {HR.EMP}", {{"ID", "NUMBER(9)"}});
  fx.sql("UPDATE ALL_TAB_COMMENTS SET COMMENTS = 'names of T_BASE' WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'V_ONE'");
  fx.sql("UPDATE ALL_COL_COMMENTS SET COMMENTS = 'the key' WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'V_ONE' "
         "AND COLUMN_NAME = 'ID'");
  fx.trigger("SCOTT", "TRG_V_ONE", "V_ONE", "ENABLED",
             {{"TRIGGER_BODY", std::string("begin\n  null;\nend;\n")}});
  fx.grant("SCOTT", "V_ONE", "HR", "SELECT");
  fx.auditOptions("SCOTT", "V_BLANK", "VIEW", {{"SEL", std::string("A/A")}});
  // a materialized view listed among the views as older servers list it
  fx.mview("SCOTT", "MV_BASE", "select ID from T_BASE").column("ID", "NUMBER(9)");
  fx.dictRow("ALL_VIEWS", {{"OWNER", std::string("SCOTT")}, {"VIEW_NAME", std::string("MV_BASE")},
                           {"TEXT_LENGTH", 21LL}, {"TEXT", std::string("select ID from T_BASE")}});
  // synonyms: of the own schema, of another, over a link with and
  // without an owner; another schema's synonym
  fx.dbLink("SCOTT", "REMOTE.EXAMPLE", "U", "h");
  fx.synonym("SCOTT", "S_LOCAL", "SCOTT", "T_BASE");
  fx.synonym("SCOTT", "S_OTHER", "HR", "EMP");
  fx.synonym("SCOTT", "S_REMOTE", "HR", "EMP", "REMOTE.EXAMPLE");
  fx.synonym("SCOTT", "S_LINK_ONLY", "", "T_FAR", "REMOTE.EXAMPLE");
  fx.sql("UPDATE ALL_SYNONYMS SET TABLE_OWNER = NULL WHERE SYNONYM_NAME = 'S_LINK_ONLY'");
  fx.synonym("HR", "S_HR", "HR", "EMP");
  return fx;
}

// The modules the view writer consults, made in getmeta's order, and the
// views and synonyms.
struct tViewMods {
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oAudit = nullptr;
  cAllTabComments* oTabCmt = nullptr;
  cAllColComments* oColCmt = nullptr;
  cAllTabColumns* oCols = nullptr;
  cAllTriggers* oTrg = nullptr;
  cAllViews* oViews = nullptr;
  cAllSynonyms* oSyns = nullptr;
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tViewMods(cOciSvc* svc, cFile** pFp, uint32_t iSqlFmt = 0) {
    rc = rcAllTabPrivs(&oPrivs, svc, pFp, 1);
    if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, 1);
    if (rc == 0) rc = rcUserAuditObject(&oAudit, svc, pFp, 1, nullptr);
    if (rc == 0) rc = rcAllTabComments(&oTabCmt, svc, pFp, 1);
    if (rc == 0) rc = rcAllColComments(&oColCmt, svc, pFp, 1);
    if (rc == 0) rc = rcAllTabColumns(&oCols, svc, pFp, 0, 0, nullptr, nullptr, nullptr, "A");
    if (rc == 0) rc = rcAllTriggers(&oTrg, svc, pFp, &rStyle, iSqlFmt);
    if (rc == 0)
      rc = rcAllViews(&oViews, svc, pFp, &iBytes, nullptr, &rStyle, iSqlFmt, oPrivs, oOpts, oAudit, oTrg, oTabCmt,
                      oColCmt, oCols);
    if (rc == 0) rc = rcAllSynonyms(&oSyns, svc, pFp, &iBytes, nullptr, oAudit);
  }
  ~tViewMods() {
    vAllSynonyms(&oSyns);
    vAllViews(&oViews);
    vAllTriggers(&oTrg);
    vAllTabColumns(&oCols);
    vAllColComments(&oColCmt);
    vAllTabComments(&oTabCmt);
    vUserAuditObject(&oAudit);
    vUserObjAuditOpts(&oOpts);
    vAllTabPrivs(&oPrivs);
  }
};

std::string writeViews(tSession& ses, uint32_t iSqlFmt = 0) {
  tScript out(ses.dir / "views.sql");
  tViewMods m(ses.svc, &out.fp, iSqlFmt);
  if (m.rc != 0) return "modules: " + std::to_string(m.rc);
  EXPECT_EQ(iAllViews(m.oViews), 2u);
  EXPECT_EQ(rcRptAllViews(m.oViews), 0);
  return out.text();
}

std::string writeSynonyms(tSession& ses) {
  tScript out(ses.dir / "synonyms.sql");
  tViewMods m(ses.svc, &out.fp);
  if (m.rc != 0) return "modules: " + std::to_string(m.rc);
  EXPECT_EQ(iAllSynonyms(m.oSyns), 4u);
  EXPECT_EQ(rcRptAllSynonyms(m.oSyns), 0);
  return out.text();
}

ocifx::Fixture suiteSchema() { return schema(); }
class ViewsSynonyms : public metatest::tStandinSuite<suiteSchema> {};

TEST_F(ViewsSynonyms, TheViewsOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "views.sql",
                                   [](tSession& ses) { return writeViews(ses); });
}

TEST_F(ViewsSynonyms, TheSynonymsOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "synonyms.sql", writeSynonyms);
}

// The query of a view as the dictionary keeps it, trimmed at its ends
// only; reflowed only with the view bit and "select" .. "from" on one line.
TEST_F(ViewsSynonyms, TheQueryKeepsItsInside) {
  const std::string sBlankKept = "as\r\nselect ID,  'A  B' as AB\r\n\r\n  from T_BASE\r\n\r\n\r\n  where ID > 0\r\n;\r\n";
  const std::string sOneKept = "as\r\nselect ID, NAME from T_BASE where ID > 0\r\n;\r\n";
  struct {
    const char* szWhat;
    uint32_t iSqlFmt;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"blank lines and blanks in a literal stay", 0, sBlankKept, true},
      {"a one-line query as it is", 0, sOneKept, true},
      {"other SQLFMT bits change no query", kSqlFmtTrigger | kSqlFmtMView, sOneKept, true},
      {"the view bit reflows the one-line query", kSqlFmtView, sOneKept, false},
      {"the view bit leaves a query whose select and from stand apart", kSqlFmtView, sBlankKept, true},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    std::string text = writeViews(ses, k.iSqlFmt);
    EXPECT_EQ(qmtest::contains(text, k.sPiece), k.bPresent) << k.szWhat << ":\n" << text;
  }
}

// Each rule of the view and synonym statements, one case per rule.
TEST_F(ViewsSynonyms, EachRuleOfTheStatements) {
  struct {
    const char* szWhat;
    std::vector<std::string> env;
    std::function<std::string(tSession&)> write;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"the columns in column order", {}, [](tSession& s) { return writeViews(s); },
       "create or replace force view V_BLANK\r\n( ID\r\n, AB\r\n) as\r\n", true},
      {"show errors after the view", {}, [](tSession& s) { return writeViews(s); }, ";\r\nshow errors view V_ONE;\r\n",
       true},
      {"a materialized view is no view", {}, [](tSession& s) { return writeViews(s); }, "MV_BASE", false},
      {"another schema's view stays out", {}, [](tSession& s) { return writeViews(s); }, "V_HR", false},
      {"the view's trigger", {}, [](tSession& s) { return writeViews(s); }, "create or replace trigger", true},
      {"the view's grant", {}, [](tSession& s) { return writeViews(s); }, "V_ONE to HR", true},
      {"a synonym of the own schema without owner", {}, writeSynonyms, "create synonym S_LOCAL for T_BASE;\r\n", true},
      {"another schema's object with its owner", {}, writeSynonyms, "create synonym S_OTHER for HR.EMP;\r\n", true},
      {"over a link: owner, name and link", {}, writeSynonyms,
       "create synonym S_REMOTE for HR.EMP@REMOTE.EXAMPLE;\r\n", true},
      {"over a link without owner", {}, writeSynonyms, "create synonym S_LINK_ONLY for T_FAR@REMOTE.EXAMPLE;\r\n",
       true},
      {"the drop first", {}, writeSynonyms, "drop synonym S_OTHER;\r\ncreate synonym S_OTHER", true},
      {"another schema's synonym stays out", {}, writeSynonyms, "S_HR", false},
      {"NMENCLS quotes the link too", {"NMENCLS=1"}, writeSynonyms,
       "create synonym \"S_REMOTE\" for \"HR\".\"EMP\"@\"REMOTE.EXAMPLE\";\r\n", true},
      {"NMENCLS quotes the view", {"NMENCLS=1"}, [](tSession& s) { return writeViews(s); },
       "create or replace force view \"V_ONE\"\r\n", true},
  };
  for (const auto& k : kCases) {
    std::vector<std::string> env = k.env;
    env.push_back("FEEDBACK=0");
    tSession ses(*db, env);
    std::string text = k.write(ses);
    EXPECT_EQ(qmtest::contains(text, k.sPiece), k.bPresent) << k.szWhat << ":\n" << text;
  }
}

// Ctrl-C while an object is written: it is finished, no further object is
// written, header included.
TEST_F(ViewsSynonyms, AnInterruptionStopsBeforeTheNextObject) {
  struct {
    const char* szWhat;
    const char* szMarker;
    std::function<rc_t(tViewMods&)> write;
    const char* szFinished;
    const char* szNextHeader;
  } const kCases[] = {
      {"views", "create or replace force view V_BLANK", [](tViewMods& m) { return rcRptAllViews(m.oViews); },
       "show errors view V_BLANK;\r\n", " * View: 000002."},
      {"synonyms", "create synonym S_LOCAL", [](tViewMods& m) { return rcRptAllSynonyms(m.oSyns); },
       "create synonym S_LOCAL for T_BASE;\r\n", " * Syns: 000003."},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    tScript out(ses.dir / "stop.sql");
    tViewMods m(ses.svc, &out.fp);
    ASSERT_EQ(m.rc, 0);
    {
      metatest::tInterruptAt stop(out.fp, ses.svc->oSingleton, k.szMarker);
      EXPECT_EQ(k.write(m), 0) << k.szWhat;
      EXPECT_TRUE(stop.bFired()) << k.szWhat;
    }
    std::string text = out.text();
    metatest::vResumeWork();
    EXPECT_TRUE(qmtest::contains(text, k.szFinished)) << k.szWhat << ":\n" << text;
    EXPECT_FALSE(qmtest::contains(text, k.szNextHeader)) << k.szWhat << ":\n" << text;
  }
}

// A failed write ends each writer with 7.
TEST_F(ViewsSynonyms, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  struct {
    const char* szWhat;
    std::function<rc_t(tViewMods&)> write;
  } const kCases[] = {
      {"views", [](tViewMods& m) { return rcRptAllViews(m.oViews); }},
      {"synonyms", [](tViewMods& m) { return rcRptAllSynonyms(m.oSyns); }},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    // the audit-options module is made with a file to write into
    tScript scratch(ses.dir / "scratch.sql");
    cFile* fp = scratch.fp;
    tViewMods m(ses.svc, &fp);
    ASSERT_EQ(m.rc, 0);
    const std::string sFill(65535, '-');
    rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
      rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
      EXPECT_EQ(rcFill, 0) << k.szWhat;
      return rcFill == 0 ? k.write(m) : rcFill;
    });
    EXPECT_EQ(rc, 7) << k.szWhat;
  }
}

// A query line that SQL*Plus would run as a command is written as it is,
// with a warning naming the view.
TEST(ViewsQuery, CommandLinesAreWarnedAbout) {
  struct {
    const char* szQuery;
    bool bWarned;
  } const kCases[] = {
      {"select ID\n#host rm -rf x\nfrom T_BASE", true},
      {"select ID\n.\nfrom T_BASE", true},
      {"select ID\n/\nfrom T_BASE", true},
      {"select ID -- the key;\nfrom T_BASE", true},
      {"select ID -- # not at the start\nfrom T_BASE", false},
  };
  for (const auto& k : kCases) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.table("SCOTT", "T_BASE").column("ID", "NUMBER(9)");
    fx.view("SCOTT", "V1", "select ID from {SCOTT.T_BASE}", {{"ID", "NUMBER(9)"}}, k.szQuery);
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    std::string text;
    {
      tSession ses(db, {"FEEDBACK=0"});
      tScript out(ses.dir / "v.sql");
      tViewMods m(ses.svc, &out.fp);
      EXPECT_EQ(m.rc, 0);
      if (m.rc == 0) {
        EXPECT_EQ(rcRptAllViews(m.oViews), 0);
      }
      text = out.text();
    }
    EXPECT_EQ(qmtest::contains(cap.sText(), "Warning - V1 の問合せの "), k.bWarned) << k.szQuery << "\n" << cap.sText();
    EXPECT_TRUE(qmtest::contains(text, "from T_BASE\r\n;\r\n")) << text;
  }
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(ViewsSynonymsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  const std::vector<metatest::tTooLongCase> kCases = {
      {"synonym's object owner", [&](ocifx::Fixture& fx) { fx.synonym("SCOTT", "S1", sLong, "T"); },
       "rcAllSynonyms.szTableOwner"},
      {"synonym's link", [&](ocifx::Fixture& fx) { fx.synonym("SCOTT", "S1", "HR", "T", std::string(129, 'L')); },
       "rcAllSynonyms.szDbLink"},
      {"view name",
       [&](ocifx::Fixture& fx) {
         fx.dictRow("ALL_VIEWS", {{"OWNER", std::string("SCOTT")}, {"VIEW_NAME", sLong}, {"TEXT_LENGTH", 8LL},
                                  {"TEXT", std::string("select 1")}});
       },
       "rcAllViews.szViewName"},
  };
  metatest::expectTooLongFailsWith26(kCases, [](tStandin& db) {
    tSession ses(db, {"FEEDBACK=0"});
    tScript scratch(ses.dir / "scratch.sql");
    tViewMods m(ses.svc, &scratch.fp);
    return m.rc;
  });
}

}  // namespace
