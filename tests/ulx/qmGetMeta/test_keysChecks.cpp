// The key and check constraint modules of the per-table block on the
// stand-in, in this process: the referenced tables (cParentWithChild), the
// primary and unique keys (cConsOfAKey) and the checks (cConsOfCheck), made
// as getmeta makes them. For each table of a small schema the writers run
// in the order of the per-table block and the text is compared with a
// golden fragment, also with rows shuffled and with NMENCLS and PRINTCOLID.
// Beside the goldens: the cleaning of check conditions (blanks inside
// quotes stay), only the exact NOT NULL form is left out, keys and
// disabled checks are created "disable novalidate", a table's keys come
// primary first and then by name, the alter table form, second calls,
// a key taken out unwritten, values too long for their fields (26) and a
// failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "metaShape.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulx/cAplddT/cAplddT02.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cConsOfAKey.h"
#include "ulx/qmGetMeta/cConsOfCheck.h"
#include "ulx/qmGetMeta/cParentWithChild.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)", false)
      .column("LOC", "VARCHAR2(13)")
      .unique("UK_DEPT_DNAME", {"DNAME"})
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .unique("", {"LOC", "DNAME"})
      .unique("UK_DEPT_A", {"LOC"})
      .check("CK_DEPT_LOC", "LOC IN ('A  B',   'C')")
      .check("", "DEPTNO   >   0");
  fx.table("SCOTT", "ITEMS")
      .column("ID", "NUMBER(9)", false)
      .column("QTY", "NUMBER(9)")
      .column("REF", "VARCHAR2(10)")
      .column("DEPTNO", "NUMBER(2)")
      .primaryKey("PK_ITEMS", {"ID"})
      .foreignKey("FK_ITEMS_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .check("CK_ITEMS_QTY_REF", "QTY > 0 OR REF IS NOT NULL")
      .check("CK_ITEMS_LINES", "\n  QTY  <  1000\n   \n\n  AND  REF <> 'x  y'\n")
      .check("CK_ITEMS_OFF", "QTY < 10")
      .disable("CK_ITEMS_OFF")
      .constraintAttrs("CK_ITEMS_OFF", {{"VALIDATED", std::string("VALIDATED")}})
      .check("CK_ITEMS_DEFER", "REF IS NULL OR QTY IS NOT NULL")
      .deferrable("CK_ITEMS_DEFER", true);
  fx.table("SCOTT", "IOT1")
      .column("ID", "NUMBER", false)
      .column("CODE", "VARCHAR2(8)")
      .primaryKey("PK_IOT1", {"ID"})
      .unique("UK_IOT1_CODE", {"CODE"})
      .organizationIndex();
  fx.table("SCOTT", "LONELY").column("A", "NUMBER(4)", false);
  return fx;
}

const char* const kTables[] = {"DEPT", "IOT1", "ITEMS", "LONELY"};

// The reference rows of the tables, as getmeta refreshes them (without
// DEPENDENT's extra text).
rc_t rcRefreshTableReferences(cOciSvc* o) {
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, o, bCur ? "1" : "A", 0); }, rcPushAndPullAplddT02);
}

// The modules, made as getmeta makes them (the column module just before
// the keys that read it), freed in the reverse order.
struct tKeyMods {
  cAllConsColumns* oKey = nullptr;
  cParentWithChild* oParent = nullptr;
  cConsOfCheck* oCheck = nullptr;
  cConsOfAKey* oAKey = nullptr;
  rc_t rc = 0;
  // bRefresh: refresh the work tables first, as getmeta does.
  tKeyMods(cOciSvc* svc, cFile** pFp, bool bRefresh = true) {
    if (bRefresh) rc = metatest::rcRefreshConstraintCopy(svc);
    if (rc == 0 && bRefresh) rc = rcRefreshTableReferences(svc);
    if (rc == 0) rc = rcParentWithChild(&oParent, svc, pFp);
    if (rc == 0) rc = rcConsOfCheck(&oCheck, svc, pFp);
    if (rc == 0) rc = rcAllConsColumns(&oKey, svc, pFp, rcGetMeta, 1);
    if (rc == 0) rc = rcConsOfAKey(&oAKey, svc, pFp, oKey);
  }
  ~tKeyMods() {
    vConsOfAKey(&oAKey);
    vConsOfCheck(&oCheck);
    vParentWithChild(&oParent);
    vAllConsColumns(&oKey);
  }
};

