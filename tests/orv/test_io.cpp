// What reaches and leaves orv's children and where orv writes: redirections,
// the /csi text, the silence time-out, the start-up directory, the trace
// file with its headers and performance statistics.
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "orvTest.h"

namespace {

using namespace orvtest;

// Drives orv from outside: a test fills a scratch directory with a command file and any inputs,
// runs orv there with its switches, and then compares the exit code, console output, log and trace
// with exact texts. The child program's own switches make it print, read its input, sleep or stay
// alive, so the command line fixes what must appear and where. The log and trace are read only
// after the run has returned.
std::string child() { return childPath(); }

TEST(OrvIo, OutputRedirectionTruncatesOrAppends) {
  tScratch s;
  // The old content makes truncation visible: ">" has to drop it, and ">>" has to keep the "one"
  // written just before.
  writeFile(s / "a.out", "old\n");
  writeFile(s / "cmd.txt", child() + " --out one > a.out\n" + child() + " --out two --err oops >>a.out\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(s / "a.out"), "one\ntwo\n");
  // The blocks hold the command lines (cut at the operator) and no output;
  // standard error still reaches the block.
  EXPECT_EQ(readFile(s / "log.txt"), "[   1/   2] " + child() + " --out one \r\n[   1/   2] " + child() +
                                         " --out one > a.out\r\n[   2/   2] " + child() + " --out two --err oops \r\n" +
                                         "oops\n[   2/   2] " + child() + " --out two --err oops >>a.out\r\n");
  // The cut falls at the operator itself, so the blank before ">" stays at the end of the line.
  EXPECT_TRUE(contains(traceOf(s.dir), "    1/   2 Attempting to run...        : " + child() + " --out one \n"));
}

TEST(OrvIo, InputRedirectionReadsTheFile) {
  tScratch s;
  writeFile(s / "in.txt", "from the file\n");
  // The arguments end at the first operator: neither "<" nor the file name
  // reaches the program, and an output operator after it works as well.
  writeFile(s / "cmd.txt", child() + " --stdin < in.txt > out.txt\n");
  // The /csi text differs from the file's content, so the check on out.txt also shows that "<"
  // takes precedence over /csi.
  tRun r = runOrv({"/csi", "not-for-this-one", "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(readFile(s / "out.txt"), "stdin:[from the file\n]\n");
}

TEST(OrvIo, MissingRedirectionFilesHaltTheRun) {
  tScratch s;
  writeFile(s / "cmd.txt", child() + " --stdin < nosuch.txt\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_TRUE(contains(r.out, "File:nosuch.txt could not open.\n"));
  EXPECT_TRUE(contains(r.out, "[::FormatMessage()]: (rc=2) No such file or directory\n"));
  EXPECT_TRUE(contains(r.out, "Can not open the file for stdin.\n"));
  // A missing output file would simply be created; only a missing directory makes this open fail.
  writeFile(s / "cmd.txt", child() + " --out x > nosuchdir/out.txt\n");
  r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_TRUE(contains(r.out, "File:nosuchdir/out.txt could not open.\n"));
  EXPECT_TRUE(contains(r.out, "Can not open the file for stdout.\n"));
}

TEST(OrvIo, ChildInputTextAndItsEnd) {
  tScratch s;
  // Two identical lines, so the same text must turn up twice in the log.
  writeFile(s / "cmd.txt", child() + " --stdin\n" + child() + " --stdin\n");
  tRun r = runOrv({"/csi", "scott/tiger@orcl", "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Each child gets the text and then the end of its input.
  const std::string szLog = readFile(s / "log.txt");
  // The child sees a line end that the /csi argument did not have: orv adds it.
  size_t iFirst = szLog.find("stdin:[scott/tiger@orcl\n]\n");
  ASSERT_NE(iFirst, std::string::npos) << szLog;
  EXPECT_NE(szLog.find("stdin:[scott/tiger@orcl\n]\n", iFirst + 1), std::string::npos);
  // The mask has 16 stars, as the text has 16 characters.
  EXPECT_TRUE(contains(r.out, "The string \"****************\" will send to each child stdin.\n"));
  // Searching for one part of the text also catches a partial leak.
  EXPECT_FALSE(contains(r.out, "tiger"));
  EXPECT_FALSE(contains(traceOf(s.dir), "tiger"));
  // Without /csi the input ends at once.
  tRun q = runOrv({"/cso", "log2.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(q.exitCode, 0) << q.out;
  EXPECT_TRUE(contains(readFile(s / "log2.txt"), "\r\nstdin:[]\n["));
}

TEST(OrvIo, SilentChildIsEndedChattyChildIsNot) {
  tScratch s;
  const fs::path rec = s / "rec";
  // The first child writes for longer in total than the time-out allows, so a limit on the whole
  // run time would fail here; each output has to restart the wait.
  writeFile(s / "cmd.txt", childLine(rec, "chatty") + " --chatty 200 12\n" + childLine(rec, "silent") +
                               " --out before --pidfile " + (s / "pid").string() + " --grandchild " +
                               (s / "gpid").string() + " --forever\n");
  tRun r = runOrv({"/cto", "1", "/cso", "log.txt", "cmd.txt"}, s.dir);
  EXPECT_EQ(r.exitCode, 7) << r.out;
  EXPECT_TRUE(contains(r.out, "    1/   2 completed."));  // 2.4 s, never 1 s silent
  EXPECT_TRUE(contains(r.out, "\nError - Time-out of the waiting for output from the child process.\n"));
  // 4294967294 is -2 shown as an unsigned 32-bit number (4294967296 - 2).
  EXPECT_TRUE(contains(r.out, "    2/   2 failed with rc=4294967294."));
  EXPECT_TRUE(dead(std::stoi(readFile(s / "pid"))));
  // The grandchild must be gone too: ending only the direct child is not enough.
  EXPECT_TRUE(dead(std::stoi(readFile(s / "gpid"))));
  // What it wrote before it fell silent is kept in its block.
  EXPECT_TRUE(contains(readFile(s / "log.txt"), "--forever\r\nbefore\n[   2/   2] "));
}

TEST(OrvIo, StartupDirectoryHoldsTraceAndLog) {
  tScratch s;
  fs::create_directory(s / "work");
  writeFile(s / "work" / "cmd.txt", child() + " --out hi\n");
  // cmd.txt exists only in work, so it is found only if orv changes directory before opening it.
  // Without /cso the log takes its default name.
  tRun r = runOrv({"/d", "work", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(fs::exists(s / "work" / "_stdout.log"));
  char szName[32];
  // The process id is padded to five digits, so 812 gives _orv_00812.log; a longer id is written
  // in full.
  snprintf(szName, sizeof szName, "_orv_%05d.log", static_cast<int>(r.pid));
  EXPECT_TRUE(fs::exists(s / "work" / szName)) << szName;
  // The temporary trace of the directory orv started in was moved away.
  EXPECT_EQ(temporaryTrace(s.dir), fs::path());
  EXPECT_EQ(r.err, "See also a trace on " + (s / "work" / szName).string() + "\n");
}

TEST(OrvIo, TracePathAsDirectoryOrFileReplacingAnOldOne) {
  tScratch s;
  fs::create_directory(s / "traces");
  writeFile(s / "cmd.txt", child() + "\n");
  // The path is an existing directory, so the trace keeps its default name inside it.
  tRun r = runOrv({"/trc", "traces", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  char szName[32];
  snprintf(szName, sizeof szName, "_orv_%05d.log", static_cast<int>(r.pid));
  EXPECT_TRUE(fs::exists(s / "traces" / szName));

  writeFile(s / "traces" / "my.log", "an old trace that must go\n");
  // No directory has this name, so the path is taken as the trace file itself.
  r = runOrv({"/trc", "traces/my.log", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string tr = readFile(s / "traces" / "my.log");
  EXPECT_FALSE(contains(tr, "an old trace"));
  // The lines written before the move are in it, and those after.
  EXPECT_TRUE(contains(tr, "] Reading \"cmd.txt\".\n"));
  EXPECT_TRUE(contains(tr, "] Completed successfully.\n"));
  // The path was given relative to the start directory but is reported in full.
  EXPECT_TRUE(contains(tr, "] This file name is " + (s / "traces" / "my.log").string() + "\n"));
}

TEST(OrvIo, TraceHeadersModulesAndPerformanceStatistics) {
  tScratch s;
  writeFile(s / "cmd.txt", "REM nothing\n" + child() + " --out a\n" + child() + " --sleep 10\n");
  tRun r = runOrv({"/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  auto v = lines(traceOf(s.dir));
  ASSERT_FALSE(v.empty());
  const std::regex rxHeader(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [0-9a-f]{4}:[0-9a-f]{4}\] .*)");
  char szPid[8];
  // Only the low 16 bits of the process id fit the four hex digits: 70000 is 0x11170 and shows as
  // 1170.
  snprintf(szPid, sizeof szPid, "%04x", static_cast<unsigned>(r.pid) & 0xFFFFu);
  for (auto& l : v) {
    EXPECT_TRUE(std::regex_match(l, rxHeader)) << l;
    // The id starts at offset 25: bracket 1, date 10, blank 1, time with milliseconds 12, blank 1.
    EXPECT_EQ(l.substr(25, 4), szPid) << l;
  }
  auto t = withoutHeaders(v);
  // Gives the index of the first equal line, or t.size() if there is none; the ASSERT_LT checks
  // below must therefore come before any indexing.
  auto find = [&](const std::string& x) { return std::find(t.begin(), t.end(), x) - t.begin(); };
  const long iModules = find("Modules are:");
  ASSERT_LT(iModules, static_cast<long>(t.size()));
  EXPECT_TRUE(std::regex_match(t[iModules + 1], std::regex(R"(^   0: /.*orv$)"))) << t[iModules + 1];
  const long iStats = find("Performance statistics:");
  // The heading is followed by three command lines and the total, so index iStats + 4 must exist.
  ASSERT_LT(iStats + 4, static_cast<long>(t.size()));
  const std::regex rxSecs(R"(^ *\d+\.\d{3}s elapsed : )");
  // A REM line starts no child but still gets its own entry, with zero time.
  EXPECT_EQ(t[iStats + 1], "   0.000s elapsed : REM nothing");
  EXPECT_TRUE(std::regex_search(t[iStats + 2], rxSecs));
  EXPECT_TRUE(contains(t[iStats + 2], "s elapsed : " + child() + " --out a"));
  EXPECT_TRUE(contains(t[iStats + 3], "s elapsed : " + child() + " --sleep 10"));
  EXPECT_TRUE(std::regex_match(t[iStats + 4], std::regex(R"(^ *\d+\.\d{3}s elapsed : \(TOTAL\)$)")));
  EXPECT_TRUE(contains(traceOf(s.dir), "]     2/   3 completed."));
  // The console's counter line.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\nProcessing took \d+\.\d{3} second\(s\) and repeat 2 time\(s\)\.\n)")));
}

}  // namespace

namespace {

// A copy of orv with a stand-in credential tool beside it: the tool lies in
// the program's own directory.
TEST(OrvIo, CredentialFileGivesTheChildInput) {
  tScratch s;
  fs::create_directory(s / "bin");
  // Running the copy makes bin the program's own directory, so the tool written there is the one
  // found.
  fs::copy_file(orvPath(), s / "bin" / "orv");
  // The script exits with 2 unless called as "/f file /inv" with an existing file. It prints a
  // banner and a label line before the text, so orv has to pick out the right line.
  writeFile(s / "bin" / "lockbox",
            "#!/bin/sh\n"
            "[ \"$1\" = /f ] && [ \"$3\" = /inv ] && [ -f \"$2\" ] || exit 2\n"
            "echo 'some banner'\n"
            "printf 'Coonect string is:\\r\\n%s\\r\\n' \"$(cat \"$2\")\"\n");
  // The script needs its execute permission before orv can start it.
  fs::permissions(s / "bin" / "lockbox", fs::perms::owner_all);
  writeFile(s / "cred.txt", "scott/tiger@orcl");
  writeFile(s / "cmd.txt", childPath() + " --stdin\n");
  tRun r = runOrvAt((s / "bin" / "orv").string(), {"/csi", "@cred.txt", "/cso", "log.txt", "cmd.txt"}, s.dir);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Decrypted string will be read from \"@cred.txt\".\n"));
  // The banner, the label and the carriage return are gone; the child gets just the text and one
  // line end.
  EXPECT_TRUE(contains(readFile(s / "log.txt"), "\r\nstdin:[scott/tiger@orcl\n]\n["));
  EXPECT_FALSE(contains(r.out, "tiger"));
  EXPECT_FALSE(contains(traceOf(s.dir), "tiger"));
}

}  // namespace
