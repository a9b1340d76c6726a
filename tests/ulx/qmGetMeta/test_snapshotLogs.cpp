// The materialized view log module of getmeta on the stand-in, in this
// process: the logs of a small schema written master by master, as the
// table and materialized-view writers call them, and compared with golden
// fragments (once more with shuffled rows). Beside the goldens: null
// attributes of the log table are left out and an empty storage clause
// is not written, the with-list follows the log's keys, each log is
// written once, the log table's grants and audit options follow the log,
// the audit trail is left out after Ctrl-C, values too long for their
// fields fail with 26 and a failed write ends with 7.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "metaShape.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace snapshotLogsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("OTHER", "other");
  // a primary-key log keeping new values, with a grant and audit options on
  // its log table and an audit record
  fx.table("SCOTT", "T_PK").column("ID", "NUMBER(9)", false).column("A", "VARCHAR2(10)").primaryKey("PK_T_PK", {"ID"});
  fx.mviewLog("SCOTT", "T_PK", {.newValues = true, .filterColumns = {"A"}});
  fx.grant("SCOTT", "MLOG$_T_PK", "OTHER", "SELECT");
  fx.auditOptions("SCOTT", "MLOG$_T_PK", "TABLE", {{"SEL", std::string("A/A")}});
  fx.auditRecord("SCOTT", "MLOG$_T_PK", "SELECT", ocifx::date(2024, 3, 14, 9, 0, 0));
  // a rowid log with a sequence and every storage attribute held
  fx.table("SCOTT", "T_ROWID").column("X", "NUMBER(9)");
  fx.mviewLog("SCOTT", "T_ROWID",
              {.rowid = true,
               .primaryKey = false,
               .sequence = true,
               .tablespace = "LOGS",
               .attrs = {{"PCT_USED", 40LL},
                         {"INI_TRANS", 4LL},
                         {"PCT_INCREASE", 0LL},
                         {"FREELISTS", 1LL},
                         {"FREELIST_GROUPS", 2LL},
                         {"BUFFER_POOL", std::string("KEEP")},
                         {"CACHE", std::string("    Y")},
                         {"LOGGING", std::string("NO")}}});
  // a log table whose attributes the dictionary does not hold, without a
  // segment: nothing null is written
  fx.table("SCOTT", "T_NULLS").column("ID", "NUMBER(9)", false).primaryKey("PK_T_NULLS", {"ID"});
  fx.mviewLog("SCOTT", "T_NULLS",
              {.objectId = true,
               .attrs = {{"PCT_FREE", nullptr},
                         {"PCT_USED", nullptr},
                         {"INI_TRANS", nullptr},
                         {"MAX_TRANS", nullptr},
                         {"LOGGING", nullptr},
                         {"BUFFER_POOL", nullptr},
                         {"TABLESPACE_NAME", nullptr},
                         {"DEGREE", nullptr},
                         {"INSTANCES", nullptr}}});
  fx.sql("DELETE FROM DBA_SEGMENTS WHERE SEGMENT_NAME = 'MLOG$_T_NULLS'");
  // a table without a log, and another schema's log on a same-named master
  fx.table("SCOTT", "T_NONE").column("ID", "NUMBER(9)");
  fx.table("OTHER", "T_PK").column("ID", "NUMBER(9)", false).primaryKey("PK_O_T_PK", {"ID"});
  fx.mviewLog("OTHER", "T_PK", {.rowid = true});
  return fx;
}

// The modules the log writer consults, made in getmeta's order, then the
// log module, all writing to *pFp.
struct tLogMods {
  cUserSegments* oSegs = nullptr;
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oTrail = nullptr;
  cAllTabComments* oTab = nullptr;
  cAllColComments* oCol = nullptr;
  cAllSnapshotLogs* o = nullptr;
  rc_t rc = 0;
  tLogMods(cOciSvc* svc, cFile** pFp, cDbaMviewLogFilterCols* oFilter = nullptr) {
    rc = rcAllTabPrivs(&oPrivs, svc, pFp, 1);
    if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, 1);
    if (rc == 0) rc = rcUserAuditObject(&oTrail, svc, pFp, 1, "100000");
    if (rc == 0) rc = rcAllTabComments(&oTab, svc, pFp, 0);
    if (rc == 0) rc = rcAllColComments(&oCol, svc, pFp, 0);
    if (rc == 0) rc = rcUserSegments(&oSegs, svc, pFp, 1, nullptr);
    if (rc == 0) rc = rcAllSnapshotLogs(&o, svc, pFp, oSegs, oFilter, oPrivs, oOpts, oTrail, oTab, oCol);
  }
  ~tLogMods() {
    vAllSnapshotLogs(&o);
    vUserSegments(&oSegs);
    vAllColComments(&oCol);
    vAllTabComments(&oTab);
    vUserAuditObject(&oTrail);
    vUserObjAuditOpts(&oOpts);
    vAllTabPrivs(&oPrivs);
  }
  tLogMods(const tLogMods&) = delete;
  tLogMods& operator=(const tLogMods&) = delete;
};

