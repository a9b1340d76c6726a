// Binds by name and defines by position against the stand-in: only the
// placeholders the text uses are bound, arrays with skips and null
// indicators, the external types the programs use in both directions,
// truncation reported in indicator and return code, LOB locators with their
// prefetch, the piecewise LONG column, and the refusals of the list calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cKeyValuePair.h"
#include "qmLibs/cPlaceHolder.h"
#include "qmLibs/qmOciCommon.h"
#include "stmtTest.h"

namespace {

using ocibind::NoLines;

// One statement handle on a pooled session, prepared from sSql.
class Handle {
 public:
  // Holds one session for the whole life of the object. Failures are recorded but do not stop the
  // construction, and the service must outlive the handle.
  Handle(stmttest::HandSvc& svc, const std::string& sSql) : m_svc(svc) {
    m_oSes = svc.Take();
    EXPECT_EQ(rcHandleAlloc(reinterpret_cast<void**>(&m_stmtp), OCI_HTYPE_STMT, Err()), kRcOk);
    EXPECT_EQ(rcStmtPrepare(m_stmtp, Err(), sSql.c_str(), ub4(sSql.size())), kRcOk);
    // The placeholder list comes from the same text as the statement. rcBindParamToStmt uses it to
    // pick the entries to bind.
    EXPECT_EQ(rcPlaceHolder(&m_oPh, sSql.c_str()), kRcOk);
  }
  // Undoes the constructor in reverse order. Handles are locals of the test body, so they are gone
  // before TearDown closes the pool.
  ~Handle() {
    vPlaceHolder(&m_oPh);
    vHandleFree(m_stmtp, OCI_HTYPE_STMT);
    m_svc.Return(m_oSes);
  }
  cOciErr* Err() const { return m_oSes->oOciErr; }
  OCIStmt* Stmt() const { return m_stmtp; }
  cPlaceHolder* Ph() const { return m_oPh; }
  // Pass 0 for a query, whose rows come through Fetch, and the number of array rows for an insert.
  sword Execute(ub4 iIters) {
    return gOci.OCIStmtExecute(m_oSes->svchp, m_stmtp, Err()->errhp, iIters, 0, nullptr, nullptr,
                               OCI_DEFAULT);
  }
  // OCI_NO_DATA does not mean an empty result: it is also returned when fewer than iRows rows were
  // left. Ask RowsFetched how many arrived.
  sword Fetch(ub4 iRows) {
    return gOci.OCIStmtFetch2(m_stmtp, Err()->errhp, iRows, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
  }
  // Counts the rows of the latest fetch, not of the whole query. The result of the attribute call
  // is not checked, and n starts at 0.
  ub4 RowsFetched() {
    ub4 n = 0;
    rcAttrGet(m_stmtp, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, Err());
    return n;
  }
  // Reads what the error handle holds now, so ask right after the failing call, before another
  // call can replace it.
  int32_t OraCode() {
    char szBuf[kOciErrTextSize];
    int32_t iCode = 0;
    rcGetOciErrorText(Err(), szBuf, &iCode);
    return iCode;
  }

 private:
  stmttest::HandSvc& m_svc;
  cOciSes* m_oSes = nullptr;
  OCIStmt* m_stmtp = nullptr;
  cPlaceHolder* m_oPh = nullptr;
};

class BindDefine : public stmttest::StmtTest {};

TEST_F(BindDefine, BindsOnlyThePlaceholdersTheTextUses) {
  Handle h(m_svc, "select amount from items where id = :id or name = :nm order by id");
  // The two conditions select different rows: id 1 is "alpha" with 12.5, and "beta" is row 2 with
  // -3.25. Getting both amounts proves that both binds arrived.
  int32_t iId = 1;
  char szName[21] = "beta";
  int32_t iUnused = 7;
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":id", &iId, sizeof iId, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":nm", szName, sizeof szName, SQLT_STR, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  // This entry has no placeholder in the text. It stays in the list, which therefore counts three,
  // but is not bound.
  ASSERT_EQ(rcAddBindFull(oBind, ":zz", &iUnused, sizeof iUnused, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  EXPECT_EQ(iNumBind(oBind), 3u);
  {
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOk);
    EXPECT_EQ(out.sText(), "");  // the unused entry is passed over silently
  }
  ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
  double aAmount[4] = {};
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
  // The value skip of sizeof(double) places row n at aAmount[n], so one fetch can fill the array.
  ASSERT_EQ(rcAddDefineFull(oDefine, aAmount, sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr,
                            sizeof(double), 0, 0, 0, 0, 0, 0, 0),
            kRcOk);
  ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
  // Four rows are asked for and two exist, so the fetch delivers both and reports the end at once.
  EXPECT_EQ(h.Fetch(4), OCI_NO_DATA);
  ASSERT_EQ(h.RowsFetched(), 2u);
  EXPECT_DOUBLE_EQ(aAmount[0], 12.5);
  EXPECT_DOUBLE_EQ(aAmount[1], -3.25);
  vDefine(&oDefine);
  vBind(&oBind);
  EXPECT_EQ(oBind, nullptr);
}

TEST_F(BindDefine, AnUnboundPlaceholderFailsAtExecuteWithTheServersError) {
  Handle h(m_svc, "select amount from items where id = :id");
  cBind* oBind = nullptr;
  int32_t iOther = 1;
  ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":other", &iOther, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  // The list and the text have no name in common, yet this succeeds: binding does not check that
  // each placeholder has an entry. The gap shows at execute.
  EXPECT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOk);
  EXPECT_EQ(h.Execute(0), OCI_ERROR);
  EXPECT_EQ(h.OraCode(), 1008);  // not all variables bound
  vBind(&oBind);
}

// One element per inserted row. The indicators lie inside the struct, so values and indicators
// advance by the same skip, sizeof(SinkRow).
struct SinkRow {
  int32_t iId;
  char szName[21];
  double dAmount;
  sb2 iAmountInd;
  sb2 iNameInd;
};

TEST_F(BindDefine, ArrayBindWithSkipsAndNullIndicators) {
  // Zeroing also sets the indicators to 0, which means not null.
  SinkRow aRows[5] = {};
  for (int i = 0; i < 5; i++) {
    aRows[i].iId = i + 1;
    snprintf(aRows[i].szName, sizeof aRows[i].szName, "name-%d", i + 1);
    aRows[i].dAmount = 10.0 * (i + 1);
  }
  // An indicator of -1 sends a null whatever the value holds: the 30 of row 3 and the "name-4" of
  // row 4 must not reach the table.
  aRows[2].iAmountInd = -1;
  aRows[3].iNameInd = -1;
  {
    Handle h(m_svc, "insert into sink (id, name, amount) values (:id, :name, :amount)");
    cBind* oBind = nullptr;
    ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
    // The last two arguments are the skips of value and indicator. Row i is read at the address of
    // row 0 plus i * sizeof(SinkRow); :id has no indicator, so its second skip is 0.
    ASSERT_EQ(rcAddBindFull(oBind, ":id", &aRows[0].iId, 4, SQLT_INT, nullptr, nullptr, nullptr,
                            sizeof(SinkRow), 0),
              kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":name", aRows[0].szName, 21, SQLT_STR, &aRows[0].iNameInd,
                            nullptr, nullptr, sizeof(SinkRow), sizeof(SinkRow)),
              kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":amount", &aRows[0].dAmount, 8, SQLT_FLT, &aRows[0].iAmountInd,
                            nullptr, nullptr, sizeof(SinkRow), sizeof(SinkRow)),
              kRcOk);
    ASSERT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOk);
    // The iteration count is the number of array elements sent, here all five rows in one execute.
    ASSERT_EQ(h.Execute(5), OCI_SUCCESS);
    vBind(&oBind);
  }
  // The query writes "-" for a null. The handle's block has ended, so its session is back in the
  // pool before Column takes one.
  EXPECT_EQ(Column("select id || ':' || nvl(name, '-') || ':' || nvl(to_char(amount), '-') from sink order by id"),
            (std::vector<std::string>{"1:name-1:10", "2:name-2:20", "3:name-3:-", "4:-:40", "5:name-5:50"}));
}

