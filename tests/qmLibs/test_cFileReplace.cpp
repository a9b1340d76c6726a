// Files written under a temporary name and renamed over the final name when
// complete: the earlier file stays as it was until the commit, and after a
// release without one; the temporary never outlives the record; the final
// mode follows the umask, or stays 0600 for a file that holds a password;
// a read-only final file, a device or a FIFO is refused before anything is
// created, and never renamed over; a rename
// that fails leaves the final name alone and removes the temporary; a tail
// that cannot reach the device at the commit is a failed write (7); a file
// finished before the commit is whole in its temporary, and its failed
// finish is the commit's failure; an unsynced file is completed without a
// sync.
#include "qmLibs/cFileReplace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/pfFile.h"
#include "qmLibs/cFile.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "support/tFileHelpers.h"

namespace {

namespace fs = std::filesystem;

// The names in a directory.
std::set<std::string> Names(const std::string& sDir) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(sDir)) s.insert(e.path().filename().string());
  return s;
}

uint32_t ModeOf(const std::string& s) {
  struct stat st {};
  EXPECT_EQ(stat(s.c_str(), &st), 0) << s;
  return st.st_mode & 07777u;
}

// Sets the umask for one test.
class tUmask {
 public:
  explicit tUmask(mode_t m) : old_(umask(m)) {}
  ~tUmask() { umask(old_); }

 private:
  mode_t old_;
};

class FileReplace : public ::testing::Test {
 protected:
  void TearDown() override { vFileReplace(&oRep); }
  qmtest::tScratch rDir;
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
};

TEST_F(FileReplace, TheEarlierFileStaysUntilTheCommitReplacesItWhole) {
  std::string s = rDir.sFile("report.txt");
  vWriteWholeFile(s, "old report\n");
  uint64_t iBytes = 0;
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, &iBytes, 65536, &oFile), 0);
  ASSERT_NE(oFile, nullptr);
  ASSERT_EQ(rcPrintFmtFile(oFile, "new %s\n", "report"), 0);
  EXPECT_EQ(qmtest::readFile(s), "old report\n") << "the final name shows nothing before the commit";
  EXPECT_EQ(Names(rDir.sPath()).size(), 2u) << "the temporary sits beside the final file";
  ASSERT_EQ(rcCommitFileReplace(oRep), 0);
  EXPECT_EQ(qmtest::readFile(s), "new report\n");
  EXPECT_EQ(iBytes, 11u);
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"report.txt"});
  vFileReplace(&oRep);
  EXPECT_EQ(oRep, nullptr);
  EXPECT_EQ(qmtest::readFile(s), "new report\n") << "a release after the commit keeps the file";
}

TEST_F(FileReplace, AReleaseWithoutCommitLeavesTheEarlierFileAndNoTemporary) {
  std::string s = rDir.sFile("tblp.txt");
  vWriteWholeFile(s, "the good report\n");
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  // More than one cache block, so part of it has reached the temporary.
  std::string sBig(200000, 'x');
  ASSERT_EQ(rcWriteFile(oFile, sBig.data(), static_cast<uint32_t>(sBig.size())), 0);
  vFileReplace(&oRep);
  EXPECT_EQ(qmtest::readFile(s), "the good report\n");
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"tblp.txt"});
}

TEST_F(FileReplace, ANewNameAppearsOnlyAtTheCommit) {
  std::string s = rDir.sFile("fresh.sql");
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  ASSERT_EQ(rcPutsFile(oFile, "select 1 from dual;\r\n"), 0);
  EXPECT_FALSE(fs::exists(s));
  ASSERT_EQ(rcCommitFileReplace(oRep), 0);
  EXPECT_EQ(qmtest::readFile(s), "select 1 from dual;\r\n");
}

// Finished ahead of the commit (written out and synced while the owner
// holds no lock): the temporary then holds every byte, the cached tail
// too, the final name still the earlier file; the commit only renames.
TEST_F(FileReplace, AFileFinishedBeforeTheCommitIsWholeInItsTemporaryAndRenamedAtTheCommit) {
  std::string s = rDir.sFile("piece_01.dat");
  vWriteWholeFile(s, "earlier\n");
  uint64_t iBytes = 0;
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, &iBytes, 65536, &oFile), 0);
  // More than a cache block: part reaches the temporary at once, the rest
  // waits in the cache for the finish.
  std::string sData(100000, 'r');
  ASSERT_EQ(rcWriteFile(oFile, sData.data(), static_cast<uint32_t>(sData.size())), 0);
  std::string sTmp = oRep->szTmpPath;
  EXPECT_LT(fs::file_size(sTmp), sData.size()) << "the tail is still cached before the finish";
  vFinishFileReplace(oRep);
  EXPECT_EQ(qmtest::readFile(sTmp), sData) << "the finish writes the cached tail";
  EXPECT_EQ(ModeOf(sTmp), ModeOf(s)) << "and gives the final mode";
  EXPECT_EQ(qmtest::readFile(s), "earlier\n") << "the final name is untouched until the commit";
  ASSERT_EQ(rcCommitFileReplace(oRep), 0);
  EXPECT_EQ(qmtest::readFile(s), sData);
  EXPECT_EQ(iBytes, sData.size());
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"piece_01.dat"});
}

