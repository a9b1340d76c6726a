// Stand-in client library as a library: the entry points each build
// variant exports (for the version rule of a binding), character sets, and
// the number and date functions of the interface.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {
using namespace ocitest;

// Each row names a library variant and the optional entry points it should export. A null member
// in the loaded table means that the variant lacks the symbol, which is what the checks below
// compare with the flags. For example, lib-v9 has no OCIClientVersion, OCILobRead2 or
// OCILobArrayRead but still has OCIEnvNlsCreate.
TEST(Library, VariantsExportWhatTheVersionRuleProbes) {
  struct {
    const char* dir;
    bool clientVersion, lobRead2, envNlsCreate, terminate, lobArrayRead;
  } cases[] = {
      {"lib", true, true, true, true, true},
      {"lib-noclientversion", false, true, true, true, true},
      {"lib-v9", false, false, true, true, false},
      {"lib-v8", false, false, false, true, false},
      {"lib-noterminate", true, true, true, false, true},
  };
  // SCOPED_TRACE adds the directory to any failure in this pass, since the same lines run for each
  // variant.
  for (auto& k : cases) {
    const Oci& o = oci(k.dir);
    SCOPED_TRACE(k.dir);
    EXPECT_EQ(o.OCIClientVersion != nullptr, k.clientVersion);
    EXPECT_EQ(o.OCILobRead2 != nullptr, k.lobRead2);
    EXPECT_EQ(o.OCIEnvNlsCreate != nullptr, k.envNlsCreate);
    EXPECT_EQ(o.OCITerminate != nullptr, k.terminate);
    EXPECT_EQ(o.OCILobArrayRead != nullptr, k.lobArrayRead);
    // every other entry point is there
    int present = 0;
// Expands once per name in the entry point list and adds one for each pointer that is not null, so
// the count also covers names that have no flag in the table.
#define OCITEST_COUNT(name) present += o.name != nullptr;
    QM_OCI_ENTRY_POINTS(OCITEST_COUNT)
#undef OCITEST_COUNT
    int omitted = !k.clientVersion + !k.lobRead2 + !k.terminate + !k.lobArrayRead;
    EXPECT_EQ(present, kOciEntryPointCount - omitted);
  }
}

// Per the table above, lib-v8 has no OCIEnvNlsCreate, so a connect there must get by without that
// call. The commit then shows that the session is usable, not just logged on.
TEST(Library, EveryVariantServesStatements) {
  Db db(baseFixture());
  for (const char* dir : {"lib-noclientversion", "lib-v9", "lib-v8", "lib-noterminate"}) {
    Conn c(oci(dir));
    ASSERT_EQ(c.connect(db.alias(), "scott", "tiger"), OCI_SUCCESS) << dir;
    EXPECT_EQ(c.o().OCITransCommit(c.svc, c.err, OCI_DEFAULT), OCI_SUCCESS) << dir;
  }
  // The pointer is asserted first because a variant may lack it, and a call through null would
  // crash the whole test program instead of failing one test.
  ASSERT_NE(oci().OCITerminate, nullptr);
  EXPECT_EQ(oci().OCITerminate(OCI_DEFAULT), OCI_SUCCESS);
}

TEST(Library, CharacterSetsOfTheEnvironment) {
  const Oci& o = oci();
  OCIEnv* env = nullptr;
  ASSERT_EQ(o.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            OCI_SUCCESS);
  // The attribute is written as a two-byte value, so the target has to be a ub2. OCIEnvCreate
  // takes no character set, and 873 is what the environment reports by default.
  ub2 csid = 0;
  ASSERT_EQ(o.OCIAttrGet(env, OCI_HTYPE_ENV, &csid, nullptr, OCI_ATTR_ENV_CHARSET_ID, nullptr), OCI_SUCCESS);
  EXPECT_EQ(csid, 873);
  struct {
    ub2 id;
    const char* name;
  } names[] = {{873, "AL32UTF8"}, {871, "UTF8"}, {2000, "AL16UTF16"}, {832, "JA16SJIS"}};
  for (auto& k : names) {
    OraText buf[100];
    ASSERT_EQ(o.OCINlsCharSetIdToName(env, buf, sizeof buf, k.id), OCI_SUCCESS);
    EXPECT_STREQ((const char*)buf, k.name);
  }
  // "AL32UTF8" needs eight characters and a terminator, nine bytes in all. Four are too few, and
  // the call must report an error and not hand back a cut name.
  OraText small[4];
  EXPECT_EQ(o.OCINlsCharSetIdToName(env, small, sizeof small, 873), OCI_ERROR);
  OraText buf[100];
  // Here the buffer is large enough, so the error can only come from the unknown id.
  EXPECT_EQ(o.OCINlsCharSetIdToName(env, buf, sizeof buf, 9999), OCI_ERROR);
  o.OCIHandleFree(env, OCI_HTYPE_ENV);
  // The last two arguments are the character set and the national character set. The explicit 871
  // replaces the default seen above.
  ASSERT_EQ(o.OCIEnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 871, 0),
            OCI_SUCCESS);
  ASSERT_EQ(o.OCIAttrGet(env, OCI_HTYPE_ENV, &csid, nullptr, OCI_ATTR_ENV_CHARSET_ID, nullptr), OCI_SUCCESS);
  EXPECT_EQ(csid, 871);
  o.OCIHandleFree(env, OCI_HTYPE_ENV);
  // The variable must be set before the environment is created. OCIEnvCreate then reports 832
  // although the call itself names no character set.
  qmtest::tEnvVar cs("OCISERVER_CHARSET_ID", "832");
  ASSERT_EQ(o.OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(o.OCIAttrGet(env, OCI_HTYPE_ENV, &csid, nullptr, OCI_ATTR_ENV_CHARSET_ID, nullptr), OCI_SUCCESS);
  EXPECT_EQ(csid, 832);
  o.OCIHandleFree(env, OCI_HTYPE_ENV);
}

