// The cluster modules of getmeta on the stand-in, in this process: the
// clusters of a small schema (index clusters with their index, hash
// clusters with and without a hash expression, a single-table one, one
// whose dictionary holds nulls) written as top-level objects after the
// table-shape modules, with each clustered table's cluster clause, and
// compared with a golden fragment per release (once more with shuffled
// rows). Beside the goldens: items the dictionary does not hold are left
// out (no empty storage clause), initrans is never below 2, the hash
// clause order, the key columns from DBA_CLU_COLUMNS or USER_CLU_COLUMNS,
// the attached reports after the cluster index, Ctrl-C between clusters,
// values too long for their fields (26) and a failed write (7).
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
#include "ulx/qmGetMeta/cAllClusters.h"
#include "ulx/qmGetMeta/cHashExpr.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tShape;
using metatest::tStandin;

ocifx::Fixture schema(const std::string& release) {
  ocifx::Fixture fx = metatest::baseFixture();
  if (!release.empty()) fx.release(release);
  ocifx::ClusterOptions idx;
  idx.index = "C_DEPT_IX";
  idx.size = 512;
  fx.cluster("SCOTT", "C_DEPT", {{"DEPTNO", "NUMBER(2)"}}, idx);
  fx.table("SCOTT", "DEPT_C").column("DEPTNO", "NUMBER(2)", false).column("DNAME", "VARCHAR2(14)").cluster("C_DEPT", {"DEPTNO"});
  fx.table("SCOTT", "EMP_C").column("EMPNO", "NUMBER(4)").column("DEPT_NO", "NUMBER(2)").cluster("C_DEPT", {"DEPT_NO"});
  ocifx::ClusterOptions hash;
  hash.type = "HASH";
  hash.hashKeys = 100;
  hash.hashExpression = "mod(ID, 100)";
  hash.singleTable = true;
  hash.size = 64;
  fx.cluster("SCOTT", "C_HASH", {{"ID", "NUMBER(9)"}}, hash);
  fx.table("SCOTT", "T_HASH").column("ID", "NUMBER(9)").cluster("C_HASH", {"ID"});
  ocifx::ClusterOptions hdef;
  hdef.type = "HASH";
  hdef.hashKeys = 10;
  fx.cluster("SCOTT", "C_HDEF", {{"K1", "NUMBER(4)"}, {"K2", "VARCHAR2(8)"}}, hdef);
  fx.table("SCOTT", "T_HDEF").column("B", "VARCHAR2(8)").column("A", "NUMBER(4)").cluster("C_HDEF", {"A", "B"});
  ocifx::ClusterOptions nulls;
  nulls.type = "HASH";
  nulls.hashKeys = 5;
  nulls.attrs = {{"PCT_USED", nullptr},     {"PCT_INCREASE", nullptr}, {"FREELISTS", nullptr},
                 {"FREELIST_GROUPS", nullptr}, {"BUFFER_POOL", nullptr}, {"INI_TRANS", 1LL},
                 {"DEGREE", nullptr},       {"INSTANCES", nullptr}};
  fx.cluster("SCOTT", "C_NULLS", {{"K", "NUMBER(4)"}}, nulls);
  fx.sql("DELETE FROM DBA_SEGMENTS WHERE SEGMENT_NAME = 'C_NULLS'");
  return fx;
}

// The attached reports: a marker line per object (and Ctrl-C after the
// object named, when one is).
struct tAttached {
  cFile** pFp;
  cSingleton* oSingleton;
  std::string sStopAfter;
};
rc_t rcMarkAttached(void* oCtx, const char* szName) {
  tAttached* a = static_cast<tAttached*>(oCtx);
  rc_t rc = rcMetaPrintf(*a->pFp, "-- attached to %s\r\n", szName);
  if (a->sStopAfter == szName) vClearContinueFlag(a->oSingleton);
  return rc;
}

