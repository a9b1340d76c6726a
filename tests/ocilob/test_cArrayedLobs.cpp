// The column writer of secondary LOB data files against the stand-in: CLOB,
// NCLOB, BLOB and BFILE columns with empty, one-unit, one-buffer, many-buffer
// and megabyte values and nulls, in arrays of several sizes, read back as the
// loader reads them (byte order mark, length prefixes); null rows get their
// own locators back; a value whose length changes during the read is a
// failure; a locator that is not initialised; stream outputs and failing
// children.
#include "qmLibs/cArrayedLobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ocilobTest.h"
#include "qmLibs/cAsyncLob.h"
#include "qmLibs/cStreamLocator.h"
#include "qmLibs/qmOciCommon.h"

namespace cArrayedLobsTest {
using namespace ocilob;

const std::string kTwelve = "Grüße aus 日本";  // 12 characters

struct tColumn {
  const char* szCol;
  ub2 iDty;
  uint8_t iCsForm;
};
const tColumn kColumns[] = {
    {"C", SQLT_CLOB, SQLCS_IMPLICIT},
    {"N", SQLT_CLOB, SQLCS_NCHAR},
    {"B", SQLT_BLOB, 0},
    {"F", SQLT_BFILEE, 0},
};

bool bChar(const tColumn& c) { return c.iCsForm == SQLCS_IMPLICIT || c.iCsForm == SQLCS_NCHAR; }

using tSdfValue = qmtest::tLobFileValue;

class ArrayedLobs : public LobSuite {
 protected:
  static void SetUpTestSuite() {
    BuildDb({
        "",                                        // empty
        "a",                                       // one unit
        Text(kArrayedLobBufSize / 2, 1),           // one buffer of UTF-16
        std::string(kArrayedLobBufSize, 'q'),      // one buffer of bytes
        "<null>",                                  // null in every column
        Text(kArrayedLobBufSize / 2 * 5 + 17, 2),  // many buffers
        Text(1u << 19, 3),                         // a megabyte of UTF-16: sixteen output caches
        kTwelve,
    });
  }
  // The value of row i as the file holds it.
  static std::string Expected(const tColumn& c, size_t i) {
    const std::string& s = (*values)[i];
    if (s == "<null>") return "";
    return bChar(c) ? Utf16Be(s) : s;
  }
  static uint64_t ExpectedLen(const tColumn& c, size_t i) {
    std::string s = Expected(c, i);
    return bChar(c) ? s.size() / 2 : s.size();
  }
  // Writes the whole column into "<dir>/<col>.sdf" in arrays of iArray;
  // the first failing call's result.
  rc_t WriteColumn(const tColumn& c, const std::string& sDir, uint32_t iArray, uint32_t bNoBom = 0,
                   cStreamLocator* oLoc = nullptr, uint32_t* piExit = nullptr) {
    LobQuery q(db->Path(), std::string("select ") + c.szCol + " from lobs order by id", c.iDty,
               iArray);
    cArrayedLobs* o = nullptr;
    uint64_t iTotal = 0;
    rc_t rc = rcArrayedLobs(&o, m_oSvc, &iTotal, 65536, oLoc, oLoc != nullptr ? static_cast<uint32_t>(kLobToStream) : 0u,
                            piExit, sDir.c_str(), c.szCol, "sdf", c.iCsForm, 0, iArray, bNoBom);
    for (uint32_t n; rc == 0 && (n = q.Fetch()) > 0;) {
      std::vector<OCILobLocator*> aBefore(q.Locators(), q.Locators() + n);
      rc = rcWriteLobValueToSdf(o, n, q.Locators(), q.Indicators(), q.Session()->svchp);
      // The fetch array is as it was: null rows have their own locators.
      for (uint32_t i = 0; i < n; i++) EXPECT_EQ(q.Locators()[i], aBefore[i]) << i;
    }
    rc_t rcClose = rcCloseArrayedLobs(&o);
    EXPECT_EQ(o, nullptr);
    if (rc == 0 && rcClose == 0) {
      uint64_t iFile = qmtest::readFile(sDir + "/" + c.szCol + ".sdf").size();
      if (oLoc == nullptr) {
        EXPECT_EQ(iTotal, iFile);
      }
    }
    return rc != 0 ? rc : rcClose;
  }
  void ExpectColumn(const tColumn& c, const std::string& sFile, bool bBom) {
    std::vector<tSdfValue> a;
    ASSERT_TRUE(qmtest::bParseLobFile(qmtest::readFile(sFile), bChar(c), bBom, &a)) << sFile;
    ASSERT_EQ(a.size(), values->size());
    for (size_t i = 0; i < a.size(); i++) {
      EXPECT_EQ(a[i].iLen, ExpectedLen(c, i)) << c.szCol << " row " << i;
      EXPECT_TRUE(a[i].sData == Expected(c, i)) << c.szCol << " row " << i;
    }
  }
};

TEST_F(ArrayedLobs, EveryColumnKindReadsBackInArraysOfEverySize) {
  for (uint32_t iArray : {1u, 3u, 20u}) {
    for (const tColumn& c : kColumns) {
      SCOPED_TRACE(std::string(c.szCol) + " in arrays of " + std::to_string(iArray));
      tScratch out;
      ASSERT_EQ(WriteColumn(c, out.sPath(), iArray), 0);
      ExpectColumn(c, out.sFile(std::string(c.szCol) + ".sdf"), true);
    }
  }
  EXPECT_EQ(CaughtFailure(), 0u);
}

TEST_F(ArrayedLobs, TheLengthOfAClobIsTenDigitsOfUtf16BeforeItsCharacters) {
  tScratch out;
  ASSERT_EQ(WriteColumn(kColumns[0], out.sPath(), 4), 0);
  std::string sFile = qmtest::readFile(out.sFile("C.sdf"));
  std::string sPrefix = Utf16Be("0000000012");
  ASSERT_EQ(sPrefix.size(), 20u);
  std::string sWant = sPrefix + Utf16Be(kTwelve);
  ASSERT_GE(sFile.size(), sWant.size());
  EXPECT_TRUE(sFile.compare(sFile.size() - sWant.size(), sWant.size(), sWant) == 0);
  EXPECT_EQ(Utf16Be(kTwelve).size(), 24u);
  // The file starts with the byte order mark and the empty first value.
  EXPECT_TRUE(sFile.compare(0, 22, "\xFE\xFF" + Utf16Be("0000000000")) == 0);
}

TEST_F(ArrayedLobs, WithoutTheByteOrderMarkTheFileStartsWithTheFirstLength) {
  tScratch out;
  ASSERT_EQ(WriteColumn(kColumns[1], out.sPath(), 3, 1), 0);
  std::string sFile = qmtest::readFile(out.sFile("N.sdf"));
  EXPECT_TRUE(sFile.compare(0, 20, Utf16Be("0000000000")) == 0);
  ExpectColumn(kColumns[1], out.sFile("N.sdf"), false);
}

// Rewrites one BFILE between the lengths and the array read.
tOCILobArrayRead gRealArrayRead = nullptr;
std::string gsRewritePath;
std::string gsRewriteData;
sword RewritingArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter,
                         OCILobLocator** lobp_arr, oraub8* byte_amt_arr, oraub8* char_amt_arr,
                         oraub8* offset_arr, void** bufp_arr, oraub8* bufl_arr, ub1 piece,
                         void* ctxp, OCICallbackLobArrayRead cbfp, ub2 csid, ub1 csfrm) {
  WriteFile(gsRewritePath, gsRewriteData);
  return gRealArrayRead(svchp, errhp, array_iter, lobp_arr, byte_amt_arr, char_amt_arr, offset_arr,
                        bufp_arr, bufl_arr, piece, ctxp, cbfp, csid, csfrm);
}

