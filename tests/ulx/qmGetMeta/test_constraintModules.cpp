// The constraint modules on the stand-in, in this process: the column lists
// of keys (cAllConsColumns), the enable statements of the enabled keys
// (cEffectiveKeyCons) and the foreign-key clauses (cConsOfFKey), made as
// getmeta makes them. For each table of a small schema the writers run in
// the order of the per-table block and the text is compared with a golden
// fragment, also with rows shuffled and with NMENCLS and PRINTCOLID.
// Beside the goldens: keys are created "disable novalidate" (a disabled
// validated key forbids the load), a unique key with a server-made name is
// enabled by its columns, a key to another schema names its parent owner-
// qualified and never takes the columns of a same-named key of ours, the
// modes of the first comma, a second call, values too long for their
// fields (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keysFixture.h"
#include "metaTest.h"
#include "qmGolden.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/ulxFuncs.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

const char* const kTables[] = {"DEPT", "EMP", "ORDERS", "ORDER_ITEMS", "PROJ"};

// The constraint copy APLDDT03 of the whole schema, as getmeta refreshes it.
rc_t rcRefreshConstraintCopy(cOciSvc* o) {
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, o, bCur ? "Z" : "A"); }, rcPushAndPullAplddT03);
}

// The modules of getmeta (or getfkrb), made and freed in their order.
struct tConsModules {
  cAllConsColumns* oKey = nullptr;
  cAllConsColumns* oRef = nullptr;
  cEffectiveKeyCons* oEff = nullptr;
  cConsOfFKey* oFKey = nullptr;
  rc_t rc = 0;
  tConsModules(cOciSvc* svc, cFile** pFp, tExecFunc fn = rcGetMeta) {
    rc = rcAllConsColumns(&oKey, svc, pFp, fn, 1);
    if (rc == 0) rc = rcAllConsColumns(&oRef, svc, pFp, fn, 0);
    if (rc == 0) rc = rcEffectiveKeyCons(&oEff, svc, pFp, fn, oKey);
    if (rc == 0) rc = rcConsOfFKey(&oFKey, svc, pFp, fn, 0, oKey, oRef);
  }
  ~tConsModules() {
    vConsOfFKey(&oFKey);
    vEffectiveKeyCons(&oEff);
    vAllConsColumns(&oRef);
    vAllConsColumns(&oKey);
  }
};

// A connection with the constraint copy refreshed as getmeta refreshes it,
// a scratch script (a name in the database's directory, or a path) and the
// modules writing into it.
struct tConsRun {
  tSession ses;
  rc_t rcCopy;
  tScript out;
  tConsModules m;
  tConsRun(tStandin& db, const std::string& szScript, const std::vector<std::string>& vEnv = {},
           const std::string& szRelease = "1101")
      : ses(db, vEnv, szRelease),
        rcCopy(rcRefreshConstraintCopy(ses.svc)),
        out(szScript[0] == '/' ? std::filesystem::path(szScript) : ses.dir / szScript),
        m(ses.svc, &out.fp) {}
  bool bReady() const { return rcCopy == 0 && m.rc == 0; }
};

class ConstraintModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(metatest::keysFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;

  // Per table: the foreign keys as clauses of their own, the enable
  // statements of the primary and unique keys, then of the foreign keys.
  static std::string perTable(const std::vector<std::string>& vEnv) {
    tConsRun r(*db, "cons.sql", vEnv);
    EXPECT_TRUE(r.bReady());
    if (!r.bReady()) return "";
    for (const char* t : kTables) {
      EXPECT_EQ(rcRptConsOfFKey(r.m.oFKey, t, 1), 0) << t;
      EXPECT_EQ(rcRptEffectiveKeyCons(r.m.oEff, t, "1"), 0) << t;
      EXPECT_EQ(rcRptEffectiveKeyCons(r.m.oEff, t, "2"), 0) << t;
    }
    return r.out.text();
  }
};
tStandin* ConstraintModules::db = nullptr;

