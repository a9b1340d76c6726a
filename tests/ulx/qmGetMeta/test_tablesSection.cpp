// The sections "Clus" and "Tabs" of getmeta, run in this process through
// the driver's own sections on a small schema: a referenced table, a table
// with a self-reference, a check, a WHEN trigger and a disabled trigger,
// comments, the cycle A <-> B, a global temporary table and an index
// cluster with its table. The two sections are cut out of the script and
// compared with golden files (default and DEPENDENT), once more with rows
// shuffled. Beside the goldens: with DEPENDENT no foreign key inside a
// create statement names a table not created yet (the section is walked
// statement by statement), the keys left out of the create statements are
// still there for the section after all tables, and with METADIV every
// table has a file of its own whose include line follows its header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interruptAt.h"
#include "keysFixture.h"
#include "metaTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "qmTestSingleton.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace tablesSectionTest {

namespace fs = std::filesystem;
using metatest::tSession;
using metatest::tStandin;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "DEPT").column("DEPTNO", "NUMBER(2)", false).column("DNAME", "VARCHAR2(14)").primaryKey("PK_DEPT", {"DEPTNO"});
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("MGR", "NUMBER(4)")
      .column("DEPTNO", "NUMBER(2)")
      .column("SAL", "NUMBER(7,2)")
      .primaryKey("PK_EMP", {"EMPNO"})
      .foreignKey("FK_EMP_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .foreignKey("FK_EMP_MGR", {"MGR"}, "EMP", {"EMPNO"})
      .check("CK_EMP_SAL", "SAL  >  0 OR  MGR IS NOT NULL")
      .comment("people")
      .columnComment("SAL", "monthly");
  fx.trigger("SCOTT", "TRG_EMP_WHEN", "EMP", "ENABLED",
             {{"WHEN_CLAUSE", std::string("new.sal > 0")}, {"TRIGGER_BODY", std::string("begin\n  null;\nend;")}});
  fx.trigger("SCOTT", "TRG_EMP_OFF", "EMP", "DISABLED", {{"TRIGGER_BODY", std::string("begin\n  null;\nend;")}});
  fx.table("SCOTT", "A").column("ID", "NUMBER(4)", false).column("B_ID", "NUMBER(4)").primaryKey("PK_A", {"ID"});
  fx.table("SCOTT", "B")
      .column("ID", "NUMBER(4)", false)
      .column("A_ID", "NUMBER(4)")
      .primaryKey("PK_B", {"ID"})
      .foreignKey("FK_B_A", {"A_ID"}, "A", {"ID"});
  fx.table("SCOTT", "A").foreignKey("FK_A_B", {"B_ID"}, "B", {"ID"});
  fx.table("SCOTT", "GTT").column("ID", "NUMBER(4)").temporary(true);
  fx.directory("EXT_DIR", "/data/ext");
  ocifx::ExternalOptions ext;
  ext.directory = "EXT_DIR";
  ext.accessParameters = "records delimited by newline";
  ext.locations = {{"", "a.csv"}, {"EXT_DIR", "b.csv"}};
  ext.rejectLimit = "UNLIMITED";
  fx.table("SCOTT", "EXT").column("ID", "NUMBER(4)").column("NAME", "VARCHAR2(10)").external(ext);
  ocifx::ClusterOptions idx;
  idx.index = "C_DEPT_IX";
  fx.cluster("SCOTT", "C_DEPT", {{"DEPTNO", "NUMBER(2)"}}, idx);
  fx.table("SCOTT", "DEPT_C").column("DEPTNO", "NUMBER(2)", false).column("LOC", "VARCHAR2(13)").cluster("C_DEPT", {"DEPTNO"});
  return fx;
}

class TablesSection : public metatest::tStandinSuite<schema> {};

// The program's directory in this process, with the "DelCircular.sql" that
// DEPENDENT reads (empty: no reference is dropped), while it lives.
struct tExeDir {
  qmtest::tScratch s;
  std::string sDir, sBase;
  tExeDir() : sDir(szGetExeDir()), sBase(szGetExeBaseName()) {
    std::ofstream(s.dir / "DelCircular.sql").close();
    EXPECT_EQ(rcGetExeLoc((s.dir / "ulx").c_str()), 0);
  }
  ~tExeDir() { rcGetExeLoc((sDir + "/" + sBase).c_str()); }
};

