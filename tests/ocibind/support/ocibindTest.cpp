// Helpers shared by the tests of the client-library binding (see
// ocibindTest.h).
#include "ocibindTest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "platform/pfSystem.h"
#include "qmLibs/qmOciCommon.h"

extern char** environ;

namespace ocibind {

std::string LibDir(const std::string& sVariant) {
  return std::string(QM_TEST_BINARY_DIR) + "/ociserver/" + sVariant;
}

std::string NoLines(const std::string& sText) {
  static const std::regex kLine("(\\.cpp)-[0-9]+\\)");
  return std::regex_replace(sText, kLine, "$1-N)");
}

ProbeResult RunProbe(const std::vector<std::string>& asEnv, const std::string& sArg) {
  ProbeResult r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& s : asEnv) {
      size_t eq = s.find('=');
      if (eq == std::string::npos) {
        unsetenv(s.c_str());
      } else {
        setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
      }
    }
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    const char* szProbe = OCIBIND_PROBE;
    if (sArg.empty()) {
      execle(szProbe, szProbe, static_cast<char*>(nullptr), environ);
    } else {
      execle(szProbe, szProbe, sArg.c_str(), static_cast<char*>(nullptr), environ);
    }
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.sOut.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  r.iExit = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
  return r;
}

void SetFaults(const std::string& sRules) {
  void* h = dlopen(QM_OCI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr) << "the stand-in is not loaded";
  auto fn = reinterpret_cast<void (*)(const char*)>(dlsym(h, "ociserverSetFaults"));
  ASSERT_NE(fn, nullptr) << "the stand-in offers no fault rules";
  fn(sRules.c_str());
  dlclose(h);
}

namespace {
std::mutex gTraceMutex;
std::string gTrace;
void vTraceSink(const char* szText) {
  std::lock_guard<std::mutex> lk(gTraceMutex);
  gTrace += szText;
}
}  // namespace

CaptureTrace::CaptureTrace() {
  {
    std::lock_guard<std::mutex> lk(gTraceMutex);
    gTrace.clear();
  }
  pf::vSetDebugSink(vTraceSink);
}

CaptureTrace::~CaptureTrace() { pf::vSetDebugSink(nullptr); }

std::string CaptureTrace::Text() const {
  std::lock_guard<std::mutex> lk(gTraceMutex);
  return gTrace;
}

namespace {
bool gbBound = false;
}

void BoundTest::SetUpTestSuite() { BindStandIn(); }

void BindStandIn() {
  if (gbBound) return;
  char szVer[kOciVerSize];
  char szExe[kMaxPath];
  char szLib[kMaxPath];
  int32_t iExe = 0;
  int32_t iLib = 0;
  ASSERT_EQ(rcImportOciLibrary(szVer, szExe, &iExe, szLib, &iLib), kRcOk)
      << "the stand-in must be on LD_LIBRARY_PATH";
  gbBound = true;
  atexit(vReleaseOciLibrary);
}

void BoundTest::SetUp() {
  // A failed binding fails every test (never a skipped one).
  ASSERT_TRUE(gbBound) << "the stand-in could not be bound";
  ASSERT_EQ(rcCreateEnv(&m_envhp, &m_oErr, OCI_THREADED | OCI_OBJECT), kRcOk);
  SetFaults("");
}

void BoundTest::TearDown() {
  SetFaults("");
  vHandleFree(&m_envhp, &m_oErr);
}

std::vector<std::string> LinesStartingWith(const std::string& sPath, const std::string& sPrefix) {
  std::vector<std::string> out;
  std::ifstream in(sPath);
  std::string s;
  while (std::getline(in, s))
    if (s.compare(0, sPrefix.size(), sPrefix) == 0) out.push_back(s);
  return out;
}

void EmptyFile(const std::string& sPath) {
  if (truncate(sPath.c_str(), 0) != 0) std::ofstream create(sPath);
}

}  // namespace ocibind
