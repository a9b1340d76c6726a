// The materialized-view module of getmeta on the stand-in, in this
// process: the views of a small schema written as the "Snps" section writes
// them, with the modules they consult made in getmeta's order, compared
// with golden fragments (once more with shuffled rows). Beside the
// goldens: the order (a view after the views it is built on), the views
// built on views or synonyms kept aside for the late pass (also through
// another materialized view) and put into the script later, the query
// trimmed only at its ends, a deferred build, the container's key left to
// the index clause, Ctrl-C, values too long for their fields (26) and a
// failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "metaShape.h"
#include "ociserver/fxOrderEntry.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cAllRefresh.h"
#include "ulx/qmGetMeta/cAllRefreshChildren.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cAllSnapshots.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTables.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tShape;
using metatest::tStandin;

const char kQuery[] = "\n\n  SELECT ID,  A\n\n  FROM T\n  WHERE A <> 'x  y'   \n\n";

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("OTHER", "other");
  fx.table("SCOTT", "T").column("ID", "NUMBER(9)", false).column("A", "VARCHAR2(10)").primaryKey("PK_T", {"ID"});
  fx.table("SCOTT", "T2").column("X", "NUMBER(9)");
  fx.mviewLog("SCOTT", "T");
  fx.view("SCOTT", "V_T", "select ID, A from {SCOTT.T}", {{"ID", "NUMBER(9)"}, {"A", "VARCHAR2(10)"}});
  fx.synonym("SCOTT", "S_T2", "SCOTT", "T2");
  // a fast primary-key view with its key, a grant, a comment, a trigger and
  // a log of its own
  fx.mview("SCOTT", "MV_PK", kQuery, {.refreshMethod = "FAST", .masters = {"T"}})
      .column("ID", "NUMBER(9)", false)
      .column("A", "VARCHAR2(10)")
      .primaryKey("PK_MV_PK", {"ID"})
      .comment("totals");
  fx.grant("SCOTT", "MV_PK", "OTHER", "SELECT");
  fx.trigger("SCOTT", "TRG_MV_PK", "MV_PK");
  fx.mviewLog("SCOTT", "MV_PK");
  // rowid, prebuilt, deferred, never refreshed and updatable, without index
  fx.mview("SCOTT", "MV_ROWID", "SELECT X FROM T2", {.refreshMethod = "FAST", .kind = "ROWID", .masters = {"T2"}})
      .column("X", "NUMBER(9)");
  fx.table("SCOTT", "MV_PRE").column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_PRE", "SELECT ID FROM T", {.refreshMethod = "COMPLETE", .buildMode = "PREBUILT", .masters = {"T"}});
  fx.mview("SCOTT", "MV_DEF", "SELECT ID FROM T",
           {.refreshMethod = "COMPLETE", .buildMode = "DEFERRED", .kind = "COMPLEX", .masters = {"T"}})
      .column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_NEVER", "SELECT ID FROM T",
           {.refreshMethod = "NEVER", .kind = "COMPLEX", .updatable = true, .useNoIndex = true, .masters = {"T"}})
      .column("ID", "NUMBER(9)");
  // built on another view; on a view; on a synonym; on a view through
  // another materialized view
  fx.mview("SCOTT", "MV_NEST", "SELECT ID FROM MV_PK", {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"MV_PK"}})
      .column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_V", "SELECT ID FROM V_T", {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"V_T"}})
      .column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_S", "SELECT X FROM S_T2", {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"S_T2"}})
      .column("X", "NUMBER(9)");
  fx.dependency("SCOTT", "MV_S", "MATERIALIZED VIEW", "SCOTT", "S_T2", "SYNONYM");
  fx.mview("SCOTT", "MV_VV", "SELECT ID FROM MV_V", {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"MV_V"}})
      .column("ID", "NUMBER(9)");
  // another schema's view stays out
  fx.table("OTHER", "T").column("ID", "NUMBER(9)");
  fx.mview("OTHER", "MV_O", "SELECT ID FROM T", {.refreshMethod = "COMPLETE", .masters = {"T"}}).column("ID", "NUMBER(9)");
  return fx;
}