// Gives each test its own environment and error handle on the default library. TearDown frees only
// the environment, because OCI frees the child handles, here err, along with their parent.
class Numbers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(o.OCIEnvCreate(&env, OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
    o.OCIHandleAlloc(env, (void**)&err, OCI_HTYPE_ERROR, 0, nullptr);
  }
  void TearDown() override { o.OCIHandleFree(env, OCI_HTYPE_ENV); }
  // Formats a number through a mask. Without status the call must succeed; with it the caller
  // judges the return code, and the text is still returned, so a test can look at what an overflow
  // leaves in the buffer.
  std::string text(const OCINumber& n, const std::string& fmt, sword* status = nullptr, size_t bufsize = 128) {
    std::vector<OraText> buf(bufsize);
    // Goes in as the capacity of the buffer and comes back as the length of the text.
    ub4 size = (ub4)bufsize;
    sword rc = o.OCINumberToText(err, &n, (const oratext*)fmt.c_str(), (ub4)fmt.size(), nullptr, 0, &size, buf.data());
    if (status) *status = rc;
    else EXPECT_EQ(rc, OCI_SUCCESS) << fmt << "\n" << errText(err);
    return std::string((const char*)buf.data(), size);
  }
  OCINumber fromInt(sb8 v) {
    OCINumber n;
    EXPECT_EQ(o.OCINumberFromInt(err, &v, sizeof v, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
    return n;
  }
  const Oci& o = oci();
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
};

TEST_F(Numbers, FromIntegersToText) {
  EXPECT_EQ(text(fromInt(0), "fm9999"), "0");
  EXPECT_EQ(text(fromInt(-42), "fm9999"), "-42");
  EXPECT_EQ(text(fromInt(9223372036854775807LL), "fm9999999999999999999"), "9223372036854775807");
  // Without fm the mask keeps a place for the sign, which is a blank for a positive number.
  EXPECT_EQ(text(fromInt(1234567), "9,999,999"), " 1,234,567");
  EXPECT_EQ(text(fromInt(1234567), "9.99EEEE"), " 1.23E+06");
  ub2 u = 65535;
  OCINumber n;
  ASSERT_EQ(o.OCINumberFromInt(err, &u, 2, OCI_NUMBER_UNSIGNED, &n), OCI_SUCCESS);
  EXPECT_EQ(text(n, "fm99999"), "65535");
  // The first byte counts the bytes that follow it, not itself.
  EXPECT_EQ(n.OCINumberPart[0], 4);  // exponent and three base-100 digits: 6 55 35
  // No integer is three bytes wide, so the length is refused.
  EXPECT_EQ(o.OCINumberFromInt(err, &u, 3, OCI_NUMBER_UNSIGNED, &n), OCI_ERROR);
}

TEST_F(Numbers, OverflowAndShortBuffers) {
  sword rc;
  std::string t = text(fromInt(12345), "999", &rc);
  EXPECT_EQ(rc, OCI_ERROR);
  EXPECT_EQ(errCode(err), 22065);
  EXPECT_EQ(errText(err), "OCI-22065: number to text translation for the given format causes overflow\n");
  // The overflowed field is filled with '#' over its full width: three digit places and one for
  // the sign.
  EXPECT_EQ(t, "####");
  // The mask fits this time but the five characters do not fit three bytes, which is a different
  // error from the overflow of a mask.
  text(fromInt(12345), "fm99999", &rc, 3);
  EXPECT_EQ(rc, OCI_ERROR);
  EXPECT_EQ(errCode(err), 21560);
  text(fromInt(1), "9X9", &rc);
  EXPECT_EQ(rc, OCI_ERROR);
  EXPECT_EQ(errCode(err), 1481);
}

TEST_F(Numbers, FetchedVarnumsFormatThroughMasks) {
  Db db(baseFixture());
  Conn c;
  ASSERT_EQ(c.connect(db.alias(), "scott", "tiger"), OCI_SUCCESS);
  OCIStmt* st = c.prepare("select sal from emp where empno in (7369, 7499) order by empno");
  // With zero iterations the query is executed without fetching, so the define can follow before
  // the first fetch.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  OCINumber nums[2];
  OCIDefine* d = nullptr;
  // SQLT_VNU keeps the length byte in front, which is the layout of OCINumber. The value size is
  // also the step from one row to the next in nums.
  c.o().OCIDefineByPos(st, &d, c.err, 1, nums, sizeof(OCINumber), SQLT_VNU, nullptr, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 2, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  // fm drops the trailing zeros of the 9 places but keeps the point; the 0 places in the next mask
  // keep theirs.
  EXPECT_EQ(text(nums[0], "fm99999.99"), "800.");
  EXPECT_EQ(text(nums[1], "fm99999.00"), "1600.00");
  // The width is nine: sign, five digits, point and two decimals. 1600 leaves one digit place
  // blank beside the blank sign.
  EXPECT_EQ(text(nums[1], "99999.99"), "  1600.00");
  EXPECT_EQ(text(nums[0], "9.99999999999999999999999999999999999999EEEE"),
            " 8.00000000000000000000000000000000000000E+02");
}

TEST_F(Numbers, DatesToText) {
  OCIDate d{};
  d.OCIDateYYYY = 2024;
  d.OCIDateMM = 2;
  d.OCIDateDD = 29;
  d.OCIDateTime.OCITimeHH = 13;
  d.OCIDateTime.OCITimeMI = 45;
  d.OCIDateTime.OCITimeSS = 10;
  const char* fmt = "YYYY-MM-DD HH24:MI:SS";
  // Holds exactly the 19 characters of the text and a terminator; the returned size leaves the
  // terminator out.
  OraText buf[20];
  ub4 size = sizeof buf;
  ASSERT_EQ(o.OCIDateToText(err, &d, (const oratext*)fmt, (ub1)strlen(fmt), nullptr, 0, &size, buf), OCI_SUCCESS);
  EXPECT_STREQ((const char*)buf, "2024-02-29 13:45:10");
  EXPECT_EQ(size, 19u);
  // Month and day zero are no date, so formatting must fail. The size is reset first because the
  // previous call overwrote it.
  OCIDate zero{};
  size = sizeof buf;
  EXPECT_EQ(o.OCIDateToText(err, &zero, (const oratext*)fmt, (ub1)strlen(fmt), nullptr, 0, &size, buf), OCI_ERROR);
  size = 10;
  EXPECT_EQ(o.OCIDateToText(err, &d, (const oratext*)fmt, (ub1)strlen(fmt), nullptr, 0, &size, buf), OCI_ERROR);
}

TEST_F(Numbers, SystemTimestampToText) {
  void* ts = nullptr;
  ASSERT_EQ(o.OCIDescriptorAlloc(env, &ts, OCI_DTYPE_TIMESTAMP_LTZ, 0, nullptr), OCI_SUCCESS);
  // The text has 19 characters of date and time, a blank and six of offset, so 27 bytes just hold
  // it with its terminator.
  OraText buf[27];
  ub4 size = sizeof buf;
  const char* fmt = "YYYY-MM-DD HH24:MI:SS TZH:TZM";
  // The descriptor is allocated but holds no value yet, so it cannot be formatted until the system
  // time is stored in it.
  EXPECT_EQ(o.OCIDateTimeToText(env, err, (OCIDateTime*)ts, (const OraText*)fmt, (ub1)strlen(fmt), 0, nullptr, 0, &size,
                                buf),
            OCI_ERROR);
  ASSERT_EQ(o.OCIDateTimeSysTimeStamp(env, err, (OCIDateTime*)ts), OCI_SUCCESS);
  size = sizeof buf;
  ASSERT_EQ(o.OCIDateTimeToText(env, err, (OCIDateTime*)ts, (const OraText*)fmt, (ub1)strlen(fmt), 0, nullptr, 0,
                                &size, buf),
            OCI_SUCCESS);
  // The clock gives a different value on each run, so only the shape of the text is checked.
  EXPECT_TRUE(std::regex_match((const char*)buf, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d")))
      << buf;
  const char* ff = "SS.FF";
  size = sizeof buf;
  // FF names no digit count, so the precision argument, 3, decides how many fraction digits
  // appear.
  ASSERT_EQ(o.OCIDateTimeToText(env, err, (OCIDateTime*)ts, (const OraText*)ff, (ub1)strlen(ff), 3, nullptr, 0, &size,
                                buf),
            OCI_SUCCESS);
  EXPECT_EQ(size, 6u);  // two digits, the point and three fraction digits
  o.OCIDescriptorFree(ts, OCI_DTYPE_TIMESTAMP_LTZ);
}

}  // namespace
