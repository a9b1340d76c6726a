// The table-shape writers of getmeta on the stand-in, in this process: key
// columns, column defaults, columns and data types, index expressions and
// columns, segment storage and index definitions, with the partition
// modules. They are made in the order getmeta makes them, and for each
// table of a small schema the writers run in the order of the per-table
// block (columns with defaults and virtual columns, the foreign keys
// inline with DEPENDENT, the key's using-index clause, the organization
// clause, partitioning, the defaults statement, the indexes with their
// partitions and storage, the enable statement of the primary and unique
// keys, grants, audit options and audit trail), then the foreign keys
// after all tables (added without DEPENDENT, enabled always); the text is
// compared with a golden fragment per release, once more with shuffled
// rows, and with DEPENDENT.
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
#include <memory>
#include <string>
#include <vector>

#include "metaShape.h"
#include "metaTest.h"
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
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
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::dateBound;
using metatest::tShape;
using metatest::tShapeOptions;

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

// The modules of the whole per-table block, made in getmeta's order: the
// grants, audit options and audit trail first (they serve every object),
// then the table shape, then the key modules over the constraint copy that
// the table shape refreshed; freed in the reverse order.
struct tBlock {
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oTrail = nullptr;
  std::unique_ptr<tShape> shape;
  cAllConsColumns* oKey = nullptr;
  cAllConsColumns* oRef = nullptr;
  cEffectiveKeyCons* oEff = nullptr;
  cConsOfFKey* oFKey = nullptr;
  int32_t bDependent = 0;
  std::string szQuote;  // the name quote of the connection (NMENCLS)
  rc_t rc = 0;
  tBlock(cOciSvc* svc, cFile** pFp, int32_t bDependentOpt) : bDependent(bDependentOpt), szQuote(svc->szNmEncls) {
    rc = rcAllTabPrivs(&oPrivs, svc, pFp, 1);
    if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, 1);
    if (rc == 0) rc = rcUserAuditObject(&oTrail, svc, pFp, 1, "7");
    if (rc != 0) return;
    tShapeOptions o;
    o.bOmitFkDataType = bDependent;
    shape = std::make_unique<tShape>(svc, pFp, o);
    rc = shape->rc;
    if (rc == 0) rc = rcAllConsColumns(&oKey, svc, pFp, rcGetMeta, 1);
    if (rc == 0) rc = rcAllConsColumns(&oRef, svc, pFp, rcGetMeta, 0);
    if (rc == 0) rc = rcEffectiveKeyCons(&oEff, svc, pFp, rcGetMeta, oKey);
    if (rc == 0) rc = rcConsOfFKey(&oFKey, svc, pFp, rcGetMeta, bDependent, oKey, oRef);
  }
  ~tBlock() {
    vConsOfFKey(&oFKey);
    vEffectiveKeyCons(&oEff);
    vAllConsColumns(&oRef);
    vAllConsColumns(&oKey);
    shape.reset();
    vUserAuditObject(&oTrail);
    vUserObjAuditOpts(&oOpts);
    vAllTabPrivs(&oPrivs);
  }
  tBlock(const tBlock&) = delete;
  tBlock& operator=(const tBlock&) = delete;
};

// The foreign keys written inline with DEPENDENT: those whose parent table
// comes earlier in the block (every key of these schemas).
bool bInlineAll(void*, const char*, const char*) { return true; }