TEST_F(BindDefine, BindTypesReachTheDatabase) {
  int32_t iId = 10;
  char szName[21] = "gamma";
  double dAmount = 7.75;
  // The seven-byte date stores century and year plus 100, and hour, minute and second plus 1: 120
  // and 124 give 2024, and 11, 31, 1 give 10:30:00. Month and day are stored as they are.
  ub1 aDate[7] = {120, 124, 3, 15, 11, 31, 1};  // 2024-03-15 10:30:00
  char cFlag = 'Z';
  ub1 aCode[2] = {0xAB, 0xCD};
  ub2 iCodeLen = 2;
  {
    Handle h(m_svc,
             "insert into items (id, name, amount, created, flag, code) "
             "values (:id, :name, :amount, :created, :flag, :code)");
    cBind* oBind = nullptr;
    ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":id", &iId, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":name", szName, 21, SQLT_STR, nullptr, nullptr, nullptr, 0, 0), kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":amount", &dAmount, 8, SQLT_FLT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
    ASSERT_EQ(rcAddBindFull(oBind, ":created", aDate, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
    // A fixed-length character value carries no terminator, so a single char with size 1 is
    // enough.
    ASSERT_EQ(rcAddBindFull(oBind, ":flag", &cFlag, 1, SQLT_AFC, nullptr, nullptr, nullptr, 0, 0), kRcOk);
    // The size 4 is the declared maximum. The length in iCodeLen decides how much is sent, 2
    // bytes, which come back as ABCD.
    ASSERT_EQ(rcAddBindFull(oBind, ":code", aCode, 4, SQLT_BIN, nullptr, &iCodeLen, nullptr, 0, 0), kRcOk);
    ASSERT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOk);
    ASSERT_EQ(h.Execute(1), OCI_SUCCESS) << h.OraCode();
    vBind(&oBind);
  }
  EXPECT_EQ(Column("select name || '|' || to_char(amount) || '|' || "
                   "to_char(created, 'YYYY-MM-DD HH24:MI:SS') || '|' || flag || '|' || rawtohex(code) "
                   "from items where id = 10"),
            (std::vector<std::string>{"gamma|7.75|2024-03-15 10:30:00|Z|ABCD"}));
}

