// Last-error mapping of the platform layer: the Windows numbers the programs
// report, and their message texts.
#include "platform/pfError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

TEST(PfError, MapsErrnoToWindowsNumbers) {
  struct {
    int iErrno;
    uint32_t uCode;
  } cases[] = {{ENOENT, 2}, {EEXIST, 80}, {EPIPE, 109}, {ENOSPC, 112},
               {EACCES, 5}, {ENAMETOOLONG, 206}, {0, 0}, {EDOM, 31}};
  for (auto& c : cases) {
    EXPECT_EQ(pf::uErrnoToWin(c.iErrno), c.uCode) << "errno " << c.iErrno;
  }
}

TEST(PfError, LastErrorIsPerThreadAndKeepsSystemText) {
  EXPECT_EQ(pf::uSetLastErrorFromErrno(ENOSPC), 112u);
  std::thread([] {
    EXPECT_EQ(pf::uGetLastError(), 0u);
    pf::vSetLastError(109);
    EXPECT_EQ(pf::uGetLastError(), 109u);
  }).join();
  EXPECT_EQ(pf::uGetLastError(), 112u);
  char sz[128];
  EXPECT_EQ(std::string(pf::szErrorMessage(112, sz, sizeof sz)), "No space left on device");
  EXPECT_EQ(std::string(pf::szErrorMessage(38, sz, sizeof sz)), "Reached the end of the file.");
  EXPECT_EQ(std::string(pf::szErrorMessage(999999, sz, sizeof sz)), "");
  char szSmall[4];
  pf::szErrorMessage(112, szSmall, sizeof szSmall);
  EXPECT_EQ(std::string(szSmall), "No ");
}

}  // namespace
