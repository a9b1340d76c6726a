// The option matcher: aliases, values up to the next switch, scope errors.
#include "nsCompo/cArgUtils.h"

#include <gtest/gtest.h>

namespace {

using nsCompo::cArgUtils;
using nsCompo::cVectorScope;

cArgUtils make(std::vector<const char*> v) {
  v.insert(v.begin(), "/path/orv");
  cArgUtils a(static_cast<int>(v.size()), v.data());
  a.declare("PA", "/pa,/PA,-pa,-PA,--parallelism");
  a.declare("PC", "/pc,/PC,-pc,-PC,--priorityclass");
  a.declare("CMS", "/c,/C,-c,-C,--command_string");
  return a;
}

std::vector<std::string> items(const cVectorScope& s) {
  std::vector<std::string> v;
  for (size_t i = 0; i < s.count(); ++i) v.push_back(s.item(i));
  return v;
}

TEST(ArgUtils, MatchTakesTheSwitchAndItsValuesOut) {
  cArgUtils a = make({"x.bat", "/pa", "4", "/c", "f", "a", "/x", "-pc", "HIGH"});
  EXPECT_EQ(a.programPath(), "/path/orv");
  cVectorScope s;
  ASSERT_TRUE(a.match("PA", 1, s));
  EXPECT_EQ(items(s), (std::vector<std::string>{"/pa", "4"}));
  // Values run to the next declared alias: the undeclared /x is a value.
  ASSERT_TRUE(a.match("CMS", 2147483647, s));
  EXPECT_EQ(items(s), (std::vector<std::string>{"/c", "f", "a", "/x"}));
  EXPECT_FALSE(a.match("NOKEY", 1, s));
  EXPECT_EQ(a.arguments(), (std::vector<std::string>{"x.bat", "-pc", "HIGH"}));
  EXPECT_FALSE(a.match("PA", 1, s));  // taken already
}

TEST(ArgUtils, CaseMattersAndTheFirstAliasInSetOrderDecides) {
  cArgUtils a = make({"/Pa", "1", "/pa", "2", "--parallelism", "3"});
  cVectorScope s;
  ASSERT_TRUE(a.match("PA", 1, s));
  EXPECT_EQ(s.item(0), "--parallelism");  // sorts first
  EXPECT_TRUE(a.isSwitch("/PA"));
  EXPECT_FALSE(a.isSwitch("/Pa"));
  EXPECT_EQ(a.arguments(), (std::vector<std::string>{"/Pa", "1", "/pa", "2"}));
}

TEST(ArgUtils, TooFewParametersIsAScopeError) {
  for (auto v : {std::vector<const char*>{"/pa"}, std::vector<const char*>{"/pa", "/pc", "X"}}) {
    cArgUtils a = make(v);
    cVectorScope s;
    try {
      a.match("PA", 1, s);
      FAIL() << "no error";
    } catch (const cVectorScope& e) {
      EXPECT_EQ(e.message("Error - "), "Error - Too few parameters. Specified [/pa].");
    }
  }
}

TEST(ArgUtils, ScopeTexts) {
  cVectorScope s({"/c", "a", "b"}, "Why. ");
  EXPECT_EQ(s.argumentsText("Specified "), "Specified [/c, a, b].");
  EXPECT_EQ(s.message("P "), "P Why. Specified [/c, a, b].");
  EXPECT_EQ(cVectorScope({}, "Why. ").message("P "), "P Why. ");
}

}  // namespace
