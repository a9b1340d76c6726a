// The named PL/SQL units of getmeta (cOutputOrderPls with cAllSource) on
// the stand-in, in this process, after the work tables are refreshed as
// the driver refreshes them: both passes of a small schema (types used by
// a table, a function used by a virtual column, a procedure called by a
// trigger, a cycle of packages among them and one outside them, a body with
// blank lines, a unit without source), compared with a golden fragment
// (once more with shuffled rows). Beside the golden: a walk over the text
// that checks each unit comes once and after every unit it references, and
// that the first pass holds exactly what the tables, triggers and
// materialized views need, however deep; the warnings about cycles and
// about a needed unit the reference rows lack; the rules of one unit's
// text; the files of METADIV; Ctrl-C; values too long (26) and a failed
// write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "metaReports.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddT02.h"
#include "ulx/cAplddT/cAplddT04.h"
#include "ulx/qmGetMeta/cAllSource.h"
#include "ulx/qmGetMeta/cOutputOrderPls.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

namespace fs = std::filesystem;
using metatest::tReports;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

struct tUnitDef {
  const char* szName;
  const char* szType;
  std::vector<std::string> vLines;  // none: the unit has no source
};

const std::vector<tUnitDef> kUnits = {
    {"T_NAME", "TYPE", {"type T_NAME as object (\n", "  first varchar2(20),\n", "  last varchar2(20));\n"}},
    {"T_ADDR", "TYPE", {"type T_ADDR as object (\n", "  who T_NAME,\n", "  city varchar2(30));\n"}},
    {"F_TAX", "FUNCTION", {"function F_TAX(a number) return number is\n", "begin\n",
                           "  return a * PKG_RATES.rate;\n", "end;\n"}},
    {"PKG_RATES", "PACKAGE", {"package PKG_RATES is\n", "  function rate return number;\n", "end;\n"}},
    // blank lines and blanks inside a literal stay as they are
    {"PKG_RATES", "PACKAGE BODY", {"package body PKG_RATES is\n", "\n", "  function rate return number is\n",
                                   "  begin\n", "\n", "\n", "    PKG_UTIL.log('rate  asked');\n",
                                   "    return 0.19;\n", "  end;\n", "end;\n"}},
    {"PKG_UTIL", "PACKAGE", {"package PKG_UTIL is\n", "  procedure log(s varchar2);\n", "end;\n"}},
    {"P_AUDIT", "PROCEDURE", {"procedure P_AUDIT is\n", "begin\n", "  PKG_A.go;\n", "end;\n"}},
    // a cycle of package specifications that a trigger needs
    {"PKG_A", "PACKAGE", {"package PKG_A is\n", "  procedure go;\n", "  x PKG_B.t;\n", "end;\n"}},
    {"PKG_B", "PACKAGE", {"package PKG_B is\n", "  subtype t is number;\n", "  y PKG_A.t2;\n", "end;\n"}},
    {"PKG_C", "PACKAGE", {"package PKG_C is\n", "  z PKG_B.t;\n", "end;\n"}},
    // a cycle below a unit that references nothing, needed by nothing
    {"F_LEAF", "FUNCTION", {"function F_LEAF return number is begin return 1; end;\n"}},
    {"PKG_X", "PACKAGE", {"package PKG_X is\n", "  a number := F_LEAF;\n", "end;\n"}},
    {"PKG_Y", "PACKAGE", {"package PKG_Y is\n", "  b number;\n", "end;\n"}},
    {"F_VIEW", "FUNCTION", {"function F_VIEW return number is begin return 2; end;\n"}},
    // the stored text closes with its own "/" line
    {"P_SLASH", "PROCEDURE", {"procedure P_SLASH is\n", "begin\n", "  null;\n", "end;\n", "/\n"}},
    {"P_NOSRC", "PROCEDURE", {}},
};