TEST_F(BindDefine, StringValueTooLongForTheEncodingPassIsRefused) {
  Handle h(m_svc, "select 1 from dual where :s is not null");
  std::string sLong(1100, 'x');
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
  // The size counts the terminator, 1101 in all, while the message reports the text alone, 1100
  // bytes against the limit of 1024.
  ASSERT_EQ(rcAddBindFull(oBind, ":s", sLong.data(), uint32_t(sLong.size() + 1), SQLT_STR, nullptr,
                          nullptr, nullptr, 0, 0),
            kRcOk);
  qmtest::tCaptureStream out(gOut);
  // The refusal comes while binding, before any execute, and the caller's buffer is left as it
  // was.
  EXPECT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOverrun);
  // NoLines puts N in place of the source line number, so the expected text does not depend on
  // where the message is raised.
  std::string sOut = NoLines(out.sText());
  // rfind with position 0 tests the start of the text, so the rest of the long value in the
  // message is not compared.
  EXPECT_EQ(sOut.rfind("Error - 最大長(1024 バイト)を超えて 1100 バイトが入力されました。:s=xxx", 0), 0u) << sOut;
  EXPECT_NE(sOut.find("関数 rcBindParamToStmt() が異常終了しました。(qmLibs/cBind.cpp-N)\n"), std::string::npos);
  EXPECT_EQ(sLong, std::string(1100, 'x'));
  vBind(&oBind);
}

TEST_F(BindDefine, EncodingPassConvertsOnlyWhatIsNotUtf8) {
  Handle h(m_svc, "select 1 from dual where :a = :b");
  char szUtf8[16] = "日本";
  char szSjis[16] = "\x93\xfa\x96\x7b";  // the same two characters in Shift-JIS
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, h.Err()), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":a", szUtf8, sizeof szUtf8, SQLT_STR, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":b", szSjis, sizeof szSjis, SQLT_STR, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  // The conversion writes back into the host variable. szSjis holds 4 bytes, but its UTF-8 form
  // takes 6, 3 per character; within 4 bytes just the first character fits whole. szUtf8 is
  // already UTF-8 and stays as it is.
  ASSERT_EQ(rcBindParamToStmt(oBind, h.Stmt(), 873, h.Ph()), kRcOk);
  EXPECT_STREQ(szUtf8, "日本");
  // The UTF-8 form is longer: the write-back is cut to the value's length
  // before the conversion, at a character boundary, and terminated.
  EXPECT_STREQ(szSjis, "日");
  vBind(&oBind);
}

