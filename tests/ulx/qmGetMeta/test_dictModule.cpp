// The dictionary module frame on the stand-in, in this process, through two
// small modules written on it the way every module is: a subordinate one
// (the columns of a table, with their LONG defaults) and a top-level one
// (the tables, each with its columns and an attached report). What the
// frame must do: rows in the module's order whatever the fetch order, LONG
// values read whole (several pieces, null), no value cut (26), key runs
// written once, the object frame with headers, METADIV files, progress
// lines, interruption, empty modules, failed writes, a kept statement run
// again with new binds.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmGolden.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

/*------------------------------------------------------------------------
** A subordinate module: the columns of the schema's tables.
*/
struct tColRow {
  char szTableName[31];
  char szColumnName[31];
  uint32_t iColumnId;
  int16_t iColumnIdInd;
  char szDataType[107];
  tDictLong rDefault;
};

int iCmpColRow(const void* a, const void* b) {
  const tColRow* l = static_cast<const tColRow*>(a);
  const tColRow* r = static_cast<const tColRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return l->iColumnId < r->iColumnId ? -1 : l->iColumnId > r->iColumnId ? 1 : 0;
}

const tDictCol kColCols[] = {
    QM_DICT_COL(tColRow, szTableName, SQLT_STR),
    QM_DICT_COL(tColRow, szColumnName, SQLT_STR),
    QM_DICT_COL_IND(tColRow, iColumnId, SQLT_UIN, iColumnIdInd),
    QM_DICT_COL(tColRow, szDataType, SQLT_STR),
    QM_DICT_LONG(tColRow, rDefault),
};
const tDictSpec kColSpec = {"rcTestColumns", "列属性", sizeof(tColRow), kColCols, 5, iCmpColRow, 0, nullptr};

struct cTestColumns {
  cDictModule rBase;
  char szTableName[31];  // the kept statement's bind
};

rc_t rcTestColumns(cTestColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, bool bOneTable = false) {
  rc_t rc = rcDictNew(oNew, &kColSpec, oOciSvc, pFp);
  if (rc == 0 && !bOneTable)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , column_name , column_id , data_type , data_default from all_tab_columns "
                     "where owner = :b_src_user and table_name not like '%s' ",
                     "APLDDT%%");
  if (rc == 0 && bOneTable) {
    const tDictBind aBinds[] = {{":b_table_name", (*oNew)->szTableName, sizeof(*oNew)->szTableName, SQLT_STR, nullptr}};
    rc = rcDictQuery(&(*oNew)->rBase, aBinds, 1, true,
                     "select table_name , column_name , column_id , data_type , data_default from all_tab_columns "
                     "where owner = :b_src_user and table_name = :b_table_name ");
  }
  return rc;
}

int iColOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tColRow*>(rRow)->szTableName);
}

rc_t rcWriteColumn(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tColRow* r = static_cast<const tColRow*>(rRow);
  rc_t rc = rcMetaPrintf(*o->pFp, "%s%c %s%s%s %s", szColumnIdPrefix(r->iColumnId), i == 0 ? '(' : ',',
                         QM_ENCL(o->oOciSvc, r->szColumnName), r->szDataType);
  if (rc == 0 && r->rDefault.iInd == 0) {
    rc = rcMetaPuts(*o->pFp, " default ");
    if (rc == 0) rc = rcMetaPutsCrLf(*o->pFp, r->rDefault.szText);
  }
  if (rc == 0) rc = rcMetaPuts(*o->pFp, "\r\n");
  return rc;
}

// The subordinate writer: the column list of one table, taken out.
rc_t rcRptTestColumns(cTestColumns* o, const char* szTableName, uint32_t* piRows = nullptr, bool bTake = true) {
  return rcDictKeyRun(&o->rBase, szTableName, iColOfTable, bTake, &o->rBase, rcWriteColumn, piRows);
}

/*------------------------------------------------------------------------
** A top-level module: the tables, each with its columns.
*/
struct tTabRow {
  char szTableName[31];
};
const tDictCol kTabCols[] = {QM_DICT_COL(tTabRow, szTableName, SQLT_STR)};
const tDictSpec kTabSpec = {"rcTestTables", "表属性", sizeof(tTabRow), kTabCols, 1, iCmpString, 0, nullptr};

