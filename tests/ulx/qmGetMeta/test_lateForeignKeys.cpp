// The section of foreign keys after all tables (cTablesWithFk) on the
// stand-in, in this process, over the constraint modules made as getmeta
// makes them: per table with foreign keys an add statement of the keys no
// create statement wrote inline, then their enabling. Compared with a
// golden fragment (once more with shuffled rows). Beside the golden: keys
// to another schema and self-references; with DEPENDENT every key not
// written inline is still added (none lost, none twice) and a table whose
// keys were all inline gets no empty add statement; the per-object files
// "<table>_FK" of METADIV and a name that clashes; Ctrl-C between tables;
// a schema without foreign keys; a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interruptAt.h"
#include "keysFixture.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cTablesWithFk.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// The constraint copy refreshed and the modules of the section, made in
// getmeta's order; the foreign keys of the tables in vInline are written
// first, as a create statement writes them inline (mode 0).
struct tLateKeys {
  cAllConsColumns* oKey = nullptr;
  cAllConsColumns* oRef = nullptr;
  cEffectiveKeyCons* oEff = nullptr;
  cConsOfFKey* oFKey = nullptr;
  cTablesWithFk* oLate = nullptr;
  cMetaDiv* oMetaDiv = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tLateKeys(cOciSvc* svc, cFile** pFp, bool bMetaDiv = false) {
    rc = rcRefreshSnap(
        svc, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, svc, bCur ? "Z" : "A"); }, rcPushAndPullAplddT03);
    if (rc == 0 && bMetaDiv) rc = rcMetaDiv(&oMetaDiv);
    if (rc == 0) rc = rcAllConsColumns(&oKey, svc, pFp, rcGetMeta, 1);
    if (rc == 0) rc = rcAllConsColumns(&oRef, svc, pFp, rcGetMeta, 0);
    if (rc == 0) rc = rcEffectiveKeyCons(&oEff, svc, pFp, rcGetMeta, oKey);
    if (rc == 0) rc = rcConsOfFKey(&oFKey, svc, pFp, rcGetMeta, 0, oKey, oRef);
    if (rc == 0) rc = rcTablesWithFk(&oLate, svc, pFp, &iBytes, oMetaDiv, 0, oEff, oFKey);
  }
  ~tLateKeys() {
    vTablesWithFk(&oLate);
    vConsOfFKey(&oFKey);
    vEffectiveKeyCons(&oEff);
    vAllConsColumns(&oRef);
    vAllConsColumns(&oKey);
    vMetaDiv(&oMetaDiv);
  }
};

// The inline clauses of vInline's tables, then the section.
std::string writeSection(tSession& ses, const std::vector<std::string>& vInline = {}) {
  tScript out(ses.dir / "late.sql");
  tLateKeys m(ses.svc, &out.fp);
  if (m.rc != 0) return "modules: " + std::to_string(m.rc);
  for (const std::string& t : vInline) {
    EXPECT_EQ(rcMetaPrintf(out.fp, "-- inline in %s\r\n", t.c_str()), 0);
    EXPECT_EQ(rcRptConsOfFKey(m.oFKey, t.c_str(), 0), 0) << t;
  }
  EXPECT_EQ(iTablesWithFk(m.oLate), 3u);
  EXPECT_EQ(rcRptTablesWithFk(m.oLate), 0);
  return out.text();
}

ocifx::Fixture suiteSchema() { return metatest::keysFixture(); }
class LateForeignKeys : public metatest::tStandinSuite<suiteSchema> {};

TEST_F(LateForeignKeys, EveryTableWithForeignKeys) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "late_fkeys.sql",
                                   [](tSession& ses) { return writeSection(ses); });
}

