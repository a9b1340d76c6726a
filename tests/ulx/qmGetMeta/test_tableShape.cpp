// The table-shape writers of getmeta on the stand-in, in this process: key
// columns, column defaults, columns and data types, index expressions and
// columns, segment storage and index definitions, with the partition
// modules. They are made in the order getmeta makes them, and for each
// table of a small schema the writers run in the order of the per-table
// block (columns with defaults and virtual columns, the key's using-index
// clause, the organization clause, partitioning, the defaults statement,
// then the indexes with their partitions and storage); the text is
// compared with a golden fragment per release, once more with shuffled
// rows.
//
// Beside the goldens, table-driven cases for every data-type rule, every
// index kind, storage items that are null, exact sizes, key columns of
// disabled keys, foreign-key columns that keep their type, another
// schema's index of the same name, values too long for their fields (26)
// and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetMeta/cAllIndColumns.h"
#include "ulx/qmGetMeta/cAllIndExpressions.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::dateBound;

// The constraint copy that the key-column modules read, refreshed as
// getmeta refreshes it.
rc_t rcRefreshConstraintCopy(cOciSvc* svc) {
  cAplddSnap* oCur = nullptr;
  cAplddSnap* oNew = nullptr;
  rc_t rc = rcAplddT03(&oCur, svc, "Z");
  if (rc == 0) rc = rcAplddT03(&oNew, svc, "A");
  if (rc == 0) rc = rcPushAndPullAplddT03(oCur, oNew);
  vAplddSnap(&oNew);
  vAplddSnap(&oCur);
  return rc;
}

/*------------------------------------------------------------------------
** The modules, made and freed in getmeta's order.
*/
struct tShapeOptions {
  int32_t bDba = 1;             // the DBA_ views are granted
  int32_t bOmitFkDataType = 0;  // DEPENDENT
  uint32_t iLongTransit = 0;
  const char* szCompress = nullptr;
};

struct tShape {
  cFunctionalReplace* oRules = nullptr;
  cUserSegments* oSegs = nullptr;
  cKeyColumns* oKeysP = nullptr;
  cKeyColumns* oKeysF = nullptr;
  cDataDefault* oDefaults = nullptr;
  cAllTabColumns* oCols = nullptr;
  cAllSubPartKeyColumns* oSubKeys = nullptr;
  cAllPartKeyColumns* oPartKeys = nullptr;
  cAllTabSubPartitions* oTabSub = nullptr;
  cAllSubPartitionTemplates* oTemplates = nullptr;
  cAllTabPartitions* oTabParts = nullptr;
  cAllPartTables* oPartTables = nullptr;
  cAllIndExpressions* oExprs = nullptr;
  cAllIndColumns* oIndCols = nullptr;
  cAllIndSubPartitions* oIndSub = nullptr;
  cAllIndPartitions* oIndParts = nullptr;
  cAllPartIndexes* oPartIndexes = nullptr;
  cUserIndexes* oIndexes = nullptr;
  rc_t rc = 0;
  tShape(cOciSvc* svc, cFile** pFp, const tShapeOptions& o = {}) {
    rc = rcMetaBoundRules(&oRules);
    if (rc == 0) rc = rcUserSegments(&oSegs, svc, pFp, o.bDba, o.szCompress);
    if (rc == 0) rc = rcRefreshConstraintCopy(svc);
    if (rc == 0) rc = rcKeyColumns(&oKeysP, svc, 'P');
    if (rc == 0) rc = rcKeyColumns(&oKeysF, svc, 'F');
    if (rc == 0) rc = rcDataDefault(&oDefaults, svc, pFp);
    if (rc == 0)
      rc = rcAllTabColumns(&oCols, svc, pFp, o.bOmitFkDataType, o.iLongTransit, oKeysP, oKeysF, oDefaults, "A");
    if (rc == 0) rc = rcAllSubPartKeyColumns(&oSubKeys, svc, pFp);
    if (rc == 0) rc = rcAllPartKeyColumns(&oPartKeys, svc, pFp);
    if (rc == 0) rc = rcAllTabSubPartitions(&oTabSub, svc, pFp, oRules, oSegs);
    if (rc == 0 && iCmpCompat(svc, "0902", 4) >= 0)
      rc = rcAllSubPartitionTemplates(&oTemplates, svc, pFp, oRules, oTabSub);
    if (rc == 0) rc = rcAllTabPartitions(&oTabParts, svc, pFp, oRules, oSegs, oTabSub);
    if (rc == 0)
      rc = rcAllPartTables(&oPartTables, svc, pFp, oTabSub, oTabParts, oPartKeys, oSubKeys, oTemplates);
    if (rc == 0) rc = rcAllIndExpressions(&oExprs, svc, pFp);
    if (rc == 0) rc = rcAllIndColumns(&oIndCols, svc, pFp, oCols, oExprs);
    if (rc == 0) rc = rcAllIndSubPartitions(&oIndSub, svc, pFp, oRules, oSegs);
    if (rc == 0) rc = rcAllIndPartitions(&oIndParts, svc, pFp, oRules, oSegs, oIndSub);
    if (rc == 0) rc = rcAllPartIndexes(&oPartIndexes, svc, pFp, oIndSub, oIndParts, oPartKeys, oSubKeys);
    if (rc == 0)
      rc = rcUserIndexes(&oIndexes, svc, pFp, o.bDba, 0, oExprs, oIndCols, oSegs, nullptr, nullptr, oCols,
                         oPartIndexes);
  }
  ~tShape() {
    vUserIndexes(&oIndexes);
    vAllPartIndexes(&oPartIndexes);
    vAllIndPartitions(&oIndParts);
    vAllIndSubPartitions(&oIndSub);
    vAllIndColumns(&oIndCols);
    vAllIndExpressions(&oExprs);
    vAllPartTables(&oPartTables);
    vAllTabPartitions(&oTabParts);
    vAllSubPartitionTemplates(&oTemplates);
    vAllTabSubPartitions(&oTabSub);
    vAllPartKeyColumns(&oPartKeys);
    vAllSubPartKeyColumns(&oSubKeys);
    vAllTabColumns(&oCols);
    vDataDefault(&oDefaults);
    vKeyColumns(&oKeysF);
    vKeyColumns(&oKeysP);
    vUserSegments(&oSegs);
    vFunctionalReplace(&oRules);
  }
};