// A connection with the modules.
struct tLogRun : metatest::tModuleRun<tLogMods> {
  cAllSnapshotLogs* o;
  rc_t rc;
  explicit tLogRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"},
                   const std::string& szRelease = "1101")
      : tModuleRun(db, vEnv, szRelease), o(m.o), rc(m.rc) {}
  std::string write(const char* szTable, rc_t* pRc = nullptr) {
    return tModuleRun::write([&] { return rcRptAllSnapshotLogs(o, szTable); }, pRc);
  }
};

class SnapshotLogs : public metatest::tStandinSuite<schema> {};

// Every master asked for, as the table pass does (twice each: the second
// call writes nothing), per release: before 9.2 the log has no object id,
// sequence or new values.
TEST_F(SnapshotLogs, GoldenPerReleaseInAnyOrder) {
  struct {
    const char* szRelease;
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {"1101", {"FEEDBACK=0"}, "snapshot_logs_1101.sql"},
      {"0900", {"FEEDBACK=0"}, "snapshot_logs_0900.sql"},
      {"1101", {"FEEDBACK=0", "NMENCLS=1"}, "snapshot_logs_quoted.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, c.szRelease, c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "logs.sql");
      tLogMods m(ses.svc, &out.fp);
      EXPECT_EQ(m.rc, 0);
      if (m.rc != 0) return "";
      for (const char* szName : {"T_NONE", "T_NULLS", "T_PK", "T_ROWID", "T_PK", "T_ROWID", "T_NULLS"}) {
        EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
        EXPECT_EQ(rcRptAllSnapshotLogs(m.o, szName), 0) << szName;
      }
      return out.text();
    });
  }
}

// Only the schema's logs are read; the count is the number of logs.
TEST_F(SnapshotLogs, ReadsTheSchemasLogsOnly) {
  tLogRun r(*db);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(iAllSnapshotLogs(r.o), 3u);
  std::string text = r.write("T_PK");
  EXPECT_EQ(text.find("rowid"), std::string::npos) << "OTHER's log on T_PK is rowid-based:\n" << text;
}

