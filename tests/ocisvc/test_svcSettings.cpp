// The environment variables of the service object: each with a missing,
// empty, non-numeric, out-of-range and over-long value, the message and the
// result each gives, and the value each leaves in the object.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "qmLibs/cOciSes.h"
#include "qmLibs/cPool.h"
#include "svcTest.h"

namespace {

using ocisvc::Env;

// Far more digits than a 64-bit integer can hold, so a numeric setting given this text overflows
// while it is converted. The range message still has to show all 300 digits, and for a mask the
// same text serves as one far over the length limit.
const std::string k300Digits(300, '7');
// The line that a failed creation writes last. The table test looks for it from the position of
// the specific message onwards, which fixes the order of the two.
const std::string kAbendSvc = "関数 rcOciSvc() が異常終了しました。(qmLibs/cOciSvc.cpp-N)\n";

// Builds the expected range message. sValue is the text as it was set, not a parsed number, so
// "12x" and "-5" must come back unchanged. szMin stands last because most callers use its default
// of 1; FEEDBACK and CHARSETID pass "0".
std::string Range(const char* szName, const char* szMax, const std::string& sValue,
                  const char* szMin = "1") {
  return std::string("Error - 環境変数 ") + szName + " へ指定可能な範囲は " + szMin + "以上 " +
         szMax + "以下です。現在値 " + sValue + "\n";
}

// Builds the expected length message. iFound counts the bytes of sText as the service measured it,
// so for a mask both include the two quotes it adds: 28 + 1 + 2 = 31 for the DATE_MASK case that
// is one byte too long.
std::string TooLong(int iLimit, size_t iFound, const std::string& sName,
                    const std::string& sText) {
  return "Error - 最大長(" + std::to_string(iLimit) + " バイト)を超えて " +
         std::to_string(iFound) + " バイトが入力されました。" + sName + "=" + sText + "\n";
}

// One row of the table. rc decides which of the last two fields counts: sMsg is looked at when rc
// is not 0, fnCheck when it is 0. PrintTo has to stay in the same namespace as this type, since
// GoogleTest finds it by argument-dependent lookup.
struct Case {
  const char* szName;
  std::string sValue;  // "" sets the variable to an empty text
  rc_t rc;
  std::string sMsg;    // expected in the output when rc is not 0
  // What the object holds on success.
  std::function<void(const cOciSvc*)> fnCheck;
};
// A case shows as its variable and value in the test list and failures.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.szName << "=\"" << c.sValue.substr(0, 40) << (c.sValue.size() > 40 ? "...\"" : "\"");
}

class SvcSettings : public ocisvc::SvcTest, public ::testing::WithParamInterface<Case> {};
// For the tests that need several variables at once, two openings, or a service object that is
// already open, none of which fits a row of one variable and one value.
class Settings : public ocisvc::SvcTest {};

TEST_P(SvcSettings, ValueGivesItsMessageAndResult) {
  const Case& k = GetParam();
  // Set before Open(), because these settings are read while the service object is created;
  // changing them later does not alter an open object.
  Env var(k.szName, k.sValue.c_str());
  rc_t rc = Open();
  EXPECT_EQ(rc, k.rc) << Out();
  if (k.rc != 0) {
    // The message, then (after the abnormal ends of the steps between) the
    // one of the creation.
    size_t iMsg = Out().find(k.sMsg);
    // A non-fatal check, so the output and the closing of the object are still examined. If the
    // message is not found, iMsg is npos and the next search, which starts there, fails as well.
    EXPECT_NE(iMsg, std::string::npos) << Out();
    EXPECT_NE(Out().find(kAbendSvc, iMsg), std::string::npos) << Out();
    // Nothing after the refusal: the object is closed as it stands.
    Close();
    // A refused creation can leave a partly built object behind, so Close() has to cope with it
    // and reset the pointer.
    EXPECT_EQ(m_svc, nullptr);
  } else if (k.fnCheck) {
    // Rows with {} hold an empty std::function, and calling one would throw; hence the test in the
    // condition above.
    k.fnCheck(m_svc);
  }
}

