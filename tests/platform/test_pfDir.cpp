// Directory searches: matching names sorted by name, errors of missing or
// non-directory paths.
#include "platform/pfDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pfError.h"
#include "qmTestKit.h"

namespace {

class PfDir : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"b.sql", "a.sql", "C.sql", "a.sqlx", "c.txt", ".hidden.sql"}) vTouch(n);
    mkdir((sDir + "/sub.sql").c_str(), 0700);
  }
  void vTouch(const char* n) {
    int fd = open((sDir + "/" + n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  qmtest::tScratch oScratch{"pfDir"};
  std::string sDir = oScratch.sPath();
};

TEST_F(PfDir, MatchesSortedByteOrder) {
  std::vector<std::string> v;
  ASSERT_TRUE(pf::bListDirectory(sDir.c_str(), "*.sql", &v));
  std::vector<std::string> want = {".hidden.sql", "C.sql", "a.sql", "b.sql", "sub.sql"};
  EXPECT_EQ(v, want);
  ASSERT_TRUE(pf::bListDirectory(sDir.c_str(), "?.s*", &v));
  want = {"C.sql", "a.sql", "a.sqlx", "b.sql"};
  EXPECT_EQ(v, want);
}

TEST_F(PfDir, NoMatchIsAnEmptyList) {
  std::vector<std::string> v = {"stale"};
  ASSERT_TRUE(pf::bListDirectory(sDir.c_str(), "*.none", &v));
  EXPECT_TRUE(v.empty());
}

TEST_F(PfDir, MissingOrFileIsAnError) {
  std::vector<std::string> v;
  EXPECT_FALSE(pf::bListDirectory((sDir + "/nope").c_str(), "*", &v));
  EXPECT_EQ(pf::uGetLastError(), 2u);
  EXPECT_FALSE(pf::bListDirectory((sDir + "/c.txt").c_str(), "*", &v));
  EXPECT_EQ(pf::uGetLastError(), 3u);
  EXPECT_TRUE(pf::bPathExists((sDir + "/c.txt").c_str()));
  EXPECT_FALSE(pf::bPathExists((sDir + "/nope").c_str()));
  EXPECT_EQ(pf::uGetLastError(), 2u);
}

TEST(PfDirCwd, CurrentDirectoryAndTooSmallBuffer) {
  char sz[4096];
  ASSERT_TRUE(pf::bGetCurrentDirectory(sz, sizeof sz));
  EXPECT_EQ(sz[0], '/');
  char szSmall[2];
  EXPECT_FALSE(pf::bGetCurrentDirectory(szSmall, sizeof szSmall));
  EXPECT_EQ(pf::uGetLastError(), 122u);
}

}  // namespace