// The whole block of each table, then the foreign keys after all tables:
// without DEPENDENT one alter statement per table that has any, and the
// enable statement of the foreign keys of every table.
rc_t rcWriteBlocks(tBlock& b, cFile*& fp, const std::vector<tShapeTable>& tables) {
  tShape& m = *b.shape;
  rc_t rc = 0;
  for (const auto& t : tables) {
    const char* n = t.table.c_str();
    std::string head = "-- table " + t.table + "\r\ncreate table " + t.table + "\r\n";
    if (rc == 0) rc = rcMetaPuts(fp, head.c_str());
    if (rc == 0) rc = rcRptAllTabColumns(m.oCols, n, b.bDependent ? bInlineAll : nullptr, nullptr);
    if (rc == 0 && b.bDependent) rc = rcRptConsOfFKey(b.oFKey, n, 0);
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
    if (rc == 0) rc = rcRptEffectiveKeyCons(b.oEff, n, "1");
    if (rc == 0) rc = rcRptAllTabPrivs(b.oPrivs, n);
    if (rc == 0) rc = rcRptUserObjAuditOpts(b.oOpts, n);
    if (rc == 0) rc = rcRptUserAuditObject(b.oTrail, n);
    if (rc == 0) rc = rcMetaPuts(fp, "\r\n");
  }
  for (const auto& t : tables) {
    const char* n = t.table.c_str();
    std::string head = "-- foreign keys of " + t.table + "\r\n";
    if (rc == 0) rc = rcMetaPuts(fp, head.c_str());
    if (rc == 0 && !b.bDependent) {
      std::string lead = "alter table " + b.szQuote + t.table + b.szQuote + " add\r\n(";
      uint32_t iClauses = 0;
      rc = rcRptConsOfFKey(b.oFKey, n, 1, lead.c_str(), &iClauses);
      if (rc == 0 && iClauses != 0) rc = rcMetaPuts(fp, ");\r\n");
    }
    if (rc == 0) rc = rcRptEffectiveKeyCons(b.oEff, n, "2");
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
  // What the block attaches to its tables: grants, audit options that
  // differ from none, an audit trail of the last days (one record older).
  fx.user("HR", "hr");
  fx.grant(o, "CUSTOMERS", "HR", "SELECT", true);
  fx.grant(o, "CUSTOMERS", "PUBLIC", "UPDATE");
  fx.grant(o, "ORDERS", "HR", "INSERT");
  fx.auditOptions(o, "ORDERS", "TABLE", {{"SEL", std::string("S/-")}, {"INS", std::string("A/A")}});
  fx.auditOptions(o, "EMP", "TABLE", {{"UPD", std::string("-/S")}});
  fx.auditRecord(o, "ORDERS", "SELECT", ocifx::date(2024, 3, 14, 9, 0, 0), {{"OS_USERNAME", std::string("alice")}});
  fx.auditRecord(o, "ORDERS", "SELECT", ocifx::date(2023, 12, 1, 8, 30, 0));
  return fx;
}

const std::vector<tShapeTable> kTables = {
    {"CUSTOMERS", "PK_CUSTOMERS"},
    {"EMP", ""},
    {"IOT_T", ""},
    {"ORDERS", ""},
};

// A connection with the modules made in getmeta's order, and writes into
// scratch scripts.
struct tShapeRun {
  tSession ses;
  cFile* fp = nullptr;
  tShape m;
  explicit tShapeRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"},
                     const tShapeOptions& o = {})
      : ses(db, vEnv), m(ses.svc, &fp, o) {}
  // The bytes write() puts into a new scratch script (its result as
  // metatest::captureWrite takes it).
  std::string write(const std::function<rc_t()>& write, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", write, pRc);
  }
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
  metatest::expectGoldenInAnyOrder(db, {"NMENCLS=1", "FEEDBACK=0"}, release, "table_shape_" + release + ".sql",
                                   [&](tSession& ses) -> std::string {
    tScript out(ses.dir / "shape.sql");
    tBlock b(ses.svc, &out.fp, 0);
    if (b.rc != 0) return "modules: " + std::to_string(b.rc);
    EXPECT_EQ(rcWriteBlocks(b, out.fp, kTables), 0);
    // Written once: a second pass over the same tables writes only the
    // fixed text of the test and the notes of tables without keys.
    {
      tScript again(ses.dir / "again.sql");
      cFile* saved = out.fp;
      out.fp = again.fp;
      EXPECT_EQ(rcWriteBlocks(b, out.fp, kTables), 0);
      out.fp = saved;
      std::string second = again.text();
      for (const char* szWord : {"index", "default", "( ", "storage", "partition", "constraint ", "enable", "grant",
                                 "audit", "alter"})
        EXPECT_EQ(second.find(szWord), std::string::npos) << szWord << " in\n" << second;
    }
    return out.text();
  });
}

INSTANTIATE_TEST_SUITE_P(Releases, TableShapeGolden, ::testing::Values("0801", "0900", "1001", "1101"));

// With DEPENDENT the foreign keys stand inline in their create statements
// (their columns take the parent's type), and after all tables only their
// enable statements follow.
TEST(TableShapeGoldenDependent, TheForeignKeysInline) {
  tStandin db(schema(""));
  metatest::expectGoldenInAnyOrder(db, {"NMENCLS=1", "FEEDBACK=0", "DEPENDENT=1"}, "1101",
                                   "table_shape_dependent.sql", [&](tSession& ses) -> std::string {
    tScript out(ses.dir / "shape.sql");
    tBlock b(ses.svc, &out.fp, 1);
    if (b.rc != 0) return "modules: " + std::to_string(b.rc);
    EXPECT_EQ(rcWriteBlocks(b, out.fp, kTables), 0);
    return out.text();
  });
}

/*------------------------------------------------------------------------
** Data types: one column per rule, read from the column list.
*/