struct tRef {
  const char *szName, *szType, *szRefName, *szRefType;
};
// The references between units (the dependency rows of the schema).
const std::vector<tRef> kUnitRefs = {
    {"T_ADDR", "TYPE", "T_NAME", "TYPE"},
    {"F_TAX", "FUNCTION", "PKG_RATES", "PACKAGE"},
    {"PKG_RATES", "PACKAGE BODY", "PKG_RATES", "PACKAGE"},
    {"PKG_RATES", "PACKAGE BODY", "PKG_UTIL", "PACKAGE"},
    {"P_AUDIT", "PROCEDURE", "PKG_A", "PACKAGE"},
    {"PKG_A", "PACKAGE", "PKG_B", "PACKAGE"},
    {"PKG_B", "PACKAGE", "PKG_A", "PACKAGE"},
    {"PKG_C", "PACKAGE", "PKG_B", "PACKAGE"},
    {"PKG_X", "PACKAGE", "F_LEAF", "FUNCTION"},
    {"PKG_X", "PACKAGE", "PKG_Y", "PACKAGE"},
    {"PKG_Y", "PACKAGE", "PKG_X", "PACKAGE"},
};
// The units that tables, triggers and views need.
const std::vector<tRef> kObjectRefs = {
    {"CUSTOMERS", "TABLE", "T_ADDR", "TYPE"},
    {"ORDERS", "TABLE", "F_TAX", "FUNCTION"},
    {"TRG_ORD", "TRIGGER", "P_AUDIT", "PROCEDURE"},
    {"ORDERS", "TABLE", "F_GONE", "FUNCTION"},  // a unit the schema does not hold
    {"V_ORD", "VIEW", "F_VIEW", "FUNCTION"},
};
// The units of the first pass: what the tables and the trigger need, and
// all that needs in turn; the unit the schema lacks comes last.
const std::set<std::string> kPassZero = {"T_NAME", "T_ADDR",  "F_TAX", "PKG_RATES",
                                         "P_AUDIT", "PKG_A", "PKG_B", "F_GONE"};
// References that close a cycle: no order can keep both of a pair.
const std::set<std::pair<std::string, std::string>> kCycles = {{"PKG_A", "PKG_B"}, {"PKG_B", "PKG_A"},
                                                               {"PKG_X", "PKG_Y"}, {"PKG_Y", "PKG_X"}};

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  for (const tUnitDef& u : kUnits) {
    if (u.vLines.empty())
      fx.object("SCOTT", u.szName, u.szType);
    else
      fx.source("SCOTT", u.szName, u.szType, u.vLines);
  }
  fx.table("SCOTT", "CUSTOMERS").column("ID", "NUMBER", false).column("ADDR", "VARCHAR2(60)");
  fx.table("SCOTT", "ORDERS")
      .column("ID", "NUMBER", false)
      .column("AMOUNT", "NUMBER")
      .virtualColumn("TAXED", "NUMBER", "\"F_TAX\"(\"AMOUNT\")");
  fx.trigger("SCOTT", "TRG_ORD", "ORDERS");
  fx.view("SCOTT", "V_ORD", "select ID from {SCOTT.ORDERS}");
  for (const auto& r : {kUnitRefs, kObjectRefs})
    for (const tRef& d : r) fx.dependency("SCOTT", d.szName, d.szType, "SCOTT", d.szRefName, d.szRefType);
  // another schema's unit is never ours
  fx.source("HR", "PKG_HR", "PACKAGE", {"package PKG_HR is\n", "end;\n"});
  fx.sequence("SCOTT", "S_ORD");
  fx.grant("SCOTT", "PKG_RATES", "HR", "EXECUTE");
  fx.auditOptions("SCOTT", "F_TAX", "FUNCTION", {{"EXE", std::string("S/S")}});
  return fx;
}

class Plsql : public metatest::tStandinSuite<schema> {};

// The dependency copy and the reference rows of the units, refreshed as
// getmeta refreshes them before the first pass.
rc_t rcRefreshWorkTables(cOciSvc* svc) {
  rc_t rc = rcRefreshSnap(
      svc, [&](cAplddSnap** p, bool bCur) { return rcAplddT04(p, svc, bCur ? "Z" : "A", 1); },
      rcPushAndPullAplddT04);
  if (rc == 0)
    rc = rcRefreshSnap(
        svc, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, svc, bCur ? "2" : "B", 0); },
        rcPushAndPullAplddT02);
  return rc;
}

