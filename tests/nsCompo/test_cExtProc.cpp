// How the external process splits a line's arguments at its redirection
// operators: only operators outside double quotes redirect.
#include "nsCompo/cExtProc.h"

#include <gtest/gtest.h>

namespace {

using nsCompo::parseRedirections;
using nsCompo::tRedirections;

struct tCase {
  const char* name;
  const char* arguments;
  const char* command;  // the arguments the program gets
  const char* input;    // nullptr: no input redirection
  const char* output;   // nullptr: no output redirection
  bool append;
};

const tCase kCases[] = {
    {"no operator", "-c x", "-c x", nullptr, nullptr, false},
    {"output", "--out a > a.txt", "--out a ", nullptr, "a.txt", false},
    {"append without blank", "--out a >>a.txt", "--out a ", nullptr, "a.txt", true},
    {"input then output", "--stdin < in.txt > out.txt", "--stdin ", "in.txt", "out.txt", false},
    {"output inside quotes", "-c \"echo hi > x.txt; exit 3\"", "-c \"echo hi > x.txt; exit 3\"", nullptr, nullptr,
     false},
    {"input inside quotes", "--out \"a < b\"", "--out \"a < b\"", nullptr, nullptr, false},
    {"stream operator inside quotes", "-c \"echo x >&2\"", "-c \"echo x >&2\"", nullptr, nullptr, false},
    {"quoted then outside", "--out \"1 > 2\" > out.txt", "--out \"1 > 2\" ", nullptr, "out.txt", false},
    {"escaped quote opens nothing", "--out \\\"a > b.txt", "--out \\\"a ", nullptr, "b.txt", false},
    {"escaped backslash before a quote", "--out \"a\\\\\" > b.txt", "--out \"a\\\\\" ", nullptr, "b.txt", false},
    {"quoted file name", "--out a > \"my file.txt\"", "--out a ", nullptr, "my file.txt", false},
};

class Redirections : public ::testing::TestWithParam<tCase> {};

TEST_P(Redirections, SplitAsTheCommandInterpreterWould) {
  const tCase& c = GetParam();
  const tRedirections r = parseRedirections(c.arguments);
  EXPECT_EQ(r.commandArguments, c.command);
  EXPECT_EQ(r.hasInput, c.input != nullptr);
  if (c.input) {
    EXPECT_EQ(r.inputName, c.input);
  }
  EXPECT_EQ(r.hasOutput, c.output != nullptr);
  if (c.output) {
    EXPECT_EQ(r.outputName, c.output);
  }
  EXPECT_EQ(r.append, c.append);
}

INSTANTIATE_TEST_SUITE_P(Cases, Redirections, ::testing::ValuesIn(kCases), [](const auto& i) {
  std::string s = i.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

}  // namespace
