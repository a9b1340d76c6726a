// Stream locators: every scheme (the unsupported ones refused), braces and
// their limits, each place holder filled, the option groups, data through
// "ipc_pipe:" arriving byte for byte at a child and through "named_pipe:" at
// the reader of the FIFO, children that end early or fail, the masked text,
// and opens from several threads at once.
#include "qmLibs/cStreamLocator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qmLibs/cFile.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cThread.h"
#include "qmLibs/qmWin32.h"
#include "qmTestKit.h"
#include "support/tFileHelpers.h"

namespace {

rc_t Make(cStreamLocator** o, const std::string& s, const char* szO = "OWNER",
          const char* szA = "ALIAS", const char* szT = "TABLE", const char* szP = "PART",
          uint32_t bP = 1, const char* szC = "DEFNAME", const char* szI = "s3cret",
          cPool* oPool = nullptr, cFile* oOut = nullptr, cFile* oErr = nullptr) {
  return rcStreamLocator(o, s.data(), static_cast<uint32_t>(s.size()), oOut, oErr, oPool, szO, szA,
                         szT, szP, bP, szC, szI);
}

// Opens, writes sData, closes; the output's close result.
rc_t OpenWriteClose(cStreamLocator* o, const char* szName, const char* szExt,
                    const std::string& sData, uint32_t* piExit = nullptr,
                    uint64_t* piBytes = nullptr) {
  uint64_t iBytes = 0;
  uint32_t iExit = 77;
  cFile* f = nullptr;
  rc_t rc = rcOpenStreamLocator(&f, o, szName, szExt, &iBytes, &iExit);
  if (rc != 0) return rc;
  if (!sData.empty()) rc = rcWriteFile(f, sData.data(), static_cast<uint32_t>(sData.size()));
  rc_t rcClose = rcCloseStreamLocator(o, &f, &iExit);
  if (piExit != nullptr) *piExit = iExit;
  if (piBytes != nullptr) *piBytes = iBytes;
  return rc != 0 ? rc : rcClose;
}

std::string RandomBytes(size_t n, unsigned iSeed) {
  std::mt19937 g(iSeed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

// The client of a FIFO: opens it for reading once it exists, reads to the end.
class tFifoReader {
 public:
  explicit tFifoReader(const std::string& sPath)
      : t_([this, sPath] {
          int fd = -1;
          while ((fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
          char buf[65536];
          ssize_t n;
          while ((n = read(fd, buf, sizeof buf)) > 0) s_.append(buf, static_cast<size_t>(n));
          close(fd);
        }) {}
  std::string sJoin() {
    t_.join();
    return s_;
  }

 private:
  std::string s_;
  std::thread t_;
};

TEST(StreamLocator, EverySchemeOfTheTable) {
  EXPECT_EQ(rFindStreamScheme("ipc_pipe:")->iKind, kStreamKindProcess);
  EXPECT_EQ(rFindStreamScheme("named_pipe:")->iKind, kStreamKindNamedPipe);
  for (const char* sz : {"ftp:", "hdfs:", "http:", "https:", "telnet:"}) {
    ASSERT_NE(rFindStreamScheme(sz), nullptr) << sz;
    EXPECT_EQ(rFindStreamScheme(sz)->iKind, kStreamKindNone) << sz;
  }
  EXPECT_EQ(rFindStreamScheme("file:"), nullptr);
  EXPECT_EQ(rFindStreamScheme("IPC_PIPE:"), nullptr);
}

TEST(StreamLocator, UnsupportedOrUnknownSchemesAndTextsWithoutOneAreRefusedWith50) {
  struct {
    std::string sText;
    const char* szMessage;
  } aCases[] = {
      {"ftp://host/dir/{C}.{X}", "Error - 指定したスキーム名はサポートされていません。ftp:\n"},
      {"hdfs://n/x", "Error - 指定したスキーム名はサポートされていません。hdfs:\n"},
      {"http://h/x", "Error - 指定したスキーム名はサポートされていません。http:\n"},
      {"https://h/x", "Error - 指定したスキーム名はサポートされていません。https:\n"},
      {"telnet://h", "Error - 指定したスキーム名はサポートされていません。telnet:\n"},
      {"gopher://h", "Error - 指定したスキーム名はサポートされていません。gopher:\n"},
      {std::string(100, 'a') + ":cat", "Error - 指定したスキーム名はサポートされていません。aaaa"},
      {"cat > out.dat", "Error - スキーム名を識別できません。cat > out.dat\n"},
  };
  for (const auto& c : aCases) {
    qmtest::tCaptureStream rOut(gOut);
    cStreamLocator* o = nullptr;
    EXPECT_EQ(Make(&o, c.sText), kRcIndexRange) << c.sText;
    vStreamLocator(&o);
    EXPECT_EQ(o, nullptr);
    std::string s = rOut.sText();
    EXPECT_NE(s.find(c.szMessage), std::string::npos) << s;
    EXPECT_NE(s.find("rcStreamLocator() が異常終了しました。"), std::string::npos) << s;
  }
}

TEST(StreamLocator, BracesMustPairAndNineGroupsAreTheLimit) {
  struct {
    const char* szText;
    rc_t rc;
    const char* szMessage;
  } aCases[] = {
      {"ipc_pipe:cat }{C}", kRcUnterminated, "Error - 括弧記号:{} がペアで使われていません。cat }{C}\n"},
      {"ipc_pipe:cat {C", kRcUnterminated, "Error - 括弧記号:{} がペアで使われていません。cat {C\n"},
      {"ipc_pipe:cat {{C}}", kRcUnterminated, "がペアで使われていません。"},
      {"ipc_pipe:cat {C}{X}{C}{X}{C}{X}{C}{X}{C}{X}", kRcNestingTooDeep,
       "Error - 使用されている括弧記号:{} のペアの数が上限値:10 を超えました。cat "
       "{C}{X}{C}{X}{C}{X}{C}{X}{C}{X}\n"},
      {"ipc_pipe:cat {C}{X}{C}{X}{C}{X}{C}{X}{C}", 0, ""},
      {"ipc_pipe:cat {Q}", kRcBadChoice,
       "Error - 括弧記号:{} で囲まれた {Q} はプレースホルダとして定義されていません。cat {Q}\n"},
      {"ipc_pipe:cat {c}", kRcBadChoice, "{c} はプレースホルダとして定義されていません。"},
      {"ipc_pipe:awk '{print $1}'", kRcBadChoice, "{print $1} はプレースホルダとして"},
      // 48 bytes with the braces: one more than a key holds.
      {"ipc_pipe:cat {E=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQR}", kRcOverrun,
       "上限バイト数：47\n"},
  };
  for (const auto& c : aCases) {
    qmtest::tCaptureStream rOut(gOut);
    cStreamLocator* o = nullptr;
    EXPECT_EQ(Make(&o, c.szText), c.rc) << c.szText;
    vStreamLocator(&o);
    EXPECT_NE(rOut.sText().find(c.szMessage), std::string::npos) << rOut.sText();
  }
}

TEST(StreamLocator, OnlyTheGivenLengthOfTheTextCounts) {
  qmtest::tScratch rDir;
  std::string sOut = rDir.sFile("o");
  std::string s = "ipc_pipe:sh -c \"cat > " + sOut + "\"";
  std::string sLonger = s + " trailing words that are not part of it";
  cStreamLocator* o = nullptr;
  ASSERT_EQ(rcStreamLocator(&o, sLonger.c_str(), static_cast<uint32_t>(s.size()), nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(std::string(o->szBody), s.substr(9));
  EXPECT_EQ(OpenWriteClose(o, nullptr, nullptr, "abc"), 0);
  EXPECT_EQ(qmtest::readFile(sOut), "abc");
  vStreamLocator(&o);
}

TEST(StreamLocator, EachPlaceHolderIsFilledAtEachOpen) {
  qmtest::tScratch rDir;
  std::string sOut = rDir.sFile("args");
  // "//" after the scheme is skipped; the body is no printf format, so its
  // "%d" and "%s" stay as they are.
  std::string s = "ipc_pipe://sh -c \"echo 50%d%s $* > " + sOut + "\" x {O} {A} {T} {P} {C} {X} {I}";
  struct {
    const char* szName;
    const char* szExt;
    const char* szP;
    uint32_t bP;
    const char* szC;
    const char* szExpect;
  } aCases[] = {
      {"T1", "dat", "P1", 1, "D", "50%d%s OWNER ALIAS TABLE P1 T1 dat s3cret\n"},
      {"T2", nullptr, "P1", 0, "D", "50%d%s OWNER ALIAS TABLE np T2 na s3cret\n"},
      {nullptr, "ctl", "P1", 1, "DEF", "50%d%s OWNER ALIAS TABLE P1 DEF ctl s3cret\n"},
  };
  for (const auto& c : aCases) {
    cStreamLocator* o = nullptr;
    ASSERT_EQ(Make(&o, s, "OWNER", "ALIAS", "TABLE", c.szP, c.bP, c.szC, "s3cret"), 0);
    uint32_t iExit = 99;
    EXPECT_EQ(OpenWriteClose(o, c.szName, c.szExt, "", &iExit), 0);
    EXPECT_EQ(iExit, 0u);
    EXPECT_EQ(qmtest::readFile(sOut), c.szExpect);
    // A second open of the same locator with another name.
    EXPECT_EQ(OpenWriteClose(o, "AGAIN", "x", ""), 0);
    EXPECT_NE(qmtest::readFile(sOut).find(" AGAIN x "), std::string::npos);
    vStreamLocator(&o);
  }
}

TEST(StreamLocator, OptionGroupsAreEvaluatedOnceEachWithItsOwnValue) {
  qmtest::tScratch rDir;
  std::string sOut = rDir.sFile("opts");
  qmtest::tEnvVar oFirst("QM_SL_FIRST", "alpha");
  qmtest::tEnvVar oSecond("QM_SL_SECOND", "beta");
  char szYear[16], szHour[16];
  ASSERT_EQ(rcGetDataFormat("yyyy", sizeof szYear, szYear), 0);
  ASSERT_EQ(rcGetTimeFormat("HH", sizeof szHour, szHour), 0);
  std::string s = "ipc_pipe:sh -c \"echo $* > " + sOut +
                  "\" x {E=QM_SL_FIRST} {E=QM_SL_SECOND} {D=yyyy} {W=HH} {E=QM_SL_FIRST}";
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, s), 0);
  // Changed after creation: the value taken at creation stays.
  oFirst.vSet("changed");
  ASSERT_EQ(OpenWriteClose(o, "T", "dat", ""), 0);
  vStreamLocator(&o);
  char szHourAfter[16];
  ASSERT_EQ(rcGetTimeFormat("HH", sizeof szHourAfter, szHourAfter), 0);
  std::string sGot = qmtest::readFile(sOut);
  // The hour may turn between the two readings around the creation.
  EXPECT_TRUE(sGot == std::string("alpha beta ") + szYear + " " + szHour + " alpha\n" ||
              sGot == std::string("alpha beta ") + szYear + " " + szHourAfter + " alpha\n")
      << sGot;

  // An unset variable and a picture whose result does not fit end creation.
  qmtest::tEnvVar oUnset("QM_SL_UNSET", nullptr);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(Make(&o, "ipc_pipe:cat {E=QM_SL_UNSET}"), kRcSysCall);
  vStreamLocator(&o);
  EXPECT_NE(rOut.sText().find("Win32API の実行に失敗しました。"), std::string::npos);
  EXPECT_EQ(Make(&o, "ipc_pipe:cat {D=yyyyMMddyyyyMMddyyyyMMddyyyyMMddyyyyMMdd}"), kRcOverrun);
  vStreamLocator(&o);
  qmtest::tEnvVar oLong("QM_SL_LONG", std::string(40, 'v'));
  EXPECT_EQ(Make(&o, "ipc_pipe:cat {E=QM_SL_LONG}"), kRcOverrun);
  vStreamLocator(&o);
  oLong.vSet(std::string(39, 'v').c_str());
  EXPECT_EQ(Make(&o, "ipc_pipe:cat {E=QM_SL_LONG}"), 0);
  vStreamLocator(&o);
}

TEST(StreamLocator, BytesThroughIpcPipeArriveUnchangedAtCatAndGzip) {
  qmtest::tScratch rDir;
  std::string sData = RandomBytes(3 << 20, 7);  // NULs, CRs and LFs included
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "ipc_pipe:sh -c \"cat > " + rDir.sPath() + "/{C}.{X}\""), 0);
  uint64_t iBytes = 0;
  uint32_t iExit = 99;
  ASSERT_EQ(OpenWriteClose(o, "T1", "dat", sData, &iExit, &iBytes), 0);
  EXPECT_EQ(iExit, 0u);
  EXPECT_EQ(iBytes, sData.size());
  EXPECT_TRUE(qmtest::readFile(rDir.sFile("T1.dat")) == sData);
  vStreamLocator(&o);

  ASSERT_EQ(Make(&o, "ipc_pipe:sh -c \"gzip -c > " + rDir.sPath() + "/{C}.{X}.gz\""), 0);
  ASSERT_EQ(OpenWriteClose(o, "T2", "dat", sData, &iExit), 0);
  EXPECT_EQ(iExit, 0u);
  vStreamLocator(&o);
  std::string sCmd = "gzip -dc " + rDir.sFile("T2.dat.gz") + " > " + rDir.sFile("T2.dat");
  ASSERT_EQ(system(sCmd.c_str()), 0);
  EXPECT_TRUE(qmtest::readFile(rDir.sFile("T2.dat")) == sData);
}

TEST(StreamLocator, BytesThroughNamedPipeArriveAtTheReaderOfTheFifo) {
  qmtest::tScratch rDir;
  std::string sData = RandomBytes(2 << 20, 11);
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "named_pipe:" + rDir.sPath() + "/out_{C}.{X}"), 0);
  tFifoReader rReader(rDir.sFile("out_T1.dat"));
  uint64_t iBytes = 0;
  uint32_t iExit = 99;
  ASSERT_EQ(OpenWriteClose(o, "T1", "dat", sData, &iExit, &iBytes), 0);
  EXPECT_EQ(iExit, 0u);
  EXPECT_EQ(iBytes, sData.size());
  EXPECT_TRUE(rReader.sJoin() == sData);
  vStreamLocator(&o);
}

TEST(StreamLocator, AReaderOfTheFifoThatGoesAwayIsAFailure) {
  qmtest::tScratch rDir;
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "named_pipe:" + rDir.sPath() + "/p_{C}"), 0);
  std::string sPath = rDir.sFile("p_T");
  std::thread t([&] {
    int fd = -1;
    while ((fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
    char c;
    (void)!read(fd, &c, 1);
    close(fd);
  });
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_NE(OpenWriteClose(o, "T", nullptr, RandomBytes(4 << 20, 3)), 0);
  t.join();
  EXPECT_NE(rOut.sText().find("Win32API の実行に失敗しました。"), std::string::npos) << rOut.sText();
  vStreamLocator(&o);
}

TEST(StreamLocator, AChildThatEndsEarlyOrFailsIsAFailure) {
  struct {
    const char* szCmd;
    uint32_t iExit;  // 0: not checked
  } aCases[] = {
      {"ipc_pipe:head -c 10", 0},                        // stops reading: broken pipe
      {"ipc_pipe:sh -c \"exit 0\"", 0},                  // reads nothing at all
      {"ipc_pipe:sh -c \"cat > /dev/null; exit 3\"", 3},  // reads all, then fails
      {"ipc_pipe:no-such-program-qm", 0},                // cannot start
  };
  for (const auto& c : aCases) {
    cStreamLocator* o = nullptr;
    ASSERT_EQ(Make(&o, c.szCmd), 0) << c.szCmd;
    qmtest::tCaptureStream rOut(gOut);
    uint32_t iExit = 0;
    rc_t rc = OpenWriteClose(o, "T", "dat", RandomBytes(4 << 20, 5), &iExit);
    EXPECT_NE(rc, 0) << c.szCmd;
    if (c.iExit != 0) {
      EXPECT_EQ(rc, kRcChildFailed) << c.szCmd;
      EXPECT_EQ(iExit, c.iExit) << c.szCmd;
      EXPECT_NE(rOut.sText().find("が異常終了しました。rc=3"), std::string::npos) << rOut.sText();
    }
    vStreamLocator(&o);
  }
}

TEST(StreamLocator, WithAWorkerPoolTheChildsOutputGoesToTheLogsAndFailuresStillCount) {
  qmtest::tScratch rDir;
  cPool* oPool = nullptr;
  ASSERT_EQ(rcPool(&oPool, "cThread", rcThreadInPool, vThreadInPool, 4, 0), 0);
  cFile* oOut = nullptr;
  cFile* oErr = nullptr;
  ASSERT_EQ(rcMakeFileBase(&oOut, rDir.sFile("stdout.log").c_str(), GENERIC_WRITE, 0,
                           CREATE_ALWAYS, 0, 0, nullptr, nullptr, 4096, 0, 0, nullptr),
            0);
  ASSERT_EQ(rcMakeFileBase(&oErr, rDir.sFile("stderr.log").c_str(), GENERIC_WRITE, 0,
                           CREATE_ALWAYS, 0, 0, nullptr, nullptr, 4096, 0, 0, nullptr),
            0);
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "ipc_pipe:sh -c \"wc -c; echo oops {I} >&2; exit {X}\"", "O", "A", "T", "P",
                 1, "C", "s3cret", oPool, oOut, oErr),
            0);
  uint32_t iExit = 99;
  EXPECT_EQ(OpenWriteClose(o, "T", "0", std::string(12345, 'z'), &iExit), 0);
  EXPECT_EQ(iExit, 0u);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(OpenWriteClose(o, "T", "4", "x", &iExit), kRcChildFailed);
  EXPECT_EQ(iExit, 4u);
  std::string sMsg = rOut.sText();
  EXPECT_NE(sMsg.find("が異常終了しました。rc=4"), std::string::npos) << sMsg;
  EXPECT_EQ(sMsg.find("s3cret"), std::string::npos) << sMsg;
  vStreamLocator(&o);
  vFile(&oOut);
  vFile(&oErr);
  vPool(&oPool);
  std::string sStdout = qmtest::readFile(rDir.sFile("stdout.log"));
  EXPECT_NE(sStdout.find("12345"), std::string::npos) << sStdout;
  // The child itself may print the secret; our begin and end lines do not.
  std::string sStderr = qmtest::readFile(rDir.sFile("stderr.log"));
  EXPECT_NE(sStderr.find("oops s3cret"), std::string::npos) << sStderr;
  EXPECT_NE(sStderr.find("[B:"), std::string::npos) << sStderr;
  EXPECT_NE(sStderr.find("exit 4"), std::string::npos) << sStderr;
  EXPECT_EQ(sStderr.find("echo oops s3cret"), std::string::npos) << sStderr;
}