TEST_F(ConstraintModules, PerTableGolden) {
  struct {
    std::vector<std::string> env;
    const char* szGolden;
  } const kCases[] = {
      {{}, "constraints.sql"},
      {{metatest::kShuffled}, "constraints.sql"},
      {{"NMENCLS=1", "PRINTCOLID=1"}, "constraints_quoted.sql"},
      {{"NMENCLS=1", "PRINTCOLID=1", metatest::kShuffled}, "constraints_quoted.sql"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szGolden);
    qmtest::expectGolden(perTable(c.env), "ulx/qmGetMeta", c.szGolden);
  }
}

// What the per-table text must and must not hold, each line a fault that
// would break the replay (checked on the text; nothing is replayed here).
TEST_F(ConstraintModules, TextHoldsWhatAReplayNeedsAndNothingThatBreaksIt) {
  std::string text = perTable({});
  struct {
    const char* szWhat;
    std::string szText;
    bool bPresent;
  } const kCases[] = {
      {"keys are created disabled, not validated", ") not deferrable initially immediate disable novalidate\r\n", true},
      {"never disabled and validated", "disable validate", false},
      {"the delete rule in lower case", "  ) on delete cascade deferrable initially deferred disable novalidate\r\n",
       true},
      {"set null", "  ) on delete set null not deferrable", true},
      {"a server-named unique key by its columns", "  enable validate unique (BADGE, ENAME) \r\n", true},
      {"a server-named primary key as such", "alter table EMP\r\n  enable validate primary key \r\n", true},
      {"never the server's name of a unique key", "enable validate constraint SYS_C", false},
      {"a key not validated is enabled so",
       "alter table ORDER_ITEMS\r\n  enable novalidate constraint FK_ITEMS_ORDER \r\n;\r\n", true},
      {"the disabled key is not enabled", "constraint FK_EMP_BUDDY \r\n", false},
      {"another schema's parent, owner-qualified", "  ) references HR.DEPT\r\n  ( REGION\r\n  , DEPT_CODE\r\n", true},
      {"our same-named key never answers for it", "  ) references DEPT\r\n  ( REGION", false},
      {"a self-reference", "  ( MGR\r\n  ) references EMP\r\n  ( EMPNO\r\n", true},
      {"a composite key, columns in position order",
       "  ( ORDER_ID\r\n  , ORDERED\r\n  ) references ORDERS\r\n  ( ORDER_ID\r\n  , ORDERED\r\n", true},
      {"a table without foreign keys", "-- No Effective FK constraints.\r\n", true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(qmtest::contains(text, c.szText), c.bPresent) << c.szWhat << "\n" << text;
}

// Mode 1 writes no comma before the first clause, mode 0 one before every
// clause; a second call writes nothing, a second enable the comment line.
TEST_F(ConstraintModules, ModesAndSecondCalls) {
  tConsRun r(*db, "modes.sql");
  ASSERT_TRUE(r.bReady());
  ASSERT_EQ(rcRptConsOfFKey(r.m.oFKey, "EMP", 0), 0);
  ASSERT_EQ(rcRptConsOfFKey(r.m.oFKey, "EMP", 0), 0);
  ASSERT_EQ(rcRptConsOfFKey(r.m.oFKey, "ORDER_ITEMS", 1), 0);
  ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "DEPT", "1"), 0);
  ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "DEPT", "1"), 0);
  ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "DEPT", "3"), 0);
  std::string text = r.out.text();
  EXPECT_EQ(text.find(", constraint FK_EMP_BUDDY"), 0u) << text;
  EXPECT_TRUE(qmtest::contains(text, ", constraint FK_EMP_DEPT "));
  EXPECT_TRUE(qmtest::contains(text, ", constraint FK_EMP_MGR "));
  EXPECT_TRUE(qmtest::contains(text, "disable novalidate\r\n constraint FK_ITEMS_ORDER "));
  EXPECT_EQ(qmtest::occurrences(text, "FK_EMP_DEPT"), 1u);
  EXPECT_TRUE(qmtest::contains(text,
                               "alter table DEPT\r\n  enable validate constraint PK_DEPT \r\n"
                               "  enable validate constraint UK_DEPT_DNAME \r\n;\r\n"
                               "-- No Effective PK or AK constraints.\r\n"
                               "-- Unexpected constraint type 3.\r\n"))
      << text;
}