TEST_F(BindDefine, KeyValueDefinitionsBecomeBindEntries) {
  cKeyValuePair* oKv = nullptr;
  // The quotes decide the type: 'x' becomes a string entry and the bare 12 an integer entry.
  ASSERT_EQ(rcKeyValuePair(&oKv, ".", ":a='x', :b=12"), kRcOk);
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBindKeyValuePair(&oBind, m_oErr, oKv), kRcOk);
  ASSERT_EQ(iNumBind(oBind), 2u);
  const tBindItem* a = lpGetBindItem(oBind, 0);
  const tBindItem* b = lpGetBindItem(oBind, 1);
  EXPECT_STREQ(a->placeholder, ":a");
  EXPECT_EQ(a->dty, SQLT_STR);
  // The entry has a fixed size of 129, not the length of the one-character value.
  EXPECT_EQ(a->value_sz, 129u);
  EXPECT_STREQ(static_cast<const char*>(a->valuep), "x");
  EXPECT_STREQ(b->placeholder, ":b");
  EXPECT_EQ(b->dty, SQLT_INT);
  EXPECT_EQ(b->value_sz, 4u);
  int32_t iB = 0;  // the definition's own bytes, as the bind reads them
  // memcpy reads the integer without assuming that the bytes are aligned for an int32_t. Because
  // the entry points into the definition, oKv must live as long as the list is used, and it is
  // released last.
  memcpy(&iB, b->valuep, sizeof iB);
  EXPECT_EQ(iB, 12);
  vBind(&oBind);
  // no definitions: an empty list
  ASSERT_EQ(rcBindKeyValuePair(&oBind, m_oErr, nullptr), kRcOk);
  EXPECT_EQ(iNumBind(oBind), 0u);
  vBind(&oBind);
  vKeyValuePair(&oKv);
}

TEST_F(BindDefine, AKeyWithoutColonIsRefused) {
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, m_oErr), kRcOk);
  qmtest::tCaptureStream out(gOut);
  int32_t iValue = 3;
  // The name is checked before an entry is added, so after both refusals the list is still empty.
  EXPECT_EQ(rcOnRepLongValue(oBind, "b", &iValue, 4), kRcBadKeyValue);
  EXPECT_EQ(rcOnRepCharValue(oBind, "a", "x", 129), kRcBadKeyValue);
  EXPECT_EQ(NoLines(out.sText()),
            "Error - バインド変数名の１文字目に使用可能な文字は':'です。指定された変数名: b\n"
            "関数 rcOnRepLongValue() が異常終了しました。(qmLibs/cBind.cpp-N)\n"
            "Error - バインド変数名の１文字目に使用可能な文字は':'です。指定された変数名: a\n"
            "関数 rcOnRepCharValue() が異常終了しました。(qmLibs/cBind.cpp-N)\n");
  EXPECT_EQ(iNumBind(oBind), 0u);
  vBind(&oBind);
}

