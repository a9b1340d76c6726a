// The test kit (see qmTestKit.h).
#include "qmTestKit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qmtest {

namespace {

// A failure of the kit itself: the test cannot go on meaningfully.
[[noreturn]] void vKitFailure(const char* szWhat) {
  fprintf(stderr, "test kit: %s: %s\n", szWhat, strerror(errno));
  abort();
}

// The content of an open file, read from its start; the offset is left at
// the end so later writes append.
std::string sReadFrom(FILE* fp) {
  fflush(fp);
  std::string s;
  rewind(fp);
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, n);
  fseek(fp, 0, SEEK_END);
  return s;
}

std::string sReadFd(int fd) {
  std::string s;
  char buf[8192];
  off_t iAt = 0;
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, iAt)) > 0) {
    s.append(buf, static_cast<size_t>(n));
    iAt += n;
  }
  return s;
}

}  // namespace

tScratch::tScratch(const char* szPrefix) {
  const char* szTmp = getenv("TMPDIR");
  std::string sTemplate = std::string(szTmp != nullptr && *szTmp ? szTmp : "/tmp") + "/" + szPrefix + "-XXXXXX";
  if (mkdtemp(sTemplate.data()) == nullptr) vKitFailure(("cannot make " + sTemplate).c_str());
  dir = sTemplate;
}

tScratch::~tScratch() {
  // A test may have taken the write permission from a directory (to make a
  // write fail); give it back so everything can go.
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

tEnvVar::tEnvVar(const std::string& sName, const char* szValue) : sName_(sName) {
  const char* szOld = getenv(sName.c_str());
  bHad_ = szOld != nullptr;
  if (bHad_) sOld_ = szOld;
  vSet(szValue);
}

tEnvVar::~tEnvVar() { vSet(bHad_ ? sOld_.c_str() : nullptr); }

void tEnvVar::vSet(const char* szValue) {
  int rc = szValue != nullptr ? setenv(sName_.c_str(), szValue, 1) : unsetenv(sName_.c_str());
  if (rc != 0) vKitFailure(("cannot set " + sName_).c_str());
}

tCaptureStream::tCaptureStream(FILE*& fpStream) : fpStream_(fpStream), fpOld_(fpStream), fp_(tmpfile()) {
  if (fp_ == nullptr) vKitFailure("cannot make a temporary file");
  if (fpOld_ != nullptr) fflush(fpOld_);
  fpStream_ = fp_;
}

tCaptureStream::~tCaptureStream() { sStop(); }

std::string tCaptureStream::sText() { return bStopped_ ? sStopped_ : sReadFrom(fp_); }

std::string tCaptureStream::sStop() {
  if (!bStopped_) {
    sStopped_ = sReadFrom(fp_);
    fpStream_ = fpOld_;
    fclose(fp_);
    fp_ = nullptr;
    bStopped_ = true;
  }
  return sStopped_;
}

tCaptureFd::tCaptureFd(int iFd) : iFd_(iFd) {
  FILE* fp = tmpfile();
  if (fp == nullptr) vKitFailure("cannot make a temporary file");
  iFile_ = dup(fileno(fp));
  fclose(fp);
  fflush(nullptr);
  iSaved_ = dup(iFd_);
  if (iFile_ < 0 || iSaved_ < 0 || dup2(iFile_, iFd_) < 0) vKitFailure("cannot redirect a descriptor");
}

tCaptureFd::~tCaptureFd() { sStop(); }

std::string tCaptureFd::sText() {
  if (bStopped_) return sStopped_;
  fflush(nullptr);
  return sReadFd(iFile_);
}

std::string tCaptureFd::sStop() {
  if (!bStopped_) {
    fflush(nullptr);
    sStopped_ = sReadFd(iFile_);
    dup2(iSaved_, iFd_);
    close(iSaved_);
    close(iFile_);
    bStopped_ = true;
  }
  return sStopped_;
}

tCaptureStdout::tCaptureStdout(FILE*& fpStream) : fpStream_(fpStream), fpOld_(fpStream), oFd_(STDOUT_FILENO) {
  fpStream_ = stdout;
}

tCaptureStdout::~tCaptureStdout() { sStop(); }

std::string tCaptureStdout::sStop() {
  if (!bStopped_) {
    fpStream_ = fpOld_;
    bStopped_ = true;
  }
  return oFd_.sStop();
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

bool contains(const std::string& s, const std::string& sub) {
  if (sub.empty()) ADD_FAILURE() << "contains() was asked for an empty text, which every text holds";
  return s.find(sub) != std::string::npos;
}

tFifo::tFifo(const fs::path& p) : path(p) {
  if (mkfifo(p.c_str(), 0644) != 0) vKitFailure("mkfifo");
  chmod(p.c_str(), 0644);  // past the umask
  fd_ = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) vKitFailure("open a FIFO's reader");
}

tFifo::~tFifo() { close(fd_); }

std::string tFifo::sRead() {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

std::string sNodeFacts(const fs::path& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return "absent";
  const char* szType = S_ISREG(st.st_mode)   ? "file"
                       : S_ISLNK(st.st_mode) ? "link"
                       : S_ISFIFO(st.st_mode) ? "fifo"
                       : S_ISCHR(st.st_mode) ? "char device"
                                             : "other";
  char sz[128];
  snprintf(sz, sizeof sz, "%s mode %04o device %u:%u inode %llu", szType, static_cast<unsigned>(st.st_mode & 07777),
           major(st.st_rdev), minor(st.st_rdev), static_cast<unsigned long long>(st.st_ino));
  return sz;
}

bool bMakeCharDevice(const fs::path& p, const char* szKind) {
  // The memory driver's minor numbers: 3 null, 7 full.
  const unsigned iMinor = strcmp(szKind, "full") == 0 ? 7 : 3;
  if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, iMinor)) != 0) return false;
  chmod(p.c_str(), 0666);  // past the umask
  return true;
}

