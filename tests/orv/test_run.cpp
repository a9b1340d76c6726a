// orv's run loop: placeholders, parallelism and groups, comment lines,
// failures and ignored programs, and the status lines and log blocks.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>

#include "orvTest.h"

namespace runTest {

using namespace orvtest;

std::string child() { return childPath(); }

TEST(OrvRun, PlaceholdersOfTheCommandFileAndTheEnvironment) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "t") +
                               " %0 %1 %2 %12 %9 %orv_t_var% %ORV_T_VAR% %Orv_T_Var%x %nosuch var% %ORV_T_REC% 50%\n");
  tRun r = runOrv({"/c", "cmd.txt", "first", "second"}, s.dir, {"ORV_T_VAR=value", "ORV_T_REC=%1"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto v = records(rec);
  ASSERT_EQ(v.size(), 1u);
  const std::vector<std::string> vWant = {"--record", rec.string(), "--tag", "t",
                                          "cmd.txt",  "first",      "second", "first2",
                                          "%9",       "value",      "value",  "valuex",
                                          "%NOSUCH",  "VAR%",       "%1",     "50%"};
  EXPECT_EQ(v[0].args, vWant);
  EXPECT_TRUE(contains(r.out, "Reading \"cmd.txt\" with first, second.\n"));
}

TEST(OrvRun, WithoutSlashCTheDigitPlaceholdersStay) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "t") + " %0 %1\r\n");  // CR LF line ends too
  tRun r = runOrv({"cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto v = records(rec);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(v[0].args.end() - 2, v[0].args.end()), (std::vector<std::string>{"%0", "%1"}));
}

TEST(OrvRun, MultiplexedLinesReachButNeverExceedTheDegree) {
  tScratch s;
  const fs::path rec = s / "rec", gate = s / "gate";
  fs::create_directory(gate);
  std::string cmd;
  for (int i = 1; i <= 7; ++i)
    cmd += childLine(rec, "g" + std::to_string(i)) + " --gate " + gate.string() + " 3 --sleep 50\n";
  writeFile(s / "cmd.txt", cmd);
  tRun r = runOrv({"/pa", "3", "/m", child(), "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(gate / "max"), "3");  // three at once, never four
  // The same from the recorded times: at no start were more than 3 alive.
  auto v = records(rec);
  ASSERT_EQ(v.size(), 7u);
  size_t iMaxAlive = 0;
  for (auto& a : v) {
    size_t iAlive = 0;
    for (auto& b : v)
      if (b.start <= a.start && b.end > a.start) ++iAlive;
    iMaxAlive = std::max(iMaxAlive, iAlive);
  }
  EXPECT_EQ(iMaxAlive, 3u);
  EXPECT_FALSE(contains(r.out, "Waiting."));  // one program: no barrier
  for (auto& a : v) EXPECT_EQ(a.pgid, a.pid) << "each child leads a process group of its own";
}

TEST(OrvRun, ProgramsNotMultiplexedRunOneAfterAnother) {
  tScratch s;
  const fs::path rec = s / "rec", gate = s / "gate";
  fs::create_directory(gate);
  std::string cmd;
  for (int i = 1; i <= 4; ++i)
    cmd += childLine(rec, "n" + std::to_string(i)) + " --gate " + gate.string() + " 1 --sleep 20\n";
  writeFile(s / "cmd.txt", cmd);
  // Not in /m with a degree of 4, or in /m with a degree of 1.
  for (auto vArgs : {std::vector<std::string>{"/pa", "4", "cmd.txt"},
                     std::vector<std::string>{"/pa", "1", "/m", child(), "cmd.txt"}}) {
    fs::remove(rec);
    tRun r = runOrv(vArgs, s.dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(gate / "max"), "1");
    auto v = records(rec);
    ASSERT_EQ(v.size(), 4u);
    for (size_t i = 1; i < v.size(); ++i) EXPECT_GE(v[i].start, v[i - 1].end) << v[i].tag;
  }
}

TEST(OrvRun, AChangeOfProgramWaitsForTheGroupBeforeIt) {
  // sqlldr, sqlldr, sqlplus with /m sqlldr /pa 2: the first two together, the
  // third after both; then a group again.
  tScratch s;
  const fs::path rec = s / "rec", gate = s / "gate";
  fs::create_directory(gate);
  fs::create_directory(s / "bin");
  fs::create_symlink(child(), s / "bin" / "sqlldr");
  fs::create_symlink(child(), s / "bin" / "sqlplus");
  auto line = [&](const std::string& prog, const std::string& tag, const std::string& extra) {
    return prog + " --record " + rec.string() + " --tag " + tag + extra + "\n";
  };
  writeFile(s / "cmd.txt", line("sqlldr", "a", " --gate " + gate.string() + " 2 --sleep 100") +
                               line("sqlldr", "b", " --gate " + gate.string() + " 2 --sleep 100") +
                               line("sqlplus", "c", "") + line("sqlldr", "d", " --sleep 100") +
                               line("sqlldr", "e", " --sleep 100"));
  const char* szPath = getenv("PATH");
  tRun r = runOrv({"/pa", "2", "/m", "sqlldr", "/cso", "log.txt", "cmd.txt"}, s.dir,
                  {"PATH=" + (s / "bin").string() + ":" + (szPath ? szPath : "")});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(gate / "max"), "2");
  auto v = records(rec);
  ASSERT_EQ(v.size(), 5u);
  const tRecord *a = recordOf(v, "a"), *b = recordOf(v, "b"), *c = recordOf(v, "c"), *d = recordOf(v, "d");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_GE(c->start, a->end);
  EXPECT_GE(c->start, b->end);
  EXPECT_GE(d->start, c->end);
  // Two barriers: before sqlplus and before the second sqlldr group.
  auto vOut = lines(r.out);
  EXPECT_EQ(std::count(vOut.begin(), vOut.end(), "Waiting."), 1);
  EXPECT_EQ(std::count(vOut.begin(), vOut.end(), "Synchronized."), 1);
  auto itWait = std::find(vOut.begin(), vOut.end(), "Waiting.");
  auto itSync = std::find(vOut.begin(), vOut.end(), "Synchronized.");
  EXPECT_LT(itWait, itSync);
}

TEST(OrvRun, CommentLinesAreSkippedWithTheirNumbersKept) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", "REM first\n" + childLine(rec, "x") + "\nrem second\n\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  // Line 4 is empty: a program that cannot be started.
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "    2/   4 completed."));
  EXPECT_FALSE(contains(r.out, "   1/   4"));
  EXPECT_FALSE(contains(r.out, "   3/   4"));
  EXPECT_TRUE(contains(r.out, "could not spawn with rc=2.;  \n"));  // "; " and the empty line's " "
  // The line is named, with what to do.
  EXPECT_TRUE(contains(r.out, "Error - Line 4 of 4 could not be started: the line names no program. Remove the "
                              "empty line, or begin it with REM.\n"))
      << r.out;
  EXPECT_EQ(records(rec).size(), 1u);
  // "Rem" is no comment word: it is run as a program.
  writeFile(s / "cmd2.txt", "Rem x\n");
  tRun q = runOrv({"/cso", "log.txt", "cmd2.txt"}, s.dir);
  EXPECT_EQ(q.exitCode, 7);
  EXPECT_TRUE(contains(q.out, "[::FormatMessage()]: (rc=2) No such file or directory\n"));
  EXPECT_TRUE(contains(q.out, "could not spawn with rc=2.; Rem x\n"));
  EXPECT_TRUE(contains(q.out, "Error - Line 1 of 1 could not be started: \"Rem\" was not found or cannot be run. "
                              "Check the program's name and PATH.\n"))
      << q.out;
}