struct cTestTables {
  cDictModule rBase;
  cTestColumns* oColumns;  // borrowed
  int iStopAt;             // clears the continue flag while writing this object (-1: never)
  int iFailAt;             // fails with 18 while writing this object (-1: never)
};

rc_t rcTestTables(cTestTables** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                  cTestColumns* oColumns, const char* szWhere = "") {
  rc_t rc = rcDictNew(oNew, &kTabSpec, oOciSvc, pFp);
  if (rc == 0) {
    vDictTopLevel(&(*oNew)->rBase, piBytes, oMetaDiv);
    (*oNew)->oColumns = oColumns;
    (*oNew)->iStopAt = (*oNew)->iFailAt = -1;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name from all_tables where owner = :b_src_user and table_name not like 'APLDDT%%' %s",
                     szWhere);
  }
  return rc;
}

rc_t rcWriteTable(cDictModule* oObj, void* rRow, uint32_t i) {
  cTestTables* o = reinterpret_cast<cTestTables*>(oObj);
  const char* szName = static_cast<tTabRow*>(rRow)->szTableName;
  if (static_cast<int>(i) == o->iFailAt) return 18;
  rc_t rc = rcMetaPrintf(*oObj->pFp, "drop table %s%s%s;\r\ncreate table %s%s%s\r\n", QM_ENCL(oObj->oOciSvc, szName),
                         QM_ENCL(oObj->oOciSvc, szName));
  if (rc == 0) rc = rcRptTestColumns(o->oColumns, szName);
  if (rc == 0) rc = rcMetaPuts(*oObj->pFp, ");\r\n");
  if (static_cast<int>(i) == o->iStopAt) vClearContinueFlag(oObj->oSingleton);
  return rc;
}

rc_t rcAttachedTable(cDictModule* oObj, void*, const char* szName) {
  return rcMetaPrintf(*oObj->pFp, "grant select on %s%s%s to PUBLIC;\r\n", QM_ENCL(oObj->oOciSvc, szName));
}

const tDictTopSpec kTabTop = {"Test", "表の定義出力", offsetof(tTabRow, szTableName), rcWriteTable, rcAttachedTable,
                              nullptr};

rc_t rcRptTestTables(cTestTables* o) { return rcDictTopWrite(&o->rBase, &kTabTop); }

// The two modules over one script, made as the driver makes them (the
// columns first, then the tables whose writer uses them) and freed in the
// reverse order.
struct tTableModules {
  cTestColumns* oCols = nullptr;
  cTestTables* o = nullptr;
  rc_t rc = 0;
  tTableModules(cOciSvc* svc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv, const char* szWhere = "") {
    rc = rcTestColumns(&oCols, svc, pFp);
    if (rc == 0) rc = rcTestTables(&o, svc, pFp, piBytes, oMetaDiv, oCols, szWhere);
  }
  ~tTableModules() {
    vDictDelete(&o);
    vDictDelete(&oCols);
  }
};

/*------------------------------------------------------------------------
** The schema: tables made in reverse order of their names, so that the
** fetch order is not the written order.
*/
std::string longDefault() {
  std::string s = "'";
  for (int i = 0; s.size() < 70000; i++) s += "piece" + std::to_string(i) + "\n";
  return s + "'";
}

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T_FK").column("ID", "NUMBER", false).column("T_ID", "NUMBER");
  fx.table("SCOTT", "T")
      .column("ID", "NUMBER", false)
      .column("NOTE", "VARCHAR2(100)", true, "'a\nb'")
      .column("CREATED", "DATE", true, "SYSDATE");
  fx.table("SCOTT", "Mixed Case").column("Low", "NUMBER(5,2)", true, "0");
  fx.table("SCOTT", "A B/C").column("X", "VARCHAR2(10)");
  fx.table("SCOTT", "BIG").column("TXT", "VARCHAR2(4000)", true, longDefault());
  return fx;
}

class DictModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(schema()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;
};
tStandin* DictModule::db = nullptr;

std::vector<std::string> columnsInOrder(cTestColumns* o) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < iDictRows(&o->rBase); i++) {
    const tColRow* r = static_cast<const tColRow*>(lpDictRow(&o->rBase, i));
    v.push_back(std::string(r->szTableName) + "." + r->szColumnName);
  }
  return v;
}