TEST_F(BindDefine, EntriesNeedNameValueAndSize) {
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, m_oErr), kRcOk);
  int32_t iValue = 0;
  qmtest::tCaptureStream out(gOut);
  // The first call lacks the address of the value, the second its size. Each is refused with the
  // same code and message form, and neither leaves an entry behind.
  EXPECT_EQ(rcAddBindFull(oBind, ":a", nullptr, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOutOfRange);
  EXPECT_EQ(rcAddBindFull(oBind, ":b", &iValue, 0, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOutOfRange);
  EXPECT_EQ(NoLines(out.sText()),
            "Error - プレースフォルダ :a へバインドするホスト変数を構造体配列へ追加する処理でエラーが発生しました。\n"
            "関数 rcAddBindFull() が異常終了しました。(qmLibs/cBind.cpp-N)\n"
            "Error - プレースフォルダ :b へバインドするホスト変数を構造体配列へ追加する処理でエラーが発生しました。\n"
            "関数 rcAddBindFull() が異常終了しました。(qmLibs/cBind.cpp-N)\n");
  EXPECT_EQ(iNumBind(oBind), 0u);
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  qmtest::tCaptureStream out2(gOut);
  // The message gives the place the refused item would have had, counted from 1. The list is
  // empty, so it is item 1.
  EXPECT_EQ(rcAddDefineFull(oDefine, &iValue, 0, SQLT_INT, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0),
            kRcOutOfRange);
  EXPECT_EQ(NoLines(out2.sText()),
            "Error - 選択リスト内の 1 番目の項目を定義するホスト変数を構造体配列へ追加する処理でエラーが発生しました。\n"
            "関数 rcAddDefineFull() が異常終了しました。(qmLibs/cDefine.cpp-N)\n");
  vDefine(&oDefine);
  vBind(&oBind);
}

TEST_F(BindDefine, CopiesPointAtTheSameVariables) {
  int32_t iA = 1;
  char szB[8] = "b";
  cBind* oBind = nullptr;
  ASSERT_EQ(rcBind(&oBind, m_oErr), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":a", &iA, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0), kRcOk);
  ASSERT_EQ(rcAddBindFull(oBind, ":b", szB, 8, SQLT_STR, nullptr, nullptr, nullptr, 16, 2), kRcOk);
  cBind* oCopy = nullptr;
  // The entries are copied into an array of the copy's own, but their pointers still lead to iA
  // and szB. Those variables must outlive both lists, while the lists can be released in either
  // order.
  ASSERT_EQ(rcCopyBind(&oCopy, oBind), kRcOk);
  ASSERT_EQ(iNumBind(oCopy), 2u);
  EXPECT_EQ(lpGetBindItem(oCopy, 0)->valuep, &iA);
  EXPECT_EQ(lpGetBindItem(oCopy, 1)->valuep, szB);
  EXPECT_EQ(lpGetBindItem(oCopy, 1)->pvskip, 16u);
  EXPECT_EQ(lpGetBindItem(oCopy, 1)->indskip, 2u);
  EXPECT_EQ(oCopy->oOciErr, m_oErr);
  EXPECT_NE(oCopy->oItems, oBind->oItems);
  vBind(&oBind);
  vBind(&oCopy);

  double aD[2];
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  // After the three pointers come four skips, for value, indicator, length and return code. The
  // last four values are csfrm, csid, lfprec and fsprec, here all different so that a swapped
  // field would show.
  ASSERT_EQ(rcAddDefineFull(oDefine, aD, 8, SQLT_FLT, nullptr, nullptr, nullptr, 8, 0, 0, 0, 2, 873, 3, 6), kRcOk);
  cDefine* oDefCopy = nullptr;
  ASSERT_EQ(rcCopyDefine(&oDefCopy, oDefine), kRcOk);
  ASSERT_EQ(iNumDefine(oDefCopy), 1u);
  const tDefineItem* r = lpGetDefineItem(oDefCopy, 0);
  EXPECT_EQ(r->valuep, aD);
  EXPECT_EQ(r->csfrm, 2);
  EXPECT_EQ(r->csid, 873);
  EXPECT_EQ(r->lfprec, 3);
  EXPECT_EQ(r->fsprec, 6);
  vDefine(&oDefine);
  vDefine(&oDefCopy);
}

// One fetched row, with an indicator for each of the six columns in select order. The length is
// kept just for the RAW column, whose values have no terminator to show their end.
struct ItemRow {
  int32_t iId;
  char szName[21];
  double dAmount;
  ub1 aCreated[7];
  char cFlag;
  ub1 aCode[4];
  sb2 aInd[6];
  ub2 iCodeLen;
};

