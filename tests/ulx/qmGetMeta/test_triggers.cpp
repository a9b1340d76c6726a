// The trigger module of getmeta on the stand-in, in this process: the
// triggers of a small schema written table by table (and view by view) and
// compared with a golden fragment, once more with shuffled rows. Beside
// the golden: a disabled trigger is disabled again after its creation, a
// WHEN condition stands between the description and the body, an owner in
// the description does not follow the trigger, a quoted name keeps its
// quotes, bodies are trimmed only at their ends (or reflowed with SQLFMT),
// another owner's table and a view's trigger stay out of a table's block,
// values too long for their fields fail with 26 and a failed write ends
// with 7.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

const char kBody[] = "\n\n  begin\n    :new.id := 1;\n\n    -- blanks  inside   stay\n  end;\n\n";

// A stored description and the statement's first line.
struct tDescription {
  const char* szTrigger;
  const char* szStored;
  const char* szFirstLine;
};
const tDescription kDescriptions[] = {
    {"D1", "d1\nafter insert on t_desc\n", "create or replace trigger d1\r\n"},
    {"D2", "  scott.d2\nafter insert on t_desc\n", "create or replace trigger d2\r\n"},
    {"D3", "\"SCOTT\".\"D3\"\nafter insert on t_desc\n", "create or replace trigger \"D3\"\r\n"},
    {"Mixed d4", "\"SCOTT\".\"Mixed d4\" after insert on t_desc\n",
     "create or replace trigger \"Mixed d4\" after insert on t_desc\r\n"},
    {"D5", "sd.d5\nafter insert on t_desc\n", "create or replace trigger d5\r\n"},
    {"D6", "\"a.b\".d6\nafter insert on t_desc\n", "create or replace trigger d6\r\n"},
    {"D7", "\"D7\"\nafter insert on t_desc\n", "create or replace trigger \"D7\"\r\n"},
};

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("OTHER", "other");
  fx.table("SCOTT", "T_ORD").column("ID", "NUMBER(9)").column("QTY", "NUMBER(9)");
  fx.table("SCOTT", "T_PLAIN").column("ID", "NUMBER(9)");
  fx.table("OTHER", "T_ORD").column("ID", "NUMBER(9)");
  fx.view("SCOTT", "V_ORD", "select ID from {SCOTT.T_ORD}", {{"ID", "NUMBER(9)"}});
  fx.trigger("SCOTT", "TRG_BI", "T_ORD", "ENABLED", {{"TRIGGER_BODY", std::string(kBody)}});
  fx.trigger("SCOTT", "TRG_OFF", "T_ORD", "DISABLED",
             {{"TRIGGER_TYPE", std::string("AFTER EACH ROW")}, {"TRIGGERING_EVENT", std::string("UPDATE")}});
  fx.trigger("SCOTT", "TRG_WHEN", "T_ORD", "ENABLED",
             {{"WHEN_CLAUSE", std::string("new.qty > 0")},
              {"TRIGGER_BODY", std::string("begin\n  :new.qty := :new.qty * 2;\nend;")}});
  // created as "create trigger scott.co ...": the owner stays behind
  fx.trigger("SCOTT", "CO", "T_ORD", "ENABLED",
             {{"DESCRIPTION", std::string("scott.co\nbefore delete on t_ord\nfor each row\n")},
              {"TRIGGER_BODY", std::string("begin null; end;\n")}});
  // created with a quoted name
  fx.trigger("SCOTT", "TRG_Q", "T_ORD", "ENABLED",
             {{"DESCRIPTION", std::string("\"TRG_Q\"\nafter insert on t_ord\n")},
              {"TRIGGER_TYPE", std::string("AFTER STATEMENT")}});
  fx.trigger("SCOTT", "TRG_V", "V_ORD", "ENABLED");
  // descriptions as the server keeps them, owner and name as they were typed
  fx.table("SCOTT", "T_DESC").column("ID", "NUMBER(9)");
  for (const auto& d : kDescriptions)
    fx.trigger("SCOTT", d.szTrigger, "T_DESC", "ENABLED", {{"DESCRIPTION", std::string(d.szStored)}});
  // SCOTT's trigger on OTHER's table of the same name
  fx.trigger("SCOTT", "TRG_ELSE", "T_ORD", "ENABLED", {{"TABLE_OWNER", std::string("OTHER")}});
  // a body larger than a script's write cache
  fx.table("SCOTT", "T_BIG").column("ID", "NUMBER(9)");
  fx.trigger("SCOTT", "TRG_BIG", "T_BIG", "ENABLED",
             {{"TRIGGER_BODY", "begin\n" + std::string(70000, '-') + "\nnull; end;"}});
  return fx;
}

struct tTrigRun {
  tSession ses;
  cFile* fp = nullptr;
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  cAllTriggers* o = nullptr;
  rc_t rc = 0;
  explicit tTrigRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"}, uint32_t iSqlFmt = 0)
      : ses(db, vEnv) {
    rc = rcAllTriggers(&o, ses.svc, &fp, &rStyle, iSqlFmt);
  }
  ~tTrigRun() { vAllTriggers(&o); }
  std::string write(const char* szTable, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptAllTriggers(o, szTable); }, pRc);
  }
};

