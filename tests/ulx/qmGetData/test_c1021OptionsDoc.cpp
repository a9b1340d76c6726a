// The README's table of the unload variables is the option table
// (kC1021Options) rendered: this test renders it and fails when the
// README's block between its two marker lines differs, printing the block
// as it must read. scripts/readme-options pastes that block into the
// README.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qmTestKit.h"
#include "ulx/qmGetData/cC1021Options.h"

namespace c1021OptionsDocTest {

const char kBegin[] = "<!-- unload variables: generated from the option table by scripts/readme-options -->";
const char kEnd[] = "<!-- end of the unload variables -->";

std::string num(int64_t v) { return std::to_string(v); }

// The text with {min}, {max} and {default} replaced by the row's numbers.
std::string filled(const tC1021Option& o, const char* szText) {
  std::string s = szText;
  const std::pair<const char*, int64_t> kFields[] = {{"{min}", o.iMin}, {"{max}", o.iMax}, {"{default}", o.iDefault}};
  for (const auto& f : kFields) {
    for (size_t p; (p = s.find(f.first)) != std::string::npos;) s.replace(p, strlen(f.first), num(f.second));
  }
  return s;
}

std::string code(const char* sz) { return std::string("`") + sz + "`"; }

// What a row's value may be, by its kind.
std::string valueOf(const tC1021Option& o) {
  using K = tC1021OptKind;
  const std::string range = num(o.iMin) + " to " + num(o.iMax);
  switch (o.iKind) {
    case K::kFlag:
      return "set (any value) or not";
    case K::kText:
      return "text";
    case K::kCopy:
      return "text of at most " + num(o.iMax) + " bytes" + (o.iMin != 0 ? ", no path characters" : "");
    case K::kSize:
      return std::string("a size (`K`, `M`, `G`, `T`, `P` units)") +
             (o.iMin > 0 ? ", at least " + num(o.iMin) + " bytes" : "");
    case K::kHex: {
      char sz[32];
      snprintf(sz, sizeof sz, "%llx", static_cast<unsigned long long>(o.iMax));
      // A limit below the type's own: a greater value is taken as 0.
      return std::string("hexadecimal, 0 to 0x") + sz + (o.iMax < UINT32_MAX ? "; above: 0, with a warning" : "");
    }
    case K::kClamp:
      return range + "; below: the default, above: " + num(o.iMax) + ", with a warning";
    case K::kRange:
      return range;
    case K::kOneOf:
      return o.iDefault == o.iMin ? num(o.iMin) + " or " + num(o.iMax)
                                  : num(o.iDefault) + ", " + num(o.iMin) + " or " + num(o.iMax);
    case K::kOrDefault:
      return range + "; outside: the default, with a warning";
    case K::kWord: {
      std::string s;
      for (size_t i = 0; o.szWord(i) != nullptr; ++i) s += (i > 0 ? ", " : "") + code(o.szWord(i));
      return s + "; another word: the default, with a warning";
    }
    case K::kCustom:
      return o.szDocValue != nullptr ? filled(o, o.szDocValue) : "";
    case K::kRule:
      break;
  }
  return "";
}

// What unset means.
std::string defaultOf(const tC1021Option& o) {
  using K = tC1021OptKind;
  if (o.szUnset != nullptr) return "required";
  switch (o.iKind) {
    case K::kFlag:
      return "not set";
    case K::kText:
    case K::kCopy:
    case K::kWord:
      return o.szDefault != nullptr && o.szDefault[0] != '\0' ? code(o.szDefault) : "not set";
    case K::kCustom:
      return o.szDocDefault != nullptr ? filled(o, o.szDocDefault) : "not set";
    default:
      return num(o.iDefault);
  }
}

// The README's block: the marker lines around a table of every variable of
// the option table, in the order they are read.
std::string rendered() {
  std::string s = std::string(kBegin) + "\n\n| variable | value | unset |\n|---|---|---|\n";
  for (const tC1021Option& o : kC1021Options) {
    if (o.iKind == tC1021OptKind::kRule) continue;
    s += "| " + code(o.szName) + " | " + valueOf(o) + " | " + defaultOf(o) + " |\n";
  }
  return s + "\n" + kEnd + "\n";
}

// Every row the table renders says what its value may be: a custom row
// carries the words its reader cannot give.
TEST(C1021OptionsDoc, EveryVariableIsDescribed) {
  size_t n = 0;
  for (const tC1021Option& o : kC1021Options) {
    if (o.iKind == tC1021OptKind::kRule) continue;
    ++n;
    EXPECT_FALSE(valueOf(o).empty()) << o.szName << " has no value text (a custom row needs szDocValue)";
    EXPECT_EQ(valueOf(o).find('|'), std::string::npos) << o.szName;
    EXPECT_EQ(valueOf(o).find('{'), std::string::npos) << o.szName << ": an unknown placeholder";
    EXPECT_EQ(defaultOf(o).find('{'), std::string::npos) << o.szName << ": an unknown placeholder";
  }
  EXPECT_GT(n, 50u) << "the rows of the option table";
}

// The README holds the rendered block once, as it renders today.
TEST(C1021OptionsDoc, TheReadmeHoldsTheTableAsTheOptionTableRendersIt) {
  const std::string readme = qmtest::readFile(std::string(QM_TEST_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty()) << "README.md of the source tree";
  size_t b = readme.find(kBegin), e = readme.find(kEnd);
  ASSERT_NE(b, std::string::npos) << "the README's begin marker: " << kBegin;
  ASSERT_NE(e, std::string::npos) << "the README's end marker: " << kEnd;
  EXPECT_EQ(readme.find(kBegin, b + 1), std::string::npos) << "one block only";
  ASSERT_LT(b, e);
  size_t eLine = readme.find('\n', e);
  std::string block = readme.substr(b, (eLine == std::string::npos ? readme.size() : eLine + 1) - b);
  const std::string want = rendered();
  EXPECT_EQ(block, want) << "The README's table of the unload variables differs from the option table.\n"
                            "Run scripts/readme-options, or paste this block in its place:\n"
                         << want;
}

}  // namespace c1021OptionsDocTest
