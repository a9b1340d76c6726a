// The filter-column module of materialized view logs on the stand-in, in
// this process: the filter column lists of a small schema's logs compared
// with golden fragments (plain, quoted names with PRINTCOLID), once more
// with shuffled rows. Beside the goldens: the master's primary-key columns
// left out, column ids (9999 for a column the column module does not
// hold), another owner's logs, values too long for their fields (26), a
// failed write (7) and Ctrl-C while a log is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "metaShape.h"
#include "metaTest.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace mviewLogFilterColsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

ocifx::MviewLogOptions filter(std::vector<std::string> vCols) {
  ocifx::MviewLogOptions o;
  o.filterColumns = std::move(vCols);
  return o;
}

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "M_ORD")
      .column("ID", "NUMBER(9)", false)
      .column("B", "NUMBER(9)")
      .column("A", "NUMBER(9)")
      .column("Mixed c", "NUMBER(9)")
      .primaryKey("PK_M_ORD", {"ID"});
  fx.mviewLog("SCOTT", "M_ORD", filter({"B", "ID", "Mixed c", "A"}));
  // a two-column key: both left out
  fx.table("SCOTT", "M_KEY2")
      .column("K1", "NUMBER(9)", false)
      .column("K2", "NUMBER(9)", false)
      .column("V", "NUMBER(9)")
      .primaryKey("PK_M_KEY2", {"K1", "K2"});
  fx.mviewLog("SCOTT", "M_KEY2", filter({"K2", "V", "K1"}));
  // no primary key: every filter column stays
  fx.table("SCOTT", "M_NOPK").column("X", "NUMBER(9)").column("Y", "NUMBER(9)");
  fx.mviewLog("SCOTT", "M_NOPK", filter({"Y", "X"}));
  fx.table("SCOTT", "M_NOFILTER").column("ID", "NUMBER(9)", false).primaryKey("PK_M_NOFILTER", {"ID"});
  fx.mviewLog("SCOTT", "M_NOFILTER");
  // another schema's master of the same name
  fx.user("OTHER", "other");
  fx.table("OTHER", "M_ORD").column("ID", "NUMBER(9)").column("OTHER_COL", "NUMBER(9)");
  fx.mviewLog("OTHER", "M_ORD", filter({"OTHER_COL"}));
  // a list of some 10 KB
  ocifx::Table& big = fx.table("SCOTT", "M_BIG");
  std::vector<std::string> vCols;
  for (int i = 0; i < 300; i++) {
    char sz[32];
    snprintf(sz, sizeof sz, "COLUMN_WITH_A_LONG_NAME_%05d", i);
    big.column(sz, "NUMBER(9)");
    vCols.push_back(sz);
  }
  fx.mviewLog("SCOTT", "M_BIG", filter(vCols));
  return fx;
}

// The column catalogue (with the constraint copy refreshed) and the module,
// as the driver makes them. With bEmptyCatalogue the column module holds
// no table of the schema (the scope of getfkrb over an empty table list):
// the column ids are unknown, and nothing but the module itself reads the
// master tables.
struct tFilterRun {
  tSession ses;
  cFile* fp = nullptr;
  std::optional<metatest::tShape> shape;
  cAllTabColumns* oEmptyCols = nullptr;
  cDbaMviewLogFilterCols* o = nullptr;
  rc_t rc = 0;
  explicit tFilterRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"},
                      bool bEmptyCatalogue = false)
      : ses(db, vEnv) {
    cAllTabColumns* oCols = nullptr;
    if (bEmptyCatalogue) {
      rc = metatest::rcRefreshConstraintCopy(ses.svc);
      if (rc == 0) rc = rcAllTabColumns(&oEmptyCols, ses.svc, &fp, 0, 0, nullptr, nullptr, nullptr, "F");
      oCols = oEmptyCols;
    } else {
      shape.emplace(ses.svc, &fp);
      rc = shape->rc;
      oCols = shape->oCols;
    }
    if (rc == 0) rc = rcDbaMviewLogFilterCols(&o, ses.svc, &fp, oCols);
  }
  ~tFilterRun() {
    vDbaMviewLogFilterCols(&o);
    vAllTabColumns(&oEmptyCols);
  }
  std::string write(const char* szMaster, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptDbaMviewLogFilterCols(o, szMaster); },
                                  pRc);
  }
};

class MviewLogFilterCols : public metatest::tStandinSuite<schema> {};