TEST_F(BindDefine, DefinesByPositionIntoRowsWithSkips) {
  Handle h(m_svc, "select id, name, amount, created, flag, code from items order by id");
  ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
  // One element more than the table has rows, so that a single fetch reaches the end of the data.
  ItemRow aRows[4] = {};
  const uint32_t k = sizeof(ItemRow);
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
  // Each define names the address in row 0, and k moves value and indicator on to the next row.
  // The third skip is needed just for the code column, the one that also returns a length.
  ASSERT_EQ(rcAddDefineFull(oDefine, &aRows[0].iId, 4, SQLT_INT, &aRows[0].aInd[0], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, aRows[0].szName, 21, SQLT_STR, &aRows[0].aInd[1], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, &aRows[0].dAmount, 8, SQLT_FLT, &aRows[0].aInd[2], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, aRows[0].aCreated, 7, SQLT_DAT, &aRows[0].aInd[3], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, &aRows[0].cFlag, 1, SQLT_AFC, &aRows[0].aInd[4], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, aRows[0].aCode, 4, SQLT_BIN, &aRows[0].aInd[5], &aRows[0].iCodeLen, nullptr, k, k, k, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(iNumDefine(oDefine), 6u);
  ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
  EXPECT_EQ(h.Fetch(4), OCI_NO_DATA);
  ASSERT_EQ(h.RowsFetched(), 3u);
  EXPECT_EQ(aRows[0].iId, 1);
  EXPECT_STREQ(aRows[0].szName, "alpha");
  EXPECT_DOUBLE_EQ(aRows[0].dAmount, 12.5);
  // 2024-02-29 13:45:10 in the seven-byte form: century and year plus 100, and time fields plus 1,
  // so 13:45:10 becomes 14, 46, 11.
  const ub1 aWantDate[7] = {120, 124, 2, 29, 14, 46, 11};
  EXPECT_EQ(memcmp(aRows[0].aCreated, aWantDate, 7), 0);
  EXPECT_EQ(aRows[0].cFlag, 'Y');
  EXPECT_EQ(aRows[0].iCodeLen, 4);
  EXPECT_EQ(memcmp(aRows[0].aCode, "\xDE\xAD\xBE\xEF", 4), 0);
  EXPECT_EQ(aRows[1].iId, 2);
  EXPECT_STREQ(aRows[1].szName, "beta");
  EXPECT_EQ(aRows[1].iCodeLen, 1);
  for (int c = 0; c < 6; c++) {
    EXPECT_EQ(aRows[0].aInd[c], 0) << c;
    EXPECT_EQ(aRows[2].aInd[c], c == 0 ? 0 : -1) << c;  // row 3: all but the key are null
  }
  EXPECT_EQ(aRows[2].iId, 3);
  vDefine(&oDefine);
}

struct TypeCase {
  const char* szExpr;   // one value of SCOTT.ITEMS row 1
  ub2 iDty;
  uint32_t iSize;
  std::string sWant;    // the bytes of the buffer that must arrive
  ub2 iWantLen;         // returned length
};

TEST_F(BindDefine, DefineTypesDeliverTheirExternalForms) {
  // The returned length follows the type: 5 for "alpha" without its terminator, 8 when padded with
  // blanks, 7 and 9 when a length prefix of 2 or 4 bytes counts as well. Explicit string lengths
  // keep the zero bytes. The prefix literals are split before "alpha" because its first letter
  // would otherwise be read as part of the hex escape.
  const std::vector<TypeCase> aCases = {
      {"name", SQLT_STR, 8, std::string("alpha\0", 6), 5},
      {"name", SQLT_CHR, 8, "alpha", 5},
      {"name", SQLT_AFC, 8, "alpha   ", 8},
      {"name", SQLT_VCS, 10, std::string("\x05\x00" "alpha", 7), 7},
      {"name", SQLT_LVC, 12, std::string("\x05\x00\x00\x00" "alpha", 9), 9},
      {"id", SQLT_INT, 4, std::string("\x01\x00\x00\x00", 4), 4},
      {"id", SQLT_UIN, 2, std::string("\x01\x00", 2), 2},
      {"amount", SQLT_STR, 8, std::string("12.5\0", 5), 4},
      {"code", SQLT_BIN, 4, "\xDE\xAD\xBE\xEF", 4},
      {"code", SQLT_STR, 9, std::string("DEADBEEF\0", 9), 8},
  };
  for (const TypeCase& c : aCases) {
    SCOPED_TRACE(std::string(c.szExpr) + " as " + std::to_string(c.iDty));
    Handle h(m_svc, std::string("select ") + c.szExpr + " from items where id = 1");
    ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
    // The filler and the indicator value 5 cannot pass for results, so a buffer or indicator that
    // the fetch left alone makes the checks fail.
    std::string sBuf(c.iSize, '\x7f');
    sb2 iInd = 5;
    ub2 iLen = 0;
    cDefine* oDefine = nullptr;
    ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
    ASSERT_EQ(rcAddDefineFull(oDefine, sBuf.data(), c.iSize, c.iDty, &iInd, &iLen, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
    ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
    EXPECT_EQ(h.Fetch(1), OCI_SUCCESS);
    EXPECT_EQ(iInd, 0);
    EXPECT_EQ(iLen, c.iWantLen);
    // Compares just the bytes the type has to deliver; what follows them in the buffer is left
    // unchecked.
    EXPECT_EQ(sBuf.substr(0, c.sWant.size()), c.sWant);
    vDefine(&oDefine);
  }
}

TEST_F(BindDefine, TruncationShowsInIndicatorAndReturnCode) {
  Handle h(m_svc, "select name from items where id = 1");
  ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
  // Four bytes hold three letters and the terminator, so "alpha" arrives as "alp".
  char szName[4] = {};
  sb2 iInd = 0;
  ub2 iLen = 0;
  ub2 iCode = 0;
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, szName, 4, SQLT_STR, &iInd, &iLen, &iCode, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
  // Truncation is a warning, and the row still arrives. The error handle then holds 24345 for the
  // fetch, while the column's own return code is 1406.
  EXPECT_EQ(h.Fetch(1), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(h.OraCode(), 24345);
  EXPECT_EQ(iInd, 5);  // the full length
  EXPECT_EQ(iCode, 1406);
  EXPECT_STREQ(szName, "alp");
  vDefine(&oDefine);
}

TEST_F(BindDefine, LobLocatorsGetThePrefetch) {
  struct Case {
    const char* szEnv;  // _ULX_LOB_PREFETCH_SIZE, or null
    ub4 iWant;
  };
  // The case 0 must stay last: it leaves giLobPrefetchSize at 0, and the block after the loop
  // depends on that.
  for (const Case& c : {Case{nullptr, 4096}, Case{"100", 100}, Case{"0", 0}}) {
    SCOPED_TRACE(c.szEnv ? c.szEnv : "unset");
    // The size is process-wide and each define call can change it, so every case has to start from
    // the same value.
    giLobPrefetchSize = 4096;
    qmtest::tEnvVar oPrefetch("_ULX_LOB_PREFETCH_SIZE", c.szEnv);
    Handle h(m_svc, "select body, data from lobdocs order by id");
    ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
    OCILobLocator* aLoc[2] = {};
    // The locators must exist before the fetch, which fills them. The defines get the address of
    // each pointer, hence the size sizeof(void*).
    for (auto& p : aLoc) {
      ASSERT_EQ(rcDescriptorAlloc(reinterpret_cast<void**>(&p), OCI_DTYPE_LOB, h.Err()), kRcOk);
    }
    cDefine* oDefine = nullptr;
    ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
    ASSERT_EQ(rcAddDefineFull(oDefine, &aLoc[0], sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
    ASSERT_EQ(rcAddDefineFull(oDefine, &aLoc[1], sizeof(void*), SQLT_BLOB, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
    ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
    for (uint32_t i = 0; i < 2; i++) {
      // 77 is none of the expected sizes, so an attribute call that writes nothing cannot pass.
      ub4 iPrefetch = 77;
      ASSERT_EQ(rcAttrGet(lpGetDefineItem(oDefine, i)->defnp, OCI_HTYPE_DEFINE, &iPrefetch, nullptr,
                          OCI_ATTR_LOBPREFETCH_SIZE, h.Err()),
                kRcOk);
      EXPECT_EQ(iPrefetch, c.iWant);
    }
    EXPECT_EQ(giLobPrefetchSize.load(), c.iWant);
    EXPECT_EQ(h.Fetch(1), OCI_SUCCESS);
    oraub8 iLen = 0;
    // The handle keeps its session to itself, so the length calls go through a second one. That
    // takes both sessions of the default pool, and this one must go back before the next round.
    cOciSes* oSes = m_svc.Take();
    EXPECT_EQ(gOci.OCILobGetLength2(oSes->svchp, h.Err()->errhp, aLoc[0], &iLen), OCI_SUCCESS);
    EXPECT_EQ(iLen, 14u);  // "first document"
    EXPECT_EQ(gOci.OCILobGetLength2(oSes->svchp, h.Err()->errhp, aLoc[1], &iLen), OCI_SUCCESS);
    EXPECT_EQ(iLen, 3u);
    m_svc.Return(oSes);
    vDefine(&oDefine);
    for (auto& p : aLoc) vHandleFree(p, OCI_DTYPE_LOB);
  }
  // once switched off, the prefetch stays off for the run
  {
    // The setting 500 has no effect because the size is already 0 from the last case.
    qmtest::tEnvVar oPrefetch("_ULX_LOB_PREFETCH_SIZE", "500");
    Handle h(m_svc, "select body from lobdocs");
    ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
    cDefine* oDefine = nullptr;
    // May stay null because this block never fetches.
    OCILobLocator* loc = nullptr;
    ASSERT_EQ(rcDefine(&oDefine, h.Err(), 0, nullptr, nullptr), kRcOk);
    ASSERT_EQ(rcAddDefineFull(oDefine, &loc, sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
    ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
    EXPECT_EQ(giLobPrefetchSize.load(), 0u);
    vDefine(&oDefine);
  }
  // Restores the process-wide size for the tests that run after this one.
  giLobPrefetchSize = 4096;
}

// The callback owns the text it is given and has to free it, even when it has no use for it.
void vIgnoreLong(void*, void*, char* szText, sb2, uint32_t) { free(szText); }

TEST_F(BindDefine, PiecewiseColumnFollowsTheLastEntry) {
  Handle h(m_svc, "select id, txt from longtxt order by id");
  ASSERT_EQ(h.Execute(0), OCI_SUCCESS);
  int32_t iId = 0;
  cDefine* oDefine = nullptr;
  // The 1 announces a piecewise column, which needs the callback. It gets no entry of its own: the
  // list defines id at position 1, and the LONG column takes the position after it.
  ASSERT_EQ(rcDefine(&oDefine, h.Err(), 1, vIgnoreLong, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, &iId, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), kRcOk);
  ASSERT_EQ(rcDefineParamToStmt(oDefine, h.Stmt()), kRcOk);
  EXPECT_NE(oDefine->defnpPiece, nullptr);
  // The fetch stops inside the row. The integer in front of the LONG column is already delivered,
  // and the test ends without reading the pieces.
  EXPECT_EQ(h.Fetch(1), OCI_NEED_DATA);  // the LONG column waits for its pieces
  EXPECT_EQ(iId, 1);
  vDefine(&oDefine);
}

TEST_F(BindDefine, PiecewiseWithoutCallbackIsRefused) {
  qmtest::tCaptureStream out(gOut);
  cDefine* oDefine = nullptr;
  // On refusal no object is handed out, so there is nothing to release.
  EXPECT_EQ(rcDefine(&oDefine, m_oErr, 1, nullptr, nullptr), kRcBadParameter);
  EXPECT_EQ(oDefine, nullptr);
  EXPECT_EQ(NoLines(out.sText()),
            "Error - 無効な関数パラメータかその組合せが渡されました。\n"
            "関数 rcDefine() が異常終了しました。(qmLibs/cDefine.cpp-N)\n");
}

TEST_F(BindDefine, ChangingALocationOutsideTheListFailsAndChangesNothing) {
  double a[2];
  double b[2];
  sb2 ind[2];
  ub2 len[2];
  ub2 code[2];
  cDefine* oDefine = nullptr;
  ASSERT_EQ(rcDefine(&oDefine, m_oErr, 0, nullptr, nullptr), kRcOk);
  ASSERT_EQ(rcAddDefineFull(oDefine, a, 8, SQLT_FLT, ind, len, code, 8, 2, 2, 2, 0, 0, 0, 0), kRcOk);
  // rcChgDefineLoc counts positions from 1. In a list of one item, 0 and 2 are the nearest values
  // outside the range on either side.
  for (uint32_t i : {0u, 2u}) {
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(rcChgDefineLoc(oDefine, i, b, nullptr), kRcIndexRange);
    EXPECT_EQ(NoLines(out.sText()),
              "有効範囲[0-1]外の配列添え字が指定されました。指定された値：" + std::to_string(i) +
                  "\nError - 選択リスト内の " + std::to_string(i) +
                  " 番目の項目を定義するホスト変数のアドレスを変更する処理でエラーが発生しました。\n"
                  "関数 rcChgDefineLoc() が異常終了しました。(qmLibs/cDefine.cpp-N)\n");
    // lpGetDefineItem counts from 0, so this is the item that rcChgDefineLoc calls 1.
    const tDefineItem* r = lpGetDefineItem(oDefine, 0);
    EXPECT_EQ(r->valuep, a);
    EXPECT_EQ(r->indp, ind);
    EXPECT_EQ(r->rlenp, len);
  }
  // The new location replaces all the pointers of the item. The null indicator is taken over, and
  // the old length and return code arrays are dropped too, though the call has no argument for
  // them. The value skip stays at 8.
  EXPECT_EQ(rcChgDefineLoc(oDefine, 1, b, nullptr), kRcOk);
  const tDefineItem* r = lpGetDefineItem(oDefine, 0);
  EXPECT_EQ(r->valuep, b);
  EXPECT_EQ(r->indp, nullptr);
  EXPECT_EQ(r->rlenp, nullptr);
  EXPECT_EQ(r->rcodep, nullptr);
  EXPECT_EQ(r->pvskip, 8u);
  vDefine(&oDefine);
}

}  // namespace
