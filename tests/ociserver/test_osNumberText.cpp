// Stand-in client library: OCINumberToText with every element of the number
// format models (9 0 . , D G $ B C L U S MI PR V EEEE FM X RN), the '#' of
// a value the model cannot hold, refused models, and the masks the unload
// engine makes for its VARNUM columns.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace ocitest;

class NumberText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(baseFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  // The number of a decimal text, as a VARNUM define delivers it (the text
  // travels as text, so that every digit arrives).
  OCINumber number(const std::string& text) {
    OCINumber n{};
    OCIStmt* st = c.prepare("select :v from dual");
    OCIBind* b = nullptr;
    EXPECT_EQ(c.o().OCIBindByName(st, &b, c.err, (const OraText*)":v", -1, (void*)text.c_str(),
                                  (sb4)text.size() + 1, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                                  OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(c.err);
    OCIDefine* d = nullptr;
    EXPECT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, &n, sizeof n, SQLT_VNU, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
    return n;
  }
  // The text of a number through a mask; the status and error in *status.
  std::string text(const std::string& value, const std::string& mask, sword* status = nullptr) {
    OCINumber n = number(value);
    char buf[128];
    memset(buf, 0, sizeof buf);
    ub4 len = sizeof buf;
    sword rc = c.o().OCINumberToText(c.err, &n, (const oratext*)mask.data(), (ub4)mask.size(), nullptr, 0, &len,
                                     (oratext*)buf);
    if (status) *status = rc;
    else EXPECT_EQ(rc, OCI_SUCCESS) << value << " " << mask << "\n" << errText(c.err);
    return std::string(buf, len);
  }
};
Db* NumberText::db = nullptr;

TEST_F(NumberText, EveryElementOfTheModels) {
  struct {
    const char* value;
    const char* mask;
    const char* text;
  } cases[] = {
      // digits, zeros and the sign's own position
      {"123", "9999", "  123"},
      {"-123", "9999", " -123"},
      {"7", "0999", " 0007"},
      {"0", "9999", "    0"},
      {".5", "9.99", "  .50"},
      {"-.5", "9.99", " -.50"},
      {".5", "0.99", " 0.50"},
      {"2.345", "9.99", " 2.35"},  // rounded half away from zero
      // separators: . , and their NLS forms D G
      {"1234567.891", "9,999,999.99", " 1,234,567.89"},
      {"1234.5", "9G999D99", " 1,234.50"},
      {"12", "9,999", "    12"},
      {"5", "0,000", " 0,005"},
      // the dollar and currency symbols next to the number
      {"1234", "$9,999", " $1,234"},
      {"-1234", "$9999", "-$1234"},
      {"1234", "L9999", "          $1234"},
      {"1234", "C9999", "        USD1234"},
      {"1234", "U9999", "          $1234"},
      {"1234", "FM9999L", "1234$"},
      // B: blanks for a zero integer part
      {"0", "B999", "    "},
      {".25", "B9.99", "  .25"},
      {"12", "B999", "  12"},
      // signs: S first or last, MI, PR
      {"1234", "S9999", "+1234"},
      {"-1234", "S9999", "-1234"},
      {"5", "S9999", "   +5"},
      {"1234", "9999S", "1234+"},
      {"-1234", "9999S", "1234-"},
      {"-1234", "9999MI", "1234-"},
      {"1234", "9999MI", "1234 "},
      {"-5", "999PR", "  <5>"},
      {"5", "999PR", "   5 "},
      // V: the value times ten to the number of digits after it
      {"123.45", "999V99", " 12345"},
      {"12.345", "99V99", " 1235"},
      // scientific notation
      {"1234", "9.99EEEE", " 1.23E+03"},
      {"-.00012", "9.9EEEE", "-1.2E-04"},
      {"0", "9.99EEEE", " 0.00E+00"},
      {"9.996", "9.99EEEE", " 1.00E+01"},
      {"1e100", "9.9EEEE", " 1.0E+100"},
      // FM: no padding, no trailing zeros of '9' positions
      {"1234.5", "FM9999.99", "1234.5"},
      {"1", "fm9.99", "1."},
      {".5", "FM0.00", "0.50"},
      {"-.5", "FM999.99", "-.5"},
      {".00012", "fm9.99EEEE", "1.2E-04"},
      {"1234", "FMS9999", "+1234"},
      {"-5", "FM999PR", "<5>"},
      // hexadecimal
      {"255", "XXXX", "   FF"},
      {"255", "xx", " ff"},
      {"255", "0XXX", "00FF"},
      {"10", "FMXX", "A"},
      {"254.6", "XX", " FF"},
      // Roman numerals
      {"1984", "RN", "      MCMLXXXIV"},
      {"4", "FMrn", "iv"},
      {"3999", "FMRN", "MMMCMXCIX"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.value) + " " + k.mask);
    EXPECT_EQ(text(k.value, k.mask), k.text);
  }
}

TEST_F(NumberText, ValuesTheModelCannotHoldAreHashes) {
  // The text is as wide as the model would print, all '#', and the call
  // fails with ORA-22065 (the caller shows the text in its message).
  struct {
    const char* value;
    const char* mask;
    const char* text;
  } cases[] = {
      {"12345", "999", "####"},        {"12345", "FM999", "####"},  {"1000", "9.99", "#####"},
      {"-5", "XX", "###"},             {"256", "XX", "###"},        {"4000", "RN", "###############"},
      {"0", "RN", "###############"},  {"100", "99PR", "####"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.value) + " " + k.mask);
    sword rc = 0;
    EXPECT_EQ(text(k.value, k.mask, &rc), k.text);
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(errCode(c.err), 22065);
  }
}