// The line of column szColumn in a column list, from its name on.
std::string columnLine(const std::string& text, const std::string& szColumn) {
  size_t at = text.find(" " + szColumn + " ");
  if (at == std::string::npos) return "<no column " + szColumn + ">";
  return text.substr(at + 1, text.find("\r\n", at) - at - 1);
}
// The type of a column line (the name padded to 32, then the type).
std::string typeOf(const std::string& line) {
  std::string t = line.size() > 33 ? line.substr(33) : "";
  size_t end = t.find("  ");
  t = t.substr(0, end == std::string::npos ? t.find_last_not_of(' ') + 1 : end);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

struct tTypeCase {
  const char* szDeclared;
  const char* szExpected;
};

TEST(TableShapeTypes, EveryDataTypeRule) {
  const tTypeCase kCases[] = {
      {"CHAR(1)", "char(1)"},
      {"VARCHAR2(20 CHAR)", "varchar2(20 char)"},
      {"VARCHAR2(20)", "varchar2(20)"},
      {"NCHAR(5)", "nchar(5)"},
      {"NVARCHAR2(30)", "nvarchar2(30)"},
      {"RAW(8)", "raw(8)"},
      {"FLOAT", "float"},
      {"FLOAT(63)", "float(63)"},
      {"NUMBER", "number"},
      {"NUMBER(10)", "number(10)"},
      {"NUMBER(10,2)", "number(10,2)"},
      {"NUMBER(5,-2)", "number(5,-2)"},
      {"NUMBER(*,2)", "number(*,2)"},
      {"INTEGER", "number(*,0)"},
      {"DATE", "date"},
      {"BLOB", "blob"},
      {"CLOB", "clob"},
      {"NCLOB", "nclob"},
      {"BFILE", "bfile"},
      {"ROWID", "rowid"},
      {"TIMESTAMP(3)", "timestamp(3)"},
      {"TIMESTAMP(6) WITH TIME ZONE", "timestamp(6) with time zone"},
      {"INTERVAL YEAR(2) TO MONTH", "interval year(2) to month"},
      {"INTERVAL DAY(3) TO SECOND(6)", "interval day(3) to second(6)"},
      {"BINARY_FLOAT", "binary_float"},
      {"BINARY_DOUBLE", "binary_double"},
      {"XMLTYPE", "xmltype"},
      {"ANYDATA", "sys.anydata"},
      {"SCOTT.ADDRESS_T", "ADDRESS_T"},
  };
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::Table& t = fx.table("SCOTT", "TYPES");
  for (size_t i = 0; i < sizeof kCases / sizeof *kCases; i++) t.column("C" + std::to_string(i), kCases[i].szDeclared);
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  qmtest::tCaptureStream cap(gOut);
  std::string text = r.write([&] { return rcRptAllTabColumns(r.m.oCols, "TYPES"); });
  for (size_t i = 0; i < sizeof kCases / sizeof *kCases; i++)
    EXPECT_EQ(typeOf(columnLine(text, "C" + std::to_string(i))), kCases[i].szExpected) << kCases[i].szDeclared;
  // The type the writer does not know keeps its name, with a warning.
  std::string out = cap.sText();
  EXPECT_NE(out.find("Warning - 未対応のデータ型です。"), std::string::npos) << out;
  EXPECT_NE(out.find("ADDRESS_T"), std::string::npos) << out;
}

// An object type keeps the case the dictionary holds, goes into the name
// enclosure, and names its owner when that is another schema: a replay
// into another schema then takes the type the script creates there, and
// another schema's type stays that schema's.
TEST(TableShapeTypes, ObjectTypesByOwnerInTheNameEnclosure) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "OBJ")
      .column("MINE", "SCOTT.ADDRESS_T")
      .column("MIXED", "\"SCOTT\".\"Geo Point\"")
      .column("OTHERS", "HR.ADDR_T")
      .column("OTHERS_MIXED", "\"HR\".\"Addr t\"")
      .column("BUILT_IN", "XMLTYPE");
  tStandin db(fx);
  struct {
    const char* szColumn;
    const char* szBare;    // without NMENCLS
    const char* szQuoted;  // with NMENCLS
  } const kCases[] = {
      {"MINE", "ADDRESS_T", "\"ADDRESS_T\""},
      {"MIXED", "Geo Point", "\"Geo Point\""},
      {"OTHERS", "HR.ADDR_T", "\"HR\".\"ADDR_T\""},
      {"OTHERS_MIXED", "HR.Addr t", "\"HR\".\"Addr t\""},
      {"BUILT_IN", "xmltype", "xmltype"},
  };
  for (bool bQuoted : {false, true}) {
    std::vector<std::string> env = {"FEEDBACK=0"};
    if (bQuoted) env.push_back("NMENCLS=1");
    tShapeRun r(db, env);
    ASSERT_EQ(r.m.rc, 0);
    qmtest::tCaptureStream cap(gOut);
    std::string text = r.write([&] { return rcRptAllTabColumns(r.m.oCols, "OBJ"); });
    for (const auto& c : kCases) {
      std::string name = bQuoted ? std::string("\"") + c.szColumn + "\"" : c.szColumn;
      EXPECT_EQ(typeOf(columnLine(text, name)), bQuoted ? c.szQuoted : c.szBare) << c.szColumn << "\n" << text;
    }
  }
}