class Triggers : public metatest::tStandinSuite<schema> {};

// The table's triggers, then the view's, as the table and view writers call
// them; a second call writes nothing.
TEST_F(Triggers, GoldenInAnyOrder) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "triggers.sql", [&](tSession& ses) -> std::string {
    tScript out(ses.dir / "trg.sql");
    cAllTriggers* o = nullptr;
    EXPECT_EQ(rcAllTriggers(&o, ses.svc, &out.fp, nullptr, 0), 0);
    for (const char* szName : {"T_ORD", "T_PLAIN", "V_ORD", "T_ORD", "V_ORD"}) {
      EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
      EXPECT_EQ(rcRptAllTriggers(o, szName), 0) << szName;
    }
    vAllTriggers(&o);
    return out.text();
  });
}

// Each trigger of the table as it comes back: the statement's pieces in
// their order, checked one by one.
TEST_F(Triggers, EachTriggerComesBackAsItWas) {
  tTrigRun r(*db);
  ASSERT_EQ(r.rc, 0);
  const std::string text = r.write("T_ORD");
  struct {
    const char* szWhat;
    std::string sExpected;
  } const kCases[] = {
      {"an owner in the description is left out (the name is not searched for)",
       "create or replace trigger co\r\nbefore delete on t_ord\r\nfor each row\r\nbegin null; end;\r\n/\r\n"
       "show errors trigger CO;\r\n"},
      {"a body is trimmed at its ends only",
       "create or replace trigger TRG_BI\r\nbefore insert on T_ORD\r\nfor each row\r\n"
       "begin\r\n    :new.id := 1;\r\n\r\n    -- blanks  inside   stay\r\n  end;\r\n/\r\nshow errors trigger TRG_BI;\r\n"},
      {"a disabled trigger is disabled again",
       "create or replace trigger TRG_OFF\r\nafter update on T_ORD\r\nfor each row\r\nbegin null; end;\r\n/\r\n"
       "show errors trigger TRG_OFF;\r\nalter trigger TRG_OFF disable;\r\n"},
      {"a quoted name keeps both quotes",
       "create or replace trigger \"TRG_Q\"\r\nafter insert on t_ord\r\nbegin null; end;\r\n/\r\n"
       "show errors trigger TRG_Q;\r\n"},
      {"the WHEN condition stands before the body",
       "create or replace trigger TRG_WHEN\r\nbefore insert on T_ORD\r\nfor each row\r\nwhen (new.qty > 0)\r\n"
       "begin\r\n  :new.qty := :new.qty * 2;\r\nend;\r\n/\r\nshow errors trigger TRG_WHEN;\r\n"},
  };
  std::string sAll;
  for (const auto& c : kCases) {
    EXPECT_NE(text.find(c.sExpected), std::string::npos) << c.szWhat << "\n" << text;
    sAll += c.sExpected;
  }
  // nothing else, in trigger-name order (the other owner's trigger is out)
  EXPECT_EQ(text, sAll);
  EXPECT_EQ(text.find("TRG_ELSE"), std::string::npos);
}

// The statement begins at the trigger's name, whatever owner the create
// statement named (the owner does not follow the trigger into another
// schema): the owner is skipped as one qualifier, never found by searching
// for the name, which may also occur inside it ("SD" holds "D", "SCOTT"
// holds "CO"); quoted names keep their quotes.
TEST_F(Triggers, TheStatementBeginsAtTheTriggersName) {
  tTrigRun r(*db);
  ASSERT_EQ(r.rc, 0);
  const std::string text = r.write("T_DESC");
  for (const tDescription& d : kDescriptions) {
    std::string sShow = std::string("show errors trigger ") + d.szTrigger + ";\r\n";
    size_t at = text.find(sShow);
    ASSERT_NE(at, std::string::npos) << d.szTrigger << "\n" << text;
    size_t from = text.rfind("create or replace trigger ", at);
    ASSERT_NE(from, std::string::npos) << d.szTrigger;
    std::string sFirst = text.substr(from, text.find("\r\n", from) + 2 - from);
    EXPECT_EQ(sFirst, d.szFirstLine) << d.szTrigger;
  }
}

// Which object's call writes a trigger, and that each is written once.
TEST_F(Triggers, EachObjectWritesOnlyItsOwnTriggersOnce) {
  tTrigRun r(*db);
  ASSERT_EQ(r.rc, 0);
  struct {
    const char* szObject;
    const char* szTrigger;  // in its text, or null: nothing written
  } const kCases[] = {
      {"V_ORD", "trigger TRG_V\r\ninstead of insert on V_ORD\r\n"},
      {"V_ORD", nullptr},  // a second call
      {"T_PLAIN", nullptr},
      {"NO_SUCH_TABLE", nullptr},
      {"T_ORD", "show errors trigger TRG_WHEN;"},
      {"T_ORD", nullptr},
  };
  for (const auto& c : kCases) {
    std::string text = r.write(c.szObject);
    if (c.szTrigger == nullptr) {
      EXPECT_EQ(text, "") << c.szObject;
    } else {
      EXPECT_NE(text.find(c.szTrigger), std::string::npos) << c.szObject << "\n" << text;
    }
    if (std::string(c.szObject) != "V_ORD") {
      EXPECT_EQ(text.find("TRG_V"), std::string::npos) << c.szObject;
    }
  }
}

