// Enclosed names: the enclosing text on both sides of a name, in a buffer
// sized for the longest name the caller allows; longer names are refused.
// The string forms quote a name and an owner-qualified name as the unload
// statements write them.
#include "qmLibs/cEnclosedName.h"

#include <gtest/gtest.h>

#include <string>

#include "qmTestKit.h"

namespace {

TEST(EnclosedName, EnclosesAndRefusesLongNames) {
  struct {
    const char* szEncls;
    uint32_t iMax;
    std::string sName;
    const char* szWant;  // null: refused
  } cases[] = {
      {"\"", 31, "EMP", "\"EMP\""},
      {"\"", 31, std::string(30, 'N'), nullptr},  // filled in below
      {"\"", 31, std::string(31, 'N'), nullptr},
      {"", 31, "EMP", "EMP"},
      {"[[", 8, "表名", "[[表名[["},
      {"\"", 4001, std::string(4000, 'x'), nullptr},
      {"\"", 1, "", "\"\""},
  };
  for (auto& c : cases) {
    cEnclosedName* o = nullptr;
    ASSERT_EQ(rcEnclosedName(&o, c.iMax, c.szEncls), 0);
    bool bFits = c.sName.size() < c.iMax;
    std::string sWant = c.szWant != nullptr ? c.szWant : std::string(c.szEncls) + c.sName + c.szEncls;
    qmtest::tCaptureStream cap(gOut);
    const char* sz = szEncloseName(o, c.sName.c_str());
    if (bFits) {
      ASSERT_NE(sz, nullptr) << c.sName.size();
      EXPECT_EQ(std::string(sz), sWant);
      EXPECT_EQ(cap.sText(), "");
    } else {
      EXPECT_EQ(sz, nullptr) << c.sName.size();
      EXPECT_EQ(cap.sText(), "Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：" +
                                 std::to_string(c.iMax - 1) + "\n");
    }
    vEnclosedName(&o);
    EXPECT_EQ(o, nullptr);
  }
}

TEST(EnclosedName, StringFormsQuoteEachPartOfAQualifiedName) {
  struct {
    const char* szEncls;
    const char* szOwner;  // null: the name alone
    const char* szName;
    const char* szWant;
  } cases[] = {
      {"\"", nullptr, "EMP", "\"EMP\""},
      {"", nullptr, "EMP", "EMP"},
      {"\"", "SCOTT", "EMP", "\"SCOTT\".\"EMP\""},
      {"", "SCOTT", "EMP", "SCOTT.EMP"},
      // The name is taken as it stands: a '%', a dot or a space stays as
      // it is (a dictionary name never holds a double quote).
      {"\"", "SCOTT", "A%s.B C", "\"SCOTT\".\"A%s.B C\""},
      {"\"", "スコット", "表名", "\"スコット\".\"表名\""},
      {"\"", nullptr, "", "\"\""},
  };
  for (const auto& c : cases) {
    const std::string s =
        c.szOwner == nullptr ? sEnclosedName(c.szEncls, c.szName) : sQualifiedName(c.szEncls, c.szOwner, c.szName);
    EXPECT_EQ(s, c.szWant) << c.szName;
  }
}

TEST(EnclosedName, TheDoubleQuotedFormQuotesWhateverNmenclsSays) {
  struct {
    const char* szName;
    const char* szWant;
  } cases[] = {
      {"SCOTT", "\"SCOTT\""},
      {"x'y", "\"x'y\""},  // a single quote stays for the caller to double
      {"スコット", "\"スコット\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(sDoubleQuotedName(c.szName), c.szWant) << c.szName;
}

TEST(EnclosedName, EachCallOverwritesTheBuffer) {
  cEnclosedName* o = nullptr;
  ASSERT_EQ(rcEnclosedName(&o, 31, "\""), 0);
  const char* sz1 = szEncloseName(o, "LONGER_NAME");
  const char* sz2 = szEncloseName(o, "A");
  EXPECT_EQ(sz1, sz2);
  EXPECT_STREQ(sz2, "\"A\"");
  vEnclosedName(&o);
  vEnclosedName(&o);  // null is ignored
}

TEST(EnclosedName, AnEnclosingTextThatGrewIsRefused) {
  // The enclosing text is referred to, not copied.
  char szEncls[8] = "\"";
  cEnclosedName* o = nullptr;
  ASSERT_EQ(rcEnclosedName(&o, 4, szEncls), 0);
  EXPECT_STREQ(szEncloseName(o, "ABC"), "\"ABC\"");
  snprintf(szEncls, sizeof szEncls, "%s", "<<<");
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(szEncloseName(o, "ABC"), nullptr);
  vEnclosedName(&o);
}

}  // namespace