TEST_F(ArrayedLobs, AValueWhoseLengthChangesDuringTheReadIsAFailure) {
  const size_t iRow = 5;
  std::string sOriginal = qmtest::readFile(db->BfilePath(iRow));
  struct {
    const char* szName;
    std::string sNew;
  } aCases[] = {
      {"grows", sOriginal + "tail"},
      {"shrinks", sOriginal.substr(0, 10)},
      {"empties", ""},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szName);
    gsRewritePath = db->BfilePath(iRow);
    gsRewriteData = c.sNew;
    gRealArrayRead = gOci.OCILobArrayRead;
    gOci.OCILobArrayRead = RewritingArrayRead;
    tScratch out;
    qmtest::tCaptureStdout oOut(gOut);
    rc_t rc = WriteColumn(kColumns[3], out.sPath(), 8);
    std::string sOut = oOut.sStop();
    gOci.OCILobArrayRead = gRealArrayRead;
    WriteFile(db->BfilePath(iRow), sOriginal);
    EXPECT_EQ(rc, kRcWriteFailed);
    EXPECT_NE(sOut.find("LOB の長さが読み込み中に変わりました。"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("6 行目"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("関数 rcWriteLobValueToSdf() が異常終了しました。"), std::string::npos);
  }
}

// Breaks the session's calls as the array read begins (Ctrl-C at that
// moment).
sword BreakingArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter,
                        OCILobLocator** lobp_arr, oraub8* byte_amt_arr, oraub8* char_amt_arr,
                        oraub8* offset_arr, void** bufp_arr, oraub8* bufl_arr, ub1 piece,
                        void* ctxp, OCICallbackLobArrayRead cbfp, ub2 csid, ub1 csfrm) {
  gOci.OCIBreak(svchp, errhp);
  return gRealArrayRead(svchp, errhp, array_iter, lobp_arr, byte_amt_arr, char_amt_arr, offset_arr,
                        bufp_arr, bufl_arr, piece, ctxp, cbfp, csid, csfrm);
}