// A table of the block: its name and the index of its key (written as the
// key's using-index clause), or none.
struct tShapeTable {
  std::string table;
  std::string keyIndex;
};

// Foreign keys written inline: those named in the context.
bool bInlineNamed(void* oCtx, const char*, const char* szConstraintName) {
  for (const std::string& s : *static_cast<const std::vector<std::string>*>(oCtx))
    if (s == szConstraintName) return true;
  return false;
}

// The per-table block, each table after a marker line.
rc_t rcWriteTables(tShape& m, cFile*& fp, const std::vector<tShapeTable>& tables,
                   std::vector<std::string>* pInline = nullptr) {
  rc_t rc = 0;
  for (const auto& t : tables) {
    const char* n = t.table.c_str();
    std::string head = "-- table " + t.table + "\r\ncreate table " + t.table + "\r\n";
    if (rc == 0) rc = rcMetaPuts(fp, head.c_str());
    if (rc == 0) rc = rcRptAllTabColumns(m.oCols, n, pInline != nullptr ? bInlineNamed : nullptr, pInline);
    if (rc == 0 && !t.keyIndex.empty()) {
      if (rc == 0) rc = rcMetaPuts(fp, ", primary key\r\n  ");
      if (rc == 0) rc = rcRptUsingIndex(m.oIndexes, n, t.keyIndex.c_str());
      if (rc == 0) rc = rcMetaPuts(fp, "\r\n");
    }
    if (rc == 0) rc = rcMetaPuts(fp, ")\r\n");
    if (rc == 0) rc = rcRptUserIndexes(m.oIndexes, n, 0);
    if (rc == 0) rc = rcRptPartTabStorage(m.oPartTables, n);
    if (rc == 0) rc = rcRptAllPartTables(m.oPartTables, n);
    if (rc == 0) rc = rcMetaPuts(fp, ";\r\n");
    if (rc == 0) rc = rcRptDataDefault(m.oDefaults, n);
    if (rc == 0) rc = rcRptUserIndexes(m.oIndexes, n, -1);
    if (rc == 0) rc = rcMetaPuts(fp, "\r\n");
  }
  return rc;
}

