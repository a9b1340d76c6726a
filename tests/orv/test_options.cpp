// orv's command line: the usage text, every switch's echo, and the exact
// message and exit code of every option and path error.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvTest.h"

namespace {

using namespace orvtest;

TEST(OrvOptions, NoArgumentShowsUsageAndSucceeds) {
  tScratch s;
  tRun r = runOrv({}, s.dir);
  EXPECT_EQ(r.exitCode, 0);
  auto v = lines(r.out);
  ASSERT_GE(v.size(), 57u);
  EXPECT_EQ(v[0].rfind("orv version ", 0), 0u) << v[0];
  EXPECT_EQ(v[2], "Usage:");
  EXPECT_EQ(v[3], "  orv     [/pa integer_as_parallel_degree]");
  EXPECT_EQ(v[14], "          <cmd_file_name|/c cmd_file_name [arg1[ arg2][ arg3]...]>");
  // The parallel degree's default: without /pa one line runs at a time.
  EXPECT_TRUE(contains(r.out, "  integer_as_parallel_degree:\n         Write a integer value what is more than 0.\n"
                              "         If omitted, it is assumed that 1 is specified: one line runs at a time.\n"));
  // The minimum interval is read in milliseconds, and the text says so.
  EXPECT_TRUE(contains(r.out, "         Specify a value of the time interval in milliseconds to submit the next "
                              "external command, \n         in the range 0 to 600000. If omitted,"));
  EXPECT_EQ(v[v.size() - 3],
            "  orv /pa 4 /pc IDLE /sw 1 /m \"sqlldr\" /i \"findstr\" /d \"output\" /c _make.bat \"arg1\" \"arg2\"");
  EXPECT_EQ(v[v.size() - 2], "");
  EXPECT_EQ(v.back(), "Completed successfully.");
  // The trace stays in its temporary file, and it holds no usage text.
  const fs::path tmp = temporaryTrace(s.dir);
  ASSERT_FALSE(tmp.empty());
  std::string tr = readFile(tmp);
  EXPECT_TRUE(contains(tr, "] Completed successfully.\n"));
  EXPECT_TRUE(contains(tr, "] " + v[0] + "\n"));
  EXPECT_FALSE(contains(tr, "Usage:"));
  EXPECT_TRUE(contains(tr, "] This file name is " + tmp.string()));
  EXPECT_EQ(r.err, "See also a trace on " + tmp.string() + "\n");
}

// Every line of vWant is a whole line of the text, in this order (other
// lines, such as the statistics of a run that had begun, may lie between).
bool linesInOrder(const std::string& szText, const std::vector<std::string>& vWant) {
  auto v = lines(szText);
  auto it = v.begin();
  for (const auto& w : vWant) {
    it = std::find(it, v.end(), w);
    if (it == v.end()) return false;
    ++it;
  }
  return true;
}

struct tCase {
  std::vector<std::string> vArgs;
  int iExit;
  std::vector<std::string> vLines;  // consecutive lines of the console output
};

TEST(OrvOptions, ErrorsWithTheirMessagesAndCodes) {
  tScratch s;
  writeFile(s / "c.txt", "");
  fs::create_directory(s / "adir");
  const tCase cases[] = {
      {{"/pa", "0", "c.txt"}, 5, {"Parallel degree is 0.", "Error - Expected value for the parallelism is more than 0."}},
      {{"/pa", "4x", "c.txt"}, 5, {"Parallel degree is 4x.", "Error - Expected value for the parallelism is more than 0."}},
      {{"/pa", "abc", "c.txt"}, 5, {"Error - Expected value for the parallelism is more than 0."}},
      {{"/pa", "99999999999", "c.txt"}, 5, {"Error - Expected value for the parallelism is more than 0."}},
      {{"--parallelism", "-3", "c.txt"}, 5, {"Parallel degree is -3.", "Error - Expected value for the parallelism is more than 0."}},
      {{"/pc", "idle", "c.txt"}, 5,
       {"Processes will run with idle priority class.", "Error - Expected value for the Priority Class choose one ",
        "among NORMAL,IDLE,HIGH,REALTIME,BELOW_NORMAL and ABOVE_NORMAL."}},
      {{"/sw", "12", "c.txt"}, 5,
       {"Show window mode is 12.", "Error - Expected value for the Show Window Mode (see WinUser.h) is between 0 and 11."}},
      {{"-SW", "-1", "c.txt"}, 5, {"Error - Expected value for the Show Window Mode (see WinUser.h) is between 0 and 11."}},
      {{"/mi", "600001", "c.txt"}, 5,
       {"Minimum interval is 600001 msec.",
        "Error - Expected the minimum interval to be specified in the range 0-600000. Actually 600001 specified."}},
      {{"/MI", "-1", "c.txt"}, 5,
       {"Error - Expected the minimum interval to be specified in the range 0-600000. Actually -1 specified."}},
      {{"/mi", "1s", "c.txt"}, 5,
       {"Minimum interval is 1s msec.",
        "Error - Expected the minimum interval to be specified in the range 0-600000. Actually 1s specified."}},
      {{"/cto", "abc", "c.txt"}, 5,
       {"It is abc second(s) as waiting for STDOUT until timeout.",
        "Error - Expected value for the timeout is an integer. Actually abc specified."}},
      {{"/cto", "1.5", "c.txt"}, 5, {"Error - Expected value for the timeout is an integer. Actually 1.5 specified."}},
      // /Pa is no switch: it becomes the command file, and 4 is left over.
      {{"/Pa", "4"}, 5, {"Reading \"/Pa\".", "Error - Command includes a not available switch. Specified [4]."}},
      {{"c.txt", "/pa"}, 5, {"Error - Too few parameters. Specified [/pa]."}},
      {{"/pa", "/pc", "HIGH", "c.txt"}, 5, {"Error - Too few parameters. Specified [/pa]."}},
      {{"/pa", "2", "c.txt", "/pa", "3"}, 5,
       {"Parallel degree is 2.", "Reading \"c.txt\".", "Error - Command includes a not available switch. Specified [/pa]."}},
      {{"/c"}, 5, {"Error - Too few parameters. Specified [/c]."}},
      {{"c.txt", "d.txt"}, 5, {"Reading \"c.txt\".", "Error - Command includes a not available switch. Specified [d.txt]."}},
      {{"/pa", "2"}, 7, {"Parallel degree is 2.", "Error - Specify the command file."}},
      {{"/d", "nosuchdir", "c.txt"}, 5,
       {"Startup directory is \"nosuchdir\".", "Reading \"c.txt\".", "Error - Failed to change the startup directory. "}},
      {{"nosuch.txt"}, 5, {"Error - nosuch.txt does not exists on the " + s.dir.string()}},
      {{"/trc", "/no/such/dir/t.log", "c.txt"}, 5, {"Error - Specified invalid path. /no/such/dir/t.log"}},
      {{"/cso", "/no/such/dir/o.log", "c.txt"}, 6,
       {"Error - \"/no/such/dir/o.log\" doesn't exist or the name is invalid."}},
      {{"adir"}, 6, {"Error - \"adir\" doesn't exist or the name is invalid."}},
      {{"/csi", "@nosuch.cred", "c.txt"}, 6,
       {"Decrypted string will be read from \"@nosuch.cred\".", "Error - Failed to invoke the Credential Reader."}},
  };
  for (const tCase& c : cases) {
    std::string szArgs;
    for (auto& a : c.vArgs) szArgs += a + " ";
    tRun r = runOrv(c.vArgs, s.dir);
    EXPECT_EQ(r.exitCode, c.iExit) << szArgs << "\n" << r.out;
    EXPECT_TRUE(linesInOrder(r.out, c.vLines)) << szArgs << "\n" << r.out;
    EXPECT_EQ(lastLine(r.out), "Failed with an error.") << szArgs;
    // The message goes to the console only; the final line to the trace too.
    std::string tr;
    for (auto& e : fs::directory_iterator(s.dir))
      if (e.path().filename().string().rfind("_", 0) == 0 && e.path().extension() == ".log")
        tr += readFile(e.path());
    EXPECT_TRUE(contains(tr, "] Failed with an error.\n")) << szArgs;
    EXPECT_FALSE(contains(tr, c.vLines.back())) << szArgs;
    for (auto& e : fs::directory_iterator(s.dir))
      if (e.path().filename().string().rfind("_", 0) == 0) fs::remove(e.path());
  }
}

TEST(OrvOptions, AcceptedLimitsRunAnEmptyFile) {
  tScratch s;
  writeFile(s / "c.txt", "");
  const std::vector<std::vector<std::string>> cases = {
      {"/sw", "11", "c.txt"}, {"/sw", "0", "c.txt"},    {"/mi", "0", "c.txt"},
      {"/mi", "600000", "c.txt"}, {"/cto", "0", "c.txt"}, {"/cto", "-5", "c.txt"},
      {"/pc", "REALTIME", "c.txt"}, {"-pa", "+7", "c.txt"},
  };
  for (auto& a : cases) {
    tRun r = runOrv(a, s.dir);
    EXPECT_EQ(r.exitCode, 0) << a[0] << " " << a[1] << "\n" << r.out;
    EXPECT_EQ(lastLine(r.out), "Completed successfully.");
  }
}

TEST(OrvOptions, EverySwitchIsEchoedToConsoleAndTrace) {
  tScratch s;
  fs::create_directory(s / "sub");
  writeFile(s / "sub" / "cmd.txt", "");
  tRun r = runOrv({"/pa", "3", "/pc", "BELOW_NORMAL", "/sw", "1", "/m", "a,b", "/i", "c", "/d", "sub", "/csi",
                   "scott/tiger@db", "/cso", "o.log", "/cto", "5", "/trc", "t.log", "/mi", "0", "/c", "cmd.txt", "x",
                   "y"},
                  s.dir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> vEcho = {
      "Parallel degree is 3.",
      "Processes will run with BELOW_NORMAL priority class.",
      "Show window mode is 1.",
      "\"a,b\" will be executed in parallel.",
      "Returned value from \"c\" will be ignored.",
      "Startup directory is \"sub\".",
      "The string \"**************\" will send to each child stdin.",
      "STDOUT from child processes will be stored to \"o.log\".",
      "It is 5 second(s) as waiting for STDOUT until timeout.",
      "Minimum interval is 0 msec.",
      "Reading \"cmd.txt\" with x, y.",
  };
  auto vOut = lines(r.out);
  ASSERT_GE(vOut.size(), 2 + vEcho.size());
  EXPECT_EQ(std::vector<std::string>(vOut.begin() + 2, vOut.begin() + 2 + vEcho.size()), vEcho);
  // The trace was moved to /trc's name in the start-up directory.
  auto vTrace = withoutHeaders(lines(readFile(s / "sub" / "t.log")));
  for (auto& l : vEcho) EXPECT_NE(std::find(vTrace.begin(), vTrace.end(), l), vTrace.end()) << l;
  // The secret is never shown.
  EXPECT_FALSE(contains(r.out, "tiger"));
  EXPECT_FALSE(contains(readFile(s / "sub" / "t.log"), "tiger"));
}

TEST(OrvOptions, DoubleDashAliasesAndFirstAliasInSetOrderDecides) {
  tScratch s;
  writeFile(s / "c.txt", "");
  // Both -pa and /pa given: "-pa" sorts before "/pa", so it is taken; /pa
  // is left over in front and becomes the command file, and 2 is refused.
  tRun r = runOrv({"/pa", "2", "-pa", "3", "c.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(contains(r.out, "Parallel degree is 3.\nReading \"/pa\".\n"));
  EXPECT_TRUE(contains(r.out, "Error - Command includes a not available switch. Specified [2].\n"));
  tRun q = runOrv({"--priorityclass", "HIGH", "--showwindow", "3", "--command_string", "c.txt"}, s.dir);
  EXPECT_EQ(q.exitCode, 0) << q.out;
  EXPECT_TRUE(contains(q.out, "Processes will run with HIGH priority class.\nShow window mode is 3.\nReading \"c.txt\".\n"));
}

}  // namespace