TEST_F(DictModule, RowsComeInTheModulesOrder) {
  for (const char* szShuffle : {"OCISERVER_SHUFFLE", metatest::kShuffled, "OCISERVER_SHUFFLE=12345"}) {
    tSession ses(*db, {szShuffle});
    cFile* fp = nullptr;
    cTestColumns* o = nullptr;
    ASSERT_EQ(rcTestColumns(&o, ses.svc, &fp), 0);
    EXPECT_EQ(columnsInOrder(o), (std::vector<std::string>{"A B/C.X", "BIG.TXT", "Mixed Case.Low", "T.ID", "T.NOTE",
                                                           "T.CREATED", "T_FK.ID", "T_FK.T_ID"}))
        << szShuffle;
    vDictDelete(&o);
    EXPECT_EQ(o, nullptr);
  }
}

TEST_F(DictModule, LongValuesAreReadWhole) {
  tSession ses(*db, {"BULK_SIZE=3"});
  cFile* fp = nullptr;
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcTestColumns(&o, ses.svc, &fp), 0);
  std::string want = longDefault();
  for (uint32_t i = 0; i < iDictRows(&o->rBase); i++) {
    const tColRow* r = static_cast<const tColRow*>(lpDictRow(&o->rBase, i));
    std::string name = std::string(r->szTableName) + "." + r->szColumnName;
    if (name == "BIG.TXT") {
      ASSERT_EQ(r->rDefault.iInd, 0);
      EXPECT_EQ(r->rDefault.iLen, want.size());
      EXPECT_EQ(std::string(r->rDefault.szText), want);
    } else if (name == "T.NOTE") {
      EXPECT_STREQ(r->rDefault.szText, "'a\nb'");
      EXPECT_EQ(r->rDefault.iLen, 5u);
    } else if (name == "T.ID") {
      EXPECT_EQ(r->rDefault.iInd, -1);
      EXPECT_EQ(r->rDefault.szText, nullptr);
    }
  }
  vDictDelete(&o);
}

// A value longer than its field is never written cut: the creation fails
// with 26. A value that fills the field exactly is kept.
struct tShortRow {
  char szColumnName[5];
};
const tDictCol kShortCols[] = {QM_DICT_COL(tShortRow, szColumnName, SQLT_STR)};
const tDictSpec kShortSpec = {"rcTestShort", nullptr, sizeof(tShortRow), kShortCols, 1, iCmpString, 0, nullptr};
struct cTestShort {
  cDictModule rBase;
};

TEST_F(DictModule, ATruncatedValueFailsWith26) {
  tSession ses(*db);
  cFile* fp = nullptr;
  struct {
    const char* szTable;
    rc_t rc;
  } const kCases[] = {{"T", 26}, {"T_FK", 0} /* T_ID fills the field */, {"A B/C", 0}, {"Mixed Case", 0}};
  for (const auto& c : kCases) {
    cTestShort* o = nullptr;
    rc_t rc = rcDictNew(&o, &kShortSpec, ses.svc, &fp);
    if (rc == 0)
      rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                       "select column_name from all_tab_columns where owner = :b_src_user and table_name = '%s'",
                       c.szTable);
    EXPECT_EQ(rc, c.rc) << c.szTable;
    vDictDelete(&o);
  }
}

// A row whose key name is too long for its field is left out (no key can
// name it), whatever the fetch order, and the rows kept keep their whole
// LONG values; a cut value in any other column of a kept row still fails
// with 26.
struct tKeyRow {
  char szTableName[4];
  char szColumnName[7];
  tDictLong rDefault;
};
int iCmpKeyRow(const void* a, const void* b) {
  const tKeyRow* l = static_cast<const tKeyRow*>(a);
  const tKeyRow* r = static_cast<const tKeyRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szColumnName, r->szColumnName);
}
const tDictCol kKeyCols[] = {
    QM_DICT_KEY_NAME(tKeyRow, szTableName),
    QM_DICT_COL(tKeyRow, szColumnName, SQLT_STR),
    QM_DICT_LONG(tKeyRow, rDefault),
};
const tDictSpec kKeySpec = {"rcTestKeyNames", nullptr, sizeof(tKeyRow), kKeyCols, 3, iCmpKeyRow, 0, nullptr};
struct cTestKeyNames {
  cDictModule rBase;
};