// The modules in getmeta's order: the table shape, the hash expressions,
// the clusters; the cluster columns after them, for the table pass.
struct tClusterMods {
  tShape m;
  tAttached rAttached;
  cHashExpr* oHash = nullptr;
  cAllClusters* oClus = nullptr;
  cUserCluColumns* oCluCols = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tClusterMods(cOciSvc* svc, cFile** pFp, int32_t bDbaCluColumns = 1, const std::string& sStopAfter = "")
      : m(svc, pFp), rAttached{pFp, svc->oSingleton, sStopAfter} {
    rc = m.rc;
    if (rc == 0) rc = rcHashExpr(&oHash, svc, pFp);
    if (rc == 0)
      rc = rcAllClusters(&oClus, svc, pFp, &iBytes, nullptr, rcMarkAttached, &rAttached, m.oSegs, m.oCols, oHash,
                         m.oIndexes);
    if (rc == 0) rc = rcUserCluColumns(&oCluCols, svc, pFp, bDbaCluColumns);
  }
  ~tClusterMods() {
    vUserCluColumns(&oCluCols);
    vAllClusters(&oClus);
    vHashExpr(&oHash);
  }
};

const std::vector<std::pair<std::string, std::string>> kClustered = {
    {"DEPT_C", "C_DEPT"}, {"EMP_C", "C_DEPT"}, {"T_HASH", "C_HASH"}, {"T_HDEF", "C_HDEF"}};

// The clusters, then each clustered table's cluster clause (twice: the
// second call writes nothing).
std::string writeAll(tSession& ses) {
  tScript out(ses.dir / "clus.sql");
  tClusterMods c(ses.svc, &out.fp);
  if (c.rc != 0) return "modules: " + std::to_string(c.rc);
  EXPECT_EQ(iAllClusters(c.oClus), 4u);
  EXPECT_EQ(rcRptAllObjects(c.oClus), 0);
  for (int i = 0; i < 2; i++)
    for (const auto& t : kClustered) {
      EXPECT_EQ(rcMetaPrintf(out.fp, "-- table %s\r\n", t.first.c_str()), 0);
      EXPECT_EQ(rcRptUserCluColumns(c.oCluCols, t.first.c_str(), t.second.c_str()), 0) << t.first;
    }
  return out.text();
}

class ClustersGolden : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { metatest::vResumeWork(); }
};

TEST_P(ClustersGolden, EveryClusterOfTheSchema) {
  const std::string release = GetParam();
  tStandin db(schema(release));
  metatest::expectGoldenInAnyOrder(db, {"FEEDBACK=0"}, release, "clusters_" + release + ".sql", writeAll);
}

// Before release 9.0 the dictionary has no single-table flag: no cluster
// is written as a single-table cluster.
INSTANTIATE_TEST_SUITE_P(Releases, ClustersGolden, ::testing::Values("0801", "1101"));

ocifx::Fixture suiteSchema() { return schema(""); }
class Clusters : public metatest::tStandinSuite<suiteSchema> {};

// The text of cluster szName in a script of clusters (its header on).
std::string clusterText(const std::string& text, const std::string& szName) {
  size_t at = text.find("drop cluster " + szName + " ");
  if (at == std::string::npos) return "<no cluster " + szName + ">";
  size_t end = text.find("/*", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Pieces of each cluster's statements, one case per rule.
TEST_F(Clusters, EachRuleOfTheCreateStatement) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "clus.sql");
  tClusterMods c(ses.svc, &out.fp);
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(rcRptAllObjects(c.oClus), 0);
  const std::string text = out.text();
  struct {
    const char* szWhat;
    const char* szCluster;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"hash clause order", "C_HASH", ") single table hashkeys 100 hash is mod(ID, 100) size 64\r\n", true},
      {"default hash function", "C_HDEF", ") hashkeys 10 \r\n", true},
      {"index cluster with size", "C_DEPT", ") index size 512\r\n", true},
      {"index cluster gets its index", "C_DEPT", "C_DEPT_IX", true},
      {"initrans never below 2", "C_NULLS", " initrans 2 ", true},
      {"null pctused left out", "C_NULLS", "pctused", false},
      {"null buffer pool left out", "C_NULLS", "buffer_pool", false},
      {"no empty storage clause", "C_NULLS", "storage (", false},
      {"null parallel items left out", "C_NULLS", "parallel", false},
      {"tablespace kept", "C_NULLS", "nocache \r\n  tablespace USERS \r\n;\r\n", true},
      {"storage items the dictionary holds", "C_HDEF", "freelists 1 freelist groups 1 buffer_pool DEFAULT) ", true},
      {"parallel items the dictionary holds", "C_HDEF", "parallel (degree 1 instances 1) \r\n", true},
      {"attached reports after the index", "C_DEPT", "-- attached to C_DEPT\r\n", true},
  };
  for (const auto& k : kCases) {
    std::string sCluster = clusterText(text, k.szCluster);
    EXPECT_EQ(sCluster.find(k.sPiece) != std::string::npos, k.bPresent) << k.szWhat << ":\n" << sCluster;
  }
  // the hash cluster's text holds only its own create statement
  std::string sHash = clusterText(text, "C_HASH");
  EXPECT_EQ(sHash.find("create"), sHash.rfind("create")) << sHash;
  std::string sDept = clusterText(text, "C_DEPT");
  EXPECT_LT(sDept.find("C_DEPT_IX"), sDept.find("-- attached to C_DEPT")) << sDept;
}