// The masters as the log writer calls them, each twice (the second call
// writes nothing).
TEST_F(MviewLogFilterCols, GoldenInAnyOrder) {
  struct {
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {{"FEEDBACK=0"}, "mview_log_filter_cols.sql"},
      {{"FEEDBACK=0", "NMENCLS=1", "PRINTCOLID=1"}, "mview_log_filter_cols_quoted_colid.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, "1101", c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "flt.sql");
      metatest::tShape shape(ses.svc, &out.fp);
      EXPECT_EQ(shape.rc, 0);
      cDbaMviewLogFilterCols* o = nullptr;
      EXPECT_EQ(rcDbaMviewLogFilterCols(&o, ses.svc, &out.fp, shape.oCols), 0);
      for (const char* szName : {"M_ORD", "M_KEY2", "M_NOPK", "M_NOFILTER", "M_ORD"}) {
        EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
        EXPECT_EQ(rcRptDbaMviewLogFilterCols(o, szName), 0) << szName;
        EXPECT_EQ(rcMetaPuts(out.fp, "\r\n"), 0);
      }
      vDbaMviewLogFilterCols(&o);
      return out.text();
    });
  }
}

// Per master: the filter columns in name order without the primary-key
// columns; with PRINTCOLID each after its column id (9999 for a column the
// column module does not hold).
TEST_F(MviewLogFilterCols, ListsPerMaster) {
  struct {
    const char* szMaster;
    bool bColId;
    bool bEmptyCatalogue;
    const char* szExpected;
  } const kCases[] = {
      {"M_ORD", false, false, "( A\r\n, B\r\n, Mixed c\r\n) "},
      {"M_KEY2", false, false, "( V\r\n) "},
      {"M_NOPK", false, false, "( X\r\n, Y\r\n) "},
      {"M_NOFILTER", false, false, ""},
      {"NO_SUCH_MASTER", false, false, ""},
      {"M_ORD", true, false, "( /* 0003 */ A\r\n, /* 0002 */ B\r\n, /* 0004 */ Mixed c\r\n) "},
      {"M_NOPK", true, false, "( /* 0001 */ X\r\n, /* 0002 */ Y\r\n) "},
      {"M_ORD", true, true, "( /* 9999 */ A\r\n, /* 9999 */ B\r\n, /* 9999 */ Mixed c\r\n) "},
      {"M_ORD", false, true, "( A\r\n, B\r\n, Mixed c\r\n) "},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> vEnv{"FEEDBACK=0"};
    if (c.bColId) vEnv.push_back("PRINTCOLID=1");
    tFilterRun r(*db, vEnv, c.bEmptyCatalogue);
    ASSERT_EQ(r.rc, 0);
    std::string szWhat =
        std::string(c.szMaster) + (c.bColId ? " PRINTCOLID" : "") + (c.bEmptyCatalogue ? " no ids" : "");
    EXPECT_EQ(r.write(c.szMaster), c.szExpected) << szWhat;
    EXPECT_EQ(r.write(c.szMaster), "") << "second call, " << szWhat;
  }
}

// Ctrl-C while a log is written: its list is still written whole.
TEST_F(MviewLogFilterCols, ListIsWholeAfterAnInterruption) {
  metatest::expectWholeAfterInterruption<tFilterRun>(*db, [](tFilterRun& r) { return r.write("M_ORD"); });
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut. (The column module holds none of the
// schema's tables, so that it does not stop at the long names first.)
TEST(MviewLogFilterColsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  metatest::expectTooLongFailsWith26(
      {
          {"master name",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", sLong).column("A", "NUMBER");
             fx.mviewLog("SCOTT", sLong, filter({"A"}));
           },
           "rcDbaMviewLogFilterCols.szMasterName"},
          {"column name",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", "T").column(sLong, "NUMBER");
             fx.mviewLog("SCOTT", "T", filter({sLong}));
           },
           "rcDbaMviewLogFilterCols.szColumnName"},
      },
      [](tStandin& db) { return tFilterRun(db, {"FEEDBACK=0"}, true).rc; });
}

// A script that cannot be written: the writer ends with 7 once its lists
// pass the write cache.
TEST_F(MviewLogFilterCols, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out("/dev/full");
  ASSERT_NE(out.fp, nullptr);
  metatest::tShape shape(ses.svc, &out.fp);
  ASSERT_EQ(shape.rc, 0);
  qmtest::tCaptureStream cap(gOut);
  rc_t rc = 0;
  for (int k = 0; k < 20 && rc == 0; k++) {
    cDbaMviewLogFilterCols* o = nullptr;
    ASSERT_EQ(rcDbaMviewLogFilterCols(&o, ses.svc, &out.fp, shape.oCols), 0);
    rc = rcRptDbaMviewLogFilterCols(o, "M_BIG");
    vDbaMviewLogFilterCols(&o);
  }
  EXPECT_EQ(rc, 7);
}

}  // namespace mviewLogFilterColsTest