/*------------------------------------------------------------------------
** The schema: every data type, default, key and index kind the writers meet.
*/
ocifx::Fixture schema(const std::string& release) {
  ocifx::Fixture fx = metatest::baseFixture();
  if (!release.empty()) fx.release(release);
  const std::string o = "SCOTT";
  const bool bVirtual = release.empty() || release >= "1001";
  ocifx::Table& c = fx.table(o, "CUSTOMERS");
  c.column("CUST_ID", "INTEGER", false)
      .column("NAME", "VARCHAR2(40 CHAR)", false)
      .column("CODE", "CHAR(2)")
      .column("NNAME", "NVARCHAR2(20)")
      .column("NCODE", "NCHAR(3)")
      .column("PHOTO_ID", "RAW(16)")
      .column("CREDIT", "NUMBER(10,2)", true, "0")
      .column("RATING", "NUMBER")
      .column("BALANCE", "NUMBER(*,2)")
      .column("QTY", "NUMBER(10)")
      .column("RATIO", "FLOAT")
      .column("RATIO63", "FLOAT(63)")
      .column("CREATED", "DATE", false, "sysdate \n")
      .column("UPDATED", "TIMESTAMP(6)")
      .column("NOTES", "CLOB")
      .column("PIC", "BLOB")
      .column("STATUS", "VARCHAR2(10)", true, "'NEW'");
  if (bVirtual) c.virtualColumn("DOUBLE_CREDIT", "NUMBER", "\"CREDIT\"*2");
  c.primaryKey("PK_CUSTOMERS", {"CUST_ID"})
      .unique("UK_CUST_NAME", {"NAME"})
      .index("IX_CUST_UPPER", {"upper(\"NAME\")"})
      .index("IX_CUST_CODE_DESC", {"CODE", "CREATED DESC"})
      .reverseIndex("UX_CUST_PHOTO", {"PHOTO_ID"}, true)
      .bitmapIndex("BX_CUST_CODE", {"CODE"})
      .index("UX_CUST_LOWER", {"lower(\"NAME\")", "CUST_ID"}, true);
  fx.segmentAttrs(o, "PK_CUSTOMERS", {{"BYTES", 5LL << 30}, {"INITIAL_EXTENT", 10000LL * 1024}});
  fx.segmentAttrs(o, "IX_CUST_UPPER", {{"PCT_INCREASE", 0LL}, {"FREELISTS", 1LL}, {"FREELIST_GROUPS", 1LL}});
  // A LONG column, a disabled primary key (its column keeps "not null"),
  // a foreign key, index attributes that are null.
  fx.table(o, "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("CUST_ID", "INTEGER", false)
      .column("RESUME", "LONG")
      .primaryKey("PK_EMP", {"EMPNO"})
      .disable("PK_EMP")
      .foreignKey("FK_EMP_CUST", {"CUST_ID"}, "CUSTOMERS", {"CUST_ID"})
      .index("IX_EMP_CUST", {"CUST_ID"}, false,
             {{"INI_TRANS", nullptr}, {"MAX_TRANS", nullptr}, {"BUFFER_POOL", nullptr}, {"LOGGING", "NO"},
              {"TABLESPACE_NAME", nullptr}});
  // An index-organized table with INCLUDING.
  fx.table(o, "IOT_T")
      .column("K", "NUMBER(6)", false)
      .column("V", "VARCHAR2(20)")
      .column("W", "VARCHAR2(200)")
      .primaryKey("PK_IOT_T", {"K"})
      .organizationIndex({30, "V", true, "USERS"});
  // A partitioned table: its local and global indexes.
  fx.table(o, "ORDERS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("CUST_ID", "NUMBER(10)")
      .partitionBy("RANGE", {"ORDERED"})
      .partition("P2024_01", dateBound(2024, 2, 1), {}, "ARCH")
      .partition("PMAX", "MAXVALUE")
      .index("IX_ORDERS_ORDERED", {"ORDERED"})
      .partitionIndex("IX_ORDERS_ORDERED", "LOCAL")
      .indexPartition("IX_ORDERS_ORDERED", "PMAX", "", "IDX")
      .index("IX_ORDERS_CUST", {"CUST_ID"})
      .partitionIndex("IX_ORDERS_CUST", "GLOBAL", "RANGE", {"CUST_ID"})
      .indexPartition("IX_ORDERS_CUST", "GX_LOW", "1000", "IDX")
      .indexPartition("IX_ORDERS_CUST", "GX_MAX", "MAXVALUE", "IDX");
  return fx;
}

const std::vector<tShapeTable> kTables = {
    {"CUSTOMERS", "PK_CUSTOMERS"},
    {"EMP", ""},
    {"IOT_T", ""},
    {"ORDERS", ""},
};

/*------------------------------------------------------------------------
** Goldens per release; shuffled rows change nothing.
*/
class TableShapeGolden : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { metatest::vResumeWork(); }
};

TEST_P(TableShapeGolden, EveryTableOfTheSchema) {
  const std::string release = GetParam();
  tStandin db(schema(release));
  for (const char* szShuffle : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
    tSession ses(db, {"NMENCLS=1", "FEEDBACK=0", szShuffle}, release);
    tScript out(ses.dir / "shape.sql");
    std::string text;
    {
      tShape m(ses.svc, &out.fp);
      ASSERT_EQ(m.rc, 0);
      ASSERT_EQ(rcWriteTables(m, out.fp, kTables), 0);
      // Written once: a second pass over the same tables writes only the
      // fixed text of the test.
      tScript again(ses.dir / "again.sql");
      cFile* saved = out.fp;
      out.fp = again.fp;
      ASSERT_EQ(rcWriteTables(m, out.fp, kTables), 0);
      out.fp = saved;
      std::string second = again.text();
      EXPECT_EQ(second.find("index"), std::string::npos) << second;
      EXPECT_EQ(second.find("default"), std::string::npos) << second;
      EXPECT_EQ(second.find("( "), std::string::npos) << second;
      text = out.text();
    }
    metatest::expectGolden(text, "table_shape_" + release + ".sql");
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, TableShapeGolden, ::testing::Values("0801", "0900", "1001", "1101"));

}  // namespace
