// The README's table of the unload variables is the option table
// (kC1021Options) rendered, and its table of the query variables the query
// list's own table (kQueryVars): this test renders them and fails when a
// README block between its two marker lines differs, printing the block as
// it must read. scripts/readme-options pastes those blocks into the README.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qmTestKit.h"
#include "ulx/qmGetData/cC1021Options.h"
#include "ulx/qmGetData/qmQueryList.h"

namespace c1021OptionsDocTest {

const char kBegin[] = "<!-- unload variables: generated from the option table by scripts/readme-options -->";
const char kEnd[] = "<!-- end of the unload variables -->";
const char kQueryBegin[] = "<!-- query variables: generated from the query list's table by scripts/readme-options -->";
const char kQueryEnd[] = "<!-- end of the query variables -->";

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

// The README's block of the query variables: the query list's table.
std::string renderedQueryVars() {
  std::string s = std::string(kQueryBegin) + "\n\n| variable | value | unset |\n|---|---|---|\n";
  for (const tQueryVar& v : kQueryVars) s += "| " + code(v.szName) + " | " + v.szValue + " | " + v.szUnset + " |\n";
  return s + "\n" + kQueryEnd + "\n";
}

// The README's block between szBegin and the end of the line of szEnd
// (empty, with a failure, when the markers are not there once, in order).
std::string readmeBlock(const std::string& readme, const char* szBegin, const char* szEnd) {
  size_t b = readme.find(szBegin), e = readme.find(szEnd);
  if (b == std::string::npos || e == std::string::npos || e < b || readme.find(szBegin, b + 1) != std::string::npos) {
    ADD_FAILURE() << "the README holds the marker lines once, in order: " << szBegin << " ... " << szEnd;
    return "";
  }
  size_t eLine = readme.find('\n', e);
  return readme.substr(b, (eLine == std::string::npos ? readme.size() : eLine + 1) - b);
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

// The README holds each rendered block once, as it renders today.
TEST(C1021OptionsDoc, TheReadmeHoldsTheTableAsTheOptionTableRendersIt) {
  const std::string readme = qmtest::readFile(std::string(QM_TEST_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty()) << "README.md of the source tree";
  const std::string want = rendered();
  EXPECT_EQ(readmeBlock(readme, kBegin, kEnd), want)
      << "The README's table of the unload variables differs from the option table.\n"
         "Run scripts/readme-options, or paste this block in its place:\n"
      << want;
  const std::string wantQuery = renderedQueryVars();
  EXPECT_EQ(readmeBlock(readme, kQueryBegin, kQueryEnd), wantQuery)
      << "The README's table of the query variables differs from the query list's table.\n"
         "Run scripts/readme-options, or paste this block in its place:\n"
      << wantQuery;
}

// The query list reads its variables only through its table, so that the
// table, and the README with it, cannot miss one: its source names no
// variable in a read of its own.
TEST(C1021OptionsDoc, TheQueryListReadsItsVariablesThroughItsTable) {
  const std::string src = qmtest::readFile(std::string(QM_TEST_SOURCE_DIR) + "/ulx/qmGetData/qmQueryList.cpp");
  ASSERT_FALSE(src.empty());
  EXPECT_EQ(src.find("szEnv(\""), std::string::npos) << "a variable read by name: add it to kQueryVars";
  for (const tQueryVar& v : kQueryVars) {
    SCOPED_TRACE(v.szName);
    EXPECT_FALSE(std::string(v.szValue).empty());
    EXPECT_EQ(std::string(v.szValue).find('|'), std::string::npos);
    EXPECT_EQ(std::string(v.szUnset).find('|'), std::string::npos);
    // Not a row of the option table too: one variable, one description.
    for (const tC1021Option& o : kC1021Options) EXPECT_STRNE(o.szName, v.szName);
  }
}

}  // namespace c1021OptionsDocTest