struct tModeCase {
  const char* szName;
  uint32_t iKind;
  mode_t iUmask;
  uint32_t iExpected;
};

class FileReplaceMode : public FileReplace, public ::testing::WithParamInterface<tModeCase> {};

TEST_P(FileReplaceMode, TheFinalModeFollowsTheUmaskUnlessTheFileHoldsAPassword) {
  const tModeCase& c = GetParam();
  tUmask rMask(c.iUmask);
  std::string s = rDir.sFile("out.txt");
  vWriteWholeFile(s, "earlier\n", 0640);
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), c.iKind, nullptr, 65536, &oFile), 0);
  ASSERT_EQ(rcPutsFile(oFile, "text\n"), 0);
  ASSERT_EQ(rcCommitFileReplace(oRep), 0);
  EXPECT_EQ(ModeOf(s), c.iExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FileReplaceMode,
    ::testing::Values(tModeCase{"PlainUmask022", kFileReplacePlain, 022, 0644},
                      tModeCase{"PlainUmask002", kFileReplacePlain, 002, 0664},
                      tModeCase{"PlainUmask077", kFileReplacePlain, 077, 0600},
                      tModeCase{"SecretUmask022", kFileReplaceSecret, 022, 0600},
                      tModeCase{"SecretUmask000", kFileReplaceSecret, 0, 0600},
                      tModeCase{"UnsyncedUmask022", kFileReplacePlain | kFileReplaceUnsynced, 022, 0644},
                      tModeCase{"UnsyncedUmask002", kFileReplacePlain | kFileReplaceUnsynced, 002, 0664}),
    [](const auto& i) { return std::string(i.param.szName); });

// An unsynced file (the value files of a LOB unload, by the thousand) is
// completed without a sync: a sync that would fail (the file-fault seam)
// is never called for it, while a plain file's commit fails with 7. Its
// bytes, written without the page cache, are whole under its name, also a
// tail that is no multiple of a block.
TEST_F(FileReplace, AnUnsyncedFileIsCompletedWithoutASync) {
  const std::string sData(200001, 'v');
  pf::tFileFault rFault{pf::kFaultSync, 1, EIO};
  for (uint32_t iKind : {uint32_t{kFileReplacePlain | kFileReplaceUnsynced}, uint32_t{kFileReplacePlain}}) {
    const bool bUnsynced = iKind != kFileReplacePlain;
    SCOPED_TRACE(bUnsynced ? "unsynced" : "plain");
    std::string s = rDir.sFile(bUnsynced ? "unsynced.lob" : "plain.lob");
    ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), iKind, nullptr, 65536, &oFile), 0);
    ASSERT_EQ(rcWriteFile(oFile, sData.data(), static_cast<uint32_t>(sData.size())), 0);
    if (!pf::bSetFileFault(&rFault)) GTEST_SKIP() << "this build has no file-fault seam";
    rc_t rc;
    {
      qmtest::tCaptureStream rOut(gOut);
      rc = rcCommitFileReplace(oRep);
    }
    const bool bFired = pf::bFileFaultFired();
    pf::bSetFileFault(nullptr);
    vFileReplace(&oRep);
    EXPECT_EQ(rc, bUnsynced ? kRcOk : kRcWriteFailed);
    EXPECT_EQ(bFired, !bUnsynced);
    EXPECT_EQ(fs::exists(s), bUnsynced);
    if (bUnsynced) {
      EXPECT_TRUE(qmtest::readFile(s) == sData);
    }
  }
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"unsynced.lob"}) << "no temporary left";
}