bool bUnderCi() {
  const char* sz = getenv("CI");
  return sz != nullptr && strcmp(sz, "true") == 0;
}

size_t occurrences(const std::string& s, const std::string& sub) {
  size_t n = 0;
  for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + 1)) n++;
  return n;
}

tRawPty::tRawPty() {
  iMaster_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (iMaster_ < 0 || grantpt(iMaster_) != 0 || unlockpt(iMaster_) != 0) return;
  iSlave_ = open(ptsname(iMaster_), O_RDWR | O_NOCTTY);
  if (iSlave_ < 0) return;
  struct termios t {};
  tcgetattr(iSlave_, &t);
  cfmakeraw(&t);
  tcsetattr(iSlave_, TCSANOW, &t);
}

tRawPty::~tRawPty() {
  vCloseSlave();
  if (iMaster_ >= 0) close(iMaster_);
}

void tRawPty::vCloseSlave() {
  if (iSlave_ >= 0) close(iSlave_);
  iSlave_ = -1;
}

std::string tRawPty::sRead(size_t iWant) {
  std::string s;
  char sz[512];
  ssize_t n;
  while (s.size() < iWant && (n = read(iMaster_, sz, sizeof sz)) > 0) s.append(sz, static_cast<size_t>(n));
  return s;
}

bool bParseLobFile(const std::string& sFile, bool bText, bool bBom, std::vector<tLobFileValue>* pOut) {
  size_t p = 0;
  if (bText && bBom) {
    if (sFile.compare(0, 2, "\xFE\xFF") != 0) return false;
    p = 2;
  }
  while (p < sFile.size()) {
    tLobFileValue v{0, {}};
    size_t iBytes;
    if (bText) {
      if (p + 20 > sFile.size()) return false;
      for (int i = 0; i < 10; i++) {
        char hi = sFile[p + 2 * i];
        char lo = sFile[p + 2 * i + 1];
        if (hi != 0 || lo < '0' || lo > '9') return false;
        v.iLen = v.iLen * 10 + static_cast<uint64_t>(lo - '0');
      }
      p += 20;
      iBytes = v.iLen * 2;
    } else {
      if (p + 4 > sFile.size()) return false;
      const unsigned char* u = reinterpret_cast<const unsigned char*>(sFile.data() + p);
      v.iLen = u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint64_t>(u[3]) << 24;
      p += 4;
      iBytes = v.iLen;
    }
    if (p + iBytes > sFile.size()) return false;
    v.sData = sFile.substr(p, iBytes);
    p += iBytes;
    pOut->push_back(std::move(v));
  }
  return true;
}

}  // namespace qmtest
