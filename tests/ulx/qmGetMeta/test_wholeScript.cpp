// getmeta as a process on the demo database (the one scripts/demo runs on):
// the whole script of each demo schema, and of OE under each option that
// changes it, compared byte for byte with golden files getmeta_demo_*.sql.
// One test body; each named case gives its settings and its golden file.
//
// Each run writes into an output directory of its own, so that the set of
// files a run writes (METADIV: the main script and a file per object) is
// exactly what the directory holds afterwards. That set is compared as one
// text: each file, in name order with the main script first, after a line
// "==> <name> <==" that names it. Only the banner's date-and-time and version
// lines are masked (metatest::maskBanner): they change with every run and
// every build. Everything else that could vary is pinned by the harness or
// the case (the global name, the release, SYSDATE).
//
// QM_WRITE_GOLDEN=1 writes the actual text of a mismatching case beside its
// golden file as <name>.actual, for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmGolden.h"
#include "qmTestKit.h"

namespace wholeScriptTest {

namespace fs = std::filesystem;
using metatest::tStandin;

struct tCase {
  const char* szName;
  std::vector<std::string> env;  // beyond the harness's pinned environment
  const char* szRelease;
  bool bDba;  // SCOTT may read the DBA_ views (else as the demo database is built: not)
  const char* szGolden;
};

// A case shows as its name in the test's messages.
void PrintTo(const tCase& k, std::ostream* os) { *os << k.szName; }

// SYSDATE of the NUMDAYS_AUDIT case: a day after OE's audit rows of the
// first of January 2025, so that one day keeps those and drops the row of
// 2024-12-31 23:59:59.
const char kAuditDay[] = "OCISERVER_SYSDATE=2025-01-02 10:20:30";

// SCOTT writes the script of SCOTT and of OE (SRC_USER), as scripts/demo
// does. The variants are those of OE, which holds every kind of object,
// read through the DBA_ views; without them (the demo database as built)
// SCOTT sees only what the ALL_ and USER_ views show of OE. Cases that
// must not change the script share a golden file: one's own schema with
// and without the DBA_ views, shuffled rows, CMNTLVL 0 (the default) and
// release 1101 (the harness's default).
const tCase kCases[] = {
    {"Scott", {"SRC_USER=SCOTT"}, "1101", false, "getmeta_demo_scott.sql"},
    {"ScottDbaViews", {"SRC_USER=SCOTT"}, "1101", true, "getmeta_demo_scott.sql"},
    {"OeWithoutDbaViews", {"SRC_USER=OE"}, "1101", false, "getmeta_demo_oe_nodba.sql"},
    {"Oe", {"SRC_USER=OE"}, "1101", true, "getmeta_demo_oe.sql"},
    {"OeShuffled", {"SRC_USER=OE", metatest::kShuffled}, "1101", true, "getmeta_demo_oe.sql"},
    {"OeCmntLvl0", {"SRC_USER=OE", "CMNTLVL=0"}, "1101", true, "getmeta_demo_oe.sql"},
    {"OeCmntLvl1", {"SRC_USER=OE", "CMNTLVL=1"}, "1101", true, "getmeta_demo_oe_cmntlvl1.sql"},
    {"OeCmntLvl2", {"SRC_USER=OE", "CMNTLVL=2"}, "1101", true, "getmeta_demo_oe_cmntlvl2.sql"},
    {"OePrintColId", {"SRC_USER=OE", "PRINTCOLID=1"}, "1101", true, "getmeta_demo_oe_colid.sql"},
    {"OeNmenclsPrintColId", {"SRC_USER=OE", "NMENCLS=1", "PRINTCOLID=1", "CMNTLVL=2"}, "1101", true,
     "getmeta_demo_oe_nmencls_colid.sql"},
    {"OeNumDaysAudit", {"SRC_USER=OE", "NUMDAYS_AUDIT=1", kAuditDay}, "1101", true, "getmeta_demo_oe_audit.sql"},
    {"OeDependent", {"SRC_USER=OE", "DEPENDENT=1"}, "1101", true, "getmeta_demo_oe_dependent.sql"},
    {"OeCompress", {"SRC_USER=OE", "COMPRESS=1"}, "1101", true, "getmeta_demo_oe_compress.sql"},
    {"OeMetadiv", {"SRC_USER=OE", "METADIV=1"}, "1101", true, "getmeta_demo_oe_metadiv.sql"},
    {"OeRelease0801", {"SRC_USER=OE"}, "0801", true, "getmeta_demo_oe_0801.sql"},
    {"OeRelease0900", {"SRC_USER=OE"}, "0900", true, "getmeta_demo_oe_0900.sql"},
    {"OeRelease1101", {"SRC_USER=OE"}, "1101", true, "getmeta_demo_oe.sql"},
};

// The demo database as scripts/demo builds it, and the same database whose
// privilege probe lets SCOTT read the DBA_ views. Built on first use,
// removed at the end of the program.
tStandin& demoDatabase(bool bDba) {
  static std::unique_ptr<tStandin> apDb[2];
  std::unique_ptr<tStandin>& p = apDb[bDba ? 1 : 0];
  if (!p) {
    ocifx::Fixture fx = ocifx::demoDatabase();
    if (bDba) fx.setting("privilege_probe", "DBA_%=1");
    p = std::make_unique<tStandin>(fx);
  }
  return *p;
}

// What a run wrote into dir: the main script szMain (banner masked), then
// every other file in name order, each after a line naming it.
std::string writtenSet(const fs::path& dir, const std::string& szMain) {
  std::vector<std::string> vNames;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != szMain) vNames.push_back(e.path().filename().string());
  std::sort(vNames.begin(), vNames.end());
  std::string text = "==> " + szMain + " <==\r\n" + metatest::maskBanner(qmtest::readFile(dir / szMain));
  for (const auto& n : vNames) text += "==> " + n + " <==\r\n" + qmtest::readFile(dir / n);
  return text;
}

