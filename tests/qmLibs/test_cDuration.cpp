// Duration records: items started and ended from several threads, written
// as a tab-separated file sorted by start time and name.
#include "qmLibs/cDuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qmLibs/cVector.h"
#include "qmTestKit.h"

namespace {

namespace fs = std::filesystem;

std::string sRead(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sFile = sDir + "/duration.tsv";
  }
  void TearDown() override {
    vDuration(&oDur);
  }
  tDurationItem* rItem(uint32_t i) {
    return static_cast<tDurationItem*>(lpGetRowVector(oDur->oItems, i));
  }
  qmtest::tScratch oScratch{"qmDuration"};
  std::string sDir = oScratch.sPath(), sFile;
  cDuration* oDur = nullptr;
};

const std::regex kTime("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");

TEST_F(DurationTest, RecordsStartAndEndTimes) {
  ASSERT_EQ(rcDuration(&oDur, sFile.c_str(), "w"), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "EMP", 1), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "DEPT", 1), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "EMP", 0), 0);
  ASSERT_EQ(iNumRowsVector(oDur->oItems), 2u);
  EXPECT_STREQ(rItem(0)->szName, "EMP");
  EXPECT_TRUE(std::regex_match(rItem(0)->szStart, kTime)) << rItem(0)->szStart;
  EXPECT_TRUE(std::regex_match(rItem(0)->szEnd, kTime)) << rItem(0)->szEnd;
  EXPECT_STREQ(rItem(1)->szEnd, "");  // started, never ended

  // A later call for the same name and kind overwrites the time.
  strcpy(rItem(0)->szStart, "2000/01/01 00:00:00");
  ASSERT_EQ(rcAddItemDuration(oDur, "EMP", 1), 0);
  EXPECT_STRNE(rItem(0)->szStart, "2000/01/01 00:00:00");
  // An item that only ended has an empty start.
  ASSERT_EQ(rcAddItemDuration(oDur, "LATE", 0), 0);
  EXPECT_STREQ(rItem(2)->szStart, "");
}

TEST_F(DurationTest, WritesSortedByStartThenName) {
  ASSERT_EQ(rcDuration(&oDur, sFile.c_str(), "w"), 0);
  const char* aszNames[] = {"T4", "T2", "T3", "T1", "T5"};
  for (const char* sz : aszNames) ASSERT_EQ(rcAddItemDuration(oDur, sz, 1), 0);
  // Fixed times, so the order is known: T2 and T3 started in the same second.
  struct {
    const char* szStart;
    const char* szEnd;
  } times[] = {{"2024/05/01 10:00:09", "2024/05/01 10:00:10"},
               {"2024/05/01 10:00:05", "2024/05/01 10:01:00"},
               {"2024/05/01 10:00:05", ""},
               {"2024/04/30 23:59:59", "2024/05/01 10:00:00"},
               {"", "2024/05/01 11:00:00"}};
  for (uint32_t i = 0; i < 5; i++) {
    strcpy(rItem(i)->szStart, times[i].szStart);
    strcpy(rItem(i)->szEnd, times[i].szEnd);
  }
  // The durations hold no secret: the file follows the umask (a secret
  // would be 0600 whatever the umask).
  mode_t iOld = umask(022);
  rc_t rcWrite = rcWriteDurationFile(oDur);
  umask(iOld);
  ASSERT_EQ(rcWrite, 0);
  EXPECT_EQ(sRead(sFile),
            "T5\t\t2024/05/01 11:00:00\n"
            "T1\t2024/04/30 23:59:59\t2024/05/01 10:00:00\n"
            "T2\t2024/05/01 10:00:05\t2024/05/01 10:01:00\n"
            "T3\t2024/05/01 10:00:05\t\n"
            "T4\t2024/05/01 10:00:09\t2024/05/01 10:00:10\n");
  struct stat st;
  ASSERT_EQ(stat(sFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DurationTest, AppendModeKeepsTheOldLines) {
  {
    std::ofstream(sFile) << "OLD\t\t\n";
  }
  ASSERT_EQ(rcDuration(&oDur, sFile.c_str(), "a"), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "NEW", 1), 0);
  ASSERT_EQ(rcWriteDurationFile(oDur), 0);
  std::string s = sRead(sFile);
  EXPECT_EQ(s.rfind("OLD\t\t\nNEW\t", 0), 0u) << s;
}

// FILEDURATION naming a FIFO: the lines go into it; it is never replaced
// by a file.
TEST_F(DurationTest, AFileNamingAFifoIsWrittenIntoIt) {
  qmtest::tFifo oFifo(sDir + "/fifo");
  const std::string sBefore = qmtest::sNodeFacts(oFifo.path);
  ASSERT_EQ(rcDuration(&oDur, oFifo.path.c_str(), "w"), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "EMP", 1), 0);
  ASSERT_EQ(rcAddItemDuration(oDur, "EMP", 0), 0);
  ASSERT_EQ(rcWriteDurationFile(oDur), 0);
  std::string s = oFifo.sRead();
  EXPECT_EQ(s.rfind("EMP\t", 0), 0u) << s;
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1) << s;
  EXPECT_EQ(qmtest::sNodeFacts(oFifo.path), sBefore);
}