TEST_F(DictModule, ARowWhoseKeyNameIsCutIsLeftOut) {
  const std::string want = longDefault();
  for (const char* szShuffle : {"OCISERVER_SHUFFLE", metatest::kShuffled, "OCISERVER_SHUFFLE=12345"}) {
    SCOPED_TRACE(szShuffle);
    tSession ses(*db, {szShuffle, "BULK_SIZE=2"});
    cFile* fp = nullptr;
    cTestKeyNames* o = nullptr;
    // T_FK, "Mixed Case" and "A B/C" do not fit the key's three bytes.
    rc_t rc = rcDictNew(&o, &kKeySpec, ses.svc, &fp);
    if (rc == 0)
      rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                       "select table_name , column_name , data_default from all_tab_columns where owner = "
                       ":b_src_user and table_name not like 'APLDDT%%' and column_name != 'CREATED'");
    ASSERT_EQ(rc, 0);
    std::vector<std::string> v;
    for (uint32_t i = 0; i < iDictRows(&o->rBase); i++) {
      const tKeyRow* r = static_cast<const tKeyRow*>(lpDictRow(&o->rBase, i));
      v.push_back(std::string(r->szTableName) + "." + r->szColumnName);
      if (v.back() == "BIG.TXT") {
        ASSERT_EQ(r->rDefault.iInd, 0);
        EXPECT_EQ(std::string(r->rDefault.szText, r->rDefault.iLen), want);
      } else if (v.back() == "T.NOTE") {
        EXPECT_STREQ(r->rDefault.szText, "'a\nb'");
      } else {
        EXPECT_EQ(r->rDefault.iInd, -1) << v.back();
      }
    }
    EXPECT_EQ(v, (std::vector<std::string>{"BIG.TXT", "T.ID", "T.NOTE"}));
    vDictDelete(&o);
    // T.CREATED's name does not fit its column, which is no key name.
    rc = rcDictNew(&o, &kKeySpec, ses.svc, &fp);
    if (rc == 0)
      rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                       "select table_name , column_name , data_default from all_tab_columns where owner = "
                       ":b_src_user and table_name not like 'APLDDT%%'");
    EXPECT_EQ(rc, 26);
    vDictDelete(&o);
  }
}