// LONG and LONG RAW by LONGTRANSIT.
TEST(TableShapeTypes, LongColumnsByTheirMigration) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "L1").column("ID", "NUMBER(4)").column("TXT", "LONG");
  fx.table("SCOTT", "L2").column("ID", "NUMBER(4)").column("BIN", "LONG RAW");
  tStandin db(fx);
  struct {
    uint32_t iPolicy;
    const char* szLong;
    const char* szLongRaw;
  } const kCases[] = {{0, "long", "long raw"}, {1, "clob", "blob"}, {2, "bfile", "bfile"}};
  for (const auto& c : kCases) {
    tShapeOptions o;
    o.iLongTransit = c.iPolicy;
    tShapeRun r(db, {"FEEDBACK=0"}, o);
    ASSERT_EQ(r.m.rc, 0);
    std::string text = r.write([&] {
      rc_t rc = rcRptAllTabColumns(r.m.oCols, "L1");
      return rc == 0 ? rcRptAllTabColumns(r.m.oCols, "L2") : rc;
    });
    EXPECT_EQ(typeOf(columnLine(text, "TXT")), c.szLong) << c.iPolicy;
    EXPECT_EQ(typeOf(columnLine(text, "BIN")), c.szLongRaw) << c.iPolicy;
  }
  // A policy outside 0..2 is a branch that cannot be taken: 41.
  tShapeOptions o;
  o.iLongTransit = 3;
  tShapeRun r(db, {"FEEDBACK=0"}, o);
  ASSERT_EQ(r.m.rc, 0);
  qmtest::tCaptureStream cap(gOut);
  rc_t rc = 0;
  r.write([&] { return rcRptAllTabColumns(r.m.oCols, "L2"); }, &rc);
  EXPECT_EQ(rc, 41);
  EXPECT_NE(cap.sText().find("論理的に無効な分岐条件"), std::string::npos);
}

/*------------------------------------------------------------------------
** Keys: not null, and the type of a foreign-key column.
*/
ocifx::Fixture keySchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "PARENT").column("ID", "NUMBER(6)", false).primaryKey("PK_PARENT", {"ID"});
  fx.table("SCOTT", "CHILD")
      .column("ID", "NUMBER(6)", false)
      .column("PARENT_ID", "NUMBER(6)", false)
      .column("OTHER_ID", "NUMBER(6)")
      .primaryKey("PK_CHILD", {"ID"})
      .foreignKey("FK_CHILD_PARENT", {"PARENT_ID"}, "PARENT", {"ID"})
      .foreignKey("FK_CHILD_OTHER", {"OTHER_ID"}, "PARENT", {"ID"});
  fx.table("SCOTT", "LOOSE")
      .column("ID", "NUMBER(6)", false)
      .primaryKey("PK_LOOSE", {"ID"})
      .disable("PK_LOOSE");
  return fx;
}

TEST(TableShapeKeys, NotNullStaysUnlessAnEnabledPrimaryKeyCarriesIt) {
  tStandin db(keySchema());
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  std::string text = r.write([&] {
    rc_t rc = rcRptAllTabColumns(r.m.oCols, "CHILD");
    return rc == 0 ? rcRptAllTabColumns(r.m.oCols, "LOOSE") : rc;
  });
  struct {
    const char* szLine;
    const char* szWhy;
  } const kLines[] = {
      {"( ID                               number(6)       \r\n", "enabled primary key"},
      {", PARENT_ID                        number(6)       not null \r\n", "foreign key, not null"},
      {", OTHER_ID                         number(6)       \r\n", "foreign key, nullable"},
      {"( ID                               number(6)       not null \r\n", "disabled primary key"},
  };
  for (const auto& l : kLines) EXPECT_NE(text.find(l.szLine), std::string::npos) << l.szWhy << ":\n" << text;
}

// With DEPENDENT a foreign-key column may take its parent's type, but only
// when its key is created inline with the table; otherwise the type stays.
TEST(TableShapeKeys, AForeignKeyColumnLosesItsTypeOnlyWithItsKeyInline) {
  tStandin db(keySchema());
  struct {
    const char* szWhat;
    int32_t bOmit;
    std::vector<std::string> vInline;
    const char* szParent;
    const char* szOther;
  } const kCases[] = {
      {"no DEPENDENT", 0, {"FK_CHILD_PARENT", "FK_CHILD_OTHER"}, "number(6)", "number(6)"},
      {"DEPENDENT, no key inline", 1, {}, "number(6)", "number(6)"},
      {"DEPENDENT, one key inline", 1, {"FK_CHILD_PARENT"}, "", "number(6)"},
      {"DEPENDENT, both inline", 1, {"FK_CHILD_PARENT", "FK_CHILD_OTHER"}, "", ""},
  };
  for (const auto& c : kCases) {
    tShapeOptions o;
    o.bOmitFkDataType = c.bOmit;
    tShapeRun r(db, {"FEEDBACK=0"}, o);
    ASSERT_EQ(r.m.rc, 0);
    std::vector<std::string> vInline = c.vInline;
    std::string text = r.write([&] { return rcRptAllTabColumns(r.m.oCols, "CHILD", bInlineNamed, &vInline); });
    EXPECT_EQ(typeOf(columnLine(text, "PARENT_ID")), c.szParent) << c.szWhat << "\n" << text;
    EXPECT_EQ(typeOf(columnLine(text, "OTHER_ID")), c.szOther) << c.szWhat << "\n" << text;
  }
}