// The modules the view writer consults, made in getmeta's order, then the
// view module; all write to *pFp.
struct tMvMods {
  tShape m;
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oTrail = nullptr;
  cAllTabComments* oTab = nullptr;
  cAllColComments* oCol = nullptr;
  cAllTables* oTables = nullptr;
  cUserCluColumns* oCluCols = nullptr;
  cAllConsColumns* oConsCols = nullptr;
  cEffectiveKeyCons* oEffective = nullptr;
  cAllTriggers* oTriggers = nullptr;
  cAllSnapshotLogs* oLogs = nullptr;
  cAllSnapshots* o = nullptr;
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tMvMods(cOciSvc* svc, cFile** pFp, uint32_t iSqlFmt = 0, cMetaDiv* oMetaDiv = nullptr) : m(svc, pFp) {
    rc = m.rc;
    if (rc == 0) rc = rcAllTabPrivs(&oPrivs, svc, pFp, 1);
    if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, 1);
    if (rc == 0) rc = rcUserAuditObject(&oTrail, svc, pFp, 1, nullptr);
    if (rc == 0) rc = rcAllTabComments(&oTab, svc, pFp, 1);
    if (rc == 0) rc = rcAllColComments(&oCol, svc, pFp, 1);
    if (rc == 0) rc = rcAllTables(&oTables, svc, pFp, m.oSegs, m.oPartTables);
    if (rc == 0) rc = rcUserCluColumns(&oCluCols, svc, pFp, 1);
    if (rc == 0) rc = rcAllConsColumns(&oConsCols, svc, pFp, rcGetMeta, 1);
    if (rc == 0) rc = rcEffectiveKeyCons(&oEffective, svc, pFp, rcGetMeta, oConsCols);
    if (rc == 0) rc = rcAllTriggers(&oTriggers, svc, pFp, &rStyle, iSqlFmt);
    if (rc == 0) rc = rcAllSnapshotLogs(&oLogs, svc, pFp, m.oSegs, nullptr, oPrivs, oOpts, oTrail, oTab, oCol);
    if (rc == 0)
      rc = rcAllSnapshots(&o, svc, pFp, &iBytes, oMetaDiv, &rStyle, iSqlFmt, oPrivs, oOpts, oTrail, m.oSegs, nullptr,
                          m.oIndCols, oEffective, oTables, oTriggers, oLogs, oTab, oCol, oCluCols, m.oIndexes);
  }
  ~tMvMods() {
    vAllSnapshots(&o);
    vAllSnapshotLogs(&oLogs);
    vAllTriggers(&oTriggers);
    vEffectiveKeyCons(&oEffective);
    vAllConsColumns(&oConsCols);
    vUserCluColumns(&oCluCols);
    vAllTables(&oTables);
    vAllColComments(&oCol);
    vAllTabComments(&oTab);
    vUserAuditObject(&oTrail);
    vUserObjAuditOpts(&oOpts);
    vAllTabPrivs(&oPrivs);
  }
  tMvMods(const tMvMods&) = delete;
  tMvMods& operator=(const tMvMods&) = delete;
};

struct tMvRun : metatest::tModuleRun<tMvMods> {
  explicit tMvRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"}, uint32_t iSqlFmt = 0,
                  const std::string& szRelease = "1101")
      : tModuleRun(db, vEnv, szRelease, iSqlFmt) {}
};

// The section as getmeta writes it: the views that do not wait, then (after
// a marker standing for the views and synonyms) the others.
void vSection(tMvMods& m, cFile* fp) {
  EXPECT_EQ(rcRptAllSnapshots(m.o), 0);
  EXPECT_EQ(rcMetaPuts(fp, "-- views and synonyms\r\n"), 0);
  EXPECT_EQ(rcRptLateSnapshots(m.o), 0);
}

class Snapshots : public metatest::tStandinSuite<schema> {};