// The objects of one tag, cut out of the script: each header with what
// follows it up to the next header or the end of the sections.
std::string objectsOf(const std::string& script, const std::string& szTag) {
  std::string out;
  const std::string head = "/*\r\n * " + szTag + ": ";
  for (size_t p = script.find(head); p != std::string::npos; p = script.find(head, p + 1)) {
    size_t e = script.find("/*\r\n * ", p + 1);
    size_t t = script.find("timing stop;", p);
    if (e == std::string::npos || (t != std::string::npos && t < e)) e = t;
    out += script.substr(p, e - p);
  }
  return out;
}

// getmeta in this process with the driver's sections; the script's text.
std::string runSections(tSession& ses, const tMetaSection* aSections, uint32_t n) {
  EXPECT_EQ(rcGetMetaWith(ses.svc, aSections, n), 0);
  return qmtest::readFile(ses.dir / "meta.sql");
}

std::string clusAndTabs(tSession& ses) {
  std::string script = runSections(ses, kMetaSections, kNumMetaSections);
  return objectsOf(script, "Clus") + objectsOf(script, "Tabs");
}

TEST_F(TablesSection, DefaultGolden) {
  metatest::expectGoldenInAnyOrder(*db, {"FILEMETA=meta.sql", "FEEDBACK=0", "CMNTLVL=1"}, "1101",
                                   "tables_section.sql", clusAndTabs);
}

TEST_F(TablesSection, DependentGolden) {
  tExeDir exe;
  metatest::expectGoldenInAnyOrder(*db, {"FILEMETA=meta.sql", "FEEDBACK=0", "CMNTLVL=1", "DEPENDENT=1"}, "1101",
                                   "tables_section_dependent.sql", clusAndTabs);
}