// The units as getmeta writes them: the source reader, the first pass, a
// marker line, the second pass. piUnits (optional) gets each pass's count.
struct tPasses {
  tReports m;
  cAllSource* oSource = nullptr;
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tPasses(tSession& ses, cFile** pFp, uint32_t iSqlFmt = 0) : m(ses.svc, pFp) {
    rc = m.rc;
    if (rc == 0) rc = rcRefreshWorkTables(ses.svc);
    if (rc == 0) rc = rcAllSource(&oSource, ses.svc, pFp, &rStyle, iSqlFmt);
  }
  ~tPasses() { vAllSource(&oSource); }
  rc_t rcPass(tSession& ses, cFile** pFp, uint32_t iPass, cMetaDiv* oMetaDiv = nullptr, uint32_t* piUnits = nullptr) {
    cOutputOrderPls* o = nullptr;
    rc_t r = rcOutputOrderPls(&o, ses.svc, pFp, &iBytes, oMetaDiv, m.oPrivs, m.oOpts, m.oTrail, iPass, oSource);
    if (r == 0 && piUnits != nullptr) *piUnits = iOutputOrderPls(o);
    if (r == 0) r = rcRptOutputOrderPls(o);
    vOutputOrderPls(&o);
    return r;
  }
};

std::string writeBoth(tSession& ses, uint32_t aUnits[2] = nullptr, uint32_t iSqlFmt = 0) {
  tScript out(ses.dir / "pls.sql");
  tPasses p(ses, &out.fp, iSqlFmt);
  if (p.rc != 0) return "modules: " + std::to_string(p.rc);
  EXPECT_EQ(p.rcPass(ses, &out.fp, 0, nullptr, aUnits), 0);
  EXPECT_EQ(rcMetaPuts(out.fp, "-- the tables, views ... here\r\n"), 0);
  EXPECT_EQ(p.rcPass(ses, &out.fp, 1, nullptr, aUnits != nullptr ? aUnits + 1 : nullptr), 0);
  return out.text();
}

TEST_F(Plsql, BothPassesOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "plsql.sql",
                                   [](tSession& ses) { return writeBoth(ses); });
}

// One unit of a script: its header's tag and name, where it stands.
struct tWritten {
  std::string sTag;
  size_t iPos;
  int iCount = 0;
};
// The units of a script by the name of their header ("<name>_BODY" for a
// body).
std::map<std::string, tWritten> writtenUnits(const std::string& text) {
  std::map<std::string, tWritten> m;
  size_t k = 0;
  for (size_t at = text.find("\r\n * "); at != std::string::npos; at = text.find("\r\n * ", at + 1)) {
    // " * Plps: 000001. NAME": only the headers of objects
    if (text.compare(at + 9, 2, ": ") != 0 || text.compare(at + 17, 2, ". ") != 0) continue;
    std::string sTag = text.substr(at + 5, 4);
    size_t iName = at + 19;
    std::string sName = text.substr(iName, text.find("\r\n", iName) - iName);
    tWritten& w = m[sName];
    w.sTag = sTag;
    w.iPos = k++;
    w.iCount++;
  }
  return m;
}
std::string unitKey(const std::string& sName, const std::string& sType) {
  return sType.size() > 5 && sType.compare(sType.size() - 5, 5, " BODY") == 0 ? sName + "_BODY" : sName;
}

// The order, checked against the schema's references rather than the
// golden file: each unit once, the first pass exactly what the tables and
// the trigger need however deep, every unit after the units it references
// (but for the references that close a cycle), and after both passes no
// unit left out.
TEST_F(Plsql, EveryUnitComesOnceAfterWhatItNeeds) {
  for (const char* szShuffle : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
    SCOPED_TRACE(szShuffle);
    tSession ses(*db, {"FEEDBACK=0", szShuffle});
    uint32_t aUnits[2] = {0, 0};
    const std::string text = writeBoth(ses, aUnits);
    const std::map<std::string, tWritten> m = writtenUnits(text);
    std::set<std::string> sExpected = {"F_GONE"};
    for (const tUnitDef& u : kUnits) sExpected.insert(unitKey(u.szName, u.szType));
    EXPECT_EQ(m.size(), sExpected.size());
    for (const std::string& s : sExpected) {
      auto it = m.find(s);
      ASSERT_NE(it, m.end()) << s << " is missing:\n" << text;
      EXPECT_EQ(it->second.iCount, 1) << s;
      EXPECT_EQ(it->second.sTag, kPassZero.count(s) != 0 ? "Plps" : "Plss") << s;
    }
    EXPECT_EQ(aUnits[0], kPassZero.size());
    EXPECT_EQ(aUnits[0] + aUnits[1], sExpected.size());
    for (const tRef& r : kUnitRefs) {
      std::string a = unitKey(r.szName, r.szType), b = unitKey(r.szRefName, r.szRefType);
      if (kCycles.count({r.szName, r.szRefName}) != 0) continue;
      EXPECT_LT(m.at(b).iPos, m.at(a).iPos) << a << " needs " << b;
    }
    EXPECT_EQ(m.at("F_GONE").iPos + 1, kPassZero.size()) << "the lacking unit ends the first pass";
    EXPECT_EQ(text.find("PKG_HR"), std::string::npos) << "another schema's unit";
  }
}