TEST(StreamLocator, TheMaskedTextNeverShowsInTheDisplayedCommandLine) {
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "ipc_pipe:sh -c \"cat > /dev/null; exit 2\" user/{I}@db"), 0);
  uint64_t iBytes = 0;
  uint32_t iExit = 0;
  cFile* f = nullptr;
  ASSERT_EQ(rcOpenStreamLocator(&f, o, "T", "dat", &iBytes, &iExit), 0);
  std::string sShown = lpGetFilename(f);
  EXPECT_EQ(sShown.find("s3cret"), std::string::npos) << sShown;
  EXPECT_NE(sShown.find("user/******@db"), std::string::npos) << sShown;
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcCloseStreamLocator(o, &f, &iExit), kRcChildFailed);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(rOut.sText().find("s3cret"), std::string::npos) << rOut.sText();
  EXPECT_NE(rOut.sText().find("user/******@db"), std::string::npos) << rOut.sText();
  vStreamLocator(&o);
}

TEST(StreamLocator, OpensFromSeveralThreadsEachGetTheirOwnName) {
  qmtest::tScratch rDir;
  cStreamLocator* o = nullptr;
  ASSERT_EQ(Make(&o, "ipc_pipe:sh -c \"cat > " + rDir.sPath() + "/{C}.{X}\""), 0);
  constexpr int kThreads = 8;
  std::vector<std::thread> vThreads;
  std::vector<rc_t> vRc(kThreads, -1);
  for (int i = 0; i < kThreads; i++) {
    vThreads.emplace_back([&, i] {
      std::string sName = "T" + std::to_string(i);
      vRc[i] = OpenWriteClose(o, sName.c_str(), "dat", std::string(100000 + i, 'a' + i));
    });
  }
  for (auto& t : vThreads) t.join();
  vStreamLocator(&o);
  for (int i = 0; i < kThreads; i++) {
    EXPECT_EQ(vRc[i], 0) << i;
    EXPECT_TRUE(qmtest::readFile(rDir.sFile(("T" + std::to_string(i) + ".dat").c_str())) ==
                std::string(100000 + i, 'a' + i))
        << i;
  }
}

}  // namespace