struct tKeyRun {
  tSession ses;
  tScript out;
  tKeyMods m;
  tKeyRun(tStandin& db, const std::string& szScript, const std::vector<std::string>& vEnv = {})
      : ses(db, vEnv), out(ses.dir / szScript), m(ses.svc, &out.fp) {}
};

// The pieces of the per-table block these modules write: the drop
// statement, the keys (an index-organized table's primary key enabled)
// and the checks inside the create statement.
std::string perTable(tSession& ses) {
  tScript out(ses.dir / "keys.sql");
  tKeyMods m(ses.svc, &out.fp);
  EXPECT_EQ(m.rc, 0);
  if (m.rc != 0) return "";
  for (const char* t : kTables) {
    EXPECT_EQ(rcMetaPrintf(out.fp, "drop table %s", t), 0);
    EXPECT_EQ(rcRptParentWithChild(m.oParent, t), 0) << t;
    EXPECT_EQ(rcMetaPrintf(out.fp, ";\r\ncreate table %s\r\n( ...\r\n", t), 0);
    EXPECT_EQ(rcRptConsOfAKey(m.oAKey, t, strcmp(t, "IOT1") == 0 ? 0 : -1, 0), 0) << t;
    EXPECT_EQ(rcRptConsOfCheck(m.oCheck, t), 0) << t;
    EXPECT_EQ(rcMetaPuts(out.fp, ") ;\r\n"), 0);
  }
  return out.text();
}

class KeysChecks : public metatest::tStandinSuite<schema> {};

TEST_F(KeysChecks, PerTableGolden) {
  metatest::expectGoldenInAnyOrder(*db, {}, "1101", "keys_checks.sql", perTable);
  metatest::expectGoldenInAnyOrder(*db, {"NMENCLS=1", "PRINTCOLID=1"}, "1101", "keys_checks_quoted.sql", perTable);
}