// The whole getmeta run as a process: the sequences, then the first pass,
// then (after the tables, views ...) the second pass, each unit once and
// after what it needs, the banner's counts those of the units written; with
// METADIV the same order of headers in the main script, each unit in its
// own file.
TEST_F(Plsql, TheSectionsOfAGetmetaRun) {
  for (bool bMetaDiv : {false, true}) {
    SCOPED_TRACE(bMetaDiv ? "METADIV" : "one script");
    std::vector<std::string> vEnv = {"FEEDBACK=0"};
    if (bMetaDiv) vEnv.push_back("METADIV=1");
    metatest::tScriptRun g = metatest::runGetmeta(*db, vEnv);
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    const std::string& text = g.script;
    for (const char* szCount : {" * Number of sequences      (Seqs) =             1\r\n",
                                " * Number of named PL/SQLs  (Plps) =             8\r\n",
                                " * Number of named PL/SQLs  (Plss) =             9\r\n"})
      EXPECT_TRUE(qmtest::contains(text, szCount)) << szCount << "\n" << text;
    // the kinds in the order of the script
    size_t iSeq = text.find(" * Seqs: 000001. S_ORD\r\n");
    size_t iPlps = text.find(" * Plps: 000001. ");
    size_t iPlss = text.find(" * Plss: 000001. ");
    EXPECT_LT(iSeq, iPlps);
    EXPECT_LT(iPlps, iPlss);
    EXPECT_EQ(text.find(" * Plps: ", iPlss), std::string::npos);
    const std::map<std::string, tWritten> m = writtenUnits(text);
    for (const tRef& r : kUnitRefs) {
      std::string a = unitKey(r.szName, r.szType), b = unitKey(r.szRefName, r.szRefType);
      if (kCycles.count({r.szName, r.szRefName}) != 0) continue;
      ASSERT_TRUE(m.count(a) != 0 && m.count(b) != 0) << a << " " << b;
      EXPECT_LT(m.at(b).iPos, m.at(a).iPos) << a << " needs " << b;
    }
    for (const auto& [sName, w] : m) EXPECT_EQ(w.iCount, 1) << sName;
    if (bMetaDiv) {
      EXPECT_TRUE(qmtest::contains(text, " * Plss: 000008. PKG_RATES_BODY\r\n */\r\n@@PKG_RATES_BODY.sql;\r\n"));
      EXPECT_EQ(qmtest::readFile(db->s.dir / "P_NOSRC.sql"), "-- No PL/SQL source codes.\r\n");
      EXPECT_TRUE(qmtest::contains(qmtest::readFile(db->s.dir / "PKG_RATES_BODY.sql"),
                                   "create or replace package body PKG_RATES is\r\n"));
    } else {
      EXPECT_TRUE(qmtest::contains(text, "show errors package body PKG_RATES;\r\n"));
    }
  }
}

