// How the external process splits a line's arguments at its redirection
// operators (only operators outside double quotes redirect), and how it
// expands wildcard words.
#include "nsCompo/cExtProc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pfCmdLine.h"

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

// Wildcard words against the working directory (a scratch directory of the
// case's own process).
namespace wildcards {

namespace fs = std::filesystem;
using tWords = std::vector<std::string>;

struct tWildCase {
  const char* name;
  const char* line;
  tWords words;  // what the child gets
};

const tWildCase kWildCases[] = {
    {"sorted matches", "grep -n ORA- *.log", {"grep", "-n", "ORA-", "a.log", "b.log", "z.log"}},
    {"question mark and set", "cat ?.log [ab].txt", {"cat", "a.log", "b.log", "z.log", "a.txt"}},
    {"quoted word kept", "grep \"*.log\" x*\"y\"", {"grep", "*.log", "x*y"}},
    {"word without a match kept", "ls *.none", {"ls", "*.none"}},
    {"pattern in the program word", "./run*.sh arg", {"./run1.sh", "./run2.sh", "arg"}},
    {"bracket alone", "test [ x ]", {"test", "[", "x", "]"}},
    {"directory part", "cat sub/*.log", {"cat", "sub/c.log"}},
    {"pattern in the directory part kept", "cat s*/c.log", {"cat", "s*/c.log"}},
    {"hidden names need a dot", "ls * .h*", {"ls", "a.log", "a.txt", "b.log", "run1.sh", "run2.sh", "sub", "z.log",
                                             ".hidden"}},
    {"escaped quote is no grouping", "ls \\\"*.log", {"ls", "\"*.log"}},
};

class Wildcards : public ::testing::TestWithParam<tWildCase> {};

TEST_P(Wildcards, ExpandAgainstTheWorkingDirectory) {
  const tWildCase& c = GetParam();
  char szTemplate[] = "/tmp/orv_wild_XXXXXX";
  ASSERT_NE(mkdtemp(szTemplate), nullptr);
  const fs::path dir = szTemplate;
  for (const char* n : {"z.log", "a.log", "b.log", "a.txt", "run2.sh", "run1.sh", ".hidden", "sub/c.log"}) {
    fs::create_directories((dir / n).parent_path());
    std::ofstream(dir / n) << "x";
  }
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  tWords v;
  std::vector<bool> q;
  pf::vSplitCommandLine(c.line, &v, &q);
  nsCompo::expandWildcards(&v, q);
  fs::current_path(old);
  fs::remove_all(dir);
  EXPECT_EQ(v, c.words) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Cases, Wildcards, ::testing::ValuesIn(kWildCases), [](const auto& i) {
  std::string s = i.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
});

}  // namespace wildcards
