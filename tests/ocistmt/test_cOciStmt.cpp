// The statement call against the stand-in: DDL, DML with array binds in
// bulk chunks, queries in collect and per-row mode with their callbacks,
// PL/SQL blocks, runs inline and as a job on a worker, re-runs of a prepared
// statement, the retry rules of a busy resource, progress lines only on
// standard output, a cancel ending quietly only as the answer to the run's
// own break, null or truncated values in a batch not ending the fetch,
// arrays handed out on a second thread through a ring of copy slots (in
// order, the fetch running ahead of the callbacks), and every failure
// reaching the caller as its result code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/rcFmtStmt.h"
#include "qmTestSingleton.h"
#include "stmtTest.h"

namespace {

using ocibind::NoLines;
using ocibind::SetFaults;

struct NumRow {
  int32_t iN;
  char szLabel[13];
  sb2 iLabelInd;
};

// What the callbacks saw.
struct Seen {
  std::vector<std::string> asRows;   // "n:label" per handed-out row
  std::vector<uint32_t> aiIndex;     // the index of each row in its batch
  int iPreFetch = 0, iPreBatch = 0, iPostBatch = 0, iFound = 0, iNoRows = 0, iManip = 0;
  rc_t rcRowResult = 0;             // what the per-row callback returns
  cVector* oVec = nullptr;
};

rc_t rcOnRow(void* oCtx, void* rRow, uint32_t i) {
  Seen* s = static_cast<Seen*>(oCtx);
  const NumRow* r = static_cast<const NumRow*>(rRow);
  s->asRows.push_back(std::to_string(r->iN) + ":" + (r->iLabelInd == -1 ? "<null>" : r->szLabel));
  s->aiIndex.push_back(i);
  return s->rcRowResult;
}
rc_t rcPreFetch(void* o) { return ++static_cast<Seen*>(o)->iPreFetch, kRcOk; }
rc_t rcPreBatch(void* o) { return ++static_cast<Seen*>(o)->iPreBatch, kRcOk; }
rc_t rcPostBatch(void* o) { return ++static_cast<Seen*>(o)->iPostBatch, kRcOk; }
rc_t rcFound(void* o) { return ++static_cast<Seen*>(o)->iFound, kRcOk; }
rc_t rcNoRows(void* o) { return ++static_cast<Seen*>(o)->iNoRows, kRcOk; }
rc_t rcManip(void* o) { return ++static_cast<Seen*>(o)->iManip, kRcOk; }

// Re-points the two defines of a NumRow list at the rows just reserved.
rc_t rcChgNumRow(void* /*oContainer*/, cDefine* oDefine, void* rFirst) {
  NumRow* r = static_cast<NumRow*>(rFirst);
  rc_t rc = rcChgDefineLoc(oDefine, 1, &r->iN, nullptr);
  if (rc == kRcOk) rc = rcChgDefineLoc(oDefine, 2, r->szLabel, &r->iLabelInd);
  return rc;
}

int iCmpNumRowDesc(const void* a, const void* b) {
  int32_t x = static_cast<const NumRow*>(a)->iN;
  int32_t y = static_cast<const NumRow*>(b)->iN;
  return x < y ? 1 : x > y ? -1 : 0;
}

class OciStmt : public stmttest::StmtTest {
 protected:
  void TearDown() override {
    vOciStmt(&m_oStmt);
    vDefine(&m_oDefine);
    vBind(&m_oBind);
    vVector(&m_oVec);
    stmttest::StmtTest::TearDown();
  }
  // A NumRow vector of the given bulk and feedback whose first bulk counts
  // as used, and a define list pointing at its first row.
  void MakeNumRows(uint32_t iBulk, uint32_t iFeedback) {
    void* rFirst = nullptr;
    ASSERT_EQ(rcVector(&m_oVec, sizeof(NumRow), iBulk, iFeedback, &rFirst), kRcOk);
    NumRow* r = static_cast<NumRow*>(rFirst);
    ASSERT_EQ(rcDefine(&m_oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
    ASSERT_EQ(rcAddDefineFull(m_oDefine, &r->iN, 4, SQLT_INT, nullptr, nullptr, nullptr,
                              sizeof(NumRow), 0, 0, 0, 0, 0, 0, 0),
              kRcOk);
    ASSERT_EQ(rcAddDefineFull(m_oDefine, r->szLabel, 13, SQLT_STR, &r->iLabelInd, nullptr, nullptr,
                              sizeof(NumRow), sizeof(NumRow), 0, 0, 0, 0, 0, 0),
              kRcOk);
  }
  // 25 rows for SINK (id 1 .. 25, name "n<id>", null at every seventh row
  // from the fourth) in a vector of bulk 10, and m_oBind binding :id and :nm
  // over them.
  void MakeSinkRows(cVector** poRows) {
    struct SinkRow {
      int32_t iId;
      char szName[21];
      sb2 iNameInd;
    };
    ASSERT_EQ(rcVector(poRows, sizeof(SinkRow), 10, 0), kRcOk);
    void* rRow = nullptr;
    ASSERT_EQ(rcAddNumBulkNeeded(*poRows, 25, &rRow), kRcOk);
    for (int i = 0; i < 25; i++) {
      SinkRow* r = static_cast<SinkRow*>(rRow) + i;
      r->iId = i + 1;
      snprintf(r->szName, sizeof r->szName, "n%d", i + 1);
      r->iNameInd = i % 7 == 3 ? -1 : 0;
    }
    vAddNumRowsVector(*poRows, 25);
    SinkRow* r0 = static_cast<SinkRow*>(lpGetTableVector(*poRows));
    ASSERT_EQ(rcBind(&m_oBind, m_oErr), kRcOk);
    ASSERT_EQ(rcAddBindFull(m_oBind, ":id", &r0->iId, 4, SQLT_INT, nullptr, nullptr, nullptr, sizeof(SinkRow), 0),
              kRcOk);
    ASSERT_EQ(rcAddBindFull(m_oBind, ":nm", r0->szName, 21, SQLT_STR, &r0->iNameInd, nullptr, nullptr,
                            sizeof(SinkRow), sizeof(SinkRow)),
              kRcOk);
  }
  // Runs sSql (a format without arguments: "%%" is "%") for execution only.
  QM_PRINTF(2, 0)
  rc_t Exec(const char* szSql, cBind* oBind = nullptr, cVector* oRows = nullptr,
            uint32_t iMaxRetry = 0, const char* szTag = nullptr) {
    vOciStmt(&m_oStmt);
    return rcOciStmtVa(&m_oStmt,
                       {.oOciSvc = m_svc.Svc(),
                        .szStmtTag = szTag,
                        .oBind = oBind,
                        .iMaxRetry = iMaxRetry,
                        .oRowVector = oRows},
                       szSql, nullptr);
  }
  // Runs a NumRow query in per-row mode (a format without arguments).
  QM_PRINTF(2, 0)
  rc_t PerRow(const char* szSql, Seen* s, const char* szTag = nullptr) {
    vOciStmt(&m_oStmt);
    return rcOciStmtVa(&m_oStmt,
                       {.oOciSvc = m_svc.Svc(),
                        .szStmtTag = szTag,
                        .iSqlType = iSelect,
                        .oRowVector = m_oVec,
                        .oDefine = m_oDefine,
                        .rcManipFnc = rcManip,
                        .oContainer = s,
                        .rcOnRepeatAction = rcOnRow,
                        .rcPreFetchAction = rcPreFetch,
                        .rcFoundAction = rcFound,
                        .rcNoRowsAction = rcNoRows,
                        .rcPreBatchAction = rcPreBatch,
                        .rcPostBatchAction = rcPostBatch},
                       szSql, nullptr);
  }
  // A query into m_oVec through m_oDefine whose rows go one by one to rcRow
  // with oCtx; a test sets what else it needs.
  tStmtSpec RowSpec(void* oCtx, tRepeatAction rcRow) {
    return {.oOciSvc = m_svc.Svc(),
            .iSqlType = iSelect,
            .oRowVector = m_oVec,
            .oDefine = m_oDefine,
            .oContainer = oCtx,
            .rcOnRepeatAction = rcRow};
  }
  cOciStmt* m_oStmt = nullptr;
  cDefine* m_oDefine = nullptr;
  cBind* m_oBind = nullptr;
  cVector* m_oVec = nullptr;
};

std::vector<std::string> Expected(int iFrom, int iTo) {
  std::vector<std::string> v;
  for (int n = iFrom; n <= iTo; n++) v.push_back(std::to_string(n) + ":row-" + std::to_string(n));
  return v;
}

uint32_t Caught() {
  cSingleton* o = nullptr;
  EXPECT_EQ(rcSingleton(&o), kRcOk);
  uint32_t n = iGetException(o);
  vSingleton(&o);
  return n;
}

uint32_t ContinueFlag() {
  cSingleton* o = nullptr;
  EXPECT_EQ(rcSingleton(&o), kRcOk);
  uint32_t n = iGetContinueFlag(o);
  vSingleton(&o);
  return n;
}

TEST_F(OciStmt, DdlAndDmlRunInline) {
  ASSERT_EQ(Exec("create table extra (a number(3), b varchar2(10))"), kRcOk);
  EXPECT_EQ(m_oStmt->iStmtType, OCI_STMT_CREATE);
  vOciStmt(&m_oStmt);
  ASSERT_EQ(rcOciStmtList(&m_oStmt,
                          {.oOciSvc = m_svc.Svc()},
                          "insert into extra values (%d, '%s')", 7, "seven"),
            kRcOk);
  EXPECT_EQ(m_oStmt->iStmtType, OCI_STMT_INSERT);
  ASSERT_EQ(Exec("update extra set b = 'SEVEN' where a = 7"), kRcOk);
  EXPECT_EQ(Column("select a || b from extra"), (std::vector<std::string>{"7SEVEN"}));
  ASSERT_EQ(Exec("delete from extra"), kRcOk);
  EXPECT_EQ(Column("select count(*) from extra"), (std::vector<std::string>{"0"}));
}

// The statement type of a text, read after a prepare alone: queries (also
// with WITH, a parenthesis or comments first) are OCI_STMT_SELECT, DML, DDL
// and PL/SQL blocks their own types, and none of them runs.
TEST_F(OciStmt, StatementTypeOfATextRunsNothing) {
  struct {
    const char* szText;
    uint16_t iType;
  } cases[] = {
      {"select n from nums", OCI_STMT_SELECT},
      {"with q as (select n from nums) select n from q", OCI_STMT_SELECT},
      {"(select n from nums)", OCI_STMT_SELECT},
      {"-- c;\n/* d */ select n from nums", OCI_STMT_SELECT},
      {"delete from nums", OCI_STMT_DELETE},
      {"update nums set n = 0", OCI_STMT_UPDATE},
      {"insert into nums select n + 100, label from nums", OCI_STMT_INSERT},
      {"merge into nums d using (select 1 n from dual) s on (d.n = s.n) when matched then update set d.label = 'm'",
       OCI_STMT_MERGE},
      {"drop table nums", OCI_STMT_DROP},
      {"create table other (a number)", OCI_STMT_CREATE},
      {"alter table nums add (b number)", OCI_STMT_ALTER},
      {"begin delete from nums; end;", OCI_STMT_BEGIN},
      {"declare x number; begin delete from nums; end;", OCI_STMT_DECLARE},
  };
  for (const auto& c : cases) {
    uint16_t iType = 999;
    EXPECT_EQ(rcStmtTypeOf(c.szText, static_cast<uint32_t>(strlen(c.szText)), &iType), kRcOk) << c.szText;
    EXPECT_EQ(iType, c.iType) << c.szText;
  }
  EXPECT_EQ(Column("select count(*) || ':' || sum(n) || ':' || max(label) from nums"),
            (std::vector<std::string>{"57:1653:row-9"}));
  EXPECT_EQ(Column("select count(*) from user_tables where table_name = 'OTHER'"), (std::vector<std::string>{"0"}));
}

TEST_F(OciStmt, FormatArgumentsAndPercentSigns) {
  MakeNumRows(10, 0);
  Seen s;
  // without arguments the text stands as it is, and "%%" is one percent sign
  ASSERT_EQ(PerRow("select n, label from nums where label like 'row-1%%' order by n", &s), kRcOk);
  EXPECT_EQ(s.asRows.size(), 11u);
  EXPECT_NE(strstr(m_oStmt->szSqlStmt, "'row-1%'"), nullptr) << m_oStmt->szSqlStmt;
  // with arguments the text is a format; a '%' in an argument stays text
  Seen s2;
  vOciStmt(&m_oStmt);
  ASSERT_EQ(rcOciStmtList(&m_oStmt, RowSpec(&s2, rcOnRow),
                          "select n, label from nums where n <= %d and label like '%s'", 20, "row-2%"),
            kRcOk);
  EXPECT_EQ(s2.asRows, (std::vector<std::string>{"2:row-2", "20:row-20"}));
}

TEST_F(OciStmt, ATextLongerThanItsBufferIsRefused) {
  std::string sLong(9000, 'x');
  qmtest::tCaptureStream out(gOut);
  rc_t rc = rcOciStmtList(&m_oStmt, {.oOciSvc = m_svc.Svc()}, "select '%s' from dual", sLong.c_str());
  EXPECT_EQ(rc, kRcOverrun);
  ASSERT_NE(m_oStmt, nullptr);  // the partly built object is the caller's
  std::string sOut = NoLines(out.sText());
  EXPECT_EQ(sOut.rfind("Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：8213\n", 0), 0u) << sOut;
  EXPECT_NE(sOut.find("関数 rcOciStmtVa() が異常終了しました。(qmLibs/cOciStmt.cpp-N)\n"), std::string::npos);
  EXPECT_NE(sOut.find("関数 rcOciStmtList() が異常終了しました。(qmLibs/cOciStmt.cpp-N)\n"), std::string::npos);
  EXPECT_EQ(Caught(), uint32_t(kRcOverrun));
  EXPECT_EQ(ContinueFlag(), 0u);
}

TEST_F(OciStmt, OneLineTextsAreFormattedAndCrLfTextsKeepTheirLines) {
  ASSERT_EQ(Exec("select n from nums where n = 1 and label = 'row-1' order by n"), kRcOk);
  // one clause a line (an indent of two, breaks past 14 commas or 50 bytes)
  const char kFormatted[] = "select n\nfrom nums\nwhere n = 1\nand label = 'row-1'\norder by n\n";
  EXPECT_STREQ(m_oStmt->szSqlStmt, kFormatted);
  EXPECT_EQ(m_oStmt->iSqlStmt, sizeof kFormatted - 1);
  ASSERT_EQ(Exec("select n\r\nfrom nums\r\nwhere n = 1"), kRcOk);
  EXPECT_STREQ(m_oStmt->szSqlStmt, "select n\nfrom nums\nwhere n = 1\n");
  qmtest::tEnvVar oNoFormat("_SCCAPE2FORMAT", "1");
  ASSERT_EQ(Exec("select n from nums where n = 1"), kRcOk);
  EXPECT_STREQ(m_oStmt->szSqlStmt, "select n from nums where n = 1");
}

TEST_F(OciStmt, ArrayInsertRunsInBulkChunks) {
  std::string sLog = m_dir.sFile("calls.log");
  qmtest::tEnvVar oLog("OCISERVER_LOG", sLog);
  cVector* oRows = nullptr;
  MakeSinkRows(&oRows);
  EXPECT_EQ(Exec("insert into sink (id, name) values (:id, :nm)", m_oBind, oRows), kRcOk);
  vVector(&oRows);
  EXPECT_EQ(Column("select count(*) || ':' || count(name) || ':' || sum(id) from sink"),
            (std::vector<std::string>{"25:21:325"}));
  // three executions: rows 0-9, 10-19 and 20-24
  std::ifstream in(sLog);
  std::string sLine;
  std::vector<std::string> asChunks;
  while (std::getline(in, sLine)) {
    if (sLine.find("EXEC") != std::string::npos && sLine.find("insert into sink") != std::string::npos) {
      asChunks.push_back("");
    } else if (!asChunks.empty() && sLine.find("  BINDS ") != std::string::npos) {
      std::smatch m;
      if (std::regex_search(sLine, m, std::regex("BINDS ([0-9]+)"))) {
        asChunks.back() += (asChunks.back().empty() ? "" : ",") + m[1].str();
      }
    }
  }
  ASSERT_EQ(asChunks.size(), 3u);
  EXPECT_EQ(asChunks[0], "0,1,2,3,4,5,6,7,8,9");
  EXPECT_EQ(asChunks[1], "10,11,12,13,14,15,16,17,18,19");
  EXPECT_EQ(asChunks[2], "20,21,22,23,24");
}

TEST_F(OciStmt, PerRowModeHandsOutEveryBatchWithItsCallbacks) {
  MakeNumRows(10, 0);
  Seen s;
  ASSERT_EQ(PerRow("select n, label from nums order by n", &s), kRcOk);
  EXPECT_EQ(s.asRows, Expected(1, 57));
  ASSERT_EQ(s.aiIndex.size(), 57u);
  EXPECT_EQ(s.aiIndex[9], 9u);
  EXPECT_EQ(s.aiIndex[10], 0u);   // each batch counts from 0
  EXPECT_EQ(s.aiIndex[56], 6u);   // the short last batch of 7 rows
  EXPECT_EQ(s.iPreFetch, 1);
  EXPECT_EQ(s.iPreBatch, 6);
  EXPECT_EQ(s.iPostBatch, 6);
  EXPECT_EQ(s.iFound, 1);
  EXPECT_EQ(s.iNoRows, 0);
  EXPECT_EQ(s.iManip, 1);
  EXPECT_EQ(m_oStmt->iTotalRows, 57u);
  EXPECT_EQ(m_oStmt->iLastStatus, OCI_NO_DATA);
  EXPECT_EQ(iNumRowsVector(m_oVec), 7u);  // the last batch
}

TEST_F(OciStmt, NoRowsCallsTheNoRowsActionAndPrintsNoCompletion) {
  MakeNumRows(10, 1);
  Seen s;
  qmtest::tCaptureStream out(gOut);
  ASSERT_EQ(PerRow("select n, label from nums where n > 1000", &s, "NUMS"), kRcOk);
  EXPECT_TRUE(s.asRows.empty());
  EXPECT_EQ(s.iNoRows, 1);
  EXPECT_EQ(s.iFound, 0);
  EXPECT_EQ(s.iPreBatch, 0);
  EXPECT_EQ(out.sText(), "");
}

TEST_F(OciStmt, CollectModeGrowsTheVectorSortsAndLinksTheRows) {
  ASSERT_EQ(rcVector(&m_oVec, sizeof(NumRow), 10, 0), kRcOk);
  NumRow rDummy = {};
  ASSERT_EQ(rcDefine(&m_oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, &rDummy.iN, 4, SQLT_INT, nullptr, nullptr, nullptr, sizeof(NumRow), 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, rDummy.szLabel, 13, SQLT_STR, &rDummy.iLabelInd, nullptr, nullptr,
                            sizeof(NumRow), sizeof(NumRow), 0, 0, 0, 0, 0, 0),
            kRcOk);
  cList* oList = nullptr;
  ASSERT_EQ(rcList(&oList), kRcOk);
  Seen s;
  ASSERT_EQ(rcOciStmtList(&m_oStmt,
                          {.oOciSvc = m_svc.Svc(),
                           .iSqlType = iSelect,
                           .oRowVector = m_oVec,
                           .oRowList = oList,
                           .rcRowCompare = iCmpNumRowDesc,
                           .oDefine = m_oDefine,
                           .rcChgDefineAddr = rcChgNumRow,
                           .rcManipFnc = rcManip,
                           .oContainer = &s},
                          "select n, label from nums where n <= 33"),
            kRcOk);
  ASSERT_EQ(iNumRowsVector(m_oVec), 33u);
  for (uint32_t i = 0; i < 33; i++) {
    const NumRow* r = static_cast<const NumRow*>(lpGetRowVector(m_oVec, i));
    EXPECT_EQ(r->iN, int32_t(33 - i));
    EXPECT_EQ(std::string(r->szLabel), "row-" + std::to_string(33 - i));
  }
  uint32_t iNodes = 0;
  for (tListNode* p = oList->oHead; p != nullptr; p = p->oNext) {
    EXPECT_EQ(p->rRow, lpGetRowVector(m_oVec, iNodes));
    iNodes++;
  }
  EXPECT_EQ(iNodes, 33u);
  EXPECT_EQ(s.iManip, 1);
  vList(&oList);
}

// Builds a define list of strings (and a matching vector) from the
// description of the select list.
struct DescCtx {
  std::vector<std::string> asNames;
  std::vector<uint32_t> aiSizes;
  std::vector<std::string> asValues;
  uint32_t iRecSize = 0;
};

rc_t rcFromDesc(void* oCtx, cDesc* oDesc, cDefine** poDefine, cVector** poRowVector) {
  DescCtx* c = static_cast<DescCtx*>(oCtx);
  // per column: 40 bytes of text and a 2-byte indicator
  for (uint32_t i = 0; i < iNumDesc(oDesc); i++) {
    c->asNames.push_back(lpGetDescItem(oDesc, i)->szName);
    c->aiSizes.push_back(40);
  }
  c->iRecSize = uint32_t(c->aiSizes.size()) * 42;
  void* rFirst = nullptr;
  rc_t rc = rcVector(poRowVector, c->iRecSize, 5, 0, &rFirst);
  if (rc == kRcOk) rc = rcDefine(poDefine, oDesc->oOciErr, 0, nullptr, nullptr);
  for (uint32_t i = 0; rc == kRcOk && i < c->aiSizes.size(); i++) {
    char* p = static_cast<char*>(rFirst) + i * 42;
    rc = rcAddDefineFull(*poDefine, p, 40, SQLT_STR, p + 40, nullptr, nullptr, c->iRecSize,
                         c->iRecSize, 0, 0, 0, 0, 0, 0);
  }
  return rc;
}

rc_t rcDescRow(void* oCtx, void* rRow, uint32_t) {
  DescCtx* c = static_cast<DescCtx*>(oCtx);
  std::string s;
  for (uint32_t i = 0; i < c->aiSizes.size(); i++) {
    const char* p = static_cast<const char*>(rRow) + i * 42;
    sb2 iInd = 0;
    memcpy(&iInd, p + 40, sizeof iInd);
    s += (iInd == -1 ? std::string("<null>") : std::string(p)) + "|";
  }
  c->asValues.push_back(s);
  return kRcOk;
}

TEST_F(OciStmt, DefinesBuiltFromTheDescription) {
  DescCtx c;
  cVector* oVec = nullptr;
  ASSERT_EQ(rcOciStmtList(&m_oStmt,
                          {.oOciSvc = m_svc.Svc(),
                           .iSqlType = iSelect,
                           .oRowVector = oVec,
                           .oContainer = &c,
                           .rcOnRepeatAction = rcDescRow,
                           .rcParamDescAction = rcFromDesc},
                          "select id, name, flag from items order by id"),
            kRcOk);
  EXPECT_EQ(c.asNames, (std::vector<std::string>{"ID", "NAME", "FLAG"}));
  EXPECT_EQ(c.asValues, (std::vector<std::string>{"1|alpha|Y|", "2|beta|N|", "3|<null>|<null>|"}));
  ASSERT_NE(m_oStmt->oDesc, nullptr);
  EXPECT_EQ(iNumDesc(m_oStmt->oDesc), 3u);
  // the vector the callback made is the caller's to free
  ASSERT_NE(m_oStmt->oRowVector, nullptr);
  m_oVec = m_oStmt->oRowVector;
}

TEST_F(OciStmt, PlsqlBlocksWithInAndOutBinds) {
  ASSERT_EQ(Exec("begin null; end;"), kRcOk);
  EXPECT_EQ(m_oStmt->iStmtType, OCI_STMT_BEGIN);
  int32_t iOut = 0;
  int32_t iIn = 21;
  ASSERT_EQ(rcBind(&m_oBind, m_oErr), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":x", &iOut, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":y", &iIn, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(Exec("begin :x := :y * 2; end;", m_oBind), kRcOk);
  EXPECT_EQ(iOut, 42);
  char szName[21] = "";
  sb2 iInd = 0;
  vBind(&m_oBind);
  ASSERT_EQ(rcBind(&m_oBind, m_oErr), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":nm", szName, 21, SQLT_STR, &iInd, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(Exec("begin select name into :nm from items where id = 2; end;", m_oBind), kRcOk);
  EXPECT_STREQ(szName, "beta");
}

TEST_F(OciStmt, QuotedColonsAreNotBound) {
  int32_t iId = 1;
  char szUnused[4] = "x";
  ASSERT_EQ(rcBind(&m_oBind, m_oErr), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":id", &iId, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":mi", szUnused, 4, SQLT_STR, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  EXPECT_EQ(Exec("update items set name = to_char(created, 'HH24:MI') where id = :id", m_oBind), kRcOk);
  EXPECT_EQ(Column("select name from items where id = 1"), (std::vector<std::string>{"13:45"}));
}

struct AsyncJob {
  cOciStmt* oStmt = nullptr;
  Seen s;
  std::atomic<int> iDone{0};
};

void vEndJob(void* pv) {
  AsyncJob* j = static_cast<AsyncJob*>(pv);
  vOciStmt(&j->oStmt);  // the statement is freed with the caller's object
  j->iDone = 1;
}

TEST_F(OciStmt, AsAJobOnAWorker) {
  MakeNumRows(10, 0);
  AsyncJob aJobs[2];
  cVector* aVec[2] = {m_oVec, nullptr};
  cDefine* aDef[2] = {m_oDefine, nullptr};
  // the second job needs rows and defines of its own
  void* rFirst = nullptr;
  ASSERT_EQ(rcVector(&aVec[1], sizeof(NumRow), 10, 0, &rFirst), kRcOk);
  NumRow* r = static_cast<NumRow*>(rFirst);
  ASSERT_EQ(rcDefine(&aDef[1], m_oErr, 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(aDef[1], &r->iN, 4, SQLT_INT, nullptr, nullptr, nullptr, sizeof(NumRow), 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(aDef[1], r->szLabel, 13, SQLT_STR, &r->iLabelInd, nullptr, nullptr,
                            sizeof(NumRow), sizeof(NumRow), 0, 0, 0, 0, 0, 0),
            kRcOk);
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(rcOciStmtList(&aJobs[k].oStmt,
                            {.oOciSvc = m_svc.Svc(),
                             .iSqlType = iSelect,
                             .oRowVector = aVec[k],
                             .oDefine = aDef[k],
                             .oContainer = &aJobs[k].s,
                             .vDestructor = vEndJob,
                             .oDel = &aJobs[k],
                             .rcOnRepeatAction = rcOnRow},
                            "select n, label from nums where mod(n, 2) = %d order by n", k),
              kRcOk);
  }
  ASSERT_EQ(rcWaitForReturningAllItems(m_svc.Svc()->oThrPoolMain), kRcOk);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(aJobs[k].iDone.load(), 1);
    EXPECT_EQ(aJobs[k].oStmt, nullptr);
    std::vector<std::string> asWant;
    for (int n = k == 0 ? 2 : 1; n <= 57; n += 2) asWant.push_back(std::to_string(n) + ":row-" + std::to_string(n));
    EXPECT_EQ(aJobs[k].s.asRows, asWant) << k;
  }
  vDefine(&aDef[1]);
  vVector(&aVec[1]);
  EXPECT_EQ(Caught(), 0u);
}

TEST_F(OciStmt, AFailingJobIsTheCaughtFailure) {
  AsyncJob j;
  // In place before the job is posted: the worker prints its failure.
  qmtest::tCaptureStream out(gOut);
  ASSERT_EQ(rcOciStmtList(&j.oStmt,
                          {.oOciSvc = m_svc.Svc(),
                           .vDestructor = vEndJob,
                           .oDel = &j},
                          "insert into nosuchtable values (1)"),
            kRcOk);
  ASSERT_EQ(rcWaitForReturningAllItems(m_svc.Svc()->oThrPoolMain), kRcOk);
  EXPECT_EQ(j.iDone.load(), 1);
  EXPECT_EQ(Caught(), uint32_t(kRcOciFatal));
}

TEST_F(OciStmt, PreparedStatementRunsAgainWithNewValues) {
  MakeNumRows(10, 0);
  int32_t iN = 0;
  ASSERT_EQ(rcBind(&m_oBind, m_oErr), kRcOk);
  ASSERT_EQ(rcAddBindFull(m_oBind, ":n", &iN, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  Seen s;
  ASSERT_EQ(rcOciStmtList(&m_oStmt,
                          {.oOciSvc = m_svc.Svc(),
                           .oBind = m_oBind,
                           .iSqlType = iPrepareOnly,
                           .oRowVector = m_oVec,
                           .oDefine = m_oDefine,
                           .oContainer = &s,
                           .rcOnRepeatAction = rcOnRow},
                          "select n, label from nums where n = :n"),
            kRcOk);
  EXPECT_TRUE(s.asRows.empty());  // prepared and bound only
  for (iN = 5; iN <= 7; iN++) ASSERT_EQ(rcExecAndFetchParsed(m_oStmt), kRcOk);
  EXPECT_EQ(s.asRows, Expected(5, 7));
  // a cleared continue flag: nothing runs
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), kRcOk);
  vClearContinueFlag(o);
  EXPECT_EQ(rcExecAndFetchParsed(m_oStmt), kRcOk);
  EXPECT_EQ(s.asRows.size(), 3u);
  vSingleton(&o);
}

TEST_F(OciStmt, GivenSessionIsUsedAndKept) {
  MakeNumRows(10, 0);
  cOciSes* oSes = m_svc.Take();
  Seen s;
  tStmtSpec rSpec = RowSpec(&s, rcOnRow);
  rSpec.poOciSes = &oSes;
  ASSERT_EQ(rcOciStmtList(&m_oStmt, rSpec, "select n, label from nums where n < 3 order by n"),
            kRcOk);
  EXPECT_EQ(m_oStmt->oOciSes, oSes);
  EXPECT_EQ(s.asRows, Expected(1, 2));
  EXPECT_EQ(oSes->bInCall.load(), 0);
  m_svc.Return(oSes);
}

TEST_F(OciStmt, ProgressLinesOnlyWhileOutputIsStandardOutput) {
  MakeNumRows(10, 2);
  std::string sStdout;
  {
    qmtest::tCaptureStdout cap(gOut);
    Seen s;
    ASSERT_EQ(PerRow("select n, label from nums order by n", &s, "NUMS"), kRcOk);
    sStdout = cap.sText();
  }
  const std::string sTag = "NUMS" + std::string(26, ' ');
  // Standard output that is no terminal (here a capture) gets the closing
  // line only: the progress lines (Executing, then one every second batch)
  // rewrite themselves on a terminal alone.
  std::regex re("^" + sTag + ":           57: +[0-9.]+\n$");
  EXPECT_TRUE(std::regex_match(sStdout, re)) << sStdout;
  // to a log file only the closing line goes
  qmtest::tCaptureStream out(gOut);
  Seen s;
  ASSERT_EQ(PerRow("select n, label from nums order by n", &s, "NUMS"), kRcOk);
  EXPECT_TRUE(std::regex_match(out.sText(), std::regex("^" + sTag + ":           57: +[0-9.]+\n$")))
      << out.sText();
  // no label, no lines at all
  qmtest::tCaptureStream out2(gOut);
  ASSERT_EQ(PerRow("select n, label from nums order by n", &s, nullptr), kRcOk);
  EXPECT_EQ(out2.sText(), "");
}

rc_t rcStopAfterFirst(void* oCtx, va_list ap) {
  (void)va_arg(ap, const char*);
  const uint32_t* piRows = va_arg(ap, const uint32_t*);
  (void)va_arg(ap, const int64_t*);
  uint32_t* piGoOn = va_arg(ap, uint32_t*);
  *piGoOn = *piRows < 10 ? 1 : 0;
  ++static_cast<Seen*>(oCtx)->iManip;
  return kRcOk;
}

TEST_F(OciStmt, TheProgressCallbackCanEndTheFetch) {
  MakeNumRows(10, 1);
  Seen s;
  qmtest::tCaptureStream out(gOut);
  tStmtSpec rSpec = RowSpec(&s, rcOnRow);
  rSpec.szStmtTag = "NUMS";
  rSpec.rcMsgFetchProgress = rcStopAfterFirst;
  ASSERT_EQ(rcOciStmtList(&m_oStmt, rSpec, "select n, label from nums order by n"),
            kRcOk);
  EXPECT_EQ(s.asRows, Expected(1, 10));
  EXPECT_EQ(s.iManip, 2);
}

rc_t rcCountProgress(void* oCtx, va_list ap) {
  (void)va_arg(ap, const char*);
  (void)va_arg(ap, const uint32_t*);
  (void)va_arg(ap, const int64_t*);
  *va_arg(ap, uint32_t*) = 1;
  ++static_cast<Seen*>(oCtx)->iManip;
  return kRcOk;
}

// The progress callback runs under the console lock that every thread
// shares: a caller may ask for a least time between two calls.
TEST_F(OciStmt, AProgressGapSparesTheCallsWithinIt) {
  const struct {
    const char* szName;
    int64_t iGapUsec;
    bool bEveryArray;  // else: the first call only
  } kCases[] = {
      {"no gap: a call every FEEDBACK arrays", 0, true},
      {"an hour: only the first call falls outside the gap", 3600LL * 1000000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    vOciStmt(&m_oStmt);
    vDefine(&m_oDefine);
    vVector(&m_oVec);
    MakeNumRows(1, 1);
    Seen s;
    qmtest::tCaptureStream out(gOut);
    tStmtSpec rSpec = RowSpec(&s, rcOnRow);
    rSpec.szStmtTag = "NUMS";
    rSpec.rcMsgFetchProgress = rcCountProgress;
    rSpec.iProgressGapUsec = c.iGapUsec;
    ASSERT_EQ(rcOciStmtList(&m_oStmt, rSpec, "select n, label from nums order by n"), kRcOk);
    // Every row still comes, whatever the progress calls.
    ASSERT_EQ(s.asRows.size(), 57u);
    if (c.bEveryArray) {
      EXPECT_GE(s.iManip, 57);
    } else {
      EXPECT_EQ(s.iManip, 1);
    }
  }
}

TEST_F(OciStmt, BusyResourceWithoutRetriesFails) {
  SetFaults("stmt=update sink,ora=54,count=0");
  qmtest::tCaptureStream out(gOut);
  const char kSql[] = "update sink set name = '%s%n' where id = 1";
  EXPECT_EQ(Exec(kSql), kRcOciFatal);
  std::string sOut = NoLines(out.sText());
  EXPECT_EQ(sOut.rfind("現在リトライ数 0 最大リトライ数 0 現在日付時刻 ", 0), 0u) << sOut;
  // the statement is printed as text, never used as a format
  ASSERT_NE(m_oStmt, nullptr);
  EXPECT_NE(std::string(m_oStmt->szSqlStmt).find("'%s%n'"), std::string::npos);
  EXPECT_NE(sOut.find(std::string("Error - リトライ回数オーバーです。") + m_oStmt->szSqlStmt + "\n"),
            std::string::npos)
      << sOut;
  EXPECT_NE(sOut.find("関数 rcSqlStmtExecute() が異常終了しました。"), std::string::npos);
  EXPECT_NE(sOut.find("関数 rcExecDefineAndFetch() が異常終了しました。"), std::string::npos);
  EXPECT_EQ(ContinueFlag(), 0u);
  EXPECT_EQ(Caught(), uint32_t(kRcOciFatal));
}

TEST_F(OciStmt, BusyResourceIsRetriedAfterAWait) {
  SetFaults("stmt=update sink,ora=54,count=1");
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(Exec("update sink set name = 'x' where id = 1", nullptr, nullptr, 3), kRcOk);
  std::string sOut = out.sText();
  EXPECT_EQ(sOut.rfind("現在リトライ数 0 最大リトライ数 3 現在日付時刻 ", 0), 0u) << sOut;
  EXPECT_NE(sOut.find(std::string("Warning - 1 秒後にリトライします。") + m_oStmt->szSqlStmt + "\n"),
            std::string::npos)
      << sOut;
  EXPECT_EQ(sOut.find("リトライ回数オーバー"), std::string::npos);
  EXPECT_EQ(Caught(), 0u);
}

// ORA-01013 answers the run's own break only when the continue flag is
// already clear (the break handler clears it before it breaks the calls):
// the statement then ends quietly, its rows so far handed out. The same
// cancel with the flag still set (the server or another session cancelled
// the call) fails the statement with the server's message: at execute, in
// the fetch and in the second chunk of an array execution.
TEST_F(OciStmt, ACancelIsQuietOnlyAsTheAnswerToTheRunsOwnBreak) {
  const std::string sGate = m_dir.sFile("cancel.gate");
  struct {
    const char* szRule;  // the fault rule, without its gate
    bool bOwnBreak;      // the flag is cleared before the cancel lands
    bool bArray;         // the array insert into SINK, else the NUMS query
    size_t iRowsMin, iRowsMax;  // rows handed out / inserted
  } cases[] = {
      {"stmt=from nums,ora=1013", true, false, 0, 0},
      {"stmt=from nums,ora=1013,rows=15", true, false, 10, 15},
      {"stmt=insert into sink,nth=2,ora=1013", true, true, 10, 10},
      {"stmt=from nums,ora=1013", false, false, 0, 0},
      {"stmt=from nums,ora=1013,rows=15", false, false, 10, 15},
      {"stmt=insert into sink,nth=2,ora=1013", false, true, 10, 10},
  };
  for (const auto& c : cases) {
    const std::string sWhat = std::string(c.szRule) + (c.bOwnBreak ? " (own break)" : "");
    ASSERT_TRUE(qmtest::bResetProcessObject());
    vDefine(&m_oDefine);
    vBind(&m_oBind);
    vVector(&m_oVec);
    ASSERT_NO_FATAL_FAILURE(MakeNumRows(10, 0));
    const size_t iSinkBefore = std::stoul(Column("select count(*) from sink").at(0));
    std::filesystem::remove(sGate);
    std::filesystem::remove(sGate + ".waiting");
    SetFaults(std::string(c.szRule) + (c.bOwnBreak ? ",gate=" + sGate : ""));
    // The break handler's order: the continue flag first, then the break
    // lands (the gate opens) while the call waits in the server.
    std::thread oBreaker;
    if (c.bOwnBreak) {
      oBreaker = std::thread([&] {
        for (int i = 0; i < 6000 && !std::filesystem::exists(sGate + ".waiting"); i++) usleep(10000);
        cSingleton* o = nullptr;
        if (rcSingleton(&o) == kRcOk) {
          vClearContinueFlag(o);
          vSingleton(&o);
        }
        std::ofstream(sGate).put('\n');
      });
    }
    qmtest::tCaptureStream out(gOut);
    Seen s;
    cVector* oRows = nullptr;
    rc_t rc = kRcOk;
    if (c.bArray) {
      MakeSinkRows(&oRows);
      rc = Exec("insert into sink (id, name) values (:id, :nm)", m_oBind, oRows);
    } else {
      rc = PerRow("select n, label from nums order by n", &s);
    }
    std::string sOut = out.sStop();
    if (oBreaker.joinable()) oBreaker.join();
    vVector(&oRows);
    size_t iRows =
        c.bArray ? std::stoul(Column("select count(*) from sink").at(0)) - iSinkBefore : s.asRows.size();
    EXPECT_GE(iRows, c.iRowsMin) << sWhat;
    EXPECT_LE(iRows, c.iRowsMax) << sWhat;
    if (c.bOwnBreak) {
      EXPECT_EQ(rc, kRcOk) << sWhat;
      EXPECT_EQ(sOut, "") << sWhat;
      EXPECT_EQ(Caught(), 0u) << sWhat;
    } else {
      EXPECT_EQ(rc, kRcOciFatal) << sWhat;
      EXPECT_NE(sOut.find("\nORA-01013: user requested cancel of current operation"), std::string::npos)
          << sWhat << "\n" << sOut;
      EXPECT_EQ(Caught(), uint32_t(kRcOciFatal)) << sWhat;
      EXPECT_EQ(ContinueFlag(), 0u) << sWhat;
    }
  }
}

TEST_F(OciStmt, TruncatedValuesDoNotEndTheFetch) {
  void* rFirst = nullptr;
  struct ShortRow {
    int32_t iN;
    char szLabel[4];
    sb2 iInd;
    ub2 iCode;
  };
  ASSERT_EQ(rcVector(&m_oVec, sizeof(ShortRow), 10, 0, &rFirst), kRcOk);
  ShortRow* r = static_cast<ShortRow*>(rFirst);
  ASSERT_EQ(rcDefine(&m_oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, &r->iN, 4, SQLT_INT, nullptr, nullptr, nullptr, sizeof(ShortRow), 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, r->szLabel, 4, SQLT_STR, &r->iInd, nullptr, &r->iCode,
                            sizeof(ShortRow), sizeof(ShortRow), 0, sizeof(ShortRow), 0, 0, 0, 0),
            kRcOk);
  struct Count {
    int iRows = 0;
    int iTruncated = 0;
  } c;
  auto rcCount = [](void* oCtx, void* rRow, uint32_t) -> rc_t {
    Count* k = static_cast<Count*>(oCtx);
    k->iRows++;
    if (static_cast<ShortRow*>(rRow)->iCode == 1406) k->iTruncated++;
    return kRcOk;
  };
  qmtest::tCaptureStream out(gOut);
  ASSERT_EQ(rcOciStmtList(&m_oStmt, RowSpec(&c, rcCount), "select n, label from nums order by n"),
            kRcOk);
  EXPECT_EQ(c.iRows, 57);  // every row, not only the first batch
  EXPECT_EQ(c.iTruncated, 57);
  std::string sOut = out.sText();
  EXPECT_NE(sOut.find("Warning - OCI_SUCCESS_WITH_INFO: ORA-24345"), std::string::npos) << sOut;
}

// The LONG callback: its context is the list of values it collects.
void vTakeLong(void* oCtx, void* rRow, char* szText, sb2 iInd, uint32_t iLen) {
  (void)iInd;
  EXPECT_NE(rRow, nullptr);
  static_cast<std::vector<std::string>*>(oCtx)->push_back(std::string(szText, iLen));
  free(szText);
}

struct LongRow {
  int32_t iId;
};

rc_t rcLongRow(void* oCtx, void* rRow, uint32_t) {
  static_cast<std::vector<int>*>(oCtx)->push_back(static_cast<LongRow*>(rRow)->iId);
  return kRcOk;
}

class LongPieces : public OciStmt, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LongPieces, LongColumnArrivesInPieces) {
  std::vector<std::string> asLongs;
  std::vector<int> aiIds;
  void* rFirst = nullptr;
  ASSERT_EQ(rcVector(&m_oVec, sizeof(LongRow), GetParam(), 0, &rFirst), kRcOk);
  LongRow* r = static_cast<LongRow*>(rFirst);
  ASSERT_EQ(rcDefine(&m_oDefine, m_oErr, 1, vTakeLong, &asLongs), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, &r->iId, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcOciStmtList(&m_oStmt, RowSpec(&aiIds, rcLongRow), "select id, txt from longtxt order by id"),
            kRcOk);
  EXPECT_EQ(aiIds, (std::vector<int>{1, 2}));
  ASSERT_EQ(asLongs.size(), 1u);  // the null LONG of row 2 is not handed over
  EXPECT_EQ(asLongs[0], stmttest::LongText());
}

// one row per fetch, and arrays
INSTANTIATE_TEST_SUITE_P(Bulk, LongPieces, ::testing::Values(1u, 3u));

TEST_F(OciStmt, FailuresReachTheCallerAsTheirResultCode) {
  MakeNumRows(10, 0);
  {
    qmtest::tCaptureStream out(gOut);
    Seen s;
    EXPECT_EQ(PerRow("select n, nosuchcolumn from nums", &s), kRcOciFatal);
    std::string sOut = NoLines(out.sText());
    EXPECT_NE(sOut.find("ORA-"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("関数 rcOciStmtVa() が異常終了しました。(qmLibs/cOciStmt.cpp-N)"), std::string::npos) << sOut;
    EXPECT_EQ(Caught(), uint32_t(kRcOciFatal));
  }
  ASSERT_TRUE(qmtest::bResetProcessObject());
  {
    qmtest::tCaptureStream out(gOut);
    Seen s;
    s.rcRowResult = 77;  // a callback's own code
    EXPECT_EQ(PerRow("select n, label from nums order by n", &s), 77);
    EXPECT_EQ(s.asRows.size(), 1u);
    EXPECT_EQ(Caught(), 77u);
  }
  qmtest::bResetProcessObject();
  {
    // an unterminated literal: the formatter refuses it first, and without
    // formatting the placeholder scan does
    qmtest::tCaptureStream out(gOut);
    Seen s;
    EXPECT_EQ(PerRow("select n, label from nums where label = 'open", &s), kRcOverrun);
    EXPECT_NE(out.sText().find("関数 rcSqlStmtPrepare() が異常終了しました。"), std::string::npos) << out.sText();
    qmtest::bResetProcessObject();
    qmtest::tEnvVar oNoFormat("_SCCAPE2FORMAT", "1");
    qmtest::tCaptureStream out2(gOut);
    EXPECT_EQ(PerRow("select n, label from nums where label = 'open", &s), kRcUnterminated);
    EXPECT_NE(out2.sText().find("Error - 文字列リテラルが閉じていません\n"), std::string::npos) << out2.sText();
    EXPECT_TRUE(s.asRows.empty());
  }
}

TEST_F(OciStmt, ShowStmtPrintsTheStatementWithLineNumbers) {
  qmtest::tEnvVar oShow("SHOWSTMT", "1");
  std::string sOut;
  {
    qmtest::tEnvVar oNoFormat("_SCCAPE2FORMAT", "1");
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(Exec("select n\nfrom nosuchtable"), kRcOciFatal);
    sOut = out.sStop();
  }
  const std::string sDump =
      "\nError offset: R=0, C=0, (OCI_ATTR_PARSE_ERROR_OFFSET=0, Statement length=25)"
      "  \nLine No. Statement\n"
      "-------- 0----+----1----+----2----+----3----+----4----+----5\n"
      "      1| select n\n"
      "      2| from nosuchtable\n";
  EXPECT_NE(sOut.find(sDump), std::string::npos) << sOut;
  // the row and column of the offset: five characters into line 2
  SetFaults("stmt=from nums where,ora=904,offset=14");
  qmtest::tEnvVar oNoFormat("_SCCAPE2FORMAT", "1");
  qmtest::tCaptureStream out2(gOut);
  EXPECT_EQ(Exec("select n\nfrom nums where nn = 1"), kRcOciFatal);
  EXPECT_NE(out2.sText().find("\nError offset: R=2, C=5, (OCI_ATTR_PARSE_ERROR_OFFSET=14, Statement length=31)"),
            std::string::npos)
      << out2.sText();
}

struct BfileCtx {
  cOciStmt** poStmt = nullptr;
  OCILobLocator* loc = nullptr;
  std::vector<std::string> asSeen;
};

rc_t rcBfileRow(void* oCtx, void* rRow, uint32_t) {
  BfileCtx* c = static_cast<BfileCtx*>(oCtx);
  char szDir[31] = "-";
  char szFile[256] = "-";
  ub2 iDir = sizeof szDir;
  ub2 iFile = sizeof szFile;
  rc_t rc = rcLobFileGetName(*c->poStmt, c->loc, szDir, &iDir, szFile, &iFile);
  std::string sDir = iDir == sizeof szDir ? std::string(szDir) : std::string(szDir, iDir);
  std::string sFile = iFile == sizeof szFile ? std::string(szFile) : std::string(szFile, iFile);
  c->asSeen.push_back(std::to_string(*static_cast<int32_t*>(rRow)) + ":" + sDir + "/" + sFile);
  return rc;
}

TEST_F(OciStmt, BfileNamesOnlyForFilesThatExist) {
  BfileCtx c;
  c.poStmt = &m_oStmt;
  ASSERT_EQ(rcDescriptorAlloc(reinterpret_cast<void**>(&c.loc), OCI_DTYPE_FILE, m_oErr), kRcOk);
  void* rFirst = nullptr;
  ASSERT_EQ(rcVector(&m_oVec, sizeof(int32_t), 1, 0, &rFirst), kRcOk);
  ASSERT_EQ(rcDefine(&m_oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, rFirst, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(m_oDefine, &c.loc, sizeof(void*), SQLT_BFILEE, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcOciStmtList(&m_oStmt, RowSpec(&c, rcBfileRow), "select id, f from bfiles order by id"),
            kRcOk);
  // the missing file leaves the outputs as they were
  EXPECT_EQ(c.asSeen, (std::vector<std::string>{"1:DOCDIR/there.txt", "2:-/-"}));
  vHandleFree(c.loc, OCI_DTYPE_FILE);
}

// The overlapped hand-out: the describe action asks for it; the take
// action copies each array into a slot of the container's own, the read
// action points the row callback at a slot. The first overlapped array's
// first row is held until the fetch has filled every slot, which it can
// only do while that array's callbacks have not ended: the fetch runs
// ahead by the ring's depth.
struct RingCtx {
  cOciStmt** poStmt = nullptr;
  const NumRow* pFetched = nullptr;      // the vector's first bulk (the defines)
  NumRow aSlots[kOverlapSlots][64] = {};
  bool abInUse[kOverlapSlots] = {};      // taken, its callbacks not yet ended
  const NumRow* pRead = nullptr;         // the slot the callbacks read
  uint32_t iReadSlot = 0;
  std::vector<std::string> asRows;
  std::vector<uint32_t> aiTakenSlots, aiReadSlots;
  std::thread::id idFetch;               // the thread of the take action
  bool bRowOnFetchThread = false;        // an overlapped row ran on the fetching thread
  int iArrays = 0;                       // arrays whose callbacks began
  int iFailArray = 0;                    // 1-based array whose first row fails (0: none)
  bool bHeld = false, bFilledWhileHeld = false;
  std::mutex m;
  std::condition_variable cv;
};

rc_t rcRingTake(void* oCtx, uint32_t iRows, uint32_t iSlot) {
  RingCtx* c = static_cast<RingCtx*>(oCtx);
  std::lock_guard<std::mutex> lk(c->m);
  EXPECT_LT(iSlot, kOverlapSlots);
  EXPECT_LE(iRows, 64u);
  EXPECT_FALSE(c->abInUse[iSlot]) << "slot " << iSlot << " taken while it is read";
  c->idFetch = std::this_thread::get_id();
  memcpy(c->aSlots[iSlot], c->pFetched, iRows * sizeof(NumRow));
  c->abInUse[iSlot] = true;
  c->aiTakenSlots.push_back(iSlot);
  c->cv.notify_all();
  return kRcOk;
}

void vRingRead(void* oCtx, uint32_t iSlot) {
  RingCtx* c = static_cast<RingCtx*>(oCtx);
  std::lock_guard<std::mutex> lk(c->m);
  c->pRead = c->aSlots[iSlot];
  c->iReadSlot = iSlot;
  c->aiReadSlots.push_back(iSlot);
}

rc_t rcRingPreBatch(void* oCtx) {
  ++static_cast<RingCtx*>(oCtx)->iArrays;
  return kRcOk;
}

rc_t rcRingRow(void* oCtx, void* rRow, uint32_t i) {
  RingCtx* c = static_cast<RingCtx*>(oCtx);
  std::unique_lock<std::mutex> lk(c->m);
  // The arrays before the first take are read where they were fetched.
  const bool bOverlapped = !c->aiReadSlots.empty();
  const NumRow* r = bOverlapped ? c->pRead + i : static_cast<const NumRow*>(rRow);
  if (bOverlapped && std::this_thread::get_id() == c->idFetch) c->bRowOnFetchThread = true;
  if (bOverlapped && !c->bHeld) {
    c->bHeld = true;
    c->bFilledWhileHeld = c->cv.wait_for(lk, std::chrono::seconds(30),
                                         [c] { return c->aiTakenSlots.size() >= kOverlapSlots; });
  }
  c->asRows.push_back(std::to_string(r->iN) + ":" + r->szLabel);
  return i == 0 && c->iArrays == c->iFailArray ? 47 : kRcOk;
}

rc_t rcRingPostBatch(void* oCtx) {
  RingCtx* c = static_cast<RingCtx*>(oCtx);
  std::lock_guard<std::mutex> lk(c->m);
  if (!c->aiReadSlots.empty()) c->abInUse[c->iReadSlot] = false;
  return kRcOk;
}

rc_t rcRingDesc(void* oCtx, cDesc*, cDefine**, cVector**) {
  vOverlapBatches(*static_cast<RingCtx*>(oCtx)->poStmt, rcRingTake, vRingRead);
  return kRcOk;
}

// 456 rows: n = 100 * a + b for a in 1..8, b in 1..57, labelled "row-<b>",
// in arrays of 64 (7 full arrays and one of 8).
const char* const kRingQuery = "select a.n * 100 + b.n, b.label from nums a, nums b where a.n <= 8 order by 1";
std::vector<std::string> RingExpected() {
  std::vector<std::string> v;
  for (int a = 1; a <= 8; a++)
    for (int b = 1; b <= 57; b++) v.push_back(std::to_string(100 * a + b) + ":row-" + std::to_string(b));
  return v;
}

TEST_F(OciStmt, OverlappedArraysRunAheadOfTheirCallbacksInOrder) {
  MakeNumRows(64, 0);
  RingCtx c;
  c.poStmt = &m_oStmt;
  c.pFetched = static_cast<const NumRow*>(lpGetTableVector(m_oVec));
  tStmtSpec r = RowSpec(&c, rcRingRow);
  r.rcPreBatchAction = rcRingPreBatch;
  r.rcPostBatchAction = rcRingPostBatch;
  r.rcParamDescAction = rcRingDesc;
  ASSERT_EQ(rcOciStmtVa(&m_oStmt, r, kRingQuery, nullptr), kRcOk);
  EXPECT_EQ(c.asRows, RingExpected());
  EXPECT_TRUE(c.bHeld);
  EXPECT_TRUE(c.bFilledWhileHeld) << "the fetch did not fill every slot while the first array was held";
  EXPECT_FALSE(c.bRowOnFetchThread);
  // The first array runs on the fetching thread; the other seven go
  // through the slots in turn and are read in the order they were taken.
  EXPECT_EQ(c.iArrays, 8);
  ASSERT_EQ(c.aiTakenSlots.size(), 7u);
  for (size_t k = 0; k < c.aiTakenSlots.size(); k++) EXPECT_EQ(c.aiTakenSlots[k], k % kOverlapSlots);
  EXPECT_EQ(c.aiReadSlots, c.aiTakenSlots);
  EXPECT_EQ(m_oStmt->iTotalRows, 456u);
}

// A row that fails in an overlapped array ends the run with its code; the
// arrays queued behind it are never handed out.
TEST_F(OciStmt, AFailureInAnOverlappedArrayDropsTheArraysQueuedBehindIt) {
  MakeNumRows(64, 0);
  RingCtx c;
  c.poStmt = &m_oStmt;
  c.pFetched = static_cast<const NumRow*>(lpGetTableVector(m_oVec));
  c.iFailArray = 2;  // the first overlapped array, held until the slots are full
  tStmtSpec r = RowSpec(&c, rcRingRow);
  r.rcPreBatchAction = rcRingPreBatch;
  r.rcPostBatchAction = rcRingPostBatch;
  r.rcParamDescAction = rcRingDesc;
  EXPECT_EQ(rcOciStmtVa(&m_oStmt, r, kRingQuery, nullptr), 47);
  EXPECT_EQ(Caught(), 47u);
  EXPECT_TRUE(c.bFilledWhileHeld);
  // The first array, then the failing row: nothing after it.
  std::vector<std::string> want = RingExpected();
  want.resize(65);
  EXPECT_EQ(c.asRows, want);
  EXPECT_EQ(c.iArrays, 2);
  EXPECT_LT(m_oStmt->iTotalRows, 456u);
  ASSERT_TRUE(qmtest::bResetProcessObject());
}

// A callback's non-zero result ends the statement with that code.
struct FailCtx {
  int iWhich = 0;  // which callback fails
};
rc_t rcFailIf(void* o, int k) { return static_cast<FailCtx*>(o)->iWhich == k ? 40 + k : kRcOk; }
rc_t rcF1(void* o) { return rcFailIf(o, 1); }
rc_t rcF2(void* o) { return rcFailIf(o, 2); }
rc_t rcF3(void* o) { return rcFailIf(o, 3); }
rc_t rcF4(void* o) { return rcFailIf(o, 4); }
rc_t rcF5(void* o) { return rcFailIf(o, 5); }
rc_t rcF6Row(void* o, void*, uint32_t) { return rcFailIf(o, 6); }
rc_t rcF7Progress(void* o, va_list ap) {
  (void)va_arg(ap, const char*);
  (void)va_arg(ap, const uint32_t*);
  (void)va_arg(ap, const int64_t*);
  *va_arg(ap, uint32_t*) = 1;
  return rcFailIf(o, 7);
}
rc_t rcF8Completion(void* o, va_list) { return rcFailIf(o, 8); }

TEST_F(OciStmt, EveryCallbacksFailureIsTheResult) {
  const char* aszNames[] = {"", "pre-fetch", "pre-batch", "post-batch", "found", "manip", "row",
                            "progress", "completion"};
  for (int k = 1; k <= 8; k++) {
    SCOPED_TRACE(aszNames[k]);
    MakeNumRows(10, 1);
    FailCtx c{k};
    qmtest::tCaptureStream out(gOut);
    // the positional form of the call, every part in its place
    rc_t rc = rcOciStmtList(&m_oStmt, m_svc.Svc(), nullptr, "NUMS", nullptr, iSelect, 0, m_oVec,
                            nullptr, nullptr, m_oDefine, nullptr, rcF5, &c, nullptr, nullptr,
                            rcF6Row, rcF1, rcF4, nullptr, rcF2, rcF3, nullptr, rcF7Progress,
                            rcF8Completion, "select n, label from nums order by n");
    EXPECT_EQ(rc, 40 + k);
    EXPECT_EQ(Caught(), uint32_t(40 + k));
    EXPECT_NE(out.sText().find("関数 rcOciStmtList() が異常終了しました。"), std::string::npos) << out.sText();
    ASSERT_TRUE(qmtest::bResetProcessObject());
    vOciStmt(&m_oStmt);
    vDefine(&m_oDefine);
    vVector(&m_oVec);
  }
}

TEST_F(OciStmt, WorkerPriorityComesFromTheEnvironment) {
  struct Case {
    const char* szEnv;
    const char* szWant;
  };
  for (const Case& c : {Case{nullptr, "NORMAL"}, Case{"BELOW_NORMAL", "BELOW_NORMAL"},
                        Case{"A_NAME_OF_TWENTY_BYTES", "A_NAME_OF_TWENT"}}) {
    qmtest::tEnvVar oPriority("THREAD_PRIORITY", c.szEnv);
    ASSERT_EQ(Exec("begin null; end;"), kRcOk);
    EXPECT_STREQ(m_oStmt->szPriority, c.szWant);
  }
}

}  // namespace