// A null attribute of the log table is left out, never written as 0 or an
// empty word; a storage clause without any item is not opened.
TEST_F(SnapshotLogs, NullAttributesAreLeftOut) {
  tLogRun r(*db);
  ASSERT_EQ(r.rc, 0);
  const std::string sNulls = r.write("T_NULLS");
  const std::string sFull = r.write("T_ROWID");
  ASSERT_NE(sNulls, "");
  ASSERT_NE(sFull, "");
  struct {
    const char* szWhat;
    const char* szPiece;
    bool bInNulls;  // held by the log whose attributes are null
    bool bInFull;   // held by the log whose attributes are all set
  } const kCases[] = {
      {"pctfree", "pctfree ", false, true},
      {"pctused", "pctused ", false, true},
      {"initrans", "initrans ", false, true},
      {"maxtrans", "maxtrans ", false, true},
      {"logging", "logging ", false, true},
      {"storage clause", "storage (", false, true},
      {"buffer pool", "buffer_pool", false, true},
      {"an empty buffer pool", "buffer_pool )", false, false},
      {"an empty storage clause", "storage () ", false, false},
      {"tablespace", "tablespace ", false, true},
      {"parallel clause", "parallel (", false, true},
      {"a zero initrans", "initrans 0", false, false},
      {"initrans raised to at least 2 is kept when higher", "initrans 4 ", false, true},
      {"cache word", "nocache ", true, false},
      {"pctincrease 0 is a value", "pctincrease 0 ", false, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(sNulls.find(c.szPiece) != std::string::npos, c.bInNulls) << c.szWhat << "\n" << sNulls;
    EXPECT_EQ(sFull.find(c.szPiece) != std::string::npos, c.bInFull) << c.szWhat << "\n" << sFull;
  }
  EXPECT_EQ(sNulls.substr(0, sNulls.find(";\r\n") + 3),
            "create materialized view log on T_NULLS\r\n  nocache \r\nwith primary key, object id "
            "excluding new values\r\n;\r\n");
}

// The with-list names what the log records, in the server's order.
TEST_F(SnapshotLogs, TheWithListFollowsTheLogsKeys) {
  struct {
    const char* szMaster;
    const char* szWith;
  } const kCases[] = {
      {"T_PK", "\r\nwith primary key including new values\r\n;\r\n"},
      {"T_ROWID", "\r\nwith rowid, sequence excluding new values\r\n;\r\n"},
      {"T_NULLS", "\r\nwith primary key, object id excluding new values\r\n;\r\n"},
  };
  tLogRun r(*db);
  ASSERT_EQ(r.rc, 0);
  for (const auto& c : kCases) {
    std::string text = r.write(c.szMaster);
    EXPECT_NE(text.find(c.szWith), std::string::npos) << c.szMaster << "\n" << text;
  }
}

// After the log, its log table's grants and audit options; the audit trail
// only while work goes on.
TEST_F(SnapshotLogs, TheLogTablesReportsFollowTheLog) {
  struct {
    const char* szWhat;
    bool bStopped;
    bool bTrail;
  } const kCases[] = {
      {"running", false, true},
      {"after Ctrl-C", true, false},
  };
  for (const auto& c : kCases) {
    tLogRun r(*db);
    ASSERT_EQ(r.rc, 0);
    if (c.bStopped) vClearContinueFlag(r.ses.svc->oSingleton);
    std::string text = r.write("T_PK");
    metatest::vResumeWork();
    size_t iLog = text.find("create materialized view log on T_PK");
    size_t iGrant = text.find("grant SELECT on MLOG$_T_PK to OTHER;\r\n");
    size_t iAudit = text.find("noaudit all on MLOG$_T_PK;\r\n");
    ASSERT_NE(iLog, std::string::npos) << c.szWhat << "\n" << text;
    ASSERT_NE(iGrant, std::string::npos) << c.szWhat << "\n" << text;
    ASSERT_NE(iAudit, std::string::npos) << c.szWhat << "\n" << text;
    EXPECT_LT(iLog, iGrant) << c.szWhat;
    EXPECT_LT(iGrant, iAudit) << c.szWhat;
    EXPECT_EQ(text.find("The audit trails of the target actions.") != std::string::npos, c.bTrail)
        << c.szWhat << "\n" << text;
  }
}

// With DBA_MVIEW_LOG_FILTER_COLS readable the filter columns follow the
// with-list; without it the list is left out.
TEST_F(SnapshotLogs, FilterColumnsFollowTheWithList) {
  struct {
    const char* szWhat;
    bool bFilter;
    const char* szWith;
  } const kCases[] = {
      {"with the filter-column module", true, "\r\nwith primary key ( A\r\n) including new values\r\n;\r\n"},
      {"without it", false, "\r\nwith primary key including new values\r\n;\r\n"},
  };
  for (const auto& c : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    tScript out(ses.dir / "f.sql");
    metatest::tShape shape(ses.svc, &out.fp);
    ASSERT_EQ(shape.rc, 0);
    cDbaMviewLogFilterCols* oFilter = nullptr;
    if (c.bFilter) {
      ASSERT_EQ(rcDbaMviewLogFilterCols(&oFilter, ses.svc, &out.fp, shape.oCols), 0);
    }
    std::string text;
    {
      tLogMods m(ses.svc, &out.fp, oFilter);
      ASSERT_EQ(m.rc, 0);
      EXPECT_EQ(rcRptAllSnapshotLogs(m.o, "T_PK"), 0);
    }
    vDbaMviewLogFilterCols(&oFilter);
    text = out.text();
    EXPECT_NE(text.find(c.szWith), std::string::npos) << c.szWhat << "\n" << text;
  }
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(SnapshotLogsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'M');
  metatest::expectTooLongFailsWith26(
      {
          {"master name",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", sLong).column("ID", "NUMBER(9)", false).primaryKey("PK_L", {"ID"});
             fx.mviewLog("SCOTT", sLong);
           },
           "rcAllSnapshotLogs.szMaster"},
          {"degree",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", "T").column("ID", "NUMBER(9)", false).primaryKey("PK_T", {"ID"});
             fx.mviewLog("SCOTT", "T", {.attrs = {{"DEGREE", std::string(12, '9')}}});
           },
           "rcAllSnapshotLogs.szDegree"},
      },
      [](tStandin& db) { return tLogRun(db).rc; });
}

// A script that cannot be written: the writer ends with 7.
TEST_F(SnapshotLogs, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tLogRun r(*db);
  ASSERT_EQ(r.rc, 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&r.fp, [&] {
    rc_t rcFill = rcMetaPuts(r.fp, sFill.c_str());
    EXPECT_EQ(rcFill, 0);
    return rcFill == 0 ? rcRptAllSnapshotLogs(r.o, "T_ROWID") : rcFill;
  });
  EXPECT_EQ(rc, 7);
}

}  // namespace snapshotLogsTest