TEST_F(Snapshots, GoldenPerReleaseInAnyOrder) {
  struct {
    const char* szRelease;
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {"1101", {"FEEDBACK=0"}, "snapshots_1101.sql"},
      {"0801", {"FEEDBACK=0"}, "snapshots_0801.sql"},
      {"1101", {"FEEDBACK=0", "NMENCLS=1"}, "snapshots_quoted.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, c.szRelease, c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "snps.sql");
      tMvMods m(ses.svc, &out.fp);
      EXPECT_EQ(m.rc, 0);
      if (m.rc != 0) return "";
      EXPECT_EQ(iAllSnapshots(m.o), 9u);
      vSection(m, out.fp);
      return out.text();
    });
  }
}

// The headers in the order of the script: by level, then name; the views
// that wait come after the marker, numbered on.
TEST_F(Snapshots, EachViewComesAfterWhatItIsBuiltOn) {
  tMvRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  EXPECT_EQ(iLateSnapshots(r.m.o), 3u);
  const std::string text = r.write([&] {
    vSection(r.m, r.fp);
    return 0;
  });
  const char* const kOrder[] = {
      " * Snps: 000001. MV_DEF\r\n",  " * Snps: 000002. MV_NEVER\r\n", " * Snps: 000003. MV_PK\r\n",
      " * Snps: 000004. MV_PRE\r\n",  " * Snps: 000005. MV_ROWID\r\n", " * Snps: 000006. MV_NEST\r\n",
      "-- views and synonyms\r\n",    " * Snps: 000007. MV_S\r\n",     " * Snps: 000008. MV_V\r\n",
      " * Snps: 000009. MV_VV\r\n",
  };
  size_t at = 0;
  for (const char* sz : kOrder) {
    size_t next = text.find(sz, at);
    ASSERT_NE(next, std::string::npos) << sz << "\n" << text;
    at = next;
  }
  EXPECT_EQ(text.find("MV_O"), std::string::npos) << text;
}