class WholeScript : public ::testing::TestWithParam<tCase> {
 protected:
  void TearDown() override { metatest::vResumeWork(); }
};

TEST_P(WholeScript, MatchesItsGoldenFile) {
  const tCase& k = GetParam();
  tStandin& db = demoDatabase(k.bDba);
  fs::path out = db.s.dir / k.szName;
  fs::remove_all(out);
  fs::create_directories(out);
  std::vector<std::string> vEnv = k.env;
  vEnv.push_back("OUTPUT=" + out.string());
  // the trace file goes beside the directory, not into the set compared
  vEnv.push_back("FILETRACE=" + (db.s.dir / (std::string(k.szName) + ".trace")).string());
  metatest::tScriptRun g = metatest::runGetmeta(db, vEnv, k.szRelease);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  ASSERT_TRUE(fs::is_regular_file(out / "meta.sql")) << g.run.out;
  qmtest::expectGolden(writtenSet(out, "meta.sql"), "ulx/qmGetMeta", k.szGolden);
}

INSTANTIATE_TEST_SUITE_P(DemoDatabase, WholeScript, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tCase>& i) { return std::string(i.param.szName); });

}  // namespace wholeScriptTest

namespace wholeScriptTest {

// Another schema read without DBA_DEPENDENCIES: its dependencies come from
// ALL_DEPENDENCIES (OE's types and function come before the tables that use
// them, see getmeta_demo_oe_nodba.sql), and a warning says that what the
// user cannot see is not ordered. One's own schema, or the DBA_ view, needs
// no warning.
TEST(DependencyCopy, AnotherSchemaWithoutTheDbaViewIsWarnedAbout) {
  const char kWarning[] = "Warning - DBA_DEPENDENCIES を参照できないため、スキーマ OE の依存関係は ALL_DEPENDENCIES から読みます。";
  struct {
    const char* szUser;
    bool bDba;
    bool bWarned;
  } const kCases[] = {{"OE", false, true}, {"OE", true, false}, {"SCOTT", false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.szUser) + (c.bDba ? " with DBA_ views" : ""));
    tStandin& db = demoDatabase(c.bDba);
    fs::path out = db.s.dir / "dependency_copy";
    fs::remove_all(out);
    fs::create_directories(out);
    metatest::tScriptRun g =
        metatest::runGetmeta(db, {std::string("SRC_USER=") + c.szUser, "OUTPUT=" + out.string()}, "1101");
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    EXPECT_EQ(qmtest::contains(g.run.out, kWarning), c.bWarned) << g.run.out;
  }
}

}  // namespace wholeScriptTest