/*------------------------------------------------------------------------
** Indexes and storage.
*/
TEST(TableShapeIndexes, AnotherSchemasIndexOfTheSameNameKeepsItsColumns) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "T").column("A", "NUMBER(4)").column("B", "NUMBER(4)").index("IX_SAME", {"A"});
  fx.table("HR", "T").column("A", "NUMBER(4)").column("B", "NUMBER(4)").index("IX_SAME", {"B"});
  // HR's index stands on SCOTT's table (an index may be of another owner).
  fx.sql("UPDATE ALL_IND_COLUMNS SET TABLE_OWNER = 'SCOTT' WHERE INDEX_OWNER = 'HR'");
  fx.sql("UPDATE ALL_INDEXES SET TABLE_OWNER = 'SCOTT' WHERE OWNER = 'HR'");
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  std::string text = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "T", -1); });
  EXPECT_NE(text.find("create index IX_SAME on T\r\n( A\r\n) "), std::string::npos) << text;
  EXPECT_EQ(text.find(", B"), std::string::npos) << text;
  EXPECT_EQ(text.find("create index", text.find("create index") + 1), std::string::npos) << text;
}

TEST(TableShapeIndexes, EveryKindItsKeywordAndClause) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "K")
      .column("A", "NUMBER(4)", false)
      .column("B", "VARCHAR2(10)")
      .index("I_NORMAL", {"A"})
      .index("I_UNIQUE", {"B"}, true)
      .bitmapIndex("I_BITMAP", {"B"})
      .bitmapIndex("I_FN_BITMAP", {"upper(\"B\")"})
      .index("I_FN", {"upper(\"B\")"})
      .index("I_FN_UNIQUE", {"lower(\"B\")"}, true)
      .reverseIndex("I_REV", {"A", "B"})
      .reverseIndex("I_REV_UNIQUE", {"B", "A"}, true)
      .index("I_DESC", {"A", "B DESC"});
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  std::string text = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "K", -1); });
  struct {
    const char* szIndex;
    const char* szHead;  // the statement up to the end of its column list
  } const kCases[] = {
      {"I_NORMAL", "create index I_NORMAL on K\r\n( A\r\n) pctfree"},
      {"I_UNIQUE", "create UNIQUE index I_UNIQUE on K\r\n( B\r\n) pctfree"},
      {"I_BITMAP", "create BITMAP index I_BITMAP on K\r\n( B\r\n) pctfree"},
      {"I_FN_BITMAP", "create BITMAP index I_FN_BITMAP on K\r\n( upper(\"B\") ASC\r\n) pctfree"},
      {"I_FN", "create index I_FN on K\r\n( upper(\"B\") ASC\r\n) pctfree"},
      {"I_FN_UNIQUE", "create UNIQUE index I_FN_UNIQUE on K\r\n( lower(\"B\") ASC\r\n) pctfree"},
      {"I_REV", "create index I_REV on K\r\n( A\r\n, B\r\n) reverse pctfree"},
      {"I_REV_UNIQUE", "create UNIQUE index I_REV_UNIQUE on K\r\n( B\r\n, A\r\n) reverse pctfree"},
      {"I_DESC", "create index I_DESC on K\r\n( A\r\n, \"B\" DESC\r\n) pctfree"},
  };
  for (const auto& c : kCases) EXPECT_NE(text.find(c.szHead), std::string::npos) << c.szIndex << ":\n" << text;
}

// An index attribute that is null is left out, never written as 0 or
// empty; a storage clause without any item is left out whole.
TEST(TableShapeIndexes, NullAttributesAreLeftOut) {
  struct {
    const char* szIndex;
    ocifx::Attrs attrs;
    const char* szAbsent;
    const char* szKept;
  } const kCases[] = {
      {"I_INITRANS", {{"INI_TRANS", nullptr}}, "initrans", "maxtrans 255 "},
      {"I_MAXTRANS", {{"MAX_TRANS", nullptr}}, "maxtrans", "initrans 2 "},
      {"I_PCTFREE", {{"PCT_FREE", nullptr}}, "pctfree", "initrans 2 "},
      {"I_POOL", {{"BUFFER_POOL", nullptr}}, "buffer_pool", "storage (initial 64K"},
      {"I_TS", {{"TABLESPACE_NAME", nullptr}}, "tablespace", "buffer_pool DEFAULT) "},
      {"I_DEGREE", {{"DEGREE", nullptr}}, "parallel", "maxtrans 255 "},
  };
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::Table& t = fx.table("SCOTT", "N").column("A", "NUMBER(4)");
  for (const auto& c : kCases) t.index(c.szIndex, {"A"}, false, c.attrs);
  // An index whose segment is gone and whose storage items are null.
  t.index("I_BARE", {"A"}, false, {{"BUFFER_POOL", nullptr}});
  fx.sql("DELETE FROM DBA_SEGMENTS WHERE SEGMENT_NAME = 'I_BARE'");
  tStandin db(fx);
  tShapeRun r(db);
  ASSERT_EQ(r.m.rc, 0);
  std::string text = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "N", -1); });
  auto statement = [&](const std::string& szIndex) {
    size_t at = text.find("create index " + szIndex + " ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find(";\r\n", at) - at);
  };
  for (const auto& c : kCases) {
    std::string st = statement(c.szIndex);
    EXPECT_EQ(st.find(c.szAbsent), std::string::npos) << c.szIndex << ":\n" << st;
    EXPECT_NE(st.find(c.szKept), std::string::npos) << c.szIndex << ":\n" << st;
  }
  std::string bare = statement("I_BARE");
  EXPECT_EQ(bare.find("storage"), std::string::npos) << bare;
  EXPECT_NE(bare.find("tablespace USERS"), std::string::npos) << bare;
}