// Which views wait, as the refresh groups ask.
TEST_F(Snapshots, TheViewsThatWaitAreKnownByName) {
  tMvRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  struct {
    const char* szOwner;
    const char* szName;
    bool bLate;
  } const kCases[] = {
      {"SCOTT", "MV_V", true},     {"SCOTT", "MV_S", true},      {"SCOTT", "MV_VV", true},
      {"SCOTT", "MV_PK", false},   {"SCOTT", "MV_NEST", false},  {"OTHER", "MV_V", false},
      {"SCOTT", "NO_SUCH", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(bIsLateSnapshot(r.m.o, c.szOwner, c.szName), c.bLate) << c.szOwner << "." << c.szName;
}

// The pieces of single views.
TEST_F(Snapshots, EachViewHoldsWhatItHas) {
  tMvRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  const std::string text = r.write([&] {
    vSection(r.m, r.fp);
    return 0;
  });
  auto block = [&](const std::string& szName) {
    size_t at = text.find(". " + szName + "\r\n */\r\n");
    if (at == std::string::npos) return std::string();
    size_t end = text.find(" * Snps: ", at);
    size_t mark = text.find("-- views and synonyms", at);
    if (mark != std::string::npos && (end == std::string::npos || mark < end)) end = mark;
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  struct {
    const char* szWhat;
    const char* szName;
    const char* szPiece;
    bool bHeld;
  } const kCases[] = {
      {"the query trimmed at its ends only", "MV_PK",
       "disable query rewrite as\r\nSELECT ID,  A\r\n\r\n  FROM T\r\n  WHERE A <> 'x  y'\r\n;\r\n", true},
      {"primary-key refresh", "MV_PK", "refresh FAST on DEMAND with PRIMARY KEY \r\n", true},
      {"the key's index in the index clause", "MV_PK", "using index /* PK_MV_PK */", true},
      {"the key is not enabled again", "MV_PK", "enable validate constraint PK_MV_PK", false},
      {"the trigger", "MV_PK", "create or replace trigger TRG_MV_PK", true},
      {"the grant", "MV_PK", "grant SELECT on MV_PK to OTHER;\r\n", true},
      {"the comment", "MV_PK", "comment on table MV_PK is 'totals';\r\n", true},
      {"the view's own log", "MV_PK", "create materialized view log on MV_PK\r\n", true},
      {"rowid refresh", "MV_ROWID", "refresh FAST on DEMAND with ROWID \r\n", true},
      {"the server's rowid index", "MV_ROWID", "using index /* I_SNAP$_MV_ROWID */", true},
      {"prebuilt", "MV_PRE", "create materialized view MV_PRE\r\non prebuilt table \r\n", true},
      {"deferred is built deferred", "MV_DEF", "create materialized view MV_DEF\r\n  build deferred ", true},
      {"deferred is not prebuilt", "MV_DEF", "prebuilt", false},
      {"never refreshed", "MV_NEVER", "NEVER refresh \r\nfor update disable query rewrite as\r\n", true},
      {"no index", "MV_NEVER", "using no index\r\n", true},
      {"the dropped view first", "MV_V", "drop materialized view MV_V;\r\ncreate materialized view MV_V\r\n", true},
  };
  for (const auto& c : kCases) {
    std::string b = block(c.szName);
    ASSERT_NE(b, "") << c.szName << "\n" << text;
    EXPECT_EQ(b.find(c.szPiece) != std::string::npos, c.bHeld) << c.szWhat << "\n" << b;
  }
}

// With the materialized-view bit of SQLFMT a query with "select" .. "from"
// on one line is reflowed; without it (or with another kind's bit) it is
// kept as stored, trimmed.
TEST_F(Snapshots, SqlfmtReflowsTheQuery) {
  tStmtStyle rStyle{"\t", 14, 120, 0, 0};
  const char kOneLine[] = "SELECT X FROM T2";
  char* szFmt = nullptr;
  ASSERT_EQ(rcFmtStmt(kOneLine, &szFmt, &rStyle), 0);
  std::string sFmt = szFmt;
  free(szFmt);
  while (!sFmt.empty() && (sFmt.back() == '\n' || sFmt.back() == ' ')) sFmt.pop_back();
  std::string sFmtCrLf;
  for (char ch : sFmt) sFmtCrLf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  ASSERT_NE(sFmtCrLf, kOneLine);
  struct {
    uint32_t iSqlFmt;
    std::string sQuery;
  } const kCases[] = {
      {0, kOneLine},
      {kSqlFmtMView, sFmtCrLf},
      {kSqlFmtView, kOneLine},
  };
  for (const auto& c : kCases) {
    tMvRun r(*db, {"FEEDBACK=0"}, c.iSqlFmt);
    ASSERT_EQ(r.m.rc, 0);
    std::string text = r.write([&] { return rcRptAllSnapshots(r.m.o); });
    size_t at = text.find("create materialized view MV_ROWID");
    ASSERT_NE(at, std::string::npos) << text;
    at = text.find("query rewrite as\r\n", at);
    ASSERT_NE(at, std::string::npos) << text;
    at += strlen("query rewrite as\r\n");
    EXPECT_EQ(text.substr(at, text.find(";\r\n", at) - at), c.sQuery + "\r\n") << std::hex << c.iSqlFmt;
  }
}

// With METADIV a view that waits gets its file at once; its header and
// include line wait with it.
TEST_F(Snapshots, MetadivFilesOfTheViewsThatWait) {
  tSession ses(*db, {"FEEDBACK=0"});
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  std::string sEarly, sAll;
  {
    tScript out(ses.dir / "main.sql");
    tMvMods m(ses.svc, &out.fp, 0, oMetaDiv);
    ASSERT_EQ(m.rc, 0);
    ASSERT_EQ(rcRptAllSnapshots(m.o), 0);
    EXPECT_TRUE(fs::exists(ses.dir / "MV_V.sql"));
    ASSERT_EQ(rcMetaPuts(out.fp, "-- views and synonyms\r\n"), 0);
    ASSERT_EQ(rcRptLateSnapshots(m.o), 0);
    sAll = out.text();
  }
  vMetaDiv(&oMetaDiv);
  size_t iMark = sAll.find("-- views and synonyms\r\n");
  ASSERT_NE(iMark, std::string::npos) << sAll;
  EXPECT_NE(sAll.find("@@MV_PK.sql;\r\n"), std::string::npos) << sAll;
  EXPECT_LT(sAll.find("@@MV_PK.sql;\r\n"), iMark);
  EXPECT_GT(sAll.find("/*\r\n * Snps: 000008. MV_V\r\n */\r\n@@MV_V.sql;\r\n"), iMark) << sAll;
  EXPECT_EQ(sAll.find("create materialized view"), std::string::npos) << sAll;
  const std::string sFile = qmtest::readFile(ses.dir / "MV_V.sql");
  EXPECT_EQ(sFile.rfind("drop materialized view MV_V;\r\n", 0), 0u) << sFile;
  // no scratch file is left behind
  for (const auto& e : fs::directory_iterator(ses.dir))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// Ctrl-C before the section: nothing is written and nothing kept aside.
TEST_F(Snapshots, CtrlCWritesNothingMore) {
  tMvRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  rc_t rc = -1;
  std::string text = metatest::captureInterruptedWrite(&r.fp, r.ses.dir / "w.sql", [&] {
    rc_t rc1 = rcRptAllSnapshots(r.m.o);
    return rc1 == 0 ? rcRptLateSnapshots(r.m.o) : rc1;
  }, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, "");
  for (const auto& e : fs::directory_iterator(r.ses.dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(SnapshotsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'V');
  metatest::expectTooLongFailsWith26(
      {
          {"build mode",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", "T").column("ID", "NUMBER(9)");
             fx.mview("SCOTT", "MV", "SELECT ID FROM T",
                      {.refreshMethod = "COMPLETE", .masters = {"T"}, .attrs = {{"BUILD_MODE", sLong}}})
                 .column("ID", "NUMBER(9)");
           },
           "rcAllSnapshots.szBuildMode"},
      },
      [](tStandin& db) { return tMvRun(db).m.rc; });
}

// A script that cannot be written: the writer ends with 7, in either pass.
TEST_F(Snapshots, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tMvRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&r.fp, [&] {
    rc_t rcFill = rcMetaPuts(r.fp, sFill.c_str());
    EXPECT_EQ(rcFill, 0);
    return rcFill == 0 ? rcRptAllSnapshots(r.m.o) : rcFill;
  });
  EXPECT_EQ(rc, 7);
}

}  // namespace

namespace {

ocifx::Fixture demo() {
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::addOrderEntrySchema(fx, "SCOTT");
  return fx;
}

class SnapshotsDemo : public metatest::tStandinSuite<demo> {};

bool bLateMember(void* oCtx, const char* szOwner, const char* szName) {
  return bIsLateSnapshot(static_cast<cAllSnapshots*>(oCtx), szOwner, szName);
}

// The materialized views and refresh groups of the demo schema as getmeta
// writes them: the "Snps" and "Refs" sections, then (after a marker that
// stands for the views and synonyms) the view over a view and nothing else,
// as no group holds it.
TEST_F(SnapshotsDemo, GoldenOfBothSections) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "snapshots_refresh_demo.sql",
                                   [&](tSession& ses) -> std::string {
    tScript out(ses.dir / "demo.sql");
    tMvMods m(ses.svc, &out.fp);
    EXPECT_EQ(m.rc, 0);
    if (m.rc != 0) return "";
    cAllRefreshChildren* oChildren = nullptr;
    cAllRefresh* oGroups = nullptr;
    EXPECT_EQ(rcRptAllSnapshots(m.o), 0);
    EXPECT_EQ(rcAllRefreshChildren(&oChildren, ses.svc, &out.fp), 0);
    EXPECT_EQ(rcAllRefresh(&oGroups, ses.svc, &out.fp, nullptr, nullptr, ses.svc->szDateMask, oChildren), 0);
    if (oGroups != nullptr) {
      EXPECT_EQ(iMarkLateRefresh(oGroups, bLateMember, m.o), 0u);
      EXPECT_EQ(rcRptAllRefresh(oGroups), 0);
      EXPECT_EQ(rcMetaPuts(out.fp, "-- views and synonyms\r\n"), 0);
      EXPECT_EQ(rcRptLateSnapshots(m.o), 0);
      EXPECT_EQ(rcRptLateRefresh(oGroups), 0);
    }
    EXPECT_EQ(iLateSnapshots(m.o), 1u);
    vAllRefresh(&oGroups);
    vAllRefreshChildren(&oChildren);
    return out.text();
  });
}

}  // namespace