TEST_F(DictModule, AKeyRunIsWrittenOnceAndTakenOut) {
  tSession ses(*db);
  tScript out(ses.dir / "cols.sql");
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcTestColumns(&o, ses.svc, &out.fp), 0);
  uint32_t n = 99;
  ASSERT_EQ(rcRptTestColumns(o, "T", &n), 0);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(rcRptTestColumns(o, "T", &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(rcRptTestColumns(o, "NONE", &n), 0);
  EXPECT_EQ(n, 0u);
  // Rows shared by several objects stay.
  ASSERT_EQ(rcRptTestColumns(o, "T_FK", &n, false), 0);
  ASSERT_EQ(rcRptTestColumns(o, "T_FK", &n, false), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(out.text(),
            "( ID NUMBER\r\n, NOTE VARCHAR2 default 'a\r\nb'\r\n, CREATED DATE default SYSDATE\r\n"
            "( ID NUMBER\r\n, T_ID NUMBER\r\n( ID NUMBER\r\n, T_ID NUMBER\r\n");
  vDictDelete(&o);
}

// Rows a module computes instead of fetching: given in any order, they are
// sorted and linked as fetched rows are, and key runs find and take them.
TEST_F(DictModule, ComputedRowsComeInTheModulesOrder) {
  tSession ses(*db);
  tScript out(ses.dir / "computed.sql");
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcDictNew(&o, &kColSpec, ses.svc, &out.fp), 0);
  const struct {
    const char *szTable, *szColumn;
    uint32_t iId;
  } kRows[] = {{"T2", "B", 2}, {"T1", "X", 1}, {"T2", "A", 1}, {"T2", "C", 3}};
  std::vector<tColRow> aRows;
  for (const auto& k : kRows) {
    tColRow r{};
    snprintf(r.szTableName, sizeof r.szTableName, "%s", k.szTable);
    snprintf(r.szColumnName, sizeof r.szColumnName, "%s", k.szColumn);
    snprintf(r.szDataType, sizeof r.szDataType, "%s", "NUMBER");
    r.iColumnId = k.iId;
    r.rDefault.iInd = -1;
    aRows.push_back(r);
  }
  ASSERT_EQ(rcDictSetRows(&o->rBase, aRows.data(), static_cast<uint32_t>(aRows.size())), 0);
  EXPECT_EQ(iDictRows(&o->rBase), 4u);
  uint32_t n = 0;
  ASSERT_EQ(rcRptTestColumns(o, "T2", &n), 0);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(rcRptTestColumns(o, "T2", &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out.text(), "( A NUMBER\r\n, B NUMBER\r\n, C NUMBER\r\n");
  EXPECT_EQ(o->rBase.oList->oHead->rRow, lpDictRow(&o->rBase, 0)) << "T1 is left in the list";
  EXPECT_EQ(o->rBase.oList->oHead->oNext, nullptr);
  vDictDelete(&o);
}

// A key that is longer than another (table and column) takes its row out
// of the other's run; the list keeps exactly the rows not taken. (A key
// that is a whole row can use the module's comparator as its test.)
TEST_F(DictModule, RunsOfALongerKeyLeaveTheRestOfTheShorterOne) {
  tSession ses(*db);
  tScript out(ses.dir / "cols2.sql");
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcTestColumns(&o, ses.svc, &out.fp), 0);
  uint32_t n = 0;
  tColRow rNote{};
  snprintf(rNote.szTableName, sizeof rNote.szTableName, "%s", "T");
  rNote.iColumnId = 2;
  ASSERT_EQ(rcDictKeyRun(&o->rBase, &rNote, iCmpColRow, true, &o->rBase, rcWriteColumn, &n), 0);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(rcRptTestColumns(o, "T", &n), 0);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(rcRptTestColumns(o, "A B/C", &n), 0);
  EXPECT_EQ(n, 1u);
  std::vector<std::string> left;
  for (tListNode* p = o->rBase.oList->oHead; p != nullptr; p = p->oNext) {
    const tColRow* r = static_cast<const tColRow*>(p->rRow);
    left.push_back(std::string(r->szTableName) + "." + r->szColumnName);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"BIG.TXT", "Mixed Case.Low", "T_FK.ID", "T_FK.T_ID"}));
  EXPECT_EQ(out.text(), "( NOTE VARCHAR2 default 'a\r\nb'\r\n( ID NUMBER\r\n, CREATED DATE default SYSDATE\r\n( X VARCHAR2\r\n");
  vDictDelete(&o);
}

