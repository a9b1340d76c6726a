// The console and trace streams: headers, whole lines from several threads,
// and the move of the trace to its final name.
#include "nsCompo/cOstream.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "nsCompo/cException.h"
#include "qmTestKit.h"

namespace {

using namespace nsCompo;
namespace fs = std::filesystem;

using qmtest::readFile;

// The trace opens in the current directory: a scratch one per test (each
// test runs in a process of its own).
struct tInScratch : qmtest::tScratch {
  tInScratch() : qmtest::tScratch("nsCompo") {
    fs::current_path(dir);
    cDistributor::clear();
    cDistributor::append(&cConsole::instance());
    cDistributor::append(&cTracer::instance());
  }
};

// The temporary trace of the scratch directory.
fs::path temporaryTrace(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(cTracer::temporaryPrefix(), 0) == 0) return e.path();
  return fs::path();
}

TEST(Ostream, TraceLinesCarryDateTimeProcessAndThread) {
  tInScratch s;
  cTracer& tr = cTracer::instance();
  // "_trc_temp_<pid>_<random>.log", made by this process alone.
  const std::string szName = fs::path(tr.fileName()).filename().string();
  EXPECT_TRUE(std::regex_match(szName, std::regex("_trc_temp_" + std::to_string(getpid()) + "_[0-9a-f]{10}\\.log")))
      << szName;
  EXPECT_EQ(tr.fileName(), temporaryTrace(s.dir).string());
  {
    cLockGuard g(traceLock());
    tr << "one" << std::endl;
    tr << "two, " << 3 << std::flush;  // one header per flushed piece
    tr << std::flush;                  // nothing buffered: no header alone
  }
  std::string t = readFile(temporaryTrace(s.dir));
  std::regex rx(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [0-9a-f]{4}:[0-9a-f]{4}\] one\n\[[^\]]*\] two, 3$)");
  EXPECT_TRUE(std::regex_match(t, rx)) << t;
  EXPECT_EQ(headerText(false, false).size(), 24u);
}

TEST(Ostream, DistributorLinesFromTwoThreadsStayWhole) {
  tInScratch s;
  testing::internal::CaptureStdout();
  auto fn = [](const char* sz) {
    for (int i = 0; i < 200; ++i) {
      cDistributor d;
      d << sz << " " << i << " " << sz << std::endl;
    }
  };
  std::thread a(fn, "aaaa"), b(fn, "bbbb");
  a.join();
  b.join();
  std::string out = testing::internal::GetCapturedStdout();
  std::regex rxLine(R"(^(aaaa \d+ aaaa|bbbb \d+ bbbb)$)");
  std::istringstream is(out);
  std::string l;
  int n = 0;
  while (std::getline(is, l)) {
    EXPECT_TRUE(std::regex_match(l, rxLine)) << l;
    ++n;
  }
  EXPECT_EQ(n, 400);
  std::istringstream it(readFile(temporaryTrace(s.dir)));
  n = 0;
  while (std::getline(it, l)) {
    EXPECT_TRUE(std::regex_match(l.substr(l.find("] ") + 2), rxLine)) << l;
    ++n;
  }
  EXPECT_EQ(n, 400);
}

TEST(Ostream, FinalNameReplacesAnOldFileAndAppendsAfterTheMove) {
  tInScratch s;
  cTracer& tr = cTracer::instance();
  {
    cLockGuard g(traceLock());
    tr << "before" << std::endl;
  }
  std::ofstream(s.dir / "final.log") << "old content\n";
  tr.setFinalName("final.log");
  {
    cLockGuard g(traceLock());
    tr << "after" << std::endl;
  }
  tr.flush();
  EXPECT_EQ(temporaryTrace(s.dir), fs::path());
  EXPECT_EQ(tr.fileName(), "final.log");
  std::string t = readFile(s.dir / "final.log");
  EXPECT_EQ(t.find("old content"), std::string::npos);
  EXPECT_LT(t.find("] before\n"), t.find("] after\n"));
  EXPECT_EQ(fs::status(s.dir / "final.log").permissions() & fs::perms::others_read, fs::perms::none);
  tr.setFinalName("");  // nothing
  EXPECT_EQ(tr.fileName(), "final.log");
}

// A final name that is a FIFO, here through a link (as /dev/stderr is one
// when the standard error is a pipe), is written into: the lines so far
// and those after, the FIFO and the link neither removed nor replaced nor
// their modes changed, the temporary gone. A device such as /dev/null
// takes the same road. (The trace is one per process: one move per test.)
TEST(Ostream, AFinalNameThatIsAFifoIsWrittenIntoAndKept) {
  tInScratch s;
  // The reader stays open to the end of the process: the trace writes its
  // last line into the FIFO at exit.
  static qmtest::tFifo* pFifo = new qmtest::tFifo(s.dir / "fifo");
  qmtest::tFifo& oFifo = *pFifo;
  ASSERT_EQ(symlink("fifo", (s.dir / "link").c_str()), 0);
  const std::string sFifo = qmtest::sNodeFacts(oFifo.path), sLink = qmtest::sNodeFacts(s.dir / "link");
  cTracer& tr = cTracer::instance();
  {
    cLockGuard g(traceLock());
    tr << "before" << std::endl;
  }
  tr.setFinalName("link");
  {
    cLockGuard g(traceLock());
    tr << "after" << std::endl;
  }
  tr.flush();
  EXPECT_EQ(tr.fileName(), "link");
  EXPECT_EQ(temporaryTrace(s.dir), fs::path());
  const std::string t = oFifo.sRead();
  EXPECT_NE(t.find("] before\n"), std::string::npos) << t;
  EXPECT_LT(t.find("] before\n"), t.find("] after\n")) << t;
  EXPECT_EQ(qmtest::sNodeFacts(oFifo.path), sFifo);
  EXPECT_EQ(qmtest::sNodeFacts(s.dir / "link"), sLink);
}

TEST(Ostream, AFailedMoveThrowsAndTheTraceGoesOn) {
  tInScratch s;
  cTracer& tr = cTracer::instance();
  const std::string szTemp = tr.fileName();
  try {
    tr.setFinalName("nosuchdir/t.log");
    FAIL() << "no exception";
  } catch (const cApplicationError& e) {
    EXPECT_EQ(e.message(), "Failed to copy a file. From " + szTemp + " To nosuchdir/t.log");
    EXPECT_EQ(e.code(), 7);
  }
  {
    cLockGuard g(traceLock());
    tr << "still here" << std::endl;
  }
  EXPECT_NE(readFile(temporaryTrace(s.dir)).find("] still here\n"), std::string::npos);
}

}  // namespace