// The variants of the sections: quoted names with column ids, release 9.0
// (no log groups, no nocycle), every comment.
TEST_F(TablesSection, VariantGoldens) {
  struct {
    std::vector<std::string> env;
    const char* szRelease;
    const char* szGolden;
  } const kCases[] = {
      {{"NMENCLS=1", "PRINTCOLID=1"}, "1101", "tables_section_quoted.sql"},
      {{}, "0900", "tables_section_0900.sql"},
      {{"CMNTLVL=2"}, "1101", "tables_section_cmntlvl2.sql"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> env = {"FILEMETA=meta.sql", "FEEDBACK=0"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    SCOPED_TRACE(c.szGolden);
    metatest::expectGoldenInAnyOrder(*db, env, c.szRelease, c.szGolden, clusAndTabs);
  }
}

// An external table: its organization clause with the reject limit, no
// physical attributes; without comments (CMNTLVL 0) no comment statement.
TEST_F(TablesSection, ExternalTablesAndCommentLevels) {
  tSession ses(*db, {"FILEMETA=meta.sql", "FEEDBACK=0"});
  std::string tabs = clusAndTabs(ses);
  size_t p = tabs.find("create table EXT\r\n");
  ASSERT_NE(p, std::string::npos) << tabs;
  std::string ext = tabs.substr(p, tabs.find(";\r\n", p) - p);
  EXPECT_TRUE(qmtest::contains(ext, "organization external")) << ext;
  EXPECT_TRUE(qmtest::contains(ext, "reject limit UNLIMITED")) << ext;
  EXPECT_FALSE(qmtest::contains(ext, "pctfree")) << ext;
  EXPECT_FALSE(qmtest::contains(ext, "tablespace")) << ext;
  EXPECT_FALSE(qmtest::contains(tabs, "comment on")) << tabs;
}

// An interruption before the table pass: no table is written, and the run
// ends quietly without its script.
TEST_F(TablesSection, CtrlCCutsTheSectionCleanly) {
  std::vector<tMetaSection> v(kMetaSections, kMetaSections + kNumMetaSections);
  auto it = std::find_if(v.begin(), v.end(), [](const tMetaSection& s) { return std::string(s.szName) == "tables"; });
  ASSERT_NE(it, v.end());
  v.insert(it, tMetaSection{"interrupt", [](tMetaRun* r) -> rc_t {
                              vClearContinueFlag(r->oSingleton);
                              return 0;
                            }});
  tSession ses(*db, {"FILEMETA=cut.sql", "FEEDBACK=0"});
  EXPECT_EQ(rcGetMetaWith(ses.svc, v.data(), static_cast<uint32_t>(v.size())), 0);
  EXPECT_FALSE(fs::exists(ses.dir / "cut.sql"));
}

// With DEPENDENT, every key inside a create statement names a table
// created before it, or the table itself; in the cycle one key goes
// inline and the other is left for the section after all tables.
TEST_F(TablesSection, NoInlineKeyNamesATableNotYetCreated) {
  tExeDir exe;
  for (const char* szOrder : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
    tSession ses(*db, {"FILEMETA=meta.sql", "FEEDBACK=0", "DEPENDENT=1", szOrder});
    std::string tabs = objectsOf(runSections(ses, kMetaSections, kNumMetaSections), "Tabs");
    std::set<std::string> created;
    int nInline = 0;
    for (size_t p = tabs.find("create "); p != std::string::npos; p = tabs.find("create ", p + 1)) {
      size_t eName = tabs.find("\r\n", p);
      std::string first = tabs.substr(p, eName - p);
      if (first.rfind("create table ", 0) != 0 && first.rfind("create global temporary table ", 0) != 0) continue;
      std::string name = first.substr(first.rfind(' ') + 1);
      size_t end = tabs.find(";\r\n", p);
      std::string stmt = tabs.substr(p, end - p);
      for (size_t r = stmt.find(") references "); r != std::string::npos; r = stmt.find(") references ", r + 1)) {
        size_t e = stmt.find("\r\n", r);
        std::string parent = stmt.substr(r + 13, e - r - 13);
        EXPECT_TRUE(parent == name || created.count(parent) == 1) << name << " names " << parent << "\n" << tabs;
        nInline++;
      }
      created.insert(name);
    }
    EXPECT_EQ(nInline, 3) << "FK_EMP_DEPT, FK_EMP_MGR and one key of the cycle\n" << tabs;
    EXPECT_EQ(created.size(), 7u) << tabs;
  }
}

// The keys left out of the create statements are still in the foreign-key
// module for the section after all tables, and only those.
TEST_F(TablesSection, TheKeysNotWrittenInlineAreLeftForLater) {
  tExeDir exe;
  static std::string sLeft;
  static std::vector<std::string> vInline;
  sLeft.clear();
  vInline.clear();
  std::vector<tMetaSection> v(kMetaSections, kMetaSections + kNumMetaSections);
  auto it = std::find_if(v.begin(), v.end(), [](const tMetaSection& s) { return std::string(s.szName) == "tables"; });
  ASSERT_NE(it, v.end());
  v.insert(it + 1, tMetaSection{"probe", [](tMetaRun* r) -> rc_t {
                                  for (const char* k : {"FK_A_B", "FK_B_A", "FK_EMP_DEPT", "FK_EMP_MGR"}) {
                                    const char* t = k[3] == 'A' ? "A" : k[3] == 'B' ? "B" : "EMP";
                                    if (bConsOfFKeyWrittenInline(r->oConsOfFKey, t, k)) vInline.push_back(k);
                                  }
                                  cFile* f = r->pFp;
                                  for (const char* t : {"A", "B", "DEPT", "EMP"}) {
                                    uint32_t n = 0;
                                    rc_t rc = rcRptConsOfFKey(r->oConsOfFKey, t, 1, "-- left: ", &n);
                                    if (rc != 0) return rc;
                                    if (n > 0) sLeft += t;
                                  }
                                  (void)f;
                                  return 0;
                                }});
  tSession ses(*db, {"FILEMETA=meta.sql", "FEEDBACK=0", "DEPENDENT=1"});
  std::string script = runSections(ses, v.data(), static_cast<uint32_t>(v.size()));
  EXPECT_EQ(vInline, (std::vector<std::string>{"FK_B_A", "FK_EMP_DEPT", "FK_EMP_MGR"}));
  EXPECT_EQ(sLeft, "A") << script;
  EXPECT_TRUE(qmtest::contains(script, "-- left:  constraint FK_A_B ")) << script;
}

// METADIV: each table's header in the main script, then the line that runs
// its file; the file holds the rest of the block.
TEST_F(TablesSection, MetadivGivesEachTableItsFile) {
  tSession ses(*db, {"FILEMETA=meta.sql", "FEEDBACK=0", "METADIV=1"});
  std::string tabs = objectsOf(runSections(ses, kMetaSections, kNumMetaSections), "Tabs");
  for (const char* t : {"A", "B", "DEPT", "DEPT_C", "EMP", "EXT", "GTT"}) {
    std::string line = std::string(". ") + t + "\r\n */\r\n@@" + t + ".sql;\r\n";
    EXPECT_TRUE(qmtest::contains(tabs, line)) << t << "\n" << tabs;
    std::string file = qmtest::readFile(ses.dir / (std::string(t) + ".sql"));
    EXPECT_TRUE(qmtest::contains(file, std::string("create ")) && qmtest::contains(file, std::string(" ") + t + "\r\n"))
        << t << "\n" << file;
  }
  EXPECT_FALSE(qmtest::contains(tabs, "create table")) << tabs;
}

}  // namespace tablesSectionTest

// More of the two sections: the demo database's schemas (SCOTT and the
// order-entry schema OE that scripts/demo extracts), default and
// DEPENDENT; the variants COMPRESS, CMNTLVL 0 and 1 and a user without the
// DBA_ views on the small schema with a segment of its own size; METADIV
// with table names that meet after mapping; Ctrl-C after some tables were
// written; and the section's own bad input (a fetched value too long for
// its field, a script that cannot be written).
namespace tablesSectionTest {

ocifx::Fixture demoSchemas() { return ocifx::demoDatabase(); }
class TablesSectionDemo : public metatest::tStandinSuite<demoSchemas> {};

TEST_F(TablesSectionDemo, Goldens) {
  tExeDir exe;
  struct {
    const char* szUser;
    bool bDependent;
    const char* szGolden;
  } const kCases[] = {
      {"SCOTT", false, "tables_section_demo_scott.sql"},
      {"SCOTT", true, "tables_section_demo_scott_dependent.sql"},
      {"OE", false, "tables_section_demo_oe.sql"},
      {"OE", true, "tables_section_demo_oe_dependent.sql"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szGolden);
    std::vector<std::string> env = {"FILEMETA=meta.sql", "FEEDBACK=0", "CMNTLVL=1", std::string("SRC_USER=") + c.szUser};
    if (c.bDependent) env.push_back("DEPENDENT=1");
    metatest::expectGoldenInAnyOrder(*db, env, "1101", c.szGolden, clusAndTabs);
  }
}

// The small schema with a table segment whose size differs from its first
// extent (what COMPRESS writes instead) and a second cluster table.
ocifx::Fixture variantSchema() {
  ocifx::Fixture fx = schema();
  fx.segmentAttrs("SCOTT", "EMP",
                  {{"BYTES", 5LL << 30}, {"INITIAL_EXTENT", 128LL * 1024}, {"NEXT_EXTENT", 1LL << 20}, {"MIN_EXTENTS", 3LL}});
  return fx;
}
class TablesSectionVariants : public metatest::tStandinSuite<variantSchema> {};

TEST_F(TablesSectionVariants, Goldens) {
  struct {
    std::vector<std::string> env;
    const char* szGolden;
  } const kCases[] = {
      {{"COMPRESS=1"}, "tables_section_compress.sql"},
      {{"CMNTLVL=0"}, "tables_section_cmntlvl0.sql"},
      {{"CMNTLVL=1"}, "tables_section_cmntlvl1.sql"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> env = {"FILEMETA=meta.sql", "FEEDBACK=0"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    SCOPED_TRACE(c.szGolden);
    metatest::expectGoldenInAnyOrder(*db, env, "1101", c.szGolden, clusAndTabs);
  }
}

// A user to whom the probe shows none of the DBA_ views: its own schema
// is read through the USER_ views, to the same text as with them.
TEST(TablesSectionNoDba, OwnSchemaGolden) {
  ocifx::Fixture fx = variantSchema();
  fx.setting("privilege_probe", "DBA_%=0");
  tStandin db(fx);
  metatest::expectGoldenInAnyOrder(db, {"FILEMETA=meta.sql", "FEEDBACK=0", "CMNTLVL=1"}, "1101",
                                   "tables_section_cmntlvl1.sql", clusAndTabs);
}

}  // namespace tablesSectionTest

namespace tablesSectionTest {

// Four tables whose names meet after mapping (blank and '/' become '_',
// case does not count in a file name), and a cluster beside them.
ocifx::Fixture clashSchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "A B").column("ID", "NUMBER(4)", false).primaryKey("PK_AB1", {"ID"}).comment("blank");
  fx.table("SCOTT", "A/B").column("ID", "NUMBER(4)", false).comment("slash");
  fx.table("SCOTT", "A_B").column("ID", "NUMBER(4)").comment("underscore");
  fx.table("SCOTT", "a_b").column("ID", "NUMBER(4)").comment("lower case");
  ocifx::ClusterOptions idx;
  idx.index = "C_AB_IX";
  fx.cluster("SCOTT", "C_AB", {{"ID", "NUMBER(4)"}}, idx);
  fx.table("SCOTT", "C_AB_T").column("ID", "NUMBER(4)", false).cluster("C_AB", {"ID"});
  return fx;
}

// METADIV: every table and the cluster get a file of their own, none
// replacing another; the golden holds the two sections of the main script,
// then each file they run, in their order, under a line naming it.
TEST(TablesSectionMetadiv, NamesThatClashAfterMapping) {
  tStandin db(clashSchema());
  metatest::expectGoldenInAnyOrder(db, {"FILEMETA=meta.sql", "FEEDBACK=0", "CMNTLVL=1", "METADIV=1", "NMENCLS=1"}, "1101",
                                   "tables_section_metadiv_clash.sql", [](tSession& ses) {
                                     std::string sections = clusAndTabs(ses);
                                     std::string out = sections;
                                     std::set<std::string> files;
                                     for (size_t p = sections.find("@@"); p != std::string::npos;
                                          p = sections.find("@@", p + 1)) {
                                       std::string name = sections.substr(p + 2, sections.find(";\r\n", p) - p - 2);
                                       EXPECT_TRUE(files.insert(name).second) << name << " runs twice";
                                       out += "-- file " + name + "\r\n" + qmtest::readFile(ses.dir / name);
                                     }
                                     EXPECT_EQ(files.size(), 6u) << sections;
                                     return out;
                                   });
}

}  // namespace tablesSectionTest

namespace tablesSectionTest {

// The driver's sections with the one named replaced by fn.
std::vector<tMetaSection> sectionsWith(const char* szName, rc_t (*fn)(tMetaRun*)) {
  std::vector<tMetaSection> v(kMetaSections, kMetaSections + kNumMetaSections);
  auto it = std::find_if(v.begin(), v.end(), [&](const tMetaSection& s) { return std::string(s.szName) == szName; });
  EXPECT_NE(it, v.end()) << szName;
  if (it != v.end()) it->rcRun = fn;
  return v;
}

// The driver's own table section.
rc_t rcDriverTables(tMetaRun* r) {
  for (uint32_t k = 0; k < kNumMetaSections; k++)
    if (std::string(kMetaSections[k].szName) == "tables") return kMetaSections[k].rcRun(r);
  ADD_FAILURE() << "no section tables";
  return -1;
}

// A value the table pass fetches too long for its field fails the run
// with 26, naming the field; nothing is cut.
TEST(TablesSectionBadInput, TooLongValueFailsWith26) {
  metatest::expectTooLongFailsWith26(
      {
          {"duration of a temporary table",
           [](ocifx::Fixture& fx) {
             fx.table("SCOTT", "GTT").column("ID", "NUMBER(4)").temporary(true).attrs(
                 {{"DURATION", std::string("SYS$TRANSACTION_X")}});
           },
           "rcOutputOrderTbl.szDuration"},
      },
      [](tStandin& db) {
        tSession ses(db, {"FILEMETA=long.sql", "FEEDBACK=0"});
        rc_t rc = rcGetMetaWith(ses.svc, kMetaSections, kNumMetaSections);
        EXPECT_FALSE(fs::exists(ses.dir / "long.sql"));
        return rc;
      });
}

// The table pass on a script that cannot be written: 7, with the
// abnormal-end lines of the section and of the run, and no script left.
TEST_F(TablesSection, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  std::vector<tMetaSection> v = sectionsWith("tables", [](tMetaRun* r) -> rc_t {
    metatest::tScript full("/dev/full");
    if (full.fp == nullptr) return -1;
    cFile* oKept = r->pFp;
    r->pFp = full.fp;
    // The padding fills the write cache, so the section's own text meets
    // the full device.
    const std::string sPad(65536 - 8, '-');
    rc_t rc = rcMetaPuts(r->pFp, sPad.c_str());
    rc = rc != 0 ? -rc : rcDriverTables(r);
    r->pFp = oKept;
    return rc;
  });
  tSession ses(*db, {"FILEMETA=full.sql", "FEEDBACK=0"});
  qmtest::tCaptureStream cap(gOut);
  rc_t rc = rcGetMetaWith(ses.svc, v.data(), static_cast<uint32_t>(v.size()));
  std::string out = cap.sStop();
  EXPECT_EQ(rc, 7) << out;
  EXPECT_TRUE(qmtest::contains(out, "関数 rcRptOutputOrderTbl() が異常終了しました。")) << out;
  EXPECT_TRUE(qmtest::contains(out, "関数 rcGetMeta() が異常終了しました。")) << out;
  EXPECT_FALSE(fs::exists(ses.dir / "full.sql"));
  for (auto& e : fs::directory_iterator(ses.dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace tablesSectionTest

namespace tablesSectionTest {

// The table pass written into a scratch file of its own (gsTabsPath), with Ctrl-C (the continue flag cleared) as the header
// of the table szMarker names is written when szMarker is not empty.
fs::path gsTabsPath;
std::string gsMarker;
bool gbFired = false;
rc_t rcTablesIntoOwnFile(tMetaRun* r) {
  metatest::tScript own(gsTabsPath);
  if (own.fp == nullptr) return -1;
  cFile* oKept = r->pFp;
  r->pFp = own.fp;
  rc_t rc = 0;
  {
    std::optional<metatest::tInterruptAt> stop;
    if (!gsMarker.empty()) stop.emplace(own.fp, r->oSingleton, gsMarker);
    rc = rcDriverTables(r);
    gbFired = stop.has_value() && stop->bFired();
  }
  r->pFp = oKept;
  own.text();
  return rc;
}

// Ctrl-C after four tables were written, as the fifth one's header is
// written: that table's statements are still written whole (up to its
// triggers), what is attached to it (its comments) and every later table
// are not; the run ends quietly without its script and without a
// temporary file. The text equals the uninterrupted pass cut before the
// fifth table's comments.
TEST_F(TablesSection, CtrlCAfterSomeTablesStopsBeforeTheNextTable) {
  std::vector<tMetaSection> v = sectionsWith("tables", rcTablesIntoOwnFile);
  const std::vector<std::string> env = {"FILEMETA=cut.sql", "FEEDBACK=0", "CMNTLVL=1"};
  std::string full;
  {
    gsMarker.clear();
    tSession ses(*db, env);
    gsTabsPath = ses.dir / "tabs.sql";
    ASSERT_EQ(rcGetMetaWith(ses.svc, v.data(), static_cast<uint32_t>(v.size())), 0);
    full = qmtest::readFile(ses.dir / "tabs.sql");
  }
  size_t iFifth = full.find(" * Tabs: 000005. EMP\r\n");
  ASSERT_NE(iFifth, std::string::npos) << full;
  ASSERT_NE(full.find(" * Tabs: 000006. "), std::string::npos) << full;
  size_t iCut = full.find("comment on ", iFifth);
  ASSERT_NE(iCut, std::string::npos) << full;
  ASSERT_NE(full.find("create or replace trigger", iFifth), std::string::npos) << full;

  gsMarker = " * Tabs: 000005. ";
  tSession ses(*db, env);
  gsTabsPath = ses.dir / "tabs.sql";
  fs::remove(ses.dir / "cut.sql");
  EXPECT_EQ(rcGetMetaWith(ses.svc, v.data(), static_cast<uint32_t>(v.size())), 0);
  EXPECT_TRUE(gbFired);
  EXPECT_EQ(qmtest::readFile(ses.dir / "tabs.sql"), full.substr(0, iCut));
  EXPECT_FALSE(fs::exists(ses.dir / "cut.sql"));
  for (auto& e : fs::directory_iterator(ses.dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  gsMarker.clear();
}

}  // namespace tablesSectionTest

// Reference partitioning: a table partitioned by a foreign key can only be
// created with that key in its create statement, after its parent. The
// schema: ORDERS (range-partitioned), ITEMS partitioned by its key to
// ORDERS (and with a second key, to KEEP, that is not a partitioning one),
// DETAILS partitioned by its key to ITEMS; both children sort before their
// parents. KEEP and ZED are plain tables whose places must not change.
namespace tablesSectionTest {

// DETAILS, partitioned by its key to ITEMS.
void addDetails(ocifx::Fixture& fx) {
  fx.table("SCOTT", "DETAILS")
      .column("DETAIL_ID", "NUMBER(10)", false)
      .column("ITEM_ID", "NUMBER(10)", false)
      .primaryKey("PK_DETAILS", {"DETAIL_ID"})
      .foreignKey("FK_DETAILS_ITEM", {"ITEM_ID"}, "ITEMS", {"ITEM_ID"})
      .referencePartitioned("FK_DETAILS_ITEM");
}

ocifx::Fixture refPartitionedSchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  metatest::addRefPartitionedTables(fx);
  fx.table("SCOTT", "ZED").column("Z_ID", "NUMBER(4)", false);
  addDetails(fx);
  return fx;
}
class TablesSectionRefPartitioned : public metatest::tStandinSuite<refPartitionedSchema> {};

// The script of the sections, with the rows in the server's order or
// shuffled (szOrder), with or without DEPENDENT. *piLeft (may be null)
// gets the blocks of the counted allocator the run did not give back.
std::string refPartitionedRun(tStandin& db, bool bDependent, const char* szOrder, int64_t* piLeft = nullptr) {
  std::vector<std::string> env = {"FILEMETA=meta.sql", "FEEDBACK=0", szOrder};
  if (bDependent) env.push_back("DEPENDENT=1");
  tSession ses(db, env);
  const int64_t iBefore = qmtest::iLiveCountedBlocks();
  std::string script = runSections(ses, kMetaSections, kNumMetaSections);
  if (piLeft != nullptr) *piLeft = qmtest::iLiveCountedBlocks() - iBefore;
  return script;
}

// The names of the tables in the order of their headers.
std::vector<std::string> tableOrder(const std::string& tabs) {
  std::vector<std::string> v;
  const std::string head = " * Tabs: ";
  for (size_t p = tabs.find(head); p != std::string::npos; p = tabs.find(head, p + 1)) {
    size_t b = tabs.find(". ", p) + 2;
    v.push_back(tabs.substr(b, tabs.find("\r\n", b) - b));
  }
  return v;
}

// The create statement of a table, up to its ";".
std::string createOf(const std::string& tabs, const std::string& szTable) {
  size_t p = tabs.find("create table " + szTable + "\r\n");
  if (p == std::string::npos) return "";
  return tabs.substr(p, tabs.find(";\r\n", p) - p);
}

size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

// The clauses that define the key (inline after a column list, or first
// in an add statement); its enable line is not one.
size_t keyClauses(const std::string& s, const std::string& szKey) {
  return countOf(s, ", constraint " + szKey + " ") + countOf(s, "( constraint " + szKey + " ");
}

TEST_F(TablesSectionRefPartitioned, PartitioningKeyInlineAndTableAfterItsParent) {
  tExeDir exe;
  struct {
    const char* szName;
    bool bDependent;
    std::vector<std::string> vOrder;
    bool bOtherKeyInline;  // FK_ITEMS_KEEP, which does not partition
  } const kCases[] = {
      {"by name", false, {"KEEP", "ORDERS", "ITEMS", "DETAILS", "ZED"}, false},
      {"DEPENDENT", true, {"KEEP", "ORDERS", "ZED", "ITEMS", "DETAILS"}, true},
  };
  for (const auto& c : kCases) {
    for (const char* szOrder : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
      SCOPED_TRACE(std::string(c.szName) + " " + szOrder);
      const std::string script = refPartitionedRun(*db, c.bDependent, szOrder);
      const std::string tabs = objectsOf(script, "Tabs");
      const std::string chds = objectsOf(script, "Chds");
      EXPECT_EQ(tableOrder(tabs), c.vOrder) << tabs;
      struct {
        const char* szTable;
        const char* szKey;
        const char* szParent;
      } const kKeys[] = {{"ITEMS", "FK_ITEMS_ORDER", "ORDERS"}, {"DETAILS", "FK_DETAILS_ITEM", "ITEMS"}};
      for (const auto& k : kKeys) {
        const std::string stmt = createOf(tabs, k.szTable);
        EXPECT_EQ(keyClauses(script, k.szKey), 1u) << k.szKey << "\n" << script;
        EXPECT_EQ(keyClauses(stmt, k.szKey), 1u) << k.szKey << "\n" << stmt;
        EXPECT_EQ(countOf(stmt, std::string("  ) references ") + k.szParent + "\r\n"), 1u) << stmt;
        EXPECT_EQ(countOf(stmt, std::string("partition by REFERENCE (") + k.szKey + ")\r\n"), 1u) << stmt;
        EXPECT_EQ(keyClauses(chds, k.szKey), 0u) << chds;
        // The server takes a partitioning key only enabled and validated;
        // the statement's other keys are created disabled.
        const size_t iKey = stmt.find(std::string(" constraint ") + k.szKey + " ");
        ASSERT_NE(iKey, std::string::npos) << stmt;
        const size_t iEnd = stmt.find("\r\n", stmt.find("  ) ", stmt.find(") references ", iKey) + 2));
        EXPECT_EQ(stmt.substr(iEnd - 50, 50), "not deferrable initially immediate enable validate") << stmt;
        EXPECT_EQ(countOf(stmt, " enable validate\r\n"), 1u) << stmt;
      }
      EXPECT_EQ(countOf(script, " enable validate\r\n"), 2u) << script;
      const std::string items = createOf(tabs, "ITEMS");
      EXPECT_EQ(keyClauses(items, "FK_ITEMS_KEEP"), c.bOtherKeyInline ? 1u : 0u) << items;
      EXPECT_EQ(keyClauses(chds, "FK_ITEMS_KEEP"), c.bOtherKeyInline ? 0u : 1u) << chds;
      // Every key is still enabled after the load, the partitioning ones too.
      for (const char* k : {"FK_ITEMS_ORDER", "FK_DETAILS_ITEM", "FK_ITEMS_KEEP"})
        EXPECT_EQ(countOf(script, std::string("validate constraint ") + k + " "), 1u) << k << "\n" << script;
    }
  }
}

// Several tables wait on one parent, one of them with a child of its own:
// each moves right behind its parent, the parent's waiting tables in their
// order, and a waiting table's own child right behind it, before the next
// table that waits on the same parent. Two tables partitioned by each other
// (which no server allows) keep their order at the end. With DEPENDENT
// every child already comes after its parent: nothing moves.
ocifx::Fixture refPartitionedFamilySchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  metatest::addRefPartitionedTables(fx);
  for (const std::string t : {"ALINES", "BLINES", "JLINES"})
    fx.table("SCOTT", t)
        .column("LINE_ID", "NUMBER(10)", false)
        .column("ORDER_ID", "NUMBER(10)", false)
        .primaryKey("PK_" + t, {"LINE_ID"})
        .foreignKey("FK_" + t + "_ORDER", {"ORDER_ID"}, "ORDERS", {"ORDER_ID"})
        .referencePartitioned("FK_" + t + "_ORDER");
  addDetails(fx);
  // The pair partitioned by each other names its partitions itself.
  for (const auto& [t, r] : {std::pair<std::string, std::string>{"CYC_P", "CYC_Q"}, {"CYC_Q", "CYC_P"}})
    fx.table("SCOTT", t)
        .column("ID", "NUMBER(4)", false)
        .column("R_ID", "NUMBER(4)", false)
        .primaryKey("PK_" + t, {"ID"})
        .foreignKey("FK_" + t, {"R_ID"}, r, {"ID"})
        .referencePartitioned("FK_" + t)
        .partition("P_ONE", "");
  fx.table("SCOTT", "ZED").column("Z_ID", "NUMBER(4)", false);
  return fx;
}
class TablesSectionRefPartitionedFamily : public metatest::tStandinSuite<refPartitionedFamilySchema> {};

TEST_F(TablesSectionRefPartitionedFamily, ChildrenFollowTheirParentDepthFirst) {
  tExeDir exe;
  struct {
    const char* szName;
    bool bDependent;
    std::vector<std::string> vOrder;
  } const kCases[] = {
      {"by name",
       false,
       {"KEEP", "ORDERS", "ALINES", "BLINES", "ITEMS", "DETAILS", "JLINES", "ZED", "CYC_P", "CYC_Q"}},
      {"DEPENDENT",
       true,
       {"KEEP", "ORDERS", "ZED", "ALINES", "BLINES", "ITEMS", "JLINES", "DETAILS", "CYC_P", "CYC_Q"}},
  };
  for (const auto& c : kCases) {
    for (const char* szOrder : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
      SCOPED_TRACE(std::string(c.szName) + " " + szOrder);
      int64_t iLeft = -1;
      const std::string tabs = objectsOf(refPartitionedRun(*db, c.bDependent, szOrder, &iLeft), "Tabs");
      EXPECT_EQ(tableOrder(tabs), c.vOrder) << tabs;
      EXPECT_EQ(iLeft, 0) << "every counted block is given back";
    }
  }
}

}  // namespace tablesSectionTest