TEST_F(FileReplace, TheTemporaryIsPrivateWhileItIsWritten) {
  tUmask rMask(0);
  std::string s = rDir.sFile("connect.sql");
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  std::string sTmp = lpGetFilename(oFile);
  EXPECT_NE(sTmp, s);
  EXPECT_EQ(fs::path(sTmp).parent_path(), fs::path(s).parent_path());
  EXPECT_EQ(ModeOf(sTmp), 0600u);
  EXPECT_STREQ(lpGetFileReplaceName(oRep), s.c_str());
}

TEST_F(FileReplace, AReadOnlyFinalFileIsRefusedBeforeAnythingIsCreated) {
  // The refusal looks at the mode, as Windows does: root is refused too.
  std::string s = rDir.sFile("locked.txt");
  vWriteWholeFile(s, "keep me\n", 0444);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), kRcSysCall);
  EXPECT_EQ(oFile, nullptr);
  EXPECT_NE(rOut.sStop().find("ファイルの名前：" + s), std::string::npos);
  vFileReplace(&oRep);
  EXPECT_EQ(qmtest::readFile(s), "keep me\n");
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"locked.txt"});
}

TEST_F(FileReplace, ADirectoryOfTheFinalNameIsRefused) {
  std::string s = rDir.sFile("adir");
  fs::create_directory(s);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), kRcSysCall);
  rOut.sStop();
  vFileReplace(&oRep);
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"adir"});
}

// A final name that is a device or a FIFO, named directly or through a
// link, is shared with others (the machine's /dev/null): refused before
// anything is created, with the reason, and left as it was. One that
// appears while the file is written is never renamed over either (19).
TEST_F(FileReplace, ADeviceOrAFifoOfTheFinalNameIsNeverReplaced) {
  qmtest::tFifo oFifo(rDir / "fifo");
  const bool bDevice = qmtest::bMakeCharDevice(rDir / "null", "null");
  ASSERT_EQ(symlink("fifo", rDir.sFile("link").c_str()), 0);
  std::vector<std::string> vNames = {"fifo", "link"};
  if (bDevice) vNames.push_back("null");
  const std::set<std::string> vAll = Names(rDir.sPath());
  for (const std::string& sName : vNames) {
    SCOPED_TRACE(sName);
    const std::string s = rDir.sFile(sName), sBefore = qmtest::sNodeFacts(s);
    qmtest::tCaptureStream rOut(gOut);
    EXPECT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), kRcSysCall);
    EXPECT_EQ(oFile, nullptr);
    std::string sOut = rOut.sStop();
    EXPECT_NE(sOut.find(std::string("Msg=") + kszNotRegularFile), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("ファイルの名前：" + s), std::string::npos) << sOut;
    vFileReplace(&oRep);
    EXPECT_EQ(qmtest::sNodeFacts(s), sBefore);
    EXPECT_EQ(Names(rDir.sPath()), vAll);
  }
  const std::string s = rDir.sFile("late");
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  ASSERT_EQ(rcPutsFile(oFile, "data\n"), 0);
  ASSERT_EQ(mkfifo(s.c_str(), 0644), 0);
  const std::string sBefore = qmtest::sNodeFacts(s);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcCommitFileReplace(oRep), kRcRenameFailed);
  EXPECT_NE(rOut.sStop().find(kszNotRegularFile), std::string::npos);
  EXPECT_EQ(qmtest::sNodeFacts(s), sBefore);
  std::set<std::string> vLate = vAll;
  vLate.insert("late");
  EXPECT_EQ(Names(rDir.sPath()), vLate) << "no temporary is left";
  if (!bDevice) GTEST_SKIP() << "no device node can be made here (not root): the FIFO was shown";
}

TEST_F(FileReplace, AFailedRenameLeavesTheFinalNameAndRemovesTheTemporary) {
  // The final name turns into a directory that holds a file while the
  // temporary is written: the rename cannot replace it.
  std::string s = rDir.sFile("busy");
  ASSERT_EQ(rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  ASSERT_EQ(rcPutsFile(oFile, "data\n"), 0);
  fs::create_directory(s);
  vWriteWholeFile(s + "/inside", "x");
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcCommitFileReplace(oRep), kRcRenameFailed);
  EXPECT_NE(rOut.sStop().find("ファイル名を（前）"), std::string::npos);
  EXPECT_EQ(Names(rDir.sPath()), std::set<std::string>{"busy"});
  EXPECT_EQ(qmtest::readFile(s + "/inside"), "x");
}