// The lead of a statement around the clauses comes only with a clause.
TEST_F(ConstraintModules, TheLeadComesWithTheFirstClause) {
  tConsRun r(*db, "lead.sql");
  ASSERT_TRUE(r.bReady());
  struct {
    const char* szTable;
    uint32_t iClauses;
  } const kCases[] = {{"DEPT", 0}, {"ORDER_ITEMS", 1}, {"EMP", 4}, {"EMP", 0}};
  for (const auto& c : kCases) {
    uint32_t n = 99;
    ASSERT_EQ(rcRptConsOfFKey(r.m.oFKey, c.szTable, 1, "<lead>", &n), 0);
    EXPECT_EQ(n, c.iClauses) << c.szTable;
  }
  std::string text = r.out.text();
  EXPECT_EQ(text.find("<lead> constraint FK_ITEMS_ORDER "), 0u) << text;
  EXPECT_TRUE(qmtest::contains(text, "disable novalidate\r\n<lead> constraint FK_EMP_BUDDY ")) << text;
  EXPECT_EQ(qmtest::occurrences(text, "<lead>"), 2u) << text;
}

// A key that the object's own statement creates enabled is taken out
// without a word; the others of its table stay.
TEST_F(ConstraintModules, AKeyTakenOutIsNotEnabled) {
  tConsRun r(*db, "removed.sql");
  ASSERT_TRUE(r.bReady());
  vRemoveEffectiveKeyCons(r.m.oEff, "PK_ORDERS");
  vRemoveEffectiveKeyCons(r.m.oEff, "PK_DEPT");
  vRemoveEffectiveKeyCons(r.m.oEff, "NO_SUCH_KEY");
  ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "ORDERS", "1"), 0);
  ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "DEPT", "1"), 0);
  EXPECT_EQ(r.out.text(),
            "-- No Effective PK or AK constraints.\r\n"
            "alter table DEPT\r\n  enable validate constraint UK_DEPT_DNAME \r\n;\r\n");
}

// The primary key of an index-organised table is made enabled by the
// table's own statement: getmeta never enables it again, in every release;
// its other keys are enabled as usual.
TEST_F(ConstraintModules, TheKeyOfAnIndexOrganisedTable) {
  for (const char* szRelease : {"0801", "0900", "1001", "1101"}) {
    tConsRun r(*db, "iot.sql", {}, szRelease);
    ASSERT_TRUE(r.bReady());
    ASSERT_EQ(rcRptEffectiveKeyCons(r.m.oEff, "IOT1", "1"), 0);
    EXPECT_EQ(r.out.text(), "alter table IOT1\r\n  enable validate constraint UK_IOT1_CODE \r\n;\r\n") << szRelease;
  }
}

// The referenced columns stay for the next foreign key; the own columns
// are taken.
TEST_F(ConstraintModules, ColumnListsKeepOrTakeTheirRows) {
  tConsRun r(*db, "cols.sql", {"PRINTCOLID=1"});
  ASSERT_TRUE(r.bReady());
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(rcRptAllConsColumns(r.m.oRef, "EMP", "PK", "NOBODY"), 0);
    ASSERT_EQ(rcRptAllConsColumns(r.m.oRef, "ORDERS", "PK_ORDERS"), 0);
    ASSERT_EQ(rcRptAllConsColumns(r.m.oKey, "EMP", "FK_EMP_DEPT"), 0);
  }
  EXPECT_EQ(r.out.text(),
            "  ( /* 0001 */ ORDER_ID\r\n  , /* 0002 */ ORDERED\r\n  ( /* 0005 */ DEPTNO\r\n"
            "  ( /* 0001 */ ORDER_ID\r\n  , /* 0002 */ ORDERED\r\n");
}