// A run may choose among the rows of its key: the rows it passes over stay
// in the list for a later run, in their place.
TEST_F(DictModule, ARunTakesOnlyTheRowsItSelects) {
  tSession ses(*db);
  tScript out(ses.dir / "cols3.sql");
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcTestColumns(&o, ses.svc, &out.fp), 0);
  auto bDated = [](void*, const void* rRow) { return strcmp(static_cast<const tColRow*>(rRow)->szDataType, "DATE") == 0; };
  auto bNotDated = [](void*, const void* rRow) { return strcmp(static_cast<const tColRow*>(rRow)->szDataType, "DATE") != 0; };
  uint32_t n = 0;
  ASSERT_EQ(rcDictKeyRun(&o->rBase, "T", iColOfTable, true, &o->rBase, rcWriteColumn, &n, bNotDated), 0);
  EXPECT_EQ(n, 2u);  // ID and NOTE, taken
  ASSERT_EQ(rcDictKeyRun(&o->rBase, "T", iColOfTable, false, &o->rBase, rcWriteColumn, &n, bNotDated), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(rcDictKeyRun(&o->rBase, "T", iColOfTable, true, &o->rBase, rcWriteColumn, &n, bDated), 0);
  EXPECT_EQ(n, 1u);  // CREATED, still there
  ASSERT_EQ(rcRptTestColumns(o, "T", &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(out.text(), "( ID NUMBER\r\n, NOTE VARCHAR2 default 'a\r\nb'\r\n( CREATED DATE default SYSDATE\r\n");
  vDictDelete(&o);
}

TEST_F(DictModule, AKeptStatementRunsAgainWithNewBinds) {
  tSession ses(*db);
  cFile* fp = nullptr;
  cTestColumns* o = nullptr;
  ASSERT_EQ(rcTestColumns(&o, ses.svc, &fp, true), 0);
  EXPECT_EQ(iDictRows(&o->rBase), 0u);
  for (const char* t : {"T", "BIG", "NONE", "T_FK"}) {
    snprintf(o->szTableName, sizeof o->szTableName, "%s", t);
    ASSERT_EQ(rcDictRerun(&o->rBase), 0) << t;
    std::vector<std::string> got = columnsInOrder(o);
    for (const auto& c : got) EXPECT_EQ(c.substr(0, c.find('.')), t);
    EXPECT_EQ(got.size(), std::string(t) == "T" ? 3u : std::string(t) == "BIG" ? 1u : std::string(t) == "NONE" ? 0u : 2u);
  }
  vDictDelete(&o);
}

// The object frame into one script: header, object, attached report, in
// the module's order whatever order the rows come in; NMENCLS and
// PRINTCOLID reach the writers.
TEST_F(DictModule, TopLevelWriterFramesEveryObject) {
  for (int iCase = 0; iCase < 4; iCase++) {
    bool bQuoted = iCase % 2 == 1;
    std::vector<std::string> vEnv = {iCase < 2 ? "OCISERVER_SHUFFLE" : metatest::kShuffled};
    if (bQuoted) vEnv.insert(vEnv.end(), {"NMENCLS=1", "PRINTCOLID=1"});
    tSession ses(*db, vEnv);
    tScript out(ses.dir / "tables.sql");
    tTableModules m(ses.svc, &out.fp, nullptr, nullptr, "and table_name <> 'BIG'");
    ASSERT_EQ(m.rc, 0);
    cTestTables* o = m.o;
    EXPECT_EQ(iDictRows(&o->rBase), 4u);
    cFile* main = out.fp;
    ASSERT_EQ(rcRptTestTables(o), 0);
    EXPECT_EQ(out.fp, main);
    qmtest::expectGolden(out.text(), "ulx/qmGetMeta", bQuoted ? "frame_top_quoted.sql" : "frame_top.sql");
  }
}

// With METADIV the header and the include line stay in the main script and
// the object's own file holds the rest; the byte count reaches the total.
TEST_F(DictModule, MetaDivGivesEachObjectItsFile) {
  tSession ses(*db);
  tScript out(ses.dir / "meta.sql");
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  ASSERT_EQ(rcReserveMetaDivName(oMetaDiv, "meta.sql"), 0);
  uint64_t iBytes = 0;
  tTableModules m(ses.svc, &out.fp, &iBytes, oMetaDiv, "and table_name <> 'BIG'");
  ASSERT_EQ(m.rc, 0);
  cTestTables* o = m.o;
  cFile* main = out.fp;
  ASSERT_EQ(rcRptTestTables(o), 0);
  EXPECT_EQ(out.fp, main);
  EXPECT_EQ(iBytes, 0u);
  vDictDelete(&m.o);  // the per-object bytes reach the total as the module goes
  vMetaDiv(&oMetaDiv);
  qmtest::expectGolden(out.text(), "ulx/qmGetMeta", "frame_metadiv.sql");
  uint64_t iFiles = 0;
  for (const char* f : {"A_B_C.sql", "Mixed_Case.sql", "T.sql", "T_FK.sql"}) {
    ASSERT_TRUE(fs::exists(ses.dir / f)) << f;
    iFiles += fs::file_size(ses.dir / f);
  }
  EXPECT_EQ(iBytes, iFiles);
  qmtest::expectGolden(qmtest::readFile(ses.dir / "Mixed_Case.sql"), "ulx/qmGetMeta",
                       "frame_metadiv_Mixed_Case.sql");
}

// Ctrl-C while an object is written: that object is finished, without its
// attached report, and no further object is written, header included.
TEST_F(DictModule, AnInterruptionStopsBeforeTheNextObject) {
  for (bool bMetaDiv : {false, true}) {
    tSession ses(*db);
    tScript out(ses.dir / "stop.sql");
    for (const char* f : {"A_B_C.sql", "Mixed_Case.sql", "T.sql", "T_FK.sql"}) fs::remove(ses.dir / f);
    cMetaDiv* oMetaDiv = nullptr;
    if (bMetaDiv) {
      ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
    }
    tTableModules m(ses.svc, &out.fp, nullptr, oMetaDiv, "and table_name <> 'BIG'");
    ASSERT_EQ(m.rc, 0);
    cTestTables* o = m.o;
    o->iStopAt = 1;
    cFile* main = out.fp;
    EXPECT_EQ(rcRptTestTables(o), 0);
    EXPECT_EQ(out.fp, main);
    vMetaDiv(&oMetaDiv);
    std::string text = out.text();
    if (bMetaDiv) {
      EXPECT_EQ(text, "/*\r\n * Test: 000001. A B/C\r\n */\r\n@@A_B_C.sql;\r\n/*\r\n * Test: 000002. Mixed Case\r\n */\r\n"
                      "@@Mixed_Case.sql;\r\n");
      EXPECT_FALSE(fs::exists(ses.dir / "T.sql"));
      EXPECT_EQ(qmtest::readFile(ses.dir / "Mixed_Case.sql"),
                "drop table Mixed Case;\r\ncreate table Mixed Case\r\n( Low NUMBER default 0\r\n);\r\n");
    } else {
      EXPECT_EQ(text,
                "/*\r\n * Test: 000001. A B/C\r\n */\r\ndrop table A B/C;\r\ncreate table A B/C\r\n( X VARCHAR2\r\n);\r\n"
                "grant select on A B/C to PUBLIC;\r\n/*\r\n * Test: 000002. Mixed Case\r\n */\r\n"
                "drop table Mixed Case;\r\ncreate table Mixed Case\r\n( Low NUMBER default 0\r\n);\r\n");
    }
    metatest::vResumeWork();
  }
}

// A failing object ends the pass with its code, and the current output is
// the main script again.
TEST_F(DictModule, AFailingObjectEndsThePass) {
  tSession ses(*db);
  tScript out(ses.dir / "fail.sql");
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  tTableModules m(ses.svc, &out.fp, nullptr, oMetaDiv);
  ASSERT_EQ(m.rc, 0);
  cTestTables* o = m.o;
  o->iFailAt = 2;
  cFile* main = out.fp;
  EXPECT_EQ(rcRptTestTables(o), 18);
  EXPECT_EQ(out.fp, main);
  vMetaDiv(&oMetaDiv);
  EXPECT_EQ(out.text(), "/*\r\n * Test: 000001. A B/C\r\n */\r\n@@A_B_C.sql;\r\n/*\r\n * Test: 000002. BIG\r\n */\r\n"
                        "@@BIG.sql;\r\n/*\r\n * Test: 000003. Mixed Case\r\n */\r\n@@Mixed_Case.sql;\r\n");
}

// The lines a run prints into a log file (FILELOG: no console lines) with
// FEEDBACK as given: the closing line, or nothing with FEEDBACK 0 or an
// empty module.
std::string progressOf(tStandin& db, const char* szFeedback, const char* szWhere) {
  tSession ses(db, {std::string("FEEDBACK=") + szFeedback});
  tScript out(ses.dir / "progress.sql");
  tTableModules m(ses.svc, &out.fp, nullptr, nullptr, szWhere);
  EXPECT_EQ(m.rc, 0);
  cTestTables* o = m.o;
  FILE* saved = gOut;
  FILE* log = tmpfile();
  gOut = log;
  EXPECT_EQ(rcRptTestTables(o), 0);
  gOut = saved;
  std::string text;
  rewind(log);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, log)) > 0) text.append(buf, n);
  fclose(log);
  return text;
}

