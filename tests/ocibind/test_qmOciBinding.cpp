// Binding of the client library: the entry points found, the client version
// by the version rule, the library that is too old, the library that is not
// on the search path, and the unloading. Each case runs the probe in a child
// process with its own LD_LIBRARY_PATH.
#include <gtest/gtest.h>

#include <string>

#include "ocibindTest.h"

namespace {

using ocibind::LibDir;
using ocibind::NoLines;
using ocibind::ProbeResult;
using ocibind::RunProbe;

std::string ResultLine(const std::string& sOut) {
  size_t at = sOut.find("RESULT ");
  if (at == std::string::npos) return {};
  return sOut.substr(at, sOut.find('\n', at) - at);
}

TEST(OciBinding, ResolvesEveryEntryPointOfTheStandIn) {
  ProbeResult r = RunProbe({"LD_LIBRARY_PATH=" + LibDir("lib")});
  EXPECT_EQ(r.iExit, 0) << r.sOut;
  EXPECT_EQ(ResultLine(r.sOut), "RESULT rc=0 ver=1903000000 exe=" OCIBIND_PROBE " lib=" +
                                    LibDir("lib") + "/libclntsh.so resolved=56 missing= local=1903000000")
      << r.sOut;
  EXPECT_NE(r.sOut.find("RELEASED"), std::string::npos);
}

TEST(OciBinding, VersionRule) {
  struct {
    const char* szVariant;
    const char* szClientVersion;  // the stand-in's reported version, or null
    const char* szVer;
    const char* szMissing;
  } cases[] = {
      // The client's own answer, two digits per part.
      {"lib", "11.2.0.4.0", "1102000400", ""},
      {"lib", "9.2.0.1.0", "0902000100", ""},
      {"lib", "23.4.0.24.5", "2304002405", ""},
      // No OCIClientVersion: the newest interface exported tells the release.
      {"lib-noclientversion", nullptr, "1000010000", "OCIClientVersion"},
      {"lib-v9", nullptr, "0902000000", "OCIClientVersion,OCILobRead2,OCILobArrayRead"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = {"LD_LIBRARY_PATH=" + LibDir(c.szVariant)};
    env.push_back(c.szClientVersion ? std::string("OCISERVER_CLIENT_VERSION=") + c.szClientVersion
                                    : std::string("OCISERVER_CLIENT_VERSION"));
    ProbeResult r = RunProbe(env);
    EXPECT_EQ(r.iExit, 0) << c.szVariant << "\n" << r.sOut;
    std::string sLine = ResultLine(r.sOut);
    EXPECT_NE(sLine.find(std::string(" ver=") + c.szVer + " "), std::string::npos)
        << c.szVariant << ": " << sLine;
    EXPECT_NE(sLine.find(std::string(" missing=") + c.szMissing + " local=" + c.szVer),
              std::string::npos)
        << c.szVariant << ": " << sLine;
  }
}

TEST(OciBinding, LibraryWithoutTheProbedEntriesIsTooOld) {
  ProbeResult r = RunProbe({"LD_LIBRARY_PATH=" + LibDir("lib-v8")});
  EXPECT_EQ(r.iExit, 3) << r.sOut;
  EXPECT_EQ(NoLines(r.sOut),
            "Error - ＯＣＩのバージョンが旧すぎます。\n"
            "関数 rcImportOciLibrary() が異常終了しました。(qmLibs/qmOciCommon.cpp-N)\n"
            "RESULT rc=3 ver= exe=" OCIBIND_PROBE " lib=" +
                LibDir("lib-v8") + "/libclntsh.so resolved=0 missing=" +
                "OCIClientVersion,OCIEnvCreate,OCITerminate,OCINlsCharSetIdToName,OCIBreak,"
                "OCIHandleAlloc,OCIHandleFree,OCIDescriptorAlloc,OCIDescriptorFree,OCITransStart,"
                "OCITransCommit,OCISessionEnd,OCIAttrGet,OCIAttrSet,OCIStmtGetPieceInfo,"
                "OCIStmtSetPieceInfo,OCINumberFromInt,OCINumberToText,OCIDateToText,"
                "OCIServerAttach,OCIServerDetach,OCIServerVersion,OCIErrorGet,OCISessionBegin,"
                "OCIBindByName,OCIBindArrayOfStruct,OCIDefineByPos,OCIDefineArrayOfStruct,"
                "OCILobLocatorIsInit,OCILobFileExists,OCILobFileGetName,OCILobGetLength2,"
                "OCILobGetStorageLimit,OCILobGetLength,OCILobRead2,OCILobArrayRead,OCILobRead,"
                "OCILobCreateTemporary,OCILobFreeTemporary,OCILobIsTemporary,OCILobLocatorAssign,"
                "OCIStmtPrepare,OCIStmtExecute,OCIStmtFetch2,OCIParamGet,OCIThreadProcessInit,"
                "OCIThreadInit,OCIThreadTerm,OCIThreadKeyInit,OCIThreadKeyDestroy,"
                "OCIThreadKeySet,OCIThreadKeyGet,OCIThreadMutexInit,OCIThreadMutexDestroy,"
                "OCIDateTimeSysTimeStamp,OCIDateTimeToText local=\n"
                "RELEASED\n");
}

TEST(OciBinding, NoLibraryOnTheSearchPathListsEveryDirectory) {
  qmtest::tScratch dir;
  std::string a = dir.sFile("first");
  std::string b = dir.sFile("second dir");
  struct {
    std::string sPath;
    std::string sListing;
  } cases[] = {
      // A trailing separator adds no empty line.
      {a + ":" + b + ":", "  " + a + "\n  " + b + "\n"},
      {a + ":" + b, "  " + a + "\n  " + b + "\n"},
      {a, "  " + a + "\n"},
      // Unset (empty counts as unset): the listing says so.
      {"", "  （設定されていません）\n"},
  };
  for (const auto& c : cases) {
    ProbeResult r = RunProbe({"LD_LIBRARY_PATH=" + c.sPath});
    EXPECT_EQ(r.iExit, 44) << r.sOut;
    EXPECT_EQ(NoLines(r.sOut),
              "Error - Win32API の実行に失敗しました。Code=0x7e (00126), Msg=libclntsh.so: "
              "cannot open shared object file: No such file or directory\n"
              "Error - 失敗した呼び出し：pvLoadLibrary\n"
              "関数 rcChkWin32Api() が異常終了しました。(qmLibs/qmWin32.cpp-N)\n"
              "Error - libclntsh.so をロードできません。下記の点を確認して下さい。\n"
              "1, Oracle 製品がマニュアル通りに正しくインストールされていること。\n"
              "2, 環境変数 LD_LIBRARY_PATH へ libclntsh.so を含むディレクトリがエントリされていること。\n"
              "現在の LD_LIBRARY_PATH の値を表示します：\n" +
                  c.sListing +
                  "関数 rcImportOciLibrary() が異常終了しました。(qmLibs/qmOciCommon.cpp-N)\n"
                  "RESULT rc=44 ver= exe=- lib=- resolved=0 missing=OCIClientVersion,"
                  "OCIEnvCreate,OCITerminate,OCINlsCharSetIdToName,OCIBreak,OCIHandleAlloc,"
                  "OCIHandleFree,OCIDescriptorAlloc,OCIDescriptorFree,OCITransStart,"
                  "OCITransCommit,OCISessionEnd,OCIAttrGet,OCIAttrSet,OCIStmtGetPieceInfo,"
                  "OCIStmtSetPieceInfo,OCINumberFromInt,OCINumberToText,OCIDateToText,"
                  "OCIServerAttach,OCIServerDetach,OCIServerVersion,OCIErrorGet,"
                  "OCISessionBegin,OCIBindByName,OCIBindArrayOfStruct,OCIDefineByPos,"
                  "OCIDefineArrayOfStruct,OCILobLocatorIsInit,OCILobFileExists,"
                  "OCILobFileGetName,OCILobGetLength2,OCILobGetStorageLimit,OCILobGetLength,"
                  "OCILobRead2,OCILobArrayRead,OCILobRead,OCILobCreateTemporary,"
                  "OCILobFreeTemporary,OCILobIsTemporary,OCILobLocatorAssign,OCIStmtPrepare,"
                  "OCIStmtExecute,OCIStmtFetch2,OCIParamGet,OCIThreadProcessInit,OCIThreadInit,"
                  "OCIThreadTerm,OCIThreadKeyInit,OCIThreadKeyDestroy,OCIThreadKeySet,"
                  "OCIThreadKeyGet,OCIThreadMutexInit,OCIThreadMutexDestroy,"
                  "OCIDateTimeSysTimeStamp,OCIDateTimeToText local=\n"
                  "RELEASED\n")
        << "LD_LIBRARY_PATH=" << c.sPath;
  }
}

TEST(OciBinding, UnloadingTerminatesTheClientWhenItCan) {
  // The stand-in's OCITerminate is made to fail: the failure is reported
  // where the library offers the call, and nothing is called where it does
  // not.
  const std::string kFault = "OCISERVER_FAULTS=call=OCITerminate,status=-1";
  ProbeResult r = RunProbe({"LD_LIBRARY_PATH=" + LibDir("lib"), kFault}, "env");
  EXPECT_EQ(r.iExit, 0) << r.sOut;
  EXPECT_NE(r.sOut.find("resolved=56"), std::string::npos) << r.sOut;
  EXPECT_NE(r.sOut.find("Error - 共有メモリーを解放に失敗しました。\nRELEASED\n"), std::string::npos)
      << r.sOut;

  r = RunProbe({"LD_LIBRARY_PATH=" + LibDir("lib-noterminate"), kFault}, "env");
  EXPECT_EQ(r.iExit, 0) << r.sOut;
  EXPECT_NE(r.sOut.find("resolved=55 missing=OCITerminate "), std::string::npos) << r.sOut;
  EXPECT_EQ(r.sOut.find("共有メモリー"), std::string::npos) << r.sOut;
}

}  // namespace