// The failover pause that the sessions received.
uint32_t TafDelay(const cOciSvc* o) {
  // The delay is kept in the sessions, not in the service object, so one session is borrowed from
  // the pool to read it. The pool deals in void pointers, and the cast below relies on oSesPool
  // holding cOciSes objects.
  void* pv = nullptr;
  EXPECT_EQ(rcPopPoolItem(o->oSesPool, &pv), 0);
  // Copied before the push: after that the session belongs to the pool again and should not be
  // read through pv.
  uint32_t i = static_cast<cOciSes*>(pv)->iTafDelay;
  EXPECT_EQ(rcPushPoolItem(o->oSesPool, pv), 0);
  return i;
}

// Each text sits exactly on a limit, so that one more character crosses it: 64 for CLIENT_ID, and
// for the masks 28 + 2 quotes = 30 and 48 + 2 quotes = 50.
const std::string k64(64, 'c');
const std::string k28(28, 'Y');
const std::string k48(48, 'F');

// The results follow the kind of refusal: 8 for a value out of range or not a number, 26 for a
// text too long, 4 for a forbidden character, 1 for an error from the database. _DB_BLOCK_SIZE
// messages show the converted number, so 64K appears as 65536, and 3000 gets the range message
// although it lies between the limits, as it is no power of two. 8G is 8589934592, twice 2^32,
// which would become 0 if it were cut to 32 bits before the check.
INSTANTIATE_TEST_SUITE_P(
    Table, SvcSettings,
    ::testing::Values(
        // _DB_BLOCK_SIZE: a power of two from 2048 to 32768, units allowed.
        Case{"_DB_BLOCK_SIZE", "16K", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iDbBlockSize, 16384u); }},
        Case{"_DB_BLOCK_SIZE", "2048", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iDbBlockSize, 2048u); }},
        Case{"_DB_BLOCK_SIZE", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iDbBlockSize, 8192u); }},
        Case{"_DB_BLOCK_SIZE", "1024", 8,
             "Error - 環境変数 _DB_BLOCK_SIZE へ指定可能な範囲は 2048以上 32768以下です。現在値 1024\n", {}},
        Case{"_DB_BLOCK_SIZE", "3000", 8,
             "Error - 環境変数 _DB_BLOCK_SIZE へ指定可能な範囲は 2048以上 32768以下です。現在値 3000\n", {}},
        Case{"_DB_BLOCK_SIZE", "64K", 8,
             "Error - 環境変数 _DB_BLOCK_SIZE へ指定可能な範囲は 2048以上 32768以下です。現在値 65536\n", {}},
        Case{"_DB_BLOCK_SIZE", "8G", 8,
             "Error - 環境変数 _DB_BLOCK_SIZE へ指定可能な範囲は 2048以上 32768以下です。現在値 8589934592\n", {}},
        Case{"_DB_BLOCK_SIZE", "abc", 8, "", {}},
        Case{"_DB_BLOCK_SIZE", k300Digits, 8, "", {}},
        // BULK_SIZE: 1 .. 4294967295, default 100.
        Case{"BULK_SIZE", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iBulkSize, 100u); }},
        Case{"BULK_SIZE", "4294967295", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iBulkSize, 4294967295u); }},
        Case{"BULK_SIZE", "0", 8, Range("BULK_SIZE", "4294967295", "0"), {}},
        Case{"BULK_SIZE", "abc", 8, Range("BULK_SIZE", "4294967295", "abc"), {}},
        Case{"BULK_SIZE", "12x", 8, Range("BULK_SIZE", "4294967295", "12x"), {}},
        Case{"BULK_SIZE", "-5", 8, Range("BULK_SIZE", "4294967295", "-5"), {}},
        Case{"BULK_SIZE", "4294967296", 8, Range("BULK_SIZE", "4294967295", "4294967296"), {}},
        Case{"BULK_SIZE", k300Digits, 8, Range("BULK_SIZE", "4294967295", k300Digits), {}},
        // MIN_BULK_SIZE: the same, default 1.
        Case{"MIN_BULK_SIZE", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iMinBulkSize, 1u); }},
        Case{"MIN_BULK_SIZE", "50", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iMinBulkSize, 50u); }},
        Case{"MIN_BULK_SIZE", "0", 8, Range("MIN_BULK_SIZE", "4294967295", "0"), {}},
        Case{"MIN_BULK_SIZE", "many", 8, Range("MIN_BULK_SIZE", "4294967295", "many"), {}},
        Case{"MIN_BULK_SIZE", k300Digits, 8, Range("MIN_BULK_SIZE", "4294967295", k300Digits), {}},
        // FEEDBACK: any 32-bit number, default 10.
        Case{"FEEDBACK", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iFeedback, 10u); }},
        Case{"FEEDBACK", "0", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iFeedback, 0u); }},
        Case{"FEEDBACK", "ten", 8, Range("FEEDBACK", "4294967295", "ten", "0"), {}},
        Case{"FEEDBACK", "4294967296", 8, Range("FEEDBACK", "4294967295", "4294967296", "0"), {}},
        // SERVEROUTPUT: 1 .. 2147483647; unset is off.
        Case{"SERVEROUTPUT", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iServerOutput, 0u); }},
        Case{"SERVEROUTPUT", "1000000", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iServerOutput, 1000000u); }},
        Case{"SERVEROUTPUT", "0", 8, Range("SERVEROUTPUT", "2147483647", "0"), {}},
        Case{"SERVEROUTPUT", "2147483648", 8, Range("SERVEROUTPUT", "2147483647", "2147483648"), {}},
        Case{"SERVEROUTPUT", "on", 8, Range("SERVEROUTPUT", "2147483647", "on"), {}},
        // CHARSETID: 0 (the environment's own) .. 65535.
        Case{"CHARSETID", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iCharsetId, 873); }},
        Case{"CHARSETID", "0", 0, "", [](const cOciSvc* o) { EXPECT_EQ(o->iCharsetId, 873); }},
        Case{"CHARSETID", "65536", 8, Range("CHARSETID", "65535", "65536", "0"), {}},
        Case{"CHARSETID", "utf8", 8, Range("CHARSETID", "65535", "utf8", "0"), {}},
        // CLIENT_ID: at most 64 bytes.
        Case{"CLIENT_ID", k64, 0, "", [](const cOciSvc* o) { EXPECT_EQ(std::string(o->szClientId), k64); }},
        Case{"CLIENT_ID", "", 0, "", [](const cOciSvc* o) { EXPECT_STREQ(o->szClientId, "RE_ZUD_OVIVOV"); }},
        Case{"CLIENT_ID", k64 + "d", 26, TooLong(64, 65, "CLIENT_ID", k64 + "d"), {}},
        // The masks: their length with the two quotes at most 30 and 50.
        Case{"DATE_MASK", k28, 0, "", [](const cOciSvc* o) { EXPECT_EQ(std::string(o->szDateMask), k28); }},
        Case{"DATE_MASK", k28 + "Y", 26, TooLong(30, 31, "DATE_MASK", "'" + k28 + "Y'"), {}},
        Case{"TIMESTAMP_MASK", k48 + "F", 26, TooLong(50, 51, "TIMESTAMP_MASK", "'" + k48 + "F'"), {}},
        Case{"TIMESTAMP_TZ_MASK", k48 + "F", 26, TooLong(50, 51, "TIMESTAMP_TZ_MASK", "'" + k48 + "F'"), {}},
        Case{"TIMESTAMP_MASK", k300Digits, 26, TooLong(50, 302, "TIMESTAMP_MASK", "'" + k300Digits + "'"), {}},
        // A mask under which the server writes nothing (an empty quoted
        // text): the server's empty text is null, and the run ends with
        // its error instead of going on with a value of no length.
        Case{"DATE_MASK", "\"\"", 1, "ORA-01405: fetched column value is NULL\n", {}},
        Case{"TIMESTAMP_MASK", "\"\"", 1, "ORA-01405: fetched column value is NULL\n", {}},
        // TAF_DELAY_TIME: 0 .. 600 seconds, anything else silently 60.
        Case{"TAF_DELAY_TIME", "", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 60u); }},
        Case{"TAF_DELAY_TIME", "0", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 0u); }},
        Case{"TAF_DELAY_TIME", "600", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 600u); }},
        Case{"TAF_DELAY_TIME", "601", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 60u); }},
        Case{"TAF_DELAY_TIME", "-1", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 60u); }},
        Case{"TAF_DELAY_TIME", "soon", 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 60u); }},
        Case{"TAF_DELAY_TIME", k300Digits, 0, "", [](const cOciSvc* o) { EXPECT_EQ(TafDelay(o), 60u); }},
        // SRC_USER: no double quote, no hyphen, at most 30 bytes; upper case
        // unless NMENCLS is set; unknown users end creation with ORA-20020.
        Case{"SRC_USER", "other", 0, "", [](const cOciSvc* o) { EXPECT_STREQ(o->szSrcUser, "OTHER"); }},
        Case{"SRC_USER", "", 0, "", [](const cOciSvc* o) { EXPECT_STREQ(o->szSrcUser, "SCOTT"); }},
        Case{"SRC_USER", "a-b", 4,
             "Error - 環境変数 SRC_USER へスキーマ・オブジェクト名としては無効な文字が指定されました。"
             "無効文字の集合：[\"-]、SRC_USER へ指定された文字列：a-b\n",
             {}},
        Case{"SRC_USER", "x\"y", 4,
             "Error - 環境変数 SRC_USER へスキーマ・オブジェクト名としては無効な文字が指定されました。"
             "無効文字の集合：[\"-]、SRC_USER へ指定された文字列：x\"y\n",
             {}},
        Case{"SRC_USER", std::string(31, 'U'), 26, TooLong(30, 31, "SRC_USER", std::string(31, 'U')), {}},
        Case{"SRC_USER", "nobody", 1, "ORA-20020: Specified user nobody is not exists.", {}}));