TEST(OrvRun, AFailedLineHaltsTheRun) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + " --out hello\n" + childLine(rec, "b") + " --exit 3\n" +
                               childLine(rec, "c") + "\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7);
  auto v = records(rec);
  EXPECT_TRUE(recordOf(v, "a"));
  EXPECT_TRUE(recordOf(v, "b"));
  EXPECT_FALSE(recordOf(v, "c"));  // no new line after the failure
  const std::string szB = childLine(rec, "b") + " --exit 3";
  EXPECT_TRUE(contains(r.out, "    2/   3 failed with rc=3."));
  EXPECT_TRUE(contains(r.out, "s elapsed.; " + szB + "\n"));
  auto vOut = lines(r.out);
  ASSERT_GE(vOut.size(), 4u);
  EXPECT_EQ(vOut[vOut.size() - 1], "Failed with an error.");
  EXPECT_EQ(vOut[vOut.size() - 2], "Continuation halt.");
  EXPECT_EQ(vOut[vOut.size() - 3].rfind("Processing took ", 0), 0u);
  EXPECT_TRUE(contains(r.out, "See also the log \"log.txt\".\n"));
  // The log has one block per child that ran.
  EXPECT_EQ(readFile(s / "log.txt"), "[   1/   3] " + childLine(rec, "a") + " --out hello\r\nhello\n[   1/   3] " +
                                         childLine(rec, "a") + " --out hello\r\n[   2/   3] " + szB + "\r\n[   2/   3] " +
                                         szB + "\r\n");
}