// Storage items: exact sizes from 64-bit values, COMPRESS, unlimited.
TEST(TableShapeStorage, ExactSizesAndCompress) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "S").column("A", "NUMBER(4)").index("I_BIG", {"A"}).index("I_ODD", {"A"});
  fx.segmentAttrs("SCOTT", "I_BIG",
                  {{"BYTES", 5LL << 30}, {"INITIAL_EXTENT", 10000LL * 1024}, {"NEXT_EXTENT", 3LL << 30},
                   {"MAX_EXTENTS", 2147483645LL}});
  fx.segmentAttrs("SCOTT", "I_ODD", {{"BYTES", 65536LL * 1024}, {"MAX_EXTENTS", 500LL}, {"NEXT_EXTENT", nullptr}});
  tStandin db(fx);
  struct {
    const char* szCompress;
    const char* szBig;
    const char* szOdd;
  } const kCases[] = {
      {nullptr, "initial 10000K next 10000K minextents 1 maxextents unlimited ",
       "initial 64K minextents 1 maxextents 500 "},
      {"1", "initial 5G next 3G minextents 1 maxextents unlimited ", "initial 64M minextents 1 maxextents 500 "},
  };
  for (const auto& c : kCases) {
    tShapeOptions o;
    o.szCompress = c.szCompress;
    tShapeRun r(db, {"FEEDBACK=0"}, o);
    ASSERT_EQ(r.m.rc, 0);
    std::string text = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "S", -1); });
    EXPECT_NE(text.find(c.szBig), std::string::npos) << (c.szCompress ? "COMPRESS" : "") << "\n" << text;
    EXPECT_NE(text.find(c.szOdd), std::string::npos) << (c.szCompress ? "COMPRESS" : "") << "\n" << text;
  }
}

// A user without the DBA_ views reading another schema: its indexes are
// still read (all_indexes by owner), its segments cannot be: a warning,
// and no storage clause at all (never an empty one).
TEST(TableShapeStorage, AnotherSchemaWithoutTheDbaViews) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("HR", "JOBS").column("ID", "NUMBER(4)").index("IX_JOBS", {"ID"}, false,
                                                           {{"BUFFER_POOL", nullptr}, {"TABLESPACE_NAME", nullptr}});
  fx.setting("privilege_probe", "DBA_%=0");
  tStandin db(fx);
  qmtest::tCaptureStream cap(gOut);
  tShapeOptions o;
  o.bDba = 0;
  tShapeRun r(db, {"FEEDBACK=0", "SRC_USER=HR"}, o);
  ASSERT_EQ(r.m.rc, 0);
  std::string text = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "JOBS", -1); });
  EXPECT_NE(text.find("create index IX_JOBS on JOBS\r\n( ID\r\n) "), std::string::npos) << text;
  EXPECT_EQ(text.find("storage"), std::string::npos) << text;
  EXPECT_NE(cap.sText().find("Warning - DBA_SEGMENTS"), std::string::npos) << cap.sText();
}

// A cluster's index names the cluster and has no column list; the
// cluster's storage comes from its own segment.
TEST(TableShapeIndexes, AClusterIndex) {
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::ClusterOptions co;
  co.index = "IX_EMP_DEPT_CL";
  fx.cluster("SCOTT", "EMP_DEPT_CL", {{"DEPTNO", "NUMBER(2)"}}, co);
  fx.table("SCOTT", "DEPT2").column("DEPTNO", "NUMBER(2)").cluster("EMP_DEPT_CL", {"DEPTNO"});
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  std::string text =
      r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "EMP_DEPT_CL", -1); });
  EXPECT_EQ(text.rfind("create index IX_EMP_DEPT_CL on cluster EMP_DEPT_CL\r\n  pctfree ", 0), 0u) << text;
  EXPECT_EQ(text.find("( "), std::string::npos) << text;
  EXPECT_NE(text.find("storage (initial 64K"), std::string::npos) << text;
}