// What the text must and must not hold, each line a fault that would break
// the replay or change the object (checked on the text; nothing is
// replayed here).
TEST_F(KeysChecks, TextHoldsWhatAReplayNeedsAndNothingThatBreaksIt) {
  tSession ses(*db);
  std::string text = perTable(ses);
  struct {
    const char* szWhat;
    const char* szText;
    bool bPresent;
  } const kCases[] = {
      {"a referenced table is dropped with its children's keys", "drop table DEPT cascade constraints;\r\n", true},
      {"a table nobody references is dropped plainly", "drop table ITEMS;\r\n", true},
      {"keys are created disabled, not validated", "  ) not deferrable initially immediate disable novalidate\r\n",
       true},
      {"never disabled and validated", "disable validate", false},
      {"the primary key of an index-organized table is enabled",
       "primary key \r\n  ( ID\r\n  ) not deferrable initially immediate validate\r\n", true},
      {"blanks inside a literal stay", "( LOC IN ('A  B', 'C')\r\n", true},
      {"blanks outside quotes collapse", "( DEPTNO > 0\r\n", true},
      {"a check that ends in IS NOT NULL is written", "( QTY > 0 OR REF IS NOT NULL\r\n", true},
      {"the NOT NULL form is not", "IS NOT NULL\r\n  ) not deferrable initially immediate enable validate\r\n"
                                  ", constraint CK_ITEMS_QTY_REF", false},
      {"a column's NOT NULL is no check", "\"DNAME\" IS NOT NULL", false},
      {"lines of blanks go, blanks inside quotes stay", "QTY < 1000\r\n AND REF <> 'x  y'\r\n  ) ", true},
      {"a disabled check is not validated", "( QTY < 10\r\n  ) not deferrable initially immediate disable novalidate",
       true},
      {"a deferrable check", "  ) deferrable initially deferred enable validate\r\n", true},
      {"a server-made name in a comment", ", /* constraint SYS_C", true},
      {"a name of the user", ", constraint CK_DEPT_LOC                      check \r\n", true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(qmtest::contains(text, c.szText), c.bPresent) << c.szWhat << "\n" << text;
}

// A table's keys: the primary key first, then the unique keys by name
// (whatever order the server delivers); the checks by name.
TEST_F(KeysChecks, KeysComePrimaryFirstThenByName) {
  for (const char* szOrder : {"", metatest::kShuffled}) {
    tSession ses(*db, {szOrder});
    tScript out(ses.dir / "order.sql");
    tKeyMods m(ses.svc, &out.fp);
    ASSERT_EQ(m.rc, 0);
    ASSERT_EQ(rcRptConsOfAKey(m.oAKey, "DEPT", -1, 0), 0);
    std::string text = out.text();
    size_t pPk = text.find("PK_DEPT"), pA = text.find("UK_DEPT_A"), pD = text.find("UK_DEPT_DNAME"),
           pSys = text.find("SYS_C");
    ASSERT_NE(pPk, std::string::npos) << text;
    EXPECT_LT(pPk, pA) << text;
    EXPECT_LT(pA, pD) << text;
    EXPECT_NE(pSys, std::string::npos) << text;
    EXPECT_LT(pPk, pSys) << text;
  }
}

// Mode 1: an alter table statement of its own, the first key after two
// blanks; a second call writes nothing; a key taken out is not written;
// a table without keys writes nothing at all.
TEST_F(KeysChecks, TheAlterTableFormAndSecondCalls) {
  tKeyRun r(*db, "alter.sql");
  ASSERT_EQ(r.m.rc, 0);
  vRemoveConsOfAKey(r.m.oAKey, "UK_DEPT_A");
  vRemoveConsOfAKey(r.m.oAKey, "NO_SUCH_KEY");
  ASSERT_EQ(rcRptConsOfAKey(r.m.oAKey, "DEPT", -1, 1), 0);
  ASSERT_EQ(rcRptConsOfAKey(r.m.oAKey, "DEPT", -1, 1), 0);
  ASSERT_EQ(rcRptConsOfAKey(r.m.oAKey, "LONELY", -1, 1), 0);
  ASSERT_EQ(rcRptConsOfCheck(r.m.oCheck, "ITEMS"), 0);
  ASSERT_EQ(rcRptConsOfCheck(r.m.oCheck, "ITEMS"), 0);
  ASSERT_EQ(rcRptParentWithChild(r.m.oParent, "DEPT"), 0);
  ASSERT_EQ(rcRptParentWithChild(r.m.oParent, "DEPT"), 0);
  std::string text = r.out.text();
  EXPECT_EQ(text.find("alter table DEPT add\r\n  constraint PK_DEPT                          primary key \r\n"), 0u)
      << text;
  EXPECT_TRUE(qmtest::contains(text, "disable novalidate\r\n, constraint UK_DEPT_DNAME ")) << text;
  EXPECT_FALSE(qmtest::contains(text, "UK_DEPT_A")) << text;
  EXPECT_EQ(qmtest::occurrences(text, "alter table"), 1u) << text;
  EXPECT_EQ(qmtest::occurrences(text, "novalidate\r\n;\r\n"), 1u) << text;
  EXPECT_EQ(qmtest::occurrences(text, "check \r\n"), 4u) << text;
  EXPECT_EQ(qmtest::occurrences(text, " cascade constraints"), 1u) << text;
}

// The cleaning of a condition: blanks and line feeds outside quotes.
TEST(CheckConditions, BlanksCollapseOnlyOutsideQuotes) {
  struct {
    const char* szWhat;
    const char* szIn;
    const char* szOut;
  } const kCases[] = {
      {"runs of blanks", "A  >   0", "A > 0"},
      {"a literal keeps its blanks", "NAME <> 'A  B'", "NAME <> 'A  B'"},
      {"a quoted name keeps its blanks", "\"Mixed  Col\"  >  0", "\"Mixed  Col\" > 0"},
      {"a doubled quote inside a literal", "X = 'it''s  ok'  AND  Y = 1", "X = 'it''s  ok' AND Y = 1"},
      {"lines of blanks emptied, line feeds collapse", "A > 0\n   \n\t\n\nAND B > 0", "A > 0\nAND B > 0"},
      {"a line feed inside a literal stays", "X IN ('a\n\n  b')", "X IN ('a\n\n  b')"},
      {"one line feed at the end goes", "A > 0\n", "A > 0"},
      {"tabs are not collapsed", "A\t\t> 0", "A\t\t> 0"},
      {"indentation becomes one blank", "A > 0\n    AND B > 0", "A > 0\n AND B > 0"},
  };
  for (const auto& c : kCases) {
    std::string s = c.szIn;
    size_t n = iRemoveBlanks(s.data());
    EXPECT_EQ(std::string(s.c_str()), c.szOut) << c.szWhat;
    EXPECT_EQ(n, strlen(c.szOut)) << c.szWhat;
  }
}

// Only the exact form of a NOT NULL constraint is left out.
TEST(CheckConditions, OnlyTheExactNotNullFormIsLeftOut) {
  struct {
    const char* szText;
    bool bNotNull;
  } const kCases[] = {
      {"\"QTY\" IS NOT NULL", true},
      {"\"Mixed Col\" IS NOT NULL", true},
      {"QTY > 0 OR REF IS NOT NULL", false},
      {"\"QTY\" > 0 OR \"REF\" IS NOT NULL", false},
      {"\"QTY\" IS NOT NULL AND \"REF\" IS NOT NULL", false},
      {"QTY IS NOT NULL", false},
      {"\"\" IS NOT NULL", false},
      {"\"QTY\" IS NOT NULL ", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(bIsNotNullCondition(c.szText), c.bNotNull) << c.szText;
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut. (The work tables are refreshed from
// the dictionary first; the long value is then put into the row that the
// module reads.)
TEST(KeysChecksBadInput, TooLongValuesFailWith26) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "P").column("A", "NUMBER(4)", false).primaryKey("PK_P", {"A"}).check("CK_P", "A > 0");
  fx.table("SCOTT", "C").column("A", "NUMBER(4)").foreignKey("FK_C", {"A"}, "P", {"A"});
  const std::string sLong(31, 'N');
  struct {
    const char* szWhat;
    std::string szUpdate;
    const char* szField;
  } const kCases[] = {
      {"check name", "update APLDDT03 set constraint_name = '" + sLong + "' where constraint_name = 'CK_P'",
       "rcConsOfCheck.szConstraintName"},
      {"key name", "update APLDDT03 set constraint_name = '" + sLong + "' where constraint_name = 'PK_P'",
       "rcConsOfAKey.szConstraintName"},
      {"referenced table name", "update APLDDT02 set r_object_name = '" + sLong + "' where r_object_name = 'P'",
       "rcParentWithChild.szTableName"},
  };
  for (const auto& c : kCases) {
    tStandin db(fx);  // each case on a database of its own
    qmtest::tCaptureStream cap(gOut);
    rc_t rc = 0;
    {
      tSession ses(db);
      tScript out(ses.dir / "long.sql");
      ASSERT_EQ(metatest::rcRefreshConstraintCopy(ses.svc), 0);
      ASSERT_EQ(rcRefreshTableReferences(ses.svc), 0);
      ASSERT_EQ(rcRunWorkStmt(ses.svc, "test", nullptr, iExecute, 0, nullptr, nullptr, "%s", c.szUpdate.c_str()), 0)
          << cap.sText();
      tKeyMods m(ses.svc, &out.fp, false);
      rc = m.rc;
    }
    EXPECT_EQ(rc, 26) << c.szWhat;
    EXPECT_NE(cap.sText().find(c.szField), std::string::npos) << c.szWhat << ":\n" << cap.sText();
  }
}

// A script that cannot be written: each writer ends with 7 (the text
// before it fills the write cache, so the writer's own text meets the
// full device).
TEST_F(KeysChecks, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  struct {
    const char* szWhat;
    std::function<rc_t(tKeyMods&)> write;
  } const kCases[] = {
      {"keys", [](tKeyMods& m) { return rcRptConsOfAKey(m.oAKey, "DEPT", -1, 0); }},
      {"checks", [](tKeyMods& m) { return rcRptConsOfCheck(m.oCheck, "ITEMS"); }},
      {"cascade", [](tKeyMods& m) { return rcRptParentWithChild(m.oParent, "DEPT"); }},
  };
  for (const auto& c : kCases) {
    tKeyRun r(*db, "full.sql");
    ASSERT_EQ(r.m.rc, 0);
    const std::string sPad(65536 - 8, '-');
    cFile* oKept = r.out.fp;
    EXPECT_EQ(metatest::rcWriteToFullDevice(&r.out.fp,
                                            [&] {
                                              rc_t rc = rcMetaPuts(r.out.fp, sPad.c_str());
                                              return rc != 0 ? -rc : c.write(r.m);
                                            }),
              7)
        << c.szWhat;
    r.out.fp = oKept;
  }
}

}  // namespace