TEST(OrvRun, EmptyItemsOfTheListsMatchNoEmptyLine) {
  tScratch s;
  writeFile(s / "cmd.txt", "\n" + child() + "\n");
  tRun r = runOrv({"/i", "a,,b,", "/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7) << r.out;  // the empty line is not ignored
  EXPECT_TRUE(contains(r.out, "Returned value from \"a,,b,\" will be ignored.\n"));
  EXPECT_FALSE(contains(r.out, "but ignored"));
}

TEST(OrvRun, IgnoredProgramsFailAndTheRunGoesOn) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + " --exit 1\n" + childLine(rec, "b") + "\n");
  tRun r = runOrv({"/i", "x," + child(), "/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "    1/   2 failed with rc=1, but ignored."));
  EXPECT_TRUE(contains(r.out, "    2/   2 completed."));
  EXPECT_FALSE(contains(r.out, "See also the log"));
  EXPECT_EQ(lastLine(r.out), "Completed successfully.");
}

TEST(OrvRun, AFailureAfterTheLastLineFailsTheRun) {
  // The last line runs on a worker and fails after it was submitted.
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + " --sleep 200 --exit 4\n");
  tRun r = runOrv({"/pa", "2", "/m", child(), "/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "    1/   1 failed with rc=4."));
  EXPECT_TRUE(contains(r.out, "\nContinuation halt.\nFailed with an error.\n"));
  EXPECT_TRUE(contains(r.out, "See also the log \"log.txt\".\n"));
}

TEST(OrvRun, StandardErrorJoinsTheBlockInOrder) {
  tScratch s;
  const fs::path rec = s / "rec";
  const std::string szLine = childLine(rec, "a") + " --out one --err two --out three --err four";
  writeFile(s / "cmd.txt", szLine + "\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(s / "log.txt"),
            "[   1/   1] " + szLine + "\r\none\ntwo\nthree\nfour\n[   1/   1] " + szLine + "\r\n");
}

TEST(OrvRun, WithoutSlashCsoTheLogIsTheDefaultFile) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + " --out x\n");
  tRun r = runOrv({"cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(readFile(s / "_stdout.log"), "\r\nx\n[   1/   1] "));
}

TEST(OrvRun, EachChildWritesOneWholeBlock) {
  tScratch s;
  std::string cmd;
  for (int i = 1; i <= 6; ++i) cmd += child() + " --tag c" + std::to_string(i) + " --chatty 5 20 --bytes 64000\n";
  writeFile(s / "cmd.txt", cmd);
  tRun r = runOrv({"/pa", "6", "/m", child(), "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Each block: the opening line, 20 chat lines, the bytes, the closing line,
  // with no line of another block in between.
  auto v = lines(readFile(s / "log.txt"));
  size_t i = 0, iBlocks = 0;
  while (i < v.size()) {
    ASSERT_EQ(v[i].rfind("[", 0), 0u) << i;
    const std::string szTag = v[i].substr(0, 11);
    size_t j = i + 1;
    for (int k = 0; k < 20; ++k, ++j) ASSERT_EQ(v[j], "chat " + std::to_string(k)) << szTag;
    while (j < v.size() && v[j].rfind("[", 0) != 0) ++j;
    ASSERT_LT(j, v.size());
    EXPECT_EQ(v[j], v[i]);  // the same tag and line close the block
    i = j + 1;
    ++iBlocks;
  }
  EXPECT_EQ(iBlocks, 6u);
}

TEST(OrvRun, PriorityClassesBecomeNiceValues) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + " --nice nice.txt\n");
  const int iOwn = getpriority(PRIO_PROCESS, 0);
  const struct {
    const char* szClass;
    int iNice;
  } cases[] = {{"IDLE", 19}, {"BELOW_NORMAL", 10}, {"NORMAL", iOwn}};
  for (auto& c : cases) {
    fs::remove(s / "nice.txt");
    tRun r = runOrv({"/pc", c.szClass, "/cso", "log.txt", "cmd.txt"}, s.dir);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile(s / "nice.txt"), std::to_string(c.iNice)) << c.szClass;
  }
}

TEST(OrvRun, MinimumIntervalSpacesTheStarts) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + "\n" + childLine(rec, "b") + "\n");
  tRun r = runOrv({"/mi", "300", "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto v = records(rec);
  ASSERT_EQ(v.size(), 2u);
  // The pause follows each line (a lower bound, not a speed).
  EXPECT_GE(recordOf(v, "b")->start - recordOf(v, "a")->end, 300LL * 1000000);
}

}  // namespace runTest