TEST_F(DictModule, ProgressLinesFollowFeedback) {
  // "%-30s:%13s:%8.2f\n": the label, the count of objects, the seconds.
  std::string all = progressOf(*db, "10", "");
  std::string head = std::string("表の定義出力") + std::string(12, ' ') + ":" + std::string(12, ' ') + "5:";
  EXPECT_EQ(all.substr(0, head.size()), head) << all;
  EXPECT_EQ(all.size(), head.size() + 8 + 1) << all;
  EXPECT_EQ(all.back(), '\n');
  EXPECT_EQ(progressOf(*db, "0", ""), "");
  EXPECT_EQ(progressOf(*db, "10", "and 1 = 0"), "");
}

TEST_F(DictModule, AnEmptyModuleWritesNothing) {
  tSession ses(*db);
  tScript out(ses.dir / "empty.sql");
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  tTableModules m(ses.svc, &out.fp, nullptr, oMetaDiv, "and 1 = 0");
  ASSERT_EQ(m.rc, 0);
  cTestTables* o = m.o;
  EXPECT_EQ(iDictRows(&o->rBase), 0u);
  EXPECT_EQ(rcRptTestTables(o), 0);
  vMetaDiv(&oMetaDiv);
  EXPECT_EQ(out.text(), "");
}

