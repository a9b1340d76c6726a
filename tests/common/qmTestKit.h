// The test kit: what every test folder needs and none should write again.
//   tScratch        a scratch directory, removed with its content at the end
//   tEnvVar         an environment variable set (or unset) for one scope
//   tCaptureStream  a FILE* variable (gOut of the code under test) sent to a
//                   temporary file for one scope
//   tCaptureFd      a file descriptor (standard output or error) sent to a
//                   temporary file for one scope
//   tCaptureStdout  both: a FILE* variable set to stdout, and standard
//                   output sent to a temporary file, for one scope
//   readFile, writeFile, contains
//   bParseLobFile   the values of a merged LOB file, read as the loader does
//   tFifo           a FIFO with its reader, for outputs named by a FIFO
//   sNodeFacts      type, mode, device and inode of a path, to compare
//   bMakeCharDevice a null or full device node of the test's own
// The process-object reset lives in qmTestSingleton.h (it needs qmLibs);
// running a program as a process in qmProcTest.h; golden files in qmGolden.h.
//
// Built once (the qm_test_kit library) and linked by every test program.
// Thread-safety: each object is made and ended on one thread, and objects
// that change one process-wide thing (a variable, a stream, a descriptor)
// end in the reverse order of their making, as scopes do; while its owner
// keeps a tCaptureFd, other threads may read its sText (to wait for a line;
// it reads without moving the file offset).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qmtest {

namespace fs = std::filesystem;

// A scratch directory under $TMPDIR (or /tmp) named "<szPrefix>-XXXXXX",
// removed with everything in it at the end (also what a test made
// unwritable). A directory that cannot be
// made ends the test program (every later step would write elsewhere).
class tScratch {
 public:
  explicit tScratch(const char* szPrefix = "qmtest");
  ~tScratch();
  tScratch(const tScratch&) = delete;
  tScratch& operator=(const tScratch&) = delete;

  fs::path dir;
  fs::path operator/(const std::string& s) const { return dir / s; }
  // The directory, and a file in it, as text.
  std::string sPath() const { return dir.string(); }
  std::string sFile(const std::string& sName) const { return (dir / sName).string(); }
};

// Sets the variable szName to szValue (null: removes it) and puts back what
// was there, value or absence, at the end of the scope. vSet changes it
// again within the scope.
class tEnvVar {
 public:
  tEnvVar(const std::string& sName, const char* szValue);
  tEnvVar(const std::string& sName, const std::string& sValue) : tEnvVar(sName, sValue.c_str()) {}
  ~tEnvVar();
  tEnvVar(const tEnvVar&) = delete;
  tEnvVar& operator=(const tEnvVar&) = delete;
  void vSet(const char* szValue);

 private:
  std::string sName_, sOld_;
  bool bHad_ = false;
};

// Sends the stream variable fpStream (typically gOut, the console stream of
// the code under test) to a temporary file and puts the old stream back at
// the end of the scope (or at sStop).
class tCaptureStream {
 public:
  explicit tCaptureStream(FILE*& fpStream);
  ~tCaptureStream();
  tCaptureStream(const tCaptureStream&) = delete;
  tCaptureStream& operator=(const tCaptureStream&) = delete;
  // Everything written so far.
  std::string sText();
  // Puts the old stream back (once) and gives everything written.
  std::string sStop();

 private:
  FILE*& fpStream_;
  FILE* fpOld_;
  FILE* fp_;
  std::string sStopped_;
  bool bStopped_ = false;
};

// Sends the file descriptor iFd (STDOUT_FILENO, STDERR_FILENO) to a
// temporary file and puts it back at the end of the scope (or at sStop);
// the C streams are flushed at each change, so what the code printed
// through stdout or stderr lands on the right side.
class tCaptureFd {
 public:
  explicit tCaptureFd(int iFd);
  ~tCaptureFd();
  tCaptureFd(const tCaptureFd&) = delete;
  tCaptureFd& operator=(const tCaptureFd&) = delete;
  std::string sText();
  std::string sStop();

 private:
  int iFd_;
  int iSaved_;
  int iFile_;
  std::string sStopped_;
  bool bStopped_ = false;
};