// With NMENCLS set the name is not turned to upper case: "other" is then an unknown user, while
// the table above opens the same value as OTHER without it.
TEST_F(Settings, SourceUserIsTakenAsItStandsWithNameQuotes) {
  Env enc("NMENCLS", "1");
  Env src("SRC_USER", "other");
  EXPECT_NE(Open(), 0);
  EXPECT_NE(Out().find("ORA-20020"), std::string::npos) << Out();
  // The failed object has to be closed before the second Open() uses the same fixture.
  Close();
  // A second object for the same variable while src still exists; C++ destroys them in reverse
  // order, src2 first.
  Env src2("SRC_USER", "OTHER");
  ASSERT_EQ(Open(), 0) << Out();
  EXPECT_STREQ(m_svc->szSrcUser, "OTHER");
  EXPECT_STREQ(m_svc->szNmEncls, "\"");
  EXPECT_NE(Out().find("対象スキーマは OTHER です。\n"), std::string::npos);
}

// These two variables are read at each rcSynchronizeSvc() call, not at creation. One open service
// object therefore serves all the cases, and a refused call must leave it usable for the next one.
TEST_F(Settings, WaitSyncSettings) {
  ASSERT_EQ(Open(), 0) << Out();
  struct K {
    const char* szName;
    const char* szValue;
    rc_t rc;
    // The limits as the message words them. It is null for accepted values and may be used only
    // when rc is not 0, because appending a null pointer to a std::string is undefined.
    const char* szRange;
  } cases[] = {
      {"WAIT_SYNC_INTERVAL", "99", 8, "100 から 600000"},
      {"WAIT_SYNC_INTERVAL", "600001", 8, "100 から 600000"},
      {"WAIT_SYNC_INTERVAL", "fast", 8, "100 から 600000"},
      {"WAIT_SYNC_INTERVAL", "100", 0, nullptr},
      {"WAIT_SYNC_INTERVAL", "", 0, nullptr},
      {"WAIT_SYNC_MAXRETRY", "0", 8, "1 から 2^31"},
      {"WAIT_SYNC_MAXRETRY", "2147483648", 8, "1 から 2^31"},
      {"WAIT_SYNC_MAXRETRY", "3", 0, nullptr},
  };
  for (const K& k : cases) {
    SCOPED_TRACE(std::string(k.szName) + "=" + k.szValue);
    Env var(k.szName, k.szValue);
    // The output keeps growing over the cases, so only the part written by this call is compared;
    // otherwise an earlier error would be found again.
    size_t iBefore = Out().size();
    EXPECT_EQ(rcSynchronizeSvc(m_svc), k.rc);
    std::string sOut = Out().substr(iBefore);
    if (k.rc != 0) {
      // A refusal must write exactly these two lines and nothing else.
      EXPECT_EQ(sOut, std::string("Error - 環境変数 ") + k.szName + " の有効範囲は " + k.szRange +
                          " です。(現在の値:" + k.szValue + ") (qmLibs/cOciSvc.cpp-N)\n" +
                          "関数 rcSynchronizeSvc() が異常終了しました。(qmLibs/cOciSvc.cpp-N)\n");
    } else {
      // An accepted value only has to cause no error line; other output of the synchronization is
      // allowed.
      EXPECT_EQ(sOut.find("Error -"), std::string::npos) << sOut;
    }
  }
}