// The unload engine's drop and create statements: the whole table every
// time, drops without the key's unique index and the IOT's, creates in
// descending name order; any other direction fails with 51.
TEST(TableShapeIndexes, DropAndCreateForTheUnloadEngine) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "U")
      .column("A", "NUMBER(4)", false)
      .column("B", "NUMBER(4)")
      .primaryKey("PK_U", {"A"})
      .index("I_U_A", {"B"})
      .index("I_U_B", {"B", "A"});
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  std::string drops = r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", 1); });
  EXPECT_EQ(drops, "-- Indexes\r\ndrop index I_U_A;\r\ndrop index I_U_B;\r\n");
  EXPECT_EQ(r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", 1); }), drops);
  // The creates mirror the drops; the key's index only where its key was
  // dropped with it.
  std::string creates =
      r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", -1); });
  size_t b = creates.find("create index I_U_B"), a = creates.find("create index I_U_A");
  EXPECT_EQ(creates.rfind("-- Indexes\r\n", 0), 0u) << creates;
  EXPECT_TRUE(b != std::string::npos && a != std::string::npos && b < a) << creates;
  EXPECT_EQ(creates.find("PK_U"), std::string::npos) << creates;
  auto bKeyDropped = [](const void* ctx, const char* szTable, const char* szCons) {
    return std::string(szTable) == "U" && std::string(szCons) == static_cast<const char*>(ctx);
  };
  std::string withKey =
      r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", -1, bKeyDropped, "PK_U"); });
  size_t pk = withKey.find("create UNIQUE index PK_U");
  EXPECT_TRUE(pk != std::string::npos && pk < withKey.find("create index I_U_B")) << withKey;
  EXPECT_EQ(r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "NONE", 1); }), "");
  // A removed index is neither dropped nor created again, nor written by
  // the create statements of the table.
  vRemoveUserIndex(r.m.oIndexes, "U", "I_U_A");
  EXPECT_EQ(r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", 1); }),
            "-- Indexes\r\ndrop index I_U_B;\r\n");
  std::string after = r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", -1); });
  EXPECT_EQ(after.find("I_U_A"), std::string::npos) << after;
  EXPECT_NE(after.find("create index I_U_B"), std::string::npos) << after;
  std::string tableIndexes = r.write([&] { return rcRptUserIndexes(r.m.oIndexes, "U", -1); });
  EXPECT_EQ(tableIndexes.find("I_U_A"), std::string::npos) << tableIndexes;
  EXPECT_NE(tableIndexes.find("I_U_B"), std::string::npos) << tableIndexes;
  qmtest::tCaptureStream cap(gOut);
  rc_t rc = 0;
  r.write([&] { return rcRptDrpCreUserIndexes(r.m.oIndexes, "U", 0); }, &rc);
  EXPECT_EQ(rc, 51);
}

// With PRINTCOLID every column line begins with its column id; an index
// column the catalogue does not know (the hidden column of an expression)
// gets 9999; view columns end with ") ".
TEST(TableShapeColumns, ColumnIdsAndViewColumns) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "P")
      .column("A", "NUMBER(4)")
      .column("B", "VARCHAR2(8)", true, "'x'")
      .index("I_P", {"B", "A"});
  // An index column whose hidden column has lost its expression row.
  fx.table("SCOTT", "Q").column("A", "NUMBER(4)").index("I_Q", {"A DESC"});
  fx.sql("DELETE FROM ALL_IND_EXPRESSIONS WHERE INDEX_NAME = 'I_Q'");
  fx.view("SCOTT", "V_P", "SELECT A, B FROM {SCOTT.P}", {{"A", "NUMBER(4)"}, {"B", "VARCHAR2(8)"}});
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0", "PRINTCOLID=1"});
  ASSERT_EQ(r.m.rc, 0);
  EXPECT_EQ(r.write([&] { return rcRptAllTabColumns(r.m.oCols, "P"); }),
            "( /* 0001 */ A                                number(4)       \r\n"
            ", /* 0002 */ B                                varchar2(8)     \r\n");
  EXPECT_EQ(r.write([&] { return rcRptDataDefault(r.m.oDefaults, "P"); }),
            "alter table P modify\r\n( /* 0002 */ B                                default 'x'\r\n);\r\n");
  EXPECT_EQ(r.write([&] { return rcRptAllIndColumns(r.m.oIndCols, "P", "I_P"); }),
            "( /* 0002 */ B\r\n, /* 0001 */ A\r\n) ");
  EXPECT_EQ(r.write([&] { return rcRptAllIndColumns(r.m.oIndCols, "P", "I_P"); }), "");
  EXPECT_EQ(r.write([&] { return rcRptAllIndColumns(r.m.oIndCols, "Q", "I_Q"); }),
            "( /* 9999 */ SYS_NC00002$\r\n) ");
  EXPECT_EQ(r.write([&] { return rcRptViewColumns(r.m.oCols, "V_P"); }),
            "( /* 0001 */ A\r\n, /* 0002 */ B\r\n) ");
  EXPECT_EQ(r.write([&] { return rcRptViewColumns(r.m.oCols, "V_P"); }), "");
  // The catalogue answers by name and by id, also for written tables.
  EXPECT_EQ(iColumnIdByName(r.m.oCols, "P", "B"), 2u);
  EXPECT_EQ(iColumnIdByName(r.m.oCols, "P", "NOPE"), 9999u);
  ASSERT_NE(lpColumnNameById(r.m.oCols, "P", 1), nullptr);
  EXPECT_STREQ(lpColumnNameById(r.m.oCols, "P", 1), "A");
  EXPECT_EQ(lpColumnNameById(r.m.oCols, "P", 3), nullptr);
}