// A script that cannot be written: the writer ends with 7.
TEST_F(DictModule, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db);
  tScript out("/dev/full");
  ASSERT_NE(out.fp, nullptr);
  tTableModules m(ses.svc, &out.fp, nullptr, nullptr);
  ASSERT_EQ(m.rc, 0);
  cTestTables* o = m.o;
  // BIG's default alone is larger than the write cache.
  EXPECT_EQ(rcRptTestTables(o), 7);
}

// The result of a module's creation, the module freed (also a half-built
// one).
template <class T>
rc_t rcFreed(rc_t rc, T** o, void (*vFree)(T**)) {
  vFree(o);
  return rc;
}

// A module that can read only the USER_ form of its view says so, once,
// for another schema, and is silent for the logged-on user's own schema or
// with the DBA_ view: each module's whole line, its line end included.
TEST(DictModuleUserViews, AnotherSchemaIsWarnedAboutOnce) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  tStandin db(fx);
  struct {
    const char* szModule;
    std::function<rc_t(cOciSvc*, cFile**, int32_t)> create;
    const char* szLine;
  } const kCases[] = {
      {"segments",
       [](cOciSvc* s, cFile** pFp, int32_t bDba) {
         cUserSegments* o = nullptr;
         return rcFreed(rcUserSegments(&o, s, pFp, bDba, nullptr), &o, vUserSegments);
       },
       "Warning - DBA_SEGMENTS を参照できないため、スキーマ HR のセグメントの記憶域句は出力しません。\r\n"},
      {"cluster columns",
       [](cOciSvc* s, cFile** pFp, int32_t bDba) {
         cUserCluColumns* o = nullptr;
         return rcFreed(rcUserCluColumns(&o, s, pFp, bDba), &o, vUserCluColumns);
       },
       "Warning - DBA_CLU_COLUMNS を参照できないため、スキーマ HR のクラスタ表のクラスタ句は出力しません。\r\n"},
      {"audit options",
       [](cOciSvc* s, cFile** pFp, int32_t bDba) {
         cUserObjAuditOpts* o = nullptr;
         return rcFreed(rcUserObjAuditOpts(&o, s, pFp, bDba), &o, vUserObjAuditOpts);
       },
       "Warning - DBA_OBJ_AUDIT_OPTS を参照できないため、スキーマ HR のオブジェクト監査オプションは出力しません。\n"},
      {"audit trail",
       [](cOciSvc* s, cFile** pFp, int32_t bDba) {
         cUserAuditObject* o = nullptr;
         return rcFreed(rcUserAuditObject(&o, s, pFp, bDba, "7"), &o, vUserAuditObject);
       },
       "Warning - DBA_AUDIT_OBJECT を参照できないため、スキーマ HR のオブジェクト監査証跡は出力しません。\n"},
  };
  for (const auto& c : kCases) {
    for (const char* szSrc : {"SRC_USER=HR", "SRC_USER"}) {
      for (int32_t bDba : {0, 1}) {
        const bool bWarned = bDba == 0 && std::string(szSrc) == "SRC_USER=HR";
        tSession ses(db, {"FEEDBACK=0", szSrc});
        tScript out(ses.dir / "w.sql");
        qmtest::tCaptureStream cap(gOut);
        EXPECT_EQ(c.create(ses.svc, &out.fp, bDba), 0) << c.szModule << " " << szSrc << " " << bDba;
        EXPECT_EQ(cap.sText(), bWarned ? c.szLine : "") << c.szModule << " " << szSrc << " " << bDba;
        EXPECT_EQ(out.text(), "") << c.szModule;
      }
    }
  }
}

}  // namespace