// Keys to another schema and self-references are added after all tables,
// in the add statement of their table.
TEST_F(LateForeignKeys, OtherSchemasAndSelfReferences) {
  tSession ses(*db, {"FEEDBACK=0"});
  const std::string text = writeSection(ses);
  struct {
    const char* szWhat;
    std::string sPiece;
  } const kCases[] = {
      {"another schema's parent, owner-qualified",
       "alter table PROJ add\r\n( constraint FK_PROJ_HRDEPT                   foreign key \r\n"},
      {"its references line", "  ) references HR.DEPT\r\n"},
      {"a self-reference in its table's statement", "alter table EMP add\r\n( constraint FK_EMP_BUDDY"},
      {"the self-reference's parent", "  ( MGR\r\n  ) references EMP\r\n  ( EMPNO\r\n"},
      {"the statement closed", "disable novalidate\r\n);\r\n"},
      {"the keys enabled after the add", ");\r\nalter table ORDER_ITEMS\r\n  enable novalidate constraint FK_ITEMS_ORDER"},
  };
  for (const auto& k : kCases) EXPECT_TRUE(qmtest::contains(text, k.sPiece)) << k.szWhat << ":\n" << text;
}

// With DEPENDENT the create statements write some keys inline: every other
// key is still added here, each key is written exactly once, and a table
// whose keys were all inline gets its enabling but no (empty) add.
TEST_F(LateForeignKeys, KeysNotWrittenInlineAreAdded) {
  const char* const kKeys[] = {"FK_EMP_MGR", "FK_EMP_DEPT", "FK_EMP_DNAME", "FK_EMP_BUDDY", "FK_ITEMS_ORDER",
                               "FK_PROJ_HRDEPT"};
  struct {
    const char* szWhat;
    std::vector<std::string> vInline;
    std::vector<std::string> vAdded;
  } const kCases[] = {
      {"none inline", {}, {"EMP", "ORDER_ITEMS", "PROJ"}},
      {"one table inline", {"ORDER_ITEMS"}, {"EMP", "PROJ"}},
      {"all inline", {"EMP", "ORDER_ITEMS", "PROJ"}, {}},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0", "DEPENDENT=1"});
    const std::string text = writeSection(ses, k.vInline);
    for (const char* szKey : kKeys) {
      char szClause[80];
      snprintf(szClause, sizeof szClause, " constraint %-32s foreign key \r\n", szKey);
      EXPECT_EQ(qmtest::occurrences(text, szClause), 1u) << k.szWhat << ": " << szKey << "\n" << text;
    }
    for (const char* szTable : {"EMP", "ORDER_ITEMS", "PROJ"}) {
      bool bAdded = std::find(k.vAdded.begin(), k.vAdded.end(), szTable) != k.vAdded.end();
      EXPECT_EQ(qmtest::contains(text, std::string("alter table ") + szTable + " add\r\n("), bAdded)
          << k.szWhat << ": " << szTable << "\n" << text;
      EXPECT_TRUE(qmtest::contains(text, std::string(szTable) + "_FK\r\n */\r\n")) << k.szWhat << ": " << szTable;
      EXPECT_TRUE(qmtest::contains(text, std::string("alter table ") + szTable + "\r\n  enable "))
          << k.szWhat << ": " << szTable << "\n" << text;
    }
    EXPECT_FALSE(qmtest::contains(text, "add\r\n(\r\n")) << k.szWhat << "\n" << text;
    EXPECT_FALSE(qmtest::contains(text, "add\r\n();")) << k.szWhat << "\n" << text;
  }
}

// With DEPENDENT a create statement writes inline only the keys whose
// parent exists by then (here: EMP's references to EMP itself); EMP's
// other keys are added here, and the inline ones are not written again.
bool bSelfReference(void*, const char* szTableName, const char*, const char*, const char* szRTableName) {
  return std::string(szTableName) == szRTableName;
}

TEST_F(LateForeignKeys, TheKeysATableLeftAreAdded) {
  tSession ses(*db, {"FEEDBACK=0", "DEPENDENT=1"});
  tScript out(ses.dir / "late.sql");
  tLateKeys m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  uint32_t nInline = 0;
  ASSERT_EQ(rcMetaPuts(out.fp, "-- inline in EMP\r\n"), 0);
  ASSERT_EQ(rcRptConsOfFKeyInline(m.oFKey, "EMP", 0, bSelfReference, nullptr, &nInline), 0);
  EXPECT_EQ(nInline, 2u);
  ASSERT_EQ(rcRptTablesWithFk(m.oLate), 0);
  const std::string text = out.text();
  const size_t late = text.find("alter table EMP add\r\n(");
  ASSERT_NE(late, std::string::npos) << text;
  struct {
    const char* szKey;
    bool bInline;
  } const kCases[] = {
      {"FK_EMP_MGR", true}, {"FK_EMP_BUDDY", true}, {"FK_EMP_DEPT", false}, {"FK_EMP_DNAME", false}};
  for (const auto& k : kCases) {
    char szClause[80];
    snprintf(szClause, sizeof szClause, "constraint %-32s foreign key \r\n", k.szKey);
    EXPECT_EQ(qmtest::occurrences(text, szClause), 1u) << k.szKey << "\n" << text;
    EXPECT_EQ(text.find(szClause) < late, k.bInline) << k.szKey << "\n" << text;
  }
  // the first key added has no comma before it
  EXPECT_TRUE(qmtest::contains(text, "alter table EMP add\r\n( constraint FK_EMP_DEPT ")) << text;
}