TEST_F(NumberText, ModelsThatAreNotModelsAreRefused) {
  for (const char* mask : {"9.9.9", "99MI9", "S99S", "9,99.9,9", "XX9", "RN9", "99V9.9", "9,9EEEE", "ABC", "$"}) {
    SCOPED_TRACE(mask);
    sword rc = 0;
    text("12", mask, &rc);
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(errCode(c.err), 1481);
  }
}

TEST_F(NumberText, TheMasksOfTheUnloadEngine) {
  // The masks made for VARNUM columns: NUMBER(20,2); plain NUMBER (a nine,
  // the point, 38 nines and EEEE); NUMBER(3,5) and NUMBER(2,15); FLOAT(60);
  // NUMBER(5,-2); in the variable format (with "fm") and the fixed one.
  const std::string plain = "9." + std::string(38, '9') + "EEEE";
  struct {
    const char* value;
    std::string mask;
    std::string text;
  } cases[] = {
      {".5", "fm999999999999999999.99", ".5"},
      {"-.5", "fm999999999999999999.99", "-.5"},
      {"123456789012345678.91", "fm999999999999999999.99", "123456789012345678.91"},
      {"123456789012345678.91", "999999999999999999.99", " 123456789012345678.91"},
      {".5", "fm" + plain, "5.E-01"},
      {"-1234567890123456789012345678", "fm" + plain, "-1.234567890123456789012345678E+27"},
      {"1234567890.0123456789012345678901234567", "fm" + plain, "1.2345678900123456789012345678901234567E+09"},
      {"12345", plain, " 1.2345" + std::string(34, '0') + "E+04"},
      {".00012", "fm9.99999", ".00012"},
      {".00012", "fm9.9EEEE", "1.2E-04"},
      {"3.25", "fm9." + std::string(18, '9') + "EEEE", "3.25E+00"},
      {"12300", "fm9999900", "12300"},
      {"12300", "9999900", "   12300"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.value) + " " + k.mask);
    EXPECT_EQ(text(k.value, k.mask), k.text);
  }
}

}  // namespace