// The key columns come from DBA_CLU_COLUMNS or, without it, from
// USER_CLU_COLUMNS: for the connected user's own schema both give the
// clause, columns in the order of the cluster's key.
TEST_F(Clusters, KeyColumnsWithAndWithoutTheDbaView) {
  for (int32_t bDba : {1, 0}) {
    tSession ses(*db, {"FEEDBACK=0"});
    cFile* fp = nullptr;
    cUserCluColumns* o = nullptr;
    ASSERT_EQ(rcUserCluColumns(&o, ses.svc, &fp, bDba), 0);
    struct {
      const char* szTable;
      const char* szCluster;
      const char* szExpected;
    } const kCases[] = {
        {"T_HDEF", "C_HDEF", "cluster C_HDEF (A, B)\r\n"},
        {"EMP_C", "C_DEPT", "cluster C_DEPT (DEPT_NO)\r\n"},
        {"EMP_C", "C_HASH", ""},  // not its cluster
        {"EMP_C", "C_DEPT", ""},  // written already
    };
    for (const auto& k : kCases) {
      std::string text = metatest::captureWrite(&fp, ses.dir / "w.sql",
                                                [&] { return rcRptUserCluColumns(o, k.szTable, k.szCluster); });
      EXPECT_EQ(text, k.szExpected) << k.szTable << " " << k.szCluster << " dba " << bDba;
    }
    vUserCluColumns(&o);
  }
}

// Another schema without the DBA view: USER_CLU_COLUMNS cannot give its
// cluster clauses, and a warning says so (with the view, no warning).
TEST(ClustersKeyColumns, AnotherSchemaWithoutTheDbaViewIsWarnedAbout) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.cluster("HR", "C_HR", {{"K", "NUMBER(4)"}});
  fx.table("HR", "T_HR").column("K", "NUMBER(4)").cluster("C_HR", {"K"});
  tStandin db(fx);
  struct {
    int32_t bDba;
    const char* szClause;
    bool bWarned;
  } const kCases[] = {
      {1, "cluster C_HR (K)\r\n", false},
      {0, "", true},
  };
  for (const auto& k : kCases) {
    qmtest::tCaptureStream cap(gOut);
    tSession ses(db, {"FEEDBACK=0", "SRC_USER=HR"});
    cFile* fp = nullptr;
    cUserCluColumns* o = nullptr;
    ASSERT_EQ(rcUserCluColumns(&o, ses.svc, &fp, k.bDba), 0);
    std::string text =
        metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptUserCluColumns(o, "T_HR", "C_HR"); });
    vUserCluColumns(&o);
    EXPECT_EQ(text, k.szClause) << "dba " << k.bDba;
    EXPECT_EQ(cap.sText().find("Warning - DBA_CLU_COLUMNS") != std::string::npos, k.bWarned)
        << "dba " << k.bDba << "\n" << cap.sText();
  }
}