// With METADIV each table's keys go to the file <table>_FK.sql, which the
// main script calls; a name the run gave out already gets a suffix.
TEST_F(LateForeignKeys, PerObjectFiles) {
  tSession ses(*db, {"FEEDBACK=0"});
  std::string main;
  {
    tScript out(ses.dir / "main.sql");
    tLateKeys m(ses.svc, &out.fp, true);
    ASSERT_EQ(m.rc, 0);
    ASSERT_EQ(rcReserveMetaDivName(m.oMetaDiv, "EMP_FK.sql"), 0);
    fs::remove(ses.dir / "EMP_FK.sql");
    EXPECT_EQ(rcRptTablesWithFk(m.oLate), 0);
    main = out.text();
  }
  EXPECT_TRUE(qmtest::contains(main, "/*\r\n * Chds: 000001. EMP_FK\r\n */\r\n@@EMP_FK_2.sql;\r\n")) << main;
  EXPECT_TRUE(qmtest::contains(main, " * Chds: 000003. PROJ_FK\r\n */\r\n@@PROJ_FK.sql;\r\n")) << main;
  EXPECT_FALSE(qmtest::contains(main, "alter table")) << main;
  EXPECT_FALSE(fs::exists(ses.dir / "EMP_FK.sql"));
  std::string emp = qmtest::readFile(ses.dir / "EMP_FK_2.sql");
  EXPECT_EQ(emp.find("alter table EMP add\r\n("), 0u) << emp;
  EXPECT_TRUE(qmtest::contains(emp, "alter table EMP\r\n  enable ")) << emp;
  std::string proj = qmtest::readFile(ses.dir / "PROJ_FK.sql");
  EXPECT_TRUE(qmtest::contains(proj, "  ) references HR.DEPT\r\n")) << proj;
}

// Ctrl-C while a table's keys are written: that table is finished, no
// further table is written, header included.
TEST_F(LateForeignKeys, AnInterruptionStopsBeforeTheNextTable) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "late.sql");
  tLateKeys m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  {
    metatest::tInterruptAt stop(out.fp, ses.svc->oSingleton, "alter table EMP add");
    EXPECT_EQ(rcRptTablesWithFk(m.oLate), 0);
    EXPECT_TRUE(stop.bFired());
  }
  std::string text = out.text();
  metatest::vResumeWork();
  EXPECT_TRUE(qmtest::contains(text, "alter table EMP\r\n  enable ")) << text;
  EXPECT_FALSE(qmtest::contains(text, "ORDER_ITEMS")) << text;
}

// A failed write ends the writer with 7.
TEST_F(LateForeignKeys, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db, {"FEEDBACK=0"});
  cFile* fp = nullptr;
  tLateKeys m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
    rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
    EXPECT_EQ(rcFill, 0);
    return rcFill == 0 ? rcRptTablesWithFk(m.oLate) : rcFill;
  });
  EXPECT_EQ(rc, 7);
}

// A schema without foreign keys: nothing is written.
TEST(LateForeignKeysEmpty, NoForeignKeysWriteNothing) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T1").column("ID", "NUMBER(9)", false).primaryKey("PK_T1", {"ID"});
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  tScript out(ses.dir / "late.sql");
  tLateKeys m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(iTablesWithFk(m.oLate), 0u);
  EXPECT_EQ(rcRptTablesWithFk(m.oLate), 0);
  EXPECT_EQ(out.text(), "");
}

}  // namespace