// The name quote of NMENCLS goes around the name of the disabling statement.
TEST_F(Triggers, TheDisablingStatementQuotesTheNameWithNmencls) {
  struct {
    std::vector<std::string> vEnv;
    const char* szExpected;
  } const kCases[] = {
      {{"FEEDBACK=0"}, "alter trigger TRG_OFF disable;\r\n"},
      {{"FEEDBACK=0", "NMENCLS=1"}, "alter trigger \"TRG_OFF\" disable;\r\n"},
  };
  for (const auto& c : kCases) {
    tTrigRun r(*db, c.vEnv);
    ASSERT_EQ(r.rc, 0);
    std::string text = r.write("T_ORD");
    EXPECT_NE(text.find(c.szExpected), std::string::npos) << c.szExpected << "\n" << text;
  }
}

// With the trigger bit of SQLFMT a body stored on one line with "begin"
// .. "end;" is reflowed by the formatter; without the bit, with another
// kind's bit, or for a body laid out over lines already, the body is kept
// as stored.
TEST_F(Triggers, SqlfmtReflowsTheBody) {
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  char* szFmt = nullptr;
  ASSERT_EQ(rcFmtStmt("begin null; end;\n", &szFmt, &rStyle), 0);
  std::string sFmt = szFmt;
  free(szFmt);
  while (!sFmt.empty() && (sFmt.back() == '\n' || sFmt.back() == ' ')) sFmt.pop_back();
  std::string sFmtCrLf;
  for (char ch : sFmt) sFmtCrLf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ASSERT_NE(sFmtCrLf, "begin null; end;");  // the formatter changes this body
  const std::string sLaidOut = "begin\r\n  :new.qty := :new.qty * 2;\r\nend;\r\n";
  struct {
    uint32_t iSqlFmt;
    const char* szHead;  // the line before the body
    const char* szTrigger;
    std::string sBody;
  } const kCases[] = {
      {0, "for each row\r\n", "CO", "begin null; end;\r\n"},
      {kSqlFmtTrigger, "for each row\r\n", "CO", sFmtCrLf + "\r\n"},
      {kSqlFmtView, "for each row\r\n", "CO", "begin null; end;\r\n"},
      {kSqlFmtTrigger, "when (new.qty > 0)\r\n", "TRG_WHEN", sLaidOut},
  };
  for (const auto& c : kCases) {
    tTrigRun r(*db, {"FEEDBACK=0"}, c.iSqlFmt);
    ASSERT_EQ(r.rc, 0);
    std::string text = r.write("T_ORD");
    size_t at = text.find("create or replace trigger " + std::string(c.szTrigger == std::string("CO") ? "co" : c.szTrigger));
    ASSERT_NE(at, std::string::npos) << text;
    at = text.find(c.szHead, at);
    ASSERT_NE(at, std::string::npos) << text;
    std::string sBody = text.substr(at + strlen(c.szHead));
    sBody = sBody.substr(0, sBody.find("/\r\nshow errors trigger " + std::string(c.szTrigger) + ";"));
    EXPECT_EQ(sBody, c.sBody) << std::hex << c.iSqlFmt << " " << c.szTrigger;
  }
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(TriggersBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  const std::vector<metatest::tTooLongCase> kCases = {
      {"trigger name",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", "T").column("A", "NUMBER(4)");
         fx.trigger("SCOTT", sLong, "T");
       },
       "rcAllTriggers.szTriggerName"},
      {"table name",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", sLong).column("A", "NUMBER(4)");
         fx.trigger("SCOTT", "TRG", sLong);
       },
       "rcAllTriggers.szTableName"},
      {"when clause",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", "T").column("A", "NUMBER(4)");
         fx.trigger("SCOTT", "TRG", "T", "ENABLED", {{"WHEN_CLAUSE", std::string(4001, 'w')}});
       },
       "rcAllTriggers.szWhenClause"},
      {"description",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", "T").column("A", "NUMBER(4)");
         fx.trigger("SCOTT", "TRG", "T", "ENABLED", {{"DESCRIPTION", "TRG " + std::string(4000, 'd')}});
       },
       "rcAllTriggers.szDescription"},
  };
  metatest::expectTooLongFailsWith26(kCases, [](tStandin& db) { return tTrigRun(db).rc; });
}

// A script that cannot be written (a trigger larger than the write
// cache): the writer ends with 7.
TEST_F(Triggers, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tTrigRun r(*db);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllTriggers(r.o, "T_BIG"); }), 7);
}

}  // namespace