// The warnings: a reference that closes a cycle (once, in the pass that
// holds its unit) and a needed unit the reference rows do not hold.
TEST_F(Plsql, CyclesAndLackingUnitsAreWarnedAbout) {
  tSession ses(*db, {"FEEDBACK=0"});
  qmtest::tCaptureStream cap(gOut);
  writeBoth(ses);
  const std::string s = cap.sText();
  struct {
    const char* szWhat;
    std::string sPiece;
    int iTimes;
  } const kCases[] = {
      {"cycle of the first pass", "PL/SQL の参照が循環しています。package PKG_B が参照する package PKG_A", 1},
      {"cycle of the second pass", "PL/SQL の参照が循環しています。package PKG_Y が参照する package PKG_X", 1},
      {"a unit the reference rows lack", "function F_GONE は APLDDT02 の参照行にありません。", 1},
      {"no other cycle", "循環しています", 2},
  };
  for (const auto& k : kCases) {
    int n = 0;
    for (size_t at = s.find(k.sPiece); at != std::string::npos; at = s.find(k.sPiece, at + 1)) n++;
    EXPECT_EQ(n, k.iTimes) << k.szWhat << ":\n" << s;
  }
}

// The text of one unit in a script of units (from its header on).
std::string unitText(const std::string& text, const std::string& sHeaderName) {
  size_t at = text.find(". " + sHeaderName + "\r\n");
  if (at == std::string::npos) return "<no unit " + sHeaderName + ">";
  size_t end = text.find("/*\r\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The rules of one unit's text, one case each.
TEST_F(Plsql, EachRuleOfAUnitsText) {
  tSession ses(*db, {"FEEDBACK=0"});
  const std::string text = writeBoth(ses);
  struct {
    const char* szWhat;
    const char* szUnit;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"create or replace before the first line", "PKG_RATES_BODY", "create or replace package body PKG_RATES is\r\n", true},
      {"blank lines kept", "PKG_RATES_BODY", "is\r\n\r\n  function rate return number is\r\n  begin\r\n\r\n\r\n", true},
      {"blanks inside a literal kept", "PKG_RATES_BODY", "PKG_UTIL.log('rate  asked');\r\n", true},
      {"show errors with the lower-case type", "PKG_RATES_BODY", "end;\r\n/\r\nshow errors package body PKG_RATES;\r\n", true},
      {"one slash line for a text that has one", "P_SLASH", "  null;\r\nend;\r\n/\r\nshow errors procedure P_SLASH;\r\n", true},
      {"no source", "P_NOSRC", "-- No PL/SQL source codes.\r\n", true},
      {"no slash without source", "P_NOSRC", "\r\n/\r\n", false},
      {"a single-line unit", "F_LEAF", "create or replace function F_LEAF return number is begin return 1; end;\r\n/\r\n", true},
      {"grants after the unit", "PKG_RATES", "show errors package PKG_RATES;\r\ngrant EXECUTE on PKG_RATES to HR;\r\n", true},
      {"audit options after the unit", "F_TAX", "audit execute on F_TAX", true},
  };
  for (const auto& k : kCases) {
    std::string s = unitText(text, k.szUnit);
    EXPECT_EQ(s.find(k.sPiece) != std::string::npos, k.bPresent) << k.szWhat << ":\n" << s;
  }
}

// With the source bit of SQLFMT a unit whose "begin" .. "end;" stand on
// one line is reflowed; without the bit, or for other units, the text is
// as stored.
TEST_F(Plsql, FormattedOnlyWithTheSourceBit) {
  tSession ses(*db, {"FEEDBACK=0"});
  const std::string sPlain = writeBoth(ses);
  const std::string sFmt = writeBoth(ses, nullptr, 0x1000);
  const std::string sOther = writeBoth(ses, nullptr, 0x2000);
  EXPECT_EQ(sOther, sPlain);
  EXPECT_NE(unitText(sFmt, "F_LEAF"), unitText(sPlain, "F_LEAF"));
  for (const char* szUnit : {"F_TAX", "PKG_RATES"})
    EXPECT_EQ(unitText(sFmt, szUnit), unitText(sPlain, szUnit)) << szUnit;
  const std::string s = unitText(sFmt, "F_LEAF");
  EXPECT_TRUE(qmtest::contains(s, "create or replace function F_LEAF")) << s;
  EXPECT_TRUE(qmtest::contains(s, "\r\n/\r\nshow errors function F_LEAF;\r\n")) << s;
}

// With METADIV: the header and the include line in the main script, the
// unit in its own file; a body's file carries "_BODY", and a unit named
// like another's body file gets a file of its own.
TEST(PlsqlMetaDiv, AFileForEachUnit) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.source("SCOTT", "P", "PACKAGE", {"package P is\n", "end;\n"});
  fx.source("SCOTT", "P", "PACKAGE BODY", {"package body P is\n", "end;\n"});
  fx.source("SCOTT", "P_BODY", "PROCEDURE", {"procedure P_BODY is begin null; end;\n"});
  fx.dependency("SCOTT", "P", "PACKAGE BODY", "SCOTT", "P", "PACKAGE");
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  tScript out(ses.dir / "meta.sql");
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  ASSERT_EQ(rcReserveMetaDivName(oMetaDiv, "meta.sql"), 0);
  {
    tPasses p(ses, &out.fp);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.rcPass(ses, &out.fp, 1, oMetaDiv), 0);
    uint64_t iFiles = 0;
    for (const char* f : {"P.sql", "P_BODY.sql", "P_BODY_2.sql"}) iFiles += fs::file_size(ses.dir / f);
    EXPECT_EQ(p.iBytes, iFiles);
  }
  vMetaDiv(&oMetaDiv);
  const std::string text = out.text();
  // level 1: P, P_BODY (procedure); level 2: the body of P
  EXPECT_EQ(text,
            "/*\r\n * Plss: 000001. P\r\n */\r\n@@P.sql;\r\n"
            "/*\r\n * Plss: 000002. P_BODY\r\n */\r\n@@P_BODY.sql;\r\n"
            "/*\r\n * Plss: 000003. P_BODY\r\n */\r\n@@P_BODY_2.sql;\r\n");
  EXPECT_EQ(qmtest::readFile(ses.dir / "P_BODY.sql"),
            "create or replace procedure P_BODY is begin null; end;\r\n/\r\nshow errors procedure P_BODY;\r\n");
  EXPECT_EQ(qmtest::readFile(ses.dir / "P_BODY_2.sql"),
            "create or replace package body P is\r\nend;\r\n/\r\nshow errors package body P;\r\n");
}