TEST_F(ArrayedLobs, ABrokenArrayReadIsNotAWrittenArray) {
  gRealArrayRead = gOci.OCILobArrayRead;
  gOci.OCILobArrayRead = BreakingArrayRead;
  tScratch out;
  qmtest::tCaptureStream oQuiet(gOut);
  rc_t rc = WriteColumn(kColumns[2], out.sPath(), 8);
  oQuiet.sStop();
  gOci.OCILobArrayRead = gRealArrayRead;
  // ORA-01013 is no fatal status to the check, but the values were not read.
  EXPECT_NE(rc, 0);
  std::vector<tSdfValue> a;
  qmtest::bParseLobFile(qmtest::readFile(out.sFile("B.sdf")), false, true, &a);
  EXPECT_LT(a.size(), values->size());
}

TEST_F(ArrayedLobs, ALocatorThatIsNotInitialisedIs57AndTheArrayIsKept) {
  tScratch out;
  LobQuery q(db->Path(), "select c from lobs order by id", SQLT_CLOB, 8);
  ASSERT_EQ(q.Fetch(), 8u);
  // Row 4 is null; tell the writer it is not.
  std::vector<OCILobLocator*> aBefore(q.Locators(), q.Locators() + 8);
  std::vector<sb2> aInd(q.Indicators(), q.Indicators() + 8);
  ASSERT_EQ(aInd[4], -1);
  aInd[4] = 0;
  cArrayedLobs* o = nullptr;
  ASSERT_EQ(rcArrayedLobs(&o, m_oSvc, nullptr, 65536, nullptr, 0, nullptr, out.sPath().c_str(), "U",
                          "sdf", SQLCS_IMPLICIT, 0, 8, 0),
            0);
  qmtest::tCaptureStdout oOut(gOut);
  rc_t rc = rcWriteLobValueToSdf(o, 8, q.Locators(), aInd.data(), q.Session()->svchp);
  std::string sOut = oOut.sStop();
  EXPECT_EQ(rc, kRcNotInitialised);
  EXPECT_NE(sOut.find("Error - オブジェクトが初期化されていませんでした。\n"), std::string::npos) << sOut;
  for (int i = 0; i < 8; i++) EXPECT_EQ(q.Locators()[i], aBefore[i]) << i;
  EXPECT_EQ(rcCloseArrayedLobs(&o), 0);
}

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& sDir) {
  std::vector<std::string> v;
  for (auto& e : std::filesystem::directory_iterator(sDir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// The disk file is written under a temporary name beside its own: the name
// shows the older file until the writer completes it; a dropped writer
// leaves the older file as it was and no temporary.
TEST_F(ArrayedLobs, TheFileTakesItsNameOnlyWhenComplete) {
  for (bool bComplete : {true, false}) {
    SCOPED_TRACE(bComplete ? "completed" : "dropped");
    tScratch out;
    WriteFile(out.sFile("B.sdf"), "older");
    LobQuery q(db->Path(), "select b from lobs order by id", SQLT_BLOB, 20);
    cArrayedLobs* o = nullptr;
    ASSERT_EQ(rcArrayedLobs(&o, m_oSvc, nullptr, 65536, nullptr, 0, nullptr, out.sPath().c_str(), "B", "sdf", 0, 0,
                            20, 0),
              0);
    uint32_t n = q.Fetch();
    ASSERT_EQ(n, values->size());
    ASSERT_EQ(rcWriteLobValueToSdf(o, n, q.Locators(), q.Indicators(), q.Session()->svchp), 0);
    EXPECT_EQ(qmtest::readFile(out.sFile("B.sdf")), "older");
    EXPECT_EQ(Names(out.sPath()).size(), 2u) << "the file and its temporary";
    if (bComplete) {
      EXPECT_EQ(rcCloseArrayedLobs(&o), 0);
    } else {
      vDropArrayedLobs(&o);
    }
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(Names(out.sPath()), std::vector<std::string>{"B.sdf"});
    if (bComplete) {
      ExpectColumn(kColumns[2], out.sFile("B.sdf"), true);
    } else {
      EXPECT_EQ(qmtest::readFile(out.sFile("B.sdf")), "older");
    }
  }
}

// A value longer than the reader of the file accepts fails its array before
// anything of that array is written: 8, the row named.
TEST_F(ArrayedLobs, AValueLongerThanTheLimitFailsItsArray) {
  const tColumn& c = kColumns[0];
  const uint64_t iLimit = ExpectedLen(c, 3);
  size_t iFirst = 0;
  while (iFirst < values->size() && ExpectedLen(c, iFirst) <= iLimit) iFirst++;
  ASSERT_LT(iFirst, values->size());
  tScratch out;
  LobQuery q(db->Path(), "select c from lobs order by id", c.iDty, 20);
  cArrayedLobs* o = nullptr;
  ASSERT_EQ(rcArrayedLobs(&o, m_oSvc, nullptr, 65536, nullptr, 0, nullptr, out.sPath().c_str(), "C", "sdf",
                          c.iCsForm, 0, 20, 0),
            0);
  vSetArrayedLobsMaxLength(o, iLimit);
  uint32_t n = q.Fetch();
  qmtest::tCaptureStdout oOut(gOut);
  rc_t rc = rcWriteLobValueToSdf(o, n, q.Locators(), q.Indicators(), q.Session()->svchp);
  std::string sOut = oOut.sStop();
  EXPECT_EQ(rc, kRcOutOfRange);
  EXPECT_EQ(o->iTooLongRow, iFirst);
  EXPECT_NE(sOut.find("LOB が長すぎます。"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find(std::to_string(iFirst + 1) + " 行目"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("C.sdf"), std::string::npos) << "the file's own name, not its temporary's: " << sOut;
  EXPECT_EQ(rcCloseArrayedLobs(&o), 0);
  EXPECT_EQ(qmtest::readFile(out.sFile("C.sdf")), "\xFE\xFF") << "nothing of the array";
}

TEST_F(ArrayedLobs, AStreamGetsTheSameBytesAsTheDiskFile) {
  tScratch out;
  for (const tColumn& c : {kColumns[0], kColumns[2]}) {
    SCOPED_TRACE(c.szCol);
    ASSERT_EQ(WriteColumn(c, out.sPath(), 3), 0);
    std::string sLocator = "ipc_pipe:sh -c \"cat > " + out.sPath() + "/{C}.{X}.piped\"";
    cStreamLocator* oLoc = nullptr;
    ASSERT_EQ(rcStreamLocator(&oLoc, sLocator.data(), static_cast<uint32_t>(sLocator.size()),
                              nullptr, nullptr, nullptr, "O", "A", "T", "P", 1, "C", ""),
              0);
    uint32_t iExit = 99;
    EXPECT_EQ(WriteColumn(c, out.sPath(), 3, 0, oLoc, &iExit), 0);
    EXPECT_EQ(iExit, 0u);
    vStreamLocator(&oLoc);
    std::string sDisk = qmtest::readFile(out.sFile(std::string(c.szCol) + ".sdf"));
    EXPECT_TRUE(qmtest::readFile(out.sFile(std::string(c.szCol) + ".sdf.piped")) == sDisk);
  }
}

TEST_F(ArrayedLobs, AChildThatEndsEarlyOrFailsIsAFailure) {
  struct {
    const char* szLocator;
    rc_t rc;  // 0: any failure
    uint32_t iExit;
  } aCases[] = {
      {"ipc_pipe:head -c 10", 0, 0},
      {"ipc_pipe:sh -c \"cat > /dev/null; exit 3\"", kRcChildFailed, 3},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szLocator);
    cStreamLocator* oLoc = nullptr;
    ASSERT_EQ(rcStreamLocator(&oLoc, c.szLocator, static_cast<uint32_t>(strlen(c.szLocator)),
                              nullptr, nullptr, nullptr, "O", "A", "T", "P", 1, "C", ""),
              0);
    uint32_t iExit = 0;
    qmtest::tCaptureStream oQuiet(gOut);
    rc_t rc = WriteColumn(kColumns[2], "", 8, 0, oLoc, &iExit);
    oQuiet.sStop();
    EXPECT_NE(rc, 0);
    if (c.rc != 0) {
      EXPECT_EQ(rc, c.rc);
      EXPECT_EQ(iExit, c.iExit);
    }
    vStreamLocator(&oLoc);
  }
}

}  // namespace cArrayedLobsTest
