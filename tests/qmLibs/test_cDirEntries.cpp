// Directory entries: matches of a pattern and an extension walked by name,
// no match, a missing directory, names that are too long, a failing action.
#include "qmLibs/cDirEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qmTestKit.h"

namespace {

class CDirEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"q2.sql", "q10.sql", "q1.sql", "q1.txt", "other.sql"}) {
      int fd = open((sDir + "/" + n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }
  qmtest::tScratch oScratch{"cDirEntries"};
  std::string sDir = oScratch.sPath();
};

struct tSeen {
  std::vector<std::string> names;
  size_t iStopAfter = 0;
};
rc_t rcSee(void* pv, cDirEntries* oObj, const char* szName) {
  auto* s = static_cast<tSeen*>(pv);
  EXPECT_NE(oObj, nullptr);
  s->names.emplace_back(szName);
  return s->names.size() == s->iStopAfter ? 36 : 0;
}

TEST_F(CDirEntries, MatchesComeSortedByName) {
  cDirEntries* o = nullptr;
  ASSERT_EQ(rcDirEntries(&o, sDir.c_str(), "q*", "sql"), 0);
  EXPECT_EQ(o->iExtNameSql, 3u);
  tSeen s;
  EXPECT_EQ(rcForEachDirEntries(o, rcSee, &s), 0);
  EXPECT_EQ(s.names, (std::vector<std::string>{"q1.sql", "q10.sql", "q2.sql"}));
  vDirEntries(&o);
  EXPECT_EQ(o, nullptr);
  // Without an extension the pattern stands alone.
  ASSERT_EQ(rcDirEntries(&o, sDir.c_str(), "q1.*", ""), 0);
  tSeen s2;
  EXPECT_EQ(rcForEachDirEntries(o, rcSee, &s2), 0);
  EXPECT_EQ(s2.names, (std::vector<std::string>{"q1.sql", "q1.txt"}));
  vDirEntries(&o);
}

TEST_F(CDirEntries, NoMatchCallsNothing) {
  cDirEntries* o = nullptr;
  ASSERT_EQ(rcDirEntries(&o, sDir.c_str(), "*", "none"), 0);
  EXPECT_EQ(o->hFind, nullptr);
  tSeen s;
  EXPECT_EQ(rcForEachDirEntries(o, rcSee, &s), 0);
  EXPECT_TRUE(s.names.empty());
  vDirEntries(&o);
}

TEST_F(CDirEntries, AFailingActionStopsTheWalk) {
  cDirEntries* o = nullptr;
  ASSERT_EQ(rcDirEntries(&o, sDir.c_str(), "*", "sql"), 0);
  tSeen s;
  s.iStopAfter = 2;
  EXPECT_EQ(rcForEachDirEntries(o, rcSee, &s), 36);
  EXPECT_EQ(s.names, (std::vector<std::string>{"other.sql", "q1.sql"}));
  vDirEntries(&o);
}

TEST_F(CDirEntries, MissingDirectoryFailsNamingTheCurrentDirectory) {
  cDirEntries* o = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(rcDirEntries(&o, (sDir + "/nope").c_str(), "*", "sql"), 44);
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(o, nullptr);
  EXPECT_NE(sOut.find("カレント・ディレクトリ："), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("サーチ対象パス：" + sDir + "/nope"), std::string::npos) << sOut;
}

TEST_F(CDirEntries, OverlongNamesAreRefusedWith15) {
  cDirEntries* o = nullptr;
  std::string sLong(kMaxPath, 'a');
  EXPECT_EQ(rcDirEntries(&o, sDir.c_str(), sLong.c_str(), "sql"), 15);
  EXPECT_EQ(o, nullptr);
  // Each part fits, the joined search path does not.
  std::string sPart(240, 'b');
  EXPECT_EQ(rcDirEntries(&o, sDir.c_str(), sPart.c_str(), "sql"), 15);
  EXPECT_EQ(o, nullptr);
}

}  // namespace