// "show errors" names the unit, view or trigger as its create statement
// does: quoted under NMENCLS, so that SQL*Plus shows the errors of that very
// object (unquoted, a name in lower case or with a blank names another one
// or none). Whole scripts, as a process.
TEST(ShowErrors, NamesTheObjectAsItsCreateStatementDoes) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.source("SCOTT", "my proc", "PROCEDURE", {"procedure \"my proc\" is begin null; end;\n"});
  fx.source("SCOTT", "Pkg", "PACKAGE", {"package \"Pkg\" is\n", "end;\n"});
  fx.source("SCOTT", "Pkg", "PACKAGE BODY", {"package body \"Pkg\" is\n", "end;\n"});
  fx.dependency("SCOTT", "Pkg", "PACKAGE BODY", "SCOTT", "Pkg", "PACKAGE");
  fx.table("SCOTT", "T1").column("ID", "NUMBER", false);
  fx.trigger("SCOTT", "trg one", "T1");
  fx.view("SCOTT", "v low", "select ID from {SCOTT.T1}");
  tStandin db(fx);
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    std::vector<std::string> vLines;
  } const kCases[] = {
      {"quoted with NMENCLS",
       {"NMENCLS=1"},
       {"show errors procedure \"my proc\";", "show errors package \"Pkg\";", "show errors package body \"Pkg\";",
        "show errors trigger \"trg one\";", "show errors view \"v low\";"}},
      {"as they stand without",
       {},
       {"show errors procedure my proc;", "show errors package Pkg;", "show errors package body Pkg;",
        "show errors trigger trg one;", "show errors view v low;"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    metatest::tScriptRun g = metatest::runGetmeta(db, c.vEnv);
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    std::vector<std::string> vGot;
    for (size_t p = g.script.find("show errors "); p != std::string::npos; p = g.script.find("show errors ", p + 1))
      vGot.push_back(g.script.substr(p, g.script.find("\r\n", p) - p));
    std::sort(vGot.begin(), vGot.end());
    std::vector<std::string> vWant = c.vLines;
    std::sort(vWant.begin(), vWant.end());
    EXPECT_EQ(vGot, vWant);
  }
}

// A source line that SQL*Plus would run as a command is warned about (the
// unit is written all the same).
TEST(PlsqlCommandLines, AreWarnedAbout) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.source("SCOTT", "P_CMD", "PROCEDURE",
            {"procedure P_CMD is\n", "  s varchar2(9) := '\n", ".\n", "#host\n", "/\n", "';\n",
             "begin null; -- a PL/SQL line ending in a semicolon ends nothing;\n", "end;\n"});
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  qmtest::tCaptureStream cap(gOut);
  const std::string text = writeBoth(ses);
  EXPECT_TRUE(qmtest::contains(text, "'\r\n.\r\n#host\r\n/\r\n';\r\n")) << text;
  for (const char* szLine : {"3 行目 \".\"", "4 行目 \"#host\"", "5 行目 \"/\""})
    EXPECT_TRUE(qmtest::contains(cap.sText(), std::string("Warning - procedure P_CMD のソースの ") + szLine))
        << cap.sText();
  EXPECT_FALSE(qmtest::contains(cap.sText(), "7 行目")) << cap.sText();
}