// The tablespace and storage of a LOB segment, once.
TEST(TableShapeStorage, ALobSegment) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "DOCS").column("ID", "NUMBER(4)").column("BODY", "CLOB");
  // The server names the LOB segment (SYS_LOB...): one name for the test.
  fx.sql("UPDATE DBA_SEGMENTS SET SEGMENT_NAME = 'DOCS_BODY_SEG', PCT_INCREASE = 0, FREELISTS = 1 WHERE "
         "SEGMENT_TYPE = 'LOBSEGMENT'");
  tStandin db(fx);
  tShapeRun r(db, {"FEEDBACK=0"});
  ASSERT_EQ(r.m.rc, 0);
  const char* szSegment = "DOCS_BODY_SEG";
  std::string text =
      r.write([&] { return rcRptUserSegments(r.m.oSegs, szSegment); });
  EXPECT_EQ(text,
            "tablespace USERS\r\n  storage (initial 64K next 64K minextents 1 maxextents unlimited \r\n  "
            "pctincrease 0 freelists 1 buffer_pool DEFAULT)\r\n");
  EXPECT_EQ(r.write([&] { return rcRptUserSegments(r.m.oSegs, szSegment); }), "");
}

/*------------------------------------------------------------------------
** Bad input.
*/
// A default longer than any fixed buffer is written whole.
TEST(TableShapeBadInput, ALongDefaultIsWholeAndAFailedWriteEndsWith7) {
  std::string sDefault = "'";
  while (sDefault.size() < 70000) sDefault += "0123456789";
  sDefault += "'";
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "D").column("A", "VARCHAR2(4000)", true, sDefault);
  // A virtual column's expression longer than any fixed clause buffer.
  std::string sExpr = "\"N\"";
  while (sExpr.size() < 5000) sExpr += "+\"N\"";
  fx.table("SCOTT", "V").column("N", "NUMBER(4)").virtualColumn("S", "NUMBER", sExpr);
  tStandin db(fx);
  {
    tShapeRun r(db);
    ASSERT_EQ(r.m.rc, 0);
    std::string text = r.write([&] { return rcRptDataDefault(r.m.oDefaults, "D"); });
    EXPECT_EQ(text, "alter table D modify\r\n( A                                default " + sDefault + "\r\n);\r\n");
    EXPECT_EQ(r.write([&] { return rcRptAllTabColumns(r.m.oCols, "V"); }),
              "( N                                number(4)       \r\n"
              ", S                                number          generated always as (" + sExpr + ") virtual \r\n");
    EXPECT_EQ(r.write([&] { return rcRptDataDefault(r.m.oDefaults, "V"); }), "");
  }
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tShapeRun r(db);
  ASSERT_EQ(r.m.rc, 0);
  tScript full("/dev/full");
  ASSERT_NE(full.fp, nullptr);
  r.fp = full.fp;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcRptDataDefault(r.m.oDefaults, "D"), 7);
  r.fp = nullptr;
}

// A fetched value too long for its field fails the module's creation with
// 26, naming the field; nothing is cut.
TEST(TableShapeBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  const std::vector<metatest::tTooLongCase> kCases = {
      {"column name", [&](ocifx::Fixture& fx) { fx.table("SCOTT", "BAD").column(sLong, "NUMBER(4)"); },
       "rcAllTabColumns.szColumnName"},
      {"column name with a default",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", "BAD").column(sLong, "NUMBER(4)", true, "1"); },
       "rcDataDefault.szColumnName"},
      // The index's columns are found by its name: the module that writes
      // the index refuses it.
      {"index name",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", "BAD").column("A", "NUMBER(4)").index(sLong, {"A"}); },
       "rcUserIndexes.szIndexName"},
      {"tablespace name",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", "BAD").column("A", "NUMBER(4)").index("IX_BAD", {"A"});
         fx.segmentAttrs("SCOTT", "IX_BAD", {{"TABLESPACE_NAME", sLong}});
       },
       "rcUserSegments.szTablespaceName"},
      {"buffer pool",
       [&](ocifx::Fixture& fx) {
         fx.table("SCOTT", "BAD").column("A", "NUMBER(4)").index("IX_BAD", {"A"}, false,
                                                                   {{"BUFFER_POOL", std::string("RECYCLED")}});
       },
       "rcUserIndexes.szBufferPool"},
  };
  metatest::expectTooLongFailsWith26(kCases, [](tStandin& db) { return tShapeRun(db).m.rc; });
}

}  // namespace

namespace {

// getmeta as a process on the demo database, whose schemas hold every
// kind of table, index and segment: the table-shape modules read them at
// every release without a failure.
TEST(TableShapeGetmeta, TheDemoDatabaseAtEveryRelease) {
  tStandin db(ocifx::demoDatabase());
  for (const char* szRelease : {"0801", "0900", "1001", "1101"}) {
    for (const char* szUser : {"SCOTT", "OE"}) {
      metatest::tScriptRun g = metatest::runGetmeta(db, {std::string("SRC_USER=") + szUser}, szRelease);
      EXPECT_EQ(g.run.exitCode, 0) << szRelease << " " << szUser << "\n" << g.run.out << g.run.err;
      // The modules ran: the progress of the last one made.
      EXPECT_NE(g.run.out.find("索引属性"), std::string::npos) << szRelease << " " << szUser << "\n" << g.run.out;
      EXPECT_FALSE(g.script.empty()) << szRelease << " " << szUser;
    }
  }
}

}  // namespace
