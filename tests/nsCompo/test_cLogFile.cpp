// The log file: whole blocks from several threads, its failure messages and
// the closing hint after a failure.
#include "nsCompo/cLogStream.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "nsCompo/cException.h"
#include "qmTestKit.h"

namespace {

using namespace nsCompo;
namespace fs = std::filesystem;

TEST(LogFile, BlocksFromManyThreadsStayWhole) {
  qmtest::tScratch oDir("nsCompo");
  const fs::path p = oDir / "log.txt";
  {
    cLogFile log(p.string());
    std::vector<std::thread> v;
    for (int t = 0; t < 8; ++t)
      v.emplace_back([&log, t] {
        for (int i = 0; i < 50; ++i) {
          std::string b = "[" + std::to_string(t) + "]\r\n";
          for (int k = 0; k < 100; ++k) b += std::to_string(t) + std::string(200, 'a' + t) + "\n";
          log.write(b + "[" + std::to_string(t) + "]\r\n");
        }
      });
    for (auto& th : v) th.join();
    testing::internal::CaptureStdout();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no failure: no hint
  std::ifstream f(p);
  std::string l;
  int iBlocks = 0;
  while (std::getline(f, l)) {
    ASSERT_EQ(l.front(), '[');
    const char c = l[1];
    for (int k = 0; k < 100; ++k) {
      ASSERT_TRUE(std::getline(f, l));
      ASSERT_EQ(l, std::string(1, c) + std::string(200, 'a' + (c - '0')));
    }
    ASSERT_TRUE(std::getline(f, l));
    ASSERT_EQ(l, std::string("[") + c + "]\r");
    ++iBlocks;
  }
  EXPECT_EQ(iBlocks, 400);
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::others_read, fs::perms::none);
}

TEST(LogFile, FailureHintAndOpenFailure) {
  qmtest::tScratch oDir("nsCompo");
  const fs::path& dir = oDir.dir;
  testing::internal::CaptureStdout();
  {
    cLogFile log((dir / "l.txt").string());
    log.setValue(1);
    EXPECT_EQ(log.stream(), (dir / "l.txt").string());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "See also the log \"" + (dir / "l.txt").string() + "\".\n");
  try {
    cLogFile bad((dir / "no" / "l.txt").string());
    FAIL();
  } catch (const cFileCouldNotOpen& e) {
    EXPECT_EQ(e.message(), "Error - \"" + (dir / "no" / "l.txt").string() + "\" doesn't exist or the name is invalid.");
  }
}

TEST(LogFile, AFullDiskIsAFailureNotALoss) {
  if (!fs::exists("/dev/full")) QM_SKIP_UNLESS_CI("no /dev/full");
  cLogFile log("/dev/full");
  testing::internal::CaptureStdout();
  EXPECT_THROW(log.write("block\r\n"), cFileCouldNotOpen);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("(rc=112)"), std::string::npos);
}

TEST(LogFile, ABlockInPiecesFromManyThreadsStaysWhole) {
  qmtest::tScratch oDir("nsCompo");
  const fs::path p = oDir / "log.txt";
  {
    cLogFile log(p.string());
    std::vector<std::thread> v;
    for (int t = 0; t < 4; ++t)
      v.emplace_back([&log, t] {
        const std::string szHead = "[" + std::to_string(t) + "]\r\n", szBody(5000, 'a' + t);
        for (int i = 0; i < 50; ++i) log.writeParts({szHead, szBody, szBody, szHead});
      });
    for (auto& th : v) th.join();
  }
  const std::string szText = qmtest::readFile(p);
  ASSERT_EQ(szText.size(), 4u * 50 * (2 * 5 + 10000));
  // Every block is its four pieces in a row.
  for (size_t i = 0; i < szText.size();) {
    const char t = szText[i + 1];
    const std::string szHead = std::string("[") + t + "]\r\n";
    const std::string szBlock = szHead + std::string(10000, static_cast<char>('a' + (t - '0'))) + szHead;
    ASSERT_EQ(szText.compare(i, szBlock.size(), szBlock), 0) << "at " << i;
    i += szBlock.size();
  }
}

TEST(LogFile, AnExistingFileBecomesOwnerOnlyAndALinkIsRefused) {
  qmtest::tScratch oDir("nsCompo");
  const fs::path p = oDir / "log.txt", target = oDir / "target", link = oDir / "link.txt";
  qmtest::writeFile(p, "old");
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  { cLogFile log(p.string()); }
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(qmtest::readFile(p), "");
  qmtest::writeFile(target, "keep");
  fs::create_symlink(target, link);
  try {
    cLogFile log(link.string());
    FAIL() << "a link was followed";
  } catch (const cFileCouldNotOpen& e) {
    EXPECT_EQ(e.message(), "Error - \"" + link.string() + "\" doesn't exist or the name is invalid.");
  }
  EXPECT_EQ(qmtest::readFile(target), "keep");
}

}  // namespace