// Ctrl-C while a cluster's reports run: that cluster is finished, no
// further cluster is written, header included.
TEST_F(Clusters, AnInterruptionStopsBeforeTheNextCluster) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "clus.sql");
  tClusterMods c(ses.svc, &out.fp, 1, "C_DEPT");
  ASSERT_EQ(c.rc, 0);
  EXPECT_EQ(rcRptAllObjects(c.oClus), 0);
  std::string text = out.text();
  metatest::vResumeWork();
  EXPECT_NE(text.find("-- attached to C_DEPT\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("C_HASH"), std::string::npos) << text;
  EXPECT_EQ(text.find(" * Clus: 000002."), std::string::npos) << text;
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut. (A name too long for the column
// catalogue fails there first: the cases below reach these modules.)
TEST(ClustersBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  // The module of the case alone, or all of them.
  const auto rcHashOnly = [](tSession& ses) {
    cFile* fp = nullptr;
    cHashExpr* o = nullptr;
    rc_t rc = rcHashExpr(&o, ses.svc, &fp);
    vHashExpr(&o);
    return rc;
  };
  const auto rcCluColumnsOnly = [](tSession& ses) {
    cFile* fp = nullptr;
    cUserCluColumns* o = nullptr;
    rc_t rc = rcUserCluColumns(&o, ses.svc, &fp, 1);
    vUserCluColumns(&o);
    return rc;
  };
  const auto rcAll = [](tSession& ses) {
    cFile* fp = nullptr;
    tClusterMods c(ses.svc, &fp);
    return c.rc;
  };
  struct {
    const char* szWhat;
    std::function<void(ocifx::Fixture&)> describe;
    std::function<rc_t(tSession&)> make;
    const char* szField;
  } const kCases[] = {
      {"buffer pool",
       [&](ocifx::Fixture& fx) {
         ocifx::ClusterOptions o;
         o.attrs = {{"BUFFER_POOL", std::string("RECYCLED")}};
         fx.cluster("SCOTT", "C", {{"K", "NUMBER(4)"}}, o);
       },
       rcAll, "rcAllClusters.szBufferPool"},
      {"hash function",
       [&](ocifx::Fixture& fx) {
         ocifx::ClusterOptions o;
         o.type = "HASH";
         o.attrs = {{"FUNCTION", std::string("HASH EXPRESSIONS")}};
         fx.cluster("SCOTT", "C", {{"K", "NUMBER(4)"}}, o);
       },
       rcAll, "rcAllClusters.szFunction"},
      {"cluster name of a hash expression",
       [&](ocifx::Fixture& fx) {
         fx.dictRow("ALL_CLUSTER_HASH_EXPRESSIONS",
                    {{"OWNER", std::string("SCOTT")}, {"CLUSTER_NAME", sLong}, {"HASH_EXPRESSION", std::string("K")}});
       },
       rcHashOnly, "rcHashExpr.szClusterName"},
      {"clustered table name",
       [&](ocifx::Fixture& fx) {
         fx.cluster("SCOTT", "C", {{"K", "NUMBER(4)"}});
         fx.table("SCOTT", sLong).column("K", "NUMBER(4)").cluster("C", {"K"});
       },
       rcCluColumnsOnly, "rcUserCluColumns.szTableName"},
  };
  for (const auto& k : kCases) {
    metatest::expectTooLongFailsWith26({{k.szWhat, k.describe, k.szField}}, [&](tStandin& db) {
      tSession ses(db, {"FEEDBACK=0"});
      return k.make(ses);
    });
  }
}

// A script that cannot be written: each writer ends with 7.
TEST_F(Clusters, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  struct {
    const char* szWhat;
    std::function<rc_t(tClusterMods&)> write;
  } const kCases[] = {
      {"clusters", [](tClusterMods& c) { return rcRptAllObjects(c.oClus); }},
      {"hash expression", [](tClusterMods& c) { return rcRptHashExpr(c.oHash, "C_HASH"); }},
      {"cluster columns", [](tClusterMods& c) { return rcRptUserCluColumns(c.oCluCols, "EMP_C", "C_DEPT"); }},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    cFile* fp = nullptr;
    tClusterMods c(ses.svc, &fp);
    ASSERT_EQ(c.rc, 0);
    // the write cache nearly full: the writer's text cannot go to the file
    const std::string sFill(65535, '-');
    rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
      rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
      EXPECT_EQ(rcFill, 0) << k.szWhat;
      return rcFill == 0 ? k.write(c) : rcFill;
    });
    EXPECT_EQ(rc, 7) << k.szWhat;
  }
}

}  // namespace
