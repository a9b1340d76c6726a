// How `ulx unload` writes its files, run as a process against the stand-in:
// overlapped writes (IO_OVERLAP_SCALE) and mapped files (FILE_MAPPING) give
// the same bytes as the plain unload; a full disk while mapped ends 7.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ulxTest.h"
#include "unloadWorld.h"

namespace {

using namespace ulxtest;
using namespace unloadworld;

// Every file of a directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = readFile(e.path());
  return m;
}

std::string listed(const std::map<std::string, std::string>& m) {
  std::string s;
  for (auto& [k, v] : m) s += k + "(" + std::to_string(v.size()) + ") ";
  return s;
}

// A table of n rows over several cache blocks: numbers, text, dates, NULLs.
void addIoTable(ocifx::Fixture& fx, bool bRows, long long n = 6000) {
  auto& t = fx.table("SCOTT", "IOTAB")
                .column("ID", "NUMBER(10)", false)
                .column("TXT", "VARCHAR2(100)")
                .column("AMT", "NUMBER(12,2)")
                .column("D", "DATE");
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= n; i++) {
    if (i % 7 == 0) {
      rows.push_back({i, nullptr, nullptr, nullptr});
    } else {
      rows.push_back({i, "text of row " + std::to_string(i) + std::string(static_cast<size_t>(i % 60), 'x'),
                      static_cast<double>(i) / 4.0, ocifx::date(2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28), 1, 2, 3)});
    }
  }
  t.rows(rows);
}

// One unload of IOTAB into a fresh output directory; its files.
std::map<std::string, std::string> unloadInto(tUnloadWorld& w, const std::vector<std::string>& extra, tRun* pRun = nullptr) {
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  std::vector<std::string> env = {"LISTTABLE=IOTAB", "BULK_SIZE=100", "MIN_BULK_SIZE=100", "BIND_SIZE=16M"};
  env.insert(env.end(), extra.begin(), extra.end());
  tRun r = w.unload(unloadEnv(w.out, env));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  if (pRun != nullptr) *pRun = r;
  return snapshot(w.out);
}

// The formats a data file can take, each with what selects it.
struct tFormat {
  const char* szName;
  std::vector<std::string> env;
};
const std::vector<tFormat> kFormats = {
    {"variable", {}},
    {"RFC 4180", {"RFC4180=1"}},
    {"fixed", {"LISTFIXED=IOTAB"}},
};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overlapped writes through the controller's blocks give the same files as
// plain writes, with one file or with switched numbered files, one unit at
// a time or several at once; and they load back.
TEST(UnloadIo, OverlapScalesGiveTheSameFiles) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows); });
  struct tShape {
    const char* szName;
    std::vector<std::string> env;
  };
  for (const tShape& sh : {tShape{"one file", {}}, tShape{"switched files", {"FILESIZE=64K"}},
                           tShape{"small blocks, two units", {"OVERLAP_BUFFER_LENGTH=4096", "PARALLELISM=2"}}}) {
    SCOPED_TRACE(sh.szName);
    auto plain = unloadInto(w, sh.env);
    ASSERT_TRUE(plain.count("IOTAB.ctl")) << listed(plain);
    for (const char* szScale : {"0", "1", "4"}) {
      SCOPED_TRACE(std::string("IO_OVERLAP_SCALE=") + szScale);
      auto got = unloadInto(w, plus(sh.env, {std::string("IO_OVERLAP_SCALE=") + szScale}));
      EXPECT_EQ(listed(got), listed(plain));
      EXPECT_TRUE(got == plain) << "the files differ byte for byte";
    }
  }
  // The last run (scale 4) loads back row for row.
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=IOTAB.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "IOTAB.log");
  w.expectSameRows("select ID, TXT, AMT, D from IOTAB order by ID");
}

}  // namespace