// Sets the stream variable fpStream to stdout and sends standard output to
// a temporary file for one scope: what the code prints through either lands
// in one text, in order; for code that behaves as on a console when its
// stream is standard output, or that prints there directly too.
class tCaptureStdout {
 public:
  explicit tCaptureStdout(FILE*& fpStream);
  ~tCaptureStdout();
  tCaptureStdout(const tCaptureStdout&) = delete;
  tCaptureStdout& operator=(const tCaptureStdout&) = delete;
  std::string sText() { return oFd_.sText(); }
  std::string sStop();

 private:
  FILE*& fpStream_;
  FILE* fpOld_;
  tCaptureFd oFd_;
  bool bStopped_ = false;
};

// A pseudo-terminal in raw mode (no output processing: the bytes arrive as
// written) for code that behaves differently on a terminal. The slave end
// stands in for the terminal; sRead collects what reached it. Both ends
// are closed at the end of the scope (the slave at once by vCloseSlave).
class tRawPty {
 public:
  tRawPty();
  ~tRawPty();
  tRawPty(const tRawPty&) = delete;
  tRawPty& operator=(const tRawPty&) = delete;
  bool bOpen() const { return iMaster_ >= 0 && iSlave_ >= 0; }
  int iSlave() const { return iSlave_; }
  void vCloseSlave();
  // Reads from the master end until iWant bytes have come or nothing more
  // comes (the slave end closed).
  std::string sRead(size_t iWant);

 private:
  int iMaster_ = -1;
  int iSlave_ = -1;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const fs::path& p);
// Writes (replaces) a file with the text.
void writeFile(const fs::path& p, const std::string& s);
// Whether sub stands in s. An empty sub is a test's mistake (it stands in
// every text, so the check could not fail): it fails the case.
bool contains(const std::string& s, const std::string& sub);
// How many times sub stands in s (overlapping ones counted).
size_t occurrences(const std::string& s, const std::string& sub);

// One value of a merged LOB file (the loader's secondary data file of a LOB
// column): the length its prefix gives and the bytes that follow.
struct tLobFileValue {
  uint64_t iLen;
  std::string sData;
};
// Reads a merged LOB file as the loader does: text values (after FE FF when
// bBom, each after its length in characters as ten UTF-16BE digits, the
// characters in UTF-16BE) or binary ones (after a 4-byte little-endian
// length). False when the file does not parse (a prefix that is not ten
// digits, a value cut short).
bool bParseLobFile(const std::string& sFile, bool bText, bool bBom, std::vector<tLobFileValue>* pOut);

// A FIFO made at p (mode 0644) with a reader already open on it, so that a
// writer's open never waits for one: sRead gives what the writers put in
// so far, without waiting. The FIFO is left where it is at the end (the
// scratch directory takes it).
class tFifo {
 public:
  explicit tFifo(const fs::path& p);
  ~tFifo();
  tFifo(const tFifo&) = delete;
  tFifo& operator=(const tFifo&) = delete;
  std::string sRead();
  fs::path path;

 private:
  int fd_ = -1;
};

// What lstat says of p as one text (the type, the permission bits, the
// device number and the inode), to show that a node was neither replaced
// nor changed: "absent" when nothing is there.
std::string sNodeFacts(const fs::path& p);

// A character device of the kernel's memory driver made at p with mode
// 0666: "null" (what /dev/null is: takes every write) or "full" (what
// /dev/full is: every write fails with a full disk). The cases that show a
// device is written in place and never replaced, chmodded or removed use
// such a node in their scratch directory, never the machine's own. Needs
// the right to make device nodes (root): false elsewhere, and the case
// skips with GTEST_SKIP.
bool bMakeCharDevice(const fs::path& p, const char* szKind);

// The line a test program ends its output with when cases were skipped and
// none failed (qmTestMain.cpp): CTest then reports the entry as skipped.
inline constexpr const char kSkippedLine[] = "qmtest: cases were skipped";

// Whether the tests run under continuous integration (CI=true), where what
// a case needs from the machine (root, tmux, /dev/full, mounts) is there.
bool bUnderCi();

}  // namespace qmtest

// Skips the case for szWhy (a stream expression) where the machine lacks
// what it needs, but fails it under CI, which is meant to have it.
#define QM_SKIP_UNLESS_CI(szWhy)                                                              \
  do {                                                                                        \
    if (::qmtest::bUnderCi()) FAIL() << szWhy << " (CI=true: the machine is meant to have it)"; \
    GTEST_SKIP() << szWhy;                                                                    \
  } while (0)