TEST_F(FileReplace, TwoFilesWrittenAtOnceInOneDirectoryKeepTheirOwnTemporaries) {
  std::string sA = rDir.sFile("a.txt"), sB = rDir.sFile("b.txt");
  cFileReplace* oRepB = nullptr;
  cFile* oFileB = nullptr;
  ASSERT_EQ(rcFileReplace(&oRep, sA.c_str(), kFileReplacePlain, nullptr, 65536, &oFile), 0);
  ASSERT_EQ(rcFileReplace(&oRepB, sB.c_str(), kFileReplacePlain, nullptr, 65536, &oFileB), 0);
  EXPECT_STRNE(lpGetFilename(oFile), lpGetFilename(oFileB));
  ASSERT_EQ(rcPutsFile(oFile, "A"), 0);
  ASSERT_EQ(rcPutsFile(oFileB, "B"), 0);
  EXPECT_EQ(rcCommitFileReplace(oRepB), 0);
  EXPECT_EQ(rcCommitFileReplace(oRep), 0);
  vFileReplace(&oRepB);
  EXPECT_EQ(qmtest::readFile(sA), "A");
  EXPECT_EQ(qmtest::readFile(sB), "B");
  EXPECT_EQ(Names(rDir.sPath()), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileReplace, ALongNameIsWrittenAndANameBeyondTheLimitRefused) {
  std::string s = rDir.sFile(std::string(250 - rDir.sPath().size(), 'n'));
  ASSERT_LT(s.size(), static_cast<size_t>(kMaxPath));
  qmtest::tCaptureStream rOut(gOut);
  rc_t rc = rcFileReplace(&oRep, s.c_str(), kFileReplacePlain, nullptr, 65536, &oFile);
  rOut.sStop();
  // The temporary's own name is short: only a directory near the limit fails.
  EXPECT_EQ(rc, 0);
  std::string sLong = rDir.sFile(std::string(300, 'n'));
  cFileReplace* oRep2 = nullptr;
  cFile* oFile2 = nullptr;
  qmtest::tCaptureStream rOut2(gOut);
  EXPECT_EQ(rcFileReplace(&oRep2, sLong.c_str(), kFileReplacePlain, nullptr, 65536, &oFile2), kRcLongFileName);
  rOut2.sStop();
  vFileReplace(&oRep2);
}

// The cached tail is written at the commit: past a file-size limit that
// write fails, and the commit reports a failed write (7, not the failed
// call's 44), keeps the earlier file and removes the temporary. In a child,
// since the limit stays with the process.
TEST_F(FileReplace, ATailBeyondAFileSizeLimitIsAFailedWriteAtTheCommit) {
  std::string s = rDir.sFile("limited.sql");
  struct {
    const char* szName;
    size_t iBytes;  // written before the commit, all of it still cached
    rlim_t iLimit;
    rc_t rc;
    bool bFinishFirst;  // vFinishFileReplace before the commit: its failure is the commit's
  } const kCases[] = {
      {"the tail passes the limit", 5000, 4096, kRcWriteFailed, false},
      {"the tail fits", 3000, 4096, kRcOk, false},
      {"finished first, the tail passes the limit", 5000, 4096, kRcWriteFailed, true},
      {"finished first, the tail fits", 3000, 4096, kRcOk, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    vWriteWholeFile(s, "earlier\n");  // a case before may have replaced it
    int iExit = iRunInChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {c.iLimit, c.iLimit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 10;
      qmtest::tCaptureStream rOut(gOut);
      cFileReplace* o = nullptr;
      cFile* f = nullptr;
      if (rcFileReplace(&o, s.c_str(), kFileReplacePlain, nullptr, 65536, &f) != 0) return 11;
      std::string sData(c.iBytes, 'x');
      if (rcWriteFile(f, sData.data(), static_cast<uint32_t>(sData.size())) != 0) return 12;
      if (c.bFinishFirst) {
        vFinishFileReplace(o);
        // A failed finish keeps the temporary for the commit to drop.
        if (qmtest::readFile(s) != "earlier\n" || Names(rDir.sPath()).size() != 2u) return 17;
      }
      rc_t rc = rcCommitFileReplace(o);
      vFileReplace(&o);
      if (rc != c.rc) return 13;
      std::string sOut = rOut.sStop();
      if (rc != kRcOk && sOut.find("関数 rcCommitFileReplace() が異常終了しました。") == std::string::npos) return 14;
      std::string sWant = rc == kRcOk ? sData : "earlier\n";
      if (qmtest::readFile(s) != sWant) return 15;
      if (Names(rDir.sPath()) != std::set<std::string>{"limited.sql"}) return 16;
      return 0;
    });
    EXPECT_EQ(iExit, 0);
  }
}

}  // namespace