// Ctrl-C: once the continue flag is clear, neither the source reader nor
// a pass writes anything.
TEST_F(Plsql, AnInterruptionWritesNothingMore) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "pls.sql");
  cFile* fp = out.fp;
  tPasses p(ses, &fp);
  ASSERT_EQ(p.rc, 0);
  cOutputOrderPls* o = nullptr;
  ASSERT_EQ(rcOutputOrderPls(&o, ses.svc, &fp, nullptr, nullptr, p.m.oPrivs, p.m.oOpts, p.m.oTrail, 0, p.oSource), 0);
  EXPECT_EQ(metatest::captureInterruptedWrite(&fp, ses.dir / "w.sql", [&] {
              rc_t rc = rcRptAllSource(p.oSource, "F_TAX", "function");
              return rc == 0 ? rcRptOutputOrderPls(o) : rc;
            }),
            "");
  vOutputOrderPls(&o);
  EXPECT_EQ(out.text(), "");
}

// Values too long: a source line the reader's field cannot hold, a name
// or type the statement's binds cannot hold; each fails with 26 and its
// message, nothing is cut.
TEST(PlsqlBadInput, TooLongValuesFailWith26) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.source("SCOTT", "P_LONG", "PROCEDURE", {"procedure P_LONG is\n", std::string(4001, 'x') + "\n"});
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  tScript out(ses.dir / "pls.sql");
  cFile* fp = out.fp;
  tPasses p(ses, &fp);
  ASSERT_EQ(p.rc, 0);
  struct {
    const char* szWhat;
    std::string sName, sType;
    const char* szMessage;
  } const kCases[] = {
      {"source line", "P_LONG", "procedure", "rcAllSource.szText"},
      {"name", std::string(129, 'N'), "procedure", "rcRptAllSource.szObjectName"},
      {"type", "P_LONG", std::string(31, 't'), "rcRptAllSource.szObjectType"},
  };
  for (const auto& k : kCases) {
    qmtest::tCaptureStream cap(gOut);
    rc_t rc = 0;
    std::string text = metatest::captureWrite(
        &fp, ses.dir / "w.sql", [&] { return rcRptAllSource(p.oSource, k.sName.c_str(), k.sType.c_str()); }, &rc);
    metatest::vResumeWork();
    EXPECT_EQ(rc, 26) << k.szWhat;
    EXPECT_EQ(text, "") << k.szWhat;
    EXPECT_TRUE(qmtest::contains(cap.sText(), k.szMessage)) << k.szWhat << ":\n" << cap.sText();
  }
}

// A script that cannot be written: the pass ends with 7.
TEST_F(Plsql, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "pls.sql");
  cFile* fp = out.fp;
  tPasses p(ses, &fp);
  ASSERT_EQ(p.rc, 0);
  for (uint32_t iPass : {0u, 1u}) {
    const std::string sFill(65535, '-');
    rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
      rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
      return rcFill == 0 ? p.rcPass(ses, &fp, iPass) : rcFill;
    });
    EXPECT_EQ(rc, 7) << "pass " << iPass;
    metatest::vResumeWork();
  }
}

}  // namespace