// getfkrb's statements: the foreign keys pointing at keys of the schema,
// and the enable statements of exactly those.
TEST_F(ConstraintModules, TheStatementsOfGetfkrb) {
  tSession ses(*db, {"LISTTABLE=DEPT,ORDERS"});
  int32_t n = 0;
  ASSERT_EQ(rcGetAplddt01(ses.svc, &n), 0);
  ASSERT_EQ(rcRefreshSnap(
                ses.svc, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, ses.svc, bCur ? "Z" : "B"); },
                rcPushAndPullAplddT03),
            0);
  tScript out(ses.dir / "fkrb.sql");
  tConsModules m(ses.svc, &out.fp, rcGetFkrb);
  ASSERT_EQ(m.rc, 0);
  for (const char* t : {"EMP", "ORDER_ITEMS", "PROJ"}) {
    ASSERT_EQ(rcRptConsOfFKey(m.oFKey, t, 1), 0);
    ASSERT_EQ(rcRptEffectiveKeyCons(m.oEff, t, "2"), 0);
  }
  std::string text = out.text();
  EXPECT_TRUE(qmtest::contains(text, " constraint FK_EMP_DEPT                      foreign key \r\n  ( DEPTNO\r\n"
                                     "  ) references DEPT\r\n  ( DEPTNO\r\n"))
      << text;
  EXPECT_TRUE(qmtest::contains(text, "-- No Effective FK constraints in PROJ.\r\n")) << text;
  EXPECT_FALSE(qmtest::contains(text, "HR")) << text;
  EXPECT_TRUE(qmtest::contains(text, "alter table ORDER_ITEMS\r\n  enable novalidate constraint FK_ITEMS_ORDER")) << text;
}

// A name longer than its field fails with 26 where it is first read;
// nothing is cut. A constraint's name is first read by the constraint copy
// (which would otherwise hold it cut to 30 bytes), a column's name by the
// column module.
TEST(ConstraintModulesTooLong, AValueTooLongFailsWith26) {
  const std::string szLong(40, 'K');
  struct {
    const char* szWhat;
    std::string szCons, szCol;
    rc_t rcCopy;
    const char* szNamed;
  } const kCases[] = {
      {"constraint name", szLong, "PID", 26, "整合性制約情報-A.szConstraintName"},
      {"column name", "FK_C_P", szLong, 0, "rcAllConsColumns"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    ocifx::Fixture fx = metatest::baseFixture();
    fx.table("SCOTT", "P").column("ID", "NUMBER", false).primaryKey("PK_P", {"ID"});
    fx.table("SCOTT", "C").column(c.szCol, "NUMBER").foreignKey(c.szCons, {c.szCol}, "P", {"ID"});
    tStandin db(fx);
    tSession ses(db);
    tScript out(ses.dir / "long.sql");
    qmtest::tCaptureStdout cap(gOut);
    EXPECT_EQ(rcRefreshConstraintCopy(ses.svc), c.rcCopy);
    if (c.rcCopy == 0) {
      cAllConsColumns* oKey = nullptr;
      EXPECT_EQ(rcAllConsColumns(&oKey, ses.svc, &out.fp, rcGetMeta, 1), 26);
      vAllConsColumns(&oKey);
    }
    std::string sOut = cap.sStop();
    EXPECT_TRUE(qmtest::contains(sOut, c.szNamed)) << sOut;
    EXPECT_TRUE(qmtest::contains(sOut, "最大長(30 バイト)を超えて 40 バイト")) << sOut;
    EXPECT_EQ(out.text(), "");
    metatest::vResumeWork();
  }
}

// A clause that cannot be written ends with 7.
TEST_F(ConstraintModules, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tConsRun r(*db, "/dev/full");
  ASSERT_NE(r.out.fp, nullptr);
  ASSERT_TRUE(r.bReady());
  rc_t rc = 0;
  // Enough clauses to pass the write cache.
  for (int k = 0; k < 2000 && rc == 0; k++) rc = rcRptEffectiveKeyCons(r.m.oEff, "NONE", "1");
  EXPECT_EQ(rc, 7);
}

}  // namespace