namespace wholeScriptTest {

// An index-organized table (OE's COUNTRIES, with an overflow segment and an
// INCLUDING column) in the order the server reads the clauses: the top
// segment's attributes (its primary key index's storage and tablespace)
// right after "organization index", then PCTTHRESHOLD, then INCLUDING
// before OVERFLOW and the overflow segment's attributes, and the parallel
// clause after all of them.
TEST(IndexOrganizedTable, ClausesInTheOrderTheServerReadsThem) {
  tStandin& db = demoDatabase(true);
  fs::path out = db.s.dir / "iot";
  fs::remove_all(out);
  fs::create_directories(out);
  metatest::tScriptRun g = metatest::runGetmeta(db, {"SRC_USER=OE", "OUTPUT=" + out.string()}, "1101");
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  const std::string s = qmtest::readFile(out / "meta.sql");
  const size_t iCreate = s.find("create table COUNTRIES\r\n");
  ASSERT_NE(iCreate, std::string::npos) << s;
  const std::string t = s.substr(iCreate, s.find(";\r\n", iCreate) - iCreate);
  const char* const kInOrder[] = {") organization index\r\n", "  pctfree 10 initrans 2 maxtrans 255 \r\n",
                                  "  storage (", "tablespace USERS \r\n", "  pctthreshold 20\r\n",
                                  "  including NAME overflow /* segment_name = SYS_IOT_OVER_70134 */",
                                  "tablespace OE_DATA2 ", "  parallel (degree 1 instances 1) "};
  size_t at = 0;
  for (const char* sz : kInOrder) {
    const size_t i = t.find(sz, at);
    EXPECT_NE(i, std::string::npos) << sz << " after " << at << "\n" << t;
    if (i != std::string::npos) at = i + strlen(sz);
  }
}

}  // namespace wholeScriptTest

namespace wholeScriptTest {

// Without NMENCLS a name that needs quotes is written bare (the setting's
// meaning) and gets one warning that the script will not replay; with
// NMENCLS there is none.
TEST(QuotedNames, EachNameThatNeedsQuotesIsWarnedOnceWithoutNmencls) {
  tStandin& db = demoDatabase(true);
  struct {
    std::vector<std::string> env;
    bool bWarned;
  } const kCases[] = {{{"SRC_USER=OE"}, true}, {{"SRC_USER=OE", "NMENCLS=1"}, false}};
  for (const auto& c : kCases) {
    fs::path out = db.s.dir / "quoted";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> env = c.env;
    env.push_back("OUTPUT=" + out.string());
    metatest::tScriptRun g = metatest::runGetmeta(db, env, "1101");
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    for (const char* szName : {"Mixed Case", "A/B"}) {
      const std::string w = std::string("Warning - 名前 \"") + szName + "\" は引用符なしでは使えません。";
      const size_t i = g.run.out.find(w);
      EXPECT_EQ(i != std::string::npos, c.bWarned) << szName << "\n" << g.run.out;
      if (i != std::string::npos) {
        EXPECT_EQ(g.run.out.find(w, i + 1), std::string::npos) << "twice: " << szName;
      }
    }
    EXPECT_FALSE(qmtest::contains(g.run.out, "名前 \"EMP\"")) << g.run.out;
  }
}

}  // namespace wholeScriptTest