TEST_F(DurationTest, ItemsFromSeveralThreads) {
  ASSERT_EQ(rcDuration(&oDur, sFile.c_str(), "w"), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; i++) {
        std::string sName = "T" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(rcAddItemDuration(oDur, sName.c_str(), 1), 0);
        EXPECT_EQ(rcAddItemDuration(oDur, sName.c_str(), 0), 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(iNumRowsVector(oDur->oItems), 400u);
  for (uint32_t i = 0; i < 400; i++) {
    EXPECT_TRUE(std::regex_match(rItem(i)->szStart, kTime));
    EXPECT_TRUE(std::regex_match(rItem(i)->szEnd, kTime));
  }
  ASSERT_EQ(rcWriteDurationFile(oDur), 0);
  std::string s = sRead(sFile);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 400);
}

TEST_F(DurationTest, Failures) {
  std::string sLongName = "%s%n" + std::string(58, 'n');  // a name is data, never a format
  ASSERT_EQ(rcDuration(&oDur, (sDir + "/nodir/d.tsv").c_str(), "w"), 0);
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcAddItemDuration(oDur, sLongName.c_str(), 1), 26);
    std::string s = cap.sText();
    EXPECT_NE(s.find("Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：61\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Error - ファイルの名前：" + sLongName + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find("関数 rcAddItemDuration() が異常終了しました。(qmLibs/cDuration.cpp-"), std::string::npos) << s;
    EXPECT_EQ(iNumRowsVector(oDur->oItems), 0u);
  }
  ASSERT_EQ(rcAddItemDuration(oDur, std::string(61, 'n').c_str(), 1), 0);  // 61 bytes fit
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcWriteDurationFile(oDur), 6);
    std::string s = cap.sText();
    EXPECT_NE(s.find("Error - ファイルのオープンに失敗しました。" + sDir + "/nodir/d.tsv:No such file or directory\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("関数 rcAddItemDuration() が異常終了しました。(qmLibs/cDuration.cpp-"), std::string::npos) << s;
  }
  vDuration(&oDur);
  EXPECT_EQ(oDur, nullptr);
  {
    qmtest::tCaptureStream cap(gOut);
    std::string sLongPath = sDir + "/" + std::string(300, 'p');
    EXPECT_EQ(rcDuration(&oDur, sLongPath.c_str(), "w"), 15);
    EXPECT_NE(cap.sText().find("Error - ファイル名が長すぎます。"), std::string::npos);
    vDuration(&oDur);
    EXPECT_EQ(rcDuration(&oDur, sFile.c_str(), "w+b"), 26);
  }
}

}  // namespace