TEST_F(Settings, SessionParametersFromTheEnvironment) {
  Env trace("SQL_TRACE", "1");
  Env events("EVENTS", "10046 trace name context forever, level 12");
  Env cs("CURSOR_SHARING", "force");
  Env sort("SORT_AREA_SIZE", "1048576");
  Env opt("OPTIMIZER_MODE", "all_rows");
  ASSERT_EQ(Open(), 0) << Out();
  std::string sAll;
  // The logged statements are joined into one text, so the search below checks that each one was
  // run, but not in which order.
  for (const std::string& s : Log("EXEC SCOTT ")) sAll += s + "\n";
  // The events text is placed between single quotes, while cursor_sharing, sort_area_size and
  // optimizer_mode take their values bare. The three nls formats are not set by this test; they
  // are the defaults and must be sent as well.
  for (const char* szWant :
       {"alter session set sql_trace = true", "alter session set events '10046 trace name context forever, level 12'",
        "alter session set nls_date_format = 'YYYYMMDDHH24MISS'",
        "alter session set nls_timestamp_format = 'YYYYMMDDHH24MISSXFF'",
        "alter session set nls_timestamp_tz_format = 'YYYYMMDDHH24MISSXFFTZHTZM'",
        "alter session set cursor_sharing = force", "alter session set sort_area_size = 1048576",
        "alter session set optimizer_mode = all_rows"})
    EXPECT_NE(sAll.find(szWant), std::string::npos) << szWant << "\n" << sAll;
}

TEST_F(Settings, OverLongSessionParameterIsRefused) {
  // One byte over the limit of 512.
  Env opt("OPTIMIZER_MODE", std::string(513, 'x').c_str());
  EXPECT_EQ(Open(), 26);
  // The message names the field "Enabled-value" instead of the variable. Only its beginning is
  // compared, so the text shown after the equals sign is left open.
  EXPECT_NE(Out().find("Error - 最大長(512 バイト)を超えて 513 バイトが入力されました。Enabled-value="),
            std::string::npos)
      << Out();
}

}  // namespace
