// How `ulx unload` writes its files, run as a process against the stand-in:
// overlapped writes (IO_OVERLAP_SCALE) and mapped files (FILE_MAPPING) give
// the same bytes as the plain unload; a full disk or a failed flush while
// mapped ends 7; the output streams (STDOUT, STREAM_LOCATOR) carry the bytes
// of the files they stand for, and a failing reader fails the run; arrays
// formatted and written beside the fetch give the same files and end as
// the others do on a failed write, a stop or a cut session.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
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

// The rows, bytes and bytes per row of szTag's statistics line (the fields
// that do not depend on time), or "" when the output has none.
std::string statsOf(const std::string& out, const std::string& szTag) {
  std::istringstream in(out);
  std::string found;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(szTag, 0) != 0) continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
    if (f.size() == 7) found = f[1] + "|" + f[4] + "|" + f[6];
  }
  return found;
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

// The control file ctl of the output directory loads into the empty copy,
// whose rows of sql then equal the source's.
void loadsBack(tUnloadWorld& w, const std::string& ctl, const std::string& sql) {
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=" + ctl, w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / ctl);
  w.expectSameRows(sql);
}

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
  loadsBack(w, "IOTAB.ctl", "select ID, TXT, AMT, D from IOTAB order by ID");
}

// FILE_MAPPING in both modes writes, in each format, the bytes of the
// unmapped unload: with one file and with switched numbered files, with
// record lengths written back across small windows of the view; and the
// mapped files load back.
TEST(UnloadIo, MappedFilesEqualTheUnmappedOnesInEveryFormat) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows); });
  struct tShape {
    const char* szName;
    std::vector<std::string> env;
  };
  const std::vector<tShape> shapes = {
      {"one file", {}},
      {"switched files, small windows", {"FILESIZE=64K", "OVERLAP_BUFFER_LENGTH=4096"}},
  };
  for (const tFormat& f : kFormats) {
    for (const tShape& sh : shapes) {
      SCOPED_TRACE(std::string(f.szName) + ", " + sh.szName);
      auto plain = unloadInto(w, plus(f.env, sh.env));
      ASSERT_FALSE(plain.empty());
      for (const char* szMode : {"1", "2"}) {
        SCOPED_TRACE(std::string("FILE_MAPPING=") + szMode);
        tRun r;
        auto got = unloadInto(w, plus(plus(f.env, sh.env), {std::string("FILE_MAPPING=") + szMode}), &r);
        EXPECT_TRUE(contains(r.out, std::string("Information - FILE_MAPPING へ ") +
                                        (szMode[0] == '1' ? "WRITE_THROUGH" : "WRITE_BACK") + " が選択されました。"))
            << r.out;
        EXPECT_EQ(listed(got), listed(plain));
        EXPECT_TRUE(got == plain) << "the files differ byte for byte";
      }
    }
  }
  // Record lengths are written back into the record once it is formatted:
  // across the edge of a window too.
  // The unit's statistics count each record once (the length written back
  // is not counted again): rows, bytes and bytes per row as unmapped.
  tRun rPlain, rGot;
  auto plain = unloadInto(w, {"RECLENGTH=1", "ENDTERM=1", "ROWSEPARATOR=0x0a", "OVERLAP_BUFFER_LENGTH=4096"}, &rPlain);
  auto got = unloadInto(w, {"RECLENGTH=1", "ENDTERM=1", "ROWSEPARATOR=0x0a", "OVERLAP_BUFFER_LENGTH=4096", "FILE_MAPPING=2"},
                        &rGot);
  EXPECT_TRUE(got == plain) << listed(got) << " / " << listed(plain);
  EXPECT_NE(statsOf(rPlain.out, "IOTAB"), "");
  EXPECT_EQ(statsOf(rGot.out, "IOTAB"), statsOf(rPlain.out, "IOTAB")) << rGot.out << rPlain.out;
  loadsBack(w, "IOTAB.ctl", "select ID, TXT, AMT, D from IOTAB order by ID");
}

// One fault sweep over a mapped unload of 600 rows of IOTAB through
// windows of 4096 bytes, the seam failing each operation of szKind in turn
// with iErrno: every run that reaches its point ends 7, says nothing of
// success, leaves only files of a clean run and what fnReached checks; the
// run past the last point ends 0 with its data file. The points reached,
// or -1 without the seam.
int iSweepMappedFaults(const char* szKind, int iErrno, const std::function<void(tUnloadWorld&)>& fnReached) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows, 600); });
  tOutputSweep sw(w.out, [&](const std::string& szFault) {
    return w.unload(unloadEnv(w.out, {"LISTTABLE=IOTAB", "FILE_MAPPING=1", "OVERLAP_BUFFER_LENGTH=4096", szFault}));
  });
  EXPECT_TRUE(sw.clean.count("IOTAB.dat")) << joined(names(w.out));
  return sw.sweep({szKind, iErrno, 7}, 40, [&](int, const tRun&, bool bReached) {
    if (bReached) fnReached(w);
  });
}

// A full disk while the data file is mapped (the file-fault seam fails each
// reservation or write in turn with ENOSPC): every run that reaches its
// point ends 7 and leaves no file under a final name and no temporary.
TEST(UnloadIo, AFullDiskWhileMappedEndsWithSevenAndNoFile) {
  int n = iSweepMappedFaults("write", ENOSPC, [](tUnloadWorld& w) {
    EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  });
  if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
  // The data file spans several windows: several reservations fail in turn.
  EXPECT_GE(n, 4);
}

// A write-through mapped file flushes each window as it leaves it and its
// last window when it is completed: a flush or sync that fails (the seam
// fails each in turn with EIO) is a failed write wherever it falls, the
// last window's too. The run ends 7, says nothing of success and leaves no
// data file under its name.
TEST(UnloadIo, AFailedFlushOfAMappedFileEndsWithSeven) {
  int n = iSweepMappedFaults("sync", EIO, [](tUnloadWorld& w) {
    EXPECT_FALSE(fs::exists(w.out / "IOTAB.dat")) << joined(names(w.out));
    EXPECT_FALSE(contains(joined(names(w.out)), ".tmp")) << joined(names(w.out));
  });
  if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
  // The data file spans several windows, each flushed, then the file and
  // the control file are synced.
  EXPECT_GE(n, 4);
}

// A table whose pieces share one data file cannot be mapped: the pieces
// would format their rows into one view at once. Refused with 8 with the
// other settings' checks, before any unit starts: a table that would run
// before it (larger, whole) writes nothing either; partitions, ROWID ranges
// and the statements of a query file alike. With own files per piece the
// table is mapped.
TEST(UnloadIo, FileMappingWithASharedDataFileIsRefused) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addRangePartitioned(fx, bRows, "PARTS", {{"P1", "100"}, {"PMAX", "MAXVALUE"}}, 300);
    auto& h = fx.table("SCOTT", "HEAP")
                  .column("ID", "NUMBER(10)", false)
                  .attrs({{"NUM_ROWS", 1000LL}, {"AVG_ROW_LEN", 10LL}});
    fx.segmentAttrs("SCOTT", "HEAP", {{"BLOCKS", 8LL}, {"EXTENTS", 4LL}});
    auto& big = fx.table("SCOTT", "BIG")
                    .column("ID", "NUMBER(10)", false)
                    .attrs({{"NUM_ROWS", 100000LL}, {"AVG_ROW_LEN", 100LL}});
    // Fewer blocks than ranges: BIG is read whole.
    fx.segmentAttrs("SCOTT", "BIG", {{"BLOCKS", 3LL}, {"EXTENTS", 1LL}});
    if (!bRows) return;
    std::vector<ocifx::Row> rows;
    for (long long i = 1; i <= 2048; i++) rows.push_back({i});
    h.rows(rows);
    big.rows({{1LL}, {2LL}});
  });
  const fs::path qdir = w.s.dir / "q";
  fs::create_directories(qdir);
  writeFile(qdir / "TWO.sql", "select ID from BIG where ID = 1;\nselect ID from BIG where ID = 2;\n");
  struct tCase {
    const char* szName;
    const char* szCommand;
    std::vector<std::string> vEnv;
    const char* szTable;  // named by the refusal
  };
  const tCase kCases[] = {
      {"partitions", "unload", {"LISTTABLE=BIG,PARTS"}, "PARTS"},
      {"ROWID ranges", "unload", {"LISTTABLE=BIG,HEAP", "ROWID_SPLIT_MIN_SIZE=1", "ROWID_SPLIT_NUM_PARTS=4"}, "HEAP"},
      {"a query file of two statements", "query", {"QUERYVAR=" + qdir.string()}, "TWO"},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = unloadEnv(w.out, {"PARTITIONING=0", "PARALLELISM=2", "FILE_MAPPING=1", w.aliases});
    env.insert(env.end(), c.vEnv.begin(), c.vEnv.end());
    tRun r = runUlx({"scott/tiger@src", c.szCommand}, w.s.dir, env);
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Error - 環境変数 FILE_MAPPING は、表の分割単位が一つのデータファイルを共有する場合（環境変数 "
                                "PARTITIONING のビットが 0）には指定できません。表 " +
                                    std::string(c.szTable) + "\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "TableName")) << "no unit started: " << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_EQ(joined(names(w.out)), "");
  }
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  tRun own = w.unload(unloadEnv(w.out, {"LISTTABLE=PARTS", "PARTITIONING=1", "PARALLELISM=2", "FILE_MAPPING=1"}));
  ASSERT_EQ(own.exitCode, 0) << own.out << own.err;
  EXPECT_TRUE(fs::exists(w.out / "PARTS_P1.dat")) << joined(names(w.out));
  loadsBack(w, "PARTS.ctl", "select ID, TXT from PARTS order by ID");
}

// Ctrl-C while the unit's statement is held (the stand-in's statement
// gate): the run ends as interrupted (130) and nothing takes a final name,
// however the data file is written.
TEST(UnloadIo, CtrlCLeavesNoFileUnderAFinalName) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows, 3000); });
  struct tCase {
    const char* szName;
    std::vector<std::string> env;
  };
  for (const tCase& c : {tCase{"mapped", {"FILE_MAPPING=1"}}, tCase{"overlapped", {"IO_OVERLAP_SCALE=2"}}}) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    auto [r, bHeld, bSent] =
        w.unloadInterruptedAtGate(unloadEnv(w.out, plus({"LISTTABLE=IOTAB"}, c.env)), "from scott.iotab t1");
    ASSERT_TRUE(bHeld) << "the unit's statement reached the stand-in\n" << r.out << r.err;
    ASSERT_TRUE(bSent);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  }
}

// The lines of a text, without the byte-order mark that stands before
// the first record.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  size_t b = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (size_t e; (e = s.find('\n', b)) != std::string::npos; b = e + 1) v.push_back(s.substr(b, e - b));
  if (b < s.size()) v.push_back(s.substr(b));
  return v;
}

// The same, sorted (records of pieces that interleave).
std::vector<std::string> sortedLines(const std::string& s) {
  std::vector<std::string> v = lines(s);
  std::sort(v.begin(), v.end());
  return v;
}

// The data records of the .dat files of a snapshot in name order, sorted
// when bSort (the pieces of a table sharing a data file write their arrays
// in any order).
std::vector<std::string> records(const std::map<std::string, std::string>& m, bool bSort) {
  std::vector<std::string> v;
  for (auto& [k, bytes] : m) {
    if (fs::path(k).extension() != ".dat") continue;
    for (auto& x : lines(bytes)) v.push_back(x);
  }
  if (bSort) std::sort(v.begin(), v.end());
  return v;
}

// The world of the arrays formatted beside the fetch: IOTAB, a table of
// two partitions and a table with an unbounded NUMBER (formatted through
// the client library, so never beside the fetch).
void addBesideTables(ocifx::Fixture& fx, bool bRows, long long n) {
  addIoTable(fx, bRows, n);
  addRangePartitioned(fx, bRows, "PARTS", {{"P1", std::to_string(n / 2)}, {"PMAX", "MAXVALUE"}}, n);
  auto& t = fx.table("SCOTT", "FREENUM").column("ID", "NUMBER(10)", false).column("N", "NUMBER");
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= n; i++) rows.push_back({i, static_cast<double>(i) / 8.0});
  t.rows(rows);
}

// One unload of szTable with arrays of szArray rows into a fresh output
// directory (the trace removed first); its run.
tRun unloadArrays(tUnloadWorld& w, const std::string& szTable, const std::string& szArray,
                  const std::vector<std::string>& extra) {
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  fs::remove(w.out.parent_path() / "trace.log");
  return w.unload(unloadEnv(w.out, plus({"LISTTABLE=" + szTable, "BULK_SIZE=" + szArray, "MIN_BULK_SIZE=" + szArray,
                                         "BIND_SIZE=16M"},
                                        extra)));
}

// Whether the last run's trace says that its arrays were formatted beside
// the fetch.
bool formattedBeside(const tUnloadWorld& w) {
  return contains(readFile(w.out.parent_path() / "trace.log"), "[Overlap]");
}

// Arrays of 64 rows or more are formatted and written on a second thread
// while the next one is fetched (the trace says so); arrays of 32 rows are
// not. Both give the same files byte for byte in every format, with mapped
// files, overlapped writes and the pieces of a table with files of their
// own; switched files (switched after an array, so at other rows) hold the
// same records in the same order, and so does a shared data file, in the
// order its pieces wrote. A table whose NUMBER goes through the client
// library is never formatted beside the fetch.
TEST(UnloadIo, ArraysFormattedBesideTheFetchGiveTheSameFiles) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addBesideTables(fx, bRows, 5000); });
  enum eCompare { kBytes, kBytesInfilesInAnyOrder, kRecords, kSortedRecords };
  struct tShape {
    std::string szName, szTable;
    std::vector<std::string> env;
    eCompare eHow;
    bool bBeside;
  };
  std::vector<tShape> shapes;
  for (const tFormat& f : kFormats) shapes.push_back({f.szName, "IOTAB", f.env, kBytes, true});
  shapes.push_back({"mapped", "IOTAB", {"FILE_MAPPING=1", "OVERLAP_BUFFER_LENGTH=4096"}, kBytes, true});
  shapes.push_back({"overlapped writes", "IOTAB", {"IO_OVERLAP_SCALE=4"}, kBytes, true});
  shapes.push_back({"switched files", "IOTAB", {"FILESIZE=64K"}, kRecords, true});
  shapes.push_back({"pieces with files of their own", "PARTS", {"PARTITIONING=1", "PARALLELISM=2"}, kBytesInfilesInAnyOrder, true});
  shapes.push_back({"pieces sharing a data file", "PARTS", {"PARTITIONING=0", "PARALLELISM=2"}, kSortedRecords, true});
  shapes.push_back({"unbounded NUMBER", "FREENUM", {}, kBytes, false});
  for (const tShape& sh : shapes) {
    SCOPED_TRACE(sh.szName);
    tRun r = unloadArrays(w, sh.szTable, "32", sh.env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(formattedBeside(w)) << "arrays of 32 rows are formatted on the fetching thread";
    auto one = snapshot(w.out);
    r = unloadArrays(w, sh.szTable, "100", sh.env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(formattedBeside(w), sh.bBeside) << readFile(w.out.parent_path() / "trace.log");
    auto got = snapshot(w.out);
    if (sh.eHow == kBytes || sh.eHow == kBytesInfilesInAnyOrder) {
      EXPECT_EQ(listed(got), listed(one));
      // The joined control file lists the pieces' files in the order the
      // pieces closed: its text with the names left out, and the names.
      auto text = [&sh](const std::string& szName, const std::string& sBytes) {
        if (sh.eHow != kBytesInfilesInAnyOrder || fs::path(szName).extension() != ".ctl")
          return std::vector<std::string>{sBytes};
        return ctlInfilesInAnyOrder(sBytes);
      };
      for (auto& [szName, sBytes] : got)
        EXPECT_EQ(text(szName, sBytes), text(szName, one[szName])) << szName << " differs";
    } else {
      EXPECT_GE(got.size(), 2u) << listed(got);
      EXPECT_EQ(records(got, sh.eHow == kSortedRecords), records(one, sh.eHow == kSortedRecords));
    }
  }
}

// A failed write at each point of an unload whose arrays are formatted and
// written beside the fetch (the file-fault seam, ENOSPC, once or from that
// write on; most points fall beside the fetch, the first ones before it):
// the run ends 7 as a failed write always does, names the
// table's failure, says nothing of success and leaves no final name and no
// temporary; past the last point the files are there.
TEST(UnloadIo, AFailedWriteBesideTheFetchEndsWithSevenAndNoFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows, 1500); });
  // One clean run serves both sweeps.
  tOutputSweep sw(w.out, [&](const std::string& szFault) {
    return unloadArrays(w, "IOTAB", "100", {"OVERLAP_BUFFER_LENGTH=4096", szFault});
  });
  ASSERT_TRUE(sw.clean.count("IOTAB.dat") && sw.clean.count("IOTAB.ctl")) << joined(names(w.out));
  sw.bNothing = true;
  for (bool bOnward : {false, true}) {
    SCOPED_TRACE(bOnward ? "the disk stays full" : "one write fails");
    int iBeside = 0;  // points reached while the arrays were formatted beside the fetch
    int n = sw.sweep({"write", ENOSPC, 7, bOnward}, 30, [&](int, const tRun& r, bool bReached) {
      if (!bReached) {
        EXPECT_TRUE(formattedBeside(w)) << readFile(w.out.parent_path() / "trace.log");
        return;
      }
      if (formattedBeside(w)) iBeside++;
      EXPECT_TRUE(contains(r.out, "Error - 表 IOTAB の出力に失敗しました。")) << r.out;
    });
    if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
    // The file is written in blocks of 4096 bytes, array after array: most
    // writes come after the second array, beside the fetch.
    EXPECT_GE(n, 10);
    EXPECT_GE(iBeside, 8);
  }
}

// Ctrl-C in the middle of an unload whose arrays are formatted beside the
// fetch: the stand-in holds the fetch after 1,000 rows (a fault rule's
// gate, ten arrays in, the tenth possibly still being written), the signal
// lands and is handled (the trace's break line), the fetch then ends as
// cancelled. The run ends as interrupted (130) and nothing takes a final
// name. A session cut at the same point fails the unit with the server's
// message and no file.
TEST(UnloadIo, AStopInTheMiddleOfArraysFormattedBesideTheFetch) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows, 3000); });
  const fs::path gate = w.s.dir / "fetch.gate";
  const fs::path waiting = gate.string() + ".waiting";
  bool bHeld = false, bSent = false, bHandled = false;
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  fs::remove(gate);
  fs::remove(w.out.parent_path() / "trace.log");
  auto env = unloadEnv(w.out, {"LISTTABLE=IOTAB", "BULK_SIZE=100", "MIN_BULK_SIZE=100", "BIND_SIZE=16M",
                               "OCISERVER_FAULTS=stmt=from scott.iotab t1,rows=1000,ora=1013,gate=" + gate.string()});
  tRun r = w.unload(env, [&](pid_t pid) {
    for (int i = 0; i < 6000 && !bHeld; i++) {
      bHeld = fs::exists(waiting);
      if (!bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bSent = bHeld && kill(pid, SIGINT) == 0;
    // The fetch goes on once the signal has been handled.
    bHandled = bSent && w.waitForTrace(kBreakTraced);
    writeFile(gate, "");
  });
  ASSERT_TRUE(bHeld) << r.out << r.err;
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bHandled) << readFile(w.out.parent_path() / "trace.log");
  EXPECT_TRUE(formattedBeside(w)) << readFile(w.out.parent_path() / "trace.log");
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  // A session cut after 1,000 rows: the unit fails with the server's message.
  fs::remove(waiting);
  r = unloadArrays(w, "IOTAB", "100", {"OCISERVER_FAULTS=stmt=from scott.iotab t1,rows=1000,ora=3113"});
  EXPECT_TRUE(formattedBeside(w)) << readFile(w.out.parent_path() / "trace.log");
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "ORA-03113")) << r.out;
  EXPECT_TRUE(contains(r.out, "Error - 表 IOTAB の出力に失敗しました。")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
}

// Reads the FIFO at path once it is there: its bytes until the end of
// file, with a pause after the first iPauseAfter bytes while fnPause runs
// (0: none). Gives up after a bounded wait for the FIFO.
std::string readFifo(const fs::path& path, size_t iPauseAfter = 0, const std::function<void()>& fnPause = {}) {
  for (int i = 0; i < 3000 && !fs::is_fifo(path); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path, std::ios::binary);
  std::string s;
  char buf[4096];
  bool bPaused = false;
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    s.append(buf, static_cast<size_t>(in.gcount()));
    if (!bPaused && iPauseAfter > 0 && s.size() >= iPauseAfter && fnPause) {
      bPaused = true;
      fnPause();
    }
  }
  return s;
}

// STDOUT bit 0 sends the data to the stream of STREAM_LOCATOR: a named pipe
// (a FIFO that ulx makes and a reader opens) and a child process (gzip,
// whose output reaches "_stdout.log"); what arrives equals the data file of
// the plain unload, and the control file is written as usual.
TEST(UnloadIo, StreamsCarryTheBytesOfTheDataFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows); });
  for (const tFormat& f : kFormats) {
    SCOPED_TRACE(f.szName);
    auto plain = unloadInto(w, f.env);
    ASSERT_TRUE(plain.count("IOTAB.dat")) << listed(plain);
    // A named pipe.
    const fs::path fifo = w.s.dir / "iotab.fifo";
    std::string got;
    std::thread reader([&] { got = readFifo(fifo); });
    tRun r;
    auto files = unloadInto(w, plus(f.env, {"STDOUT=1", "STREAM_LOCATOR=named_pipe:" + fifo.string()}), &r);
    reader.join();
    EXPECT_TRUE(contains(r.out, "ストリームの位置：named_pipe:" + fifo.string())) << r.out;
    EXPECT_EQ(got.size(), plain["IOTAB.dat"].size());
    EXPECT_TRUE(got == plain["IOTAB.dat"]) << "the pipe carried other bytes";
    EXPECT_FALSE(files.count("IOTAB.dat")) << listed(files);
    EXPECT_EQ(files.count("IOTAB.ctl"), plain.count("IOTAB.ctl")) << listed(files);
    EXPECT_FALSE(fs::exists(fifo)) << "the FIFO ulx made is gone";
    // A child process: gzip, read back by gunzip.
    auto zipped = unloadInto(w, plus(f.env, {"STDOUT=1", "STREAM_LOCATOR=ipc_pipe:gzip -c"}), &r);
    ASSERT_TRUE(zipped.count("_stdout.log") && zipped.count("_stderr.log")) << listed(zipped);
    // Each log holds the child's output between a begin and an end line.
    std::string log = zipped["_stdout.log"];
    const size_t iBegin = log.find("]\r\n"), iEnd = log.rfind("Information - [E:");
    ASSERT_TRUE(log.rfind("Information - [B:", 0) == 0 && iBegin != std::string::npos && iEnd != std::string::npos)
        << log.substr(0, 200);
    writeFile(w.s.dir / "back.gz", log.substr(iBegin + 3, iEnd - iBegin - 3));
    tRun z = w.shell("gunzip -c back.gz > back.dat", w.s.dir);
    ASSERT_EQ(z.exitCode, 0) << z.out << z.err;
    EXPECT_TRUE(readFile(w.s.dir / "back.dat") == plain["IOTAB.dat"]) << "gunzip gave other bytes";
  }
}

// A stream that fails is the unit's failure: a reader that stops reading
// half-way (head), a command that cannot start. The run ends non-zero and
// says nothing of success.
TEST(UnloadIo, AFailingStreamFailsTheRun) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows); });
  for (const char* szLoc : {"ipc_pipe:head -c 1000", "ipc_pipe:/nonexistent/reader -x"}) {
    SCOPED_TRACE(szLoc);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=IOTAB", "STDOUT=1", std::string("STREAM_LOCATOR=") + szLoc}));
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.exitCode, 130);
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_TRUE(contains(r.out, "Error -")) << r.out;
    EXPECT_FALSE(fs::exists(w.out / "IOTAB.ctl")) << "no control file for data that did not arrive";
  }
}

// Ctrl-C while the data stream into a named pipe: the run ends 130, the
// reader is told the end of the data, nothing takes a final name. And a
// pipe that nobody opens holds the run only until Ctrl-C.
TEST(UnloadIo, CtrlCEndsAStreamWithItsEndOfFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addIoTable(fx, bRows, 30000); });
  const fs::path fifo = w.s.dir / "iotab.fifo";
  // The reader thread signals the process the main thread started.
  std::atomic<pid_t> pidUlx{0};
  bool bSent = false;
  std::string got;
  bool bHandled = false;
  std::thread reader([&] {
    got = readFifo(fifo, 4096, [&] {
      for (int i = 0; i < 3000 && pidUlx.load() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const pid_t pid = pidUlx.load();
      bSent = pid != 0 && kill(pid, SIGINT) == 0;
      // The rest is read once the signal has been handled.
      bHandled = bSent && w.waitForTrace(kBreakTraced);
    });
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=IOTAB", "STDOUT=1", "STREAM_LOCATOR=named_pipe:" + fifo.string()}),
                    [&](pid_t pid) { pidUlx.store(pid); });
  reader.join();  // ends at the end of file
  ASSERT_TRUE(bSent);
  EXPECT_TRUE(bHandled) << readFile(w.out.parent_path() / "trace.log");
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_GE(got.size(), 4096u);
  EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  // Nobody opens the pipe: ulx waits for a reader until Ctrl-C.
  bool bWaiting = false;
  tRun n = w.unload(unloadEnv(w.out, {"LISTTABLE=IOTAB", "STDOUT=1", "STREAM_LOCATOR=named_pipe:" + fifo.string()}),
                    [&](pid_t pid) {
                      // Once the pipe exists the program waits for a reader
                      // until the run stops.
                      for (int i = 0; i < 3000 && !bWaiting; i++) {
                        bWaiting = fs::is_fifo(fifo);
                        if (!bWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      kill(pid, SIGINT);
                    });
  ASSERT_TRUE(bWaiting);
  EXPECT_EQ(n.exitCode, 130) << n.out << n.err;
  EXPECT_EQ(joined(names(w.out)), "");
  EXPECT_FALSE(fs::exists(fifo));
}

}  // namespace

namespace {

// Merged LOB files declare each value at most MAXLONGSIZE long: room for
// the values of LOBT.
const char kMergedMax[] = "MAXLONGSIZE=16000000";

// The tables of the stream tests: IOTAB of 2000 rows (over 100 KB of
// data, more than a pipe holds); LOBT with a CLOB and a BLOB (NULL, empty,
// small and 200 KB values, more than a pipe holds); PARTS in two
// partitions; PLOBT, a CLOB and a BLOB in two partitions.
void addStreamTables(ocifx::Fixture& fx, bool bRows) {
  addIoTable(fx, bRows, 2000);
  auto& l = fx.table("SCOTT", "LOBT").column("ID", "NUMBER(10)", false).column("C", "CLOB").column("B", "BLOB");
  auto& p = fx.table("SCOTT", "PARTS")
                .column("ID", "NUMBER(10)", false)
                .column("TXT", "VARCHAR2(40)")
                .partitionBy("RANGE", {"ID"})
                .partition("P1", "3000")
                .partition("PMAX", "MAXVALUE");
  auto& pl = fx.table("SCOTT", "PLOBT")
                 .column("ID", "NUMBER(10)", false)
                 .column("C", "CLOB")
                 .column("B", "BLOB")
                 .partitionBy("RANGE", {"ID"})
                 .partition("P1", "30")
                 .partition("PMAX", "MAXVALUE");
  if (!bRows) return;
  for (long long i = 1; i <= 60; i++) {
    ocifx::V c = i % 7 == 0 ? ocifx::V(nullptr) : ocifx::V("value " + std::string(static_cast<size_t>(i) * 50, 'v'));
    ocifx::V b = i % 5 == 0 ? ocifx::V(nullptr) : ocifx::V(ocifx::Bytes{std::string(static_cast<size_t>(i) * 70, '\x0a')});
    pl.row({i, c, b});
  }
  const std::string sBig(200000, 'c');
  l.row({1LL, nullptr, nullptr});
  l.row({2LL, "", ocifx::Bytes{""}});
  l.row({3LL, "text, \"quoted\"\r\n", ocifx::Bytes{std::string("\0\1\2", 3)}});
  l.row({4LL, sBig, ocifx::Bytes{sBig}});
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= 6000; i++) rows.push_back({i, "piece row " + std::to_string(i)});
  p.rows(rows);
}

// One unload into a fresh output directory with the settings of unloadEnv
// less those named alone in vOver (see withEnv) plus the others; its files.
std::map<std::string, std::string> unloadWith(tUnloadWorld& w, const std::vector<std::string>& vOver, tRun* pRun) {
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  *pRun = w.unload(withEnv(unloadEnv(w.out), vOver));
  return snapshot(w.out);
}

}  // namespace

// STDOUT bit 1 sends the control file, bit 2 the LOB value files, bit 0
// the data to outputs of STREAM_LOCATOR (here a child per output that
// stores what it reads under the output's name): each output carries the
// bytes of the file the plain unload writes, and what is not streamed is
// written to disk as usual. Also a table whose pieces share one data file
// (one stream for all pieces, the table's control file after it) and a
// table whose pieces each have their own (the joined control file).
TEST(UnloadIo, ControlAndLobFilesGoToTheStreamWithTheBytesOfTheFiles) {
  tUnloadWorld w;
  w.build(addStreamTables);
  const fs::path got = w.s.dir / "got";
  const std::string szLoc = "STREAM_LOCATOR=ipc_pipe:dd of=" + got.string() + "/{C}.{X} status=none";
  struct tCase {
    const char* szName;
    std::vector<std::string> env;  // the plain unload's
    unsigned iStdout;
    bool bInterleaved;             // pieces' records in any order
  };
  const std::vector<tCase> cases = {
      {"control file", {"LISTTABLE=IOTAB"}, 2, false},
      {"control file and data", {"LISTTABLE=IOTAB"}, 3, false},
      {"control file with its rows", {"LISTTABLE=IOTAB", "DISCRETE"}, 2, false},
      {"fixed, control file and data", {"LISTTABLE=IOTAB", "LISTFIXED=IOTAB"}, 3, false},
      {"LOB files", {"LISTTABLE=LOBT"}, 4, false},
      {"LOB files and data", {"LISTTABLE=LOBT"}, 5, false},
      {"LOB files read aside, control file and data", {"LISTTABLE=LOBT", "NUM_ASYNCLOBS=2"}, 7, false},
      {"merged LOB files", {"LISTTABLE=LOBT", "MERGE_LOBS_INTO_SDF=1", kMergedMax}, 4, false},
      {"merged LOB files, control file and data", {"LISTTABLE=LOBT", "MERGE_LOBS_INTO_SDF=1", kMergedMax}, 7, false},
      {"shared data file", {"LISTTABLE=PARTS", "PARTITIONING=0", "PARALLELISM=2", "BULK_SIZE=100", "MIN_BULK_SIZE=100"},
       3, true},
      {"shared control file with its rows",
       {"LISTTABLE=PARTS", "PARTITIONING=0", "PARALLELISM=2", "DISCRETE", "BULK_SIZE=100", "MIN_BULK_SIZE=100"}, 2,
       true},
      {"pieces with own files", {"LISTTABLE=PARTS", "PARTITIONING=1"}, 3, false},
  };
  // The plain unload of each setting, made once: cases that differ only
  // in what they stream compare with the same files.
  std::map<std::string, std::map<std::string, std::string>> plainOf;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    tRun r;
    const std::string szPlainKey = joined(c.env);
    if (!plainOf.count(szPlainKey)) {
      plainOf[szPlainKey] = unloadWith(w, c.env, &r);
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    const auto& plain = plainOf[szPlainKey];
    fs::remove_all(got);
    fs::create_directories(got);
    auto files = unloadWith(w, plus(c.env, {"STDOUT=" + std::to_string(c.iStdout), szLoc}), &r);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    auto streamed = snapshot(got);
    files.erase("_stdout.log");
    files.erase("_stderr.log");
    // Which files of the plain unload each bit takes to the stream.
    auto bStreamedFile = [&](const std::string& szName) {
      const std::string ext = fs::path(szName).extension().string();
      if (ext == ".ctl") return (c.iStdout & 2u) != 0;
      if (ext == ".dat") return (c.iStdout & 1u) != 0;
      return (c.iStdout & 4u) != 0;  // a LOB value file
    };
    size_t iStreamed = 0;
    for (auto& [szName, sBytes] : plain) {
      SCOPED_TRACE(szName);
      const auto& where = bStreamedFile(szName) ? streamed : files;
      ASSERT_TRUE(where.count(szName)) << "streamed: " << listed(streamed) << " files: " << listed(files);
      if (bStreamedFile(szName)) ++iStreamed;
      const std::string& sGot = where.at(szName);
      const bool bCtl = fs::path(szName).extension() == ".ctl";
      const size_t iHead = sBytes.find("BEGINDATA");
      if (!c.bInterleaved || (bCtl && iHead == std::string::npos)) {
        EXPECT_TRUE(sGot == sBytes) << "the bytes differ";
      } else {
        // Records of the pieces in another order; a control file with its
        // rows has the same head before them.
        if (bCtl) {
          EXPECT_EQ(sGot.substr(0, iHead), sBytes.substr(0, iHead));
        }
        EXPECT_EQ(sortedLines(sGot), sortedLines(sBytes));
      }
    }
    EXPECT_GT(iStreamed, 0u);
    EXPECT_EQ(streamed.size(), iStreamed) << listed(streamed);
    EXPECT_EQ(files.size() + iStreamed, plain.size()) << listed(files) << " / " << listed(plain);
  }
  // The streamed files load back as the plain ones do.
  for (auto& e : fs::directory_iterator(got)) fs::copy_file(e.path(), w.out / e.path().filename());
  loadsBack(w, "PARTS.ctl", "select ID, TXT from PARTS order by ID");
}

// With STDOUT and no STREAM_LOCATOR the run's output goes to standard
// output, which then carries exactly the bytes of the files a plain run
// writes (each bit: the data, the control file before them, the LOB value
// files), and nothing else: the banner, the progress and statistics lines
// and the closing line go to standard error. A query run the same.
TEST(UnloadIo, WithoutAStreamLocatorStandardOutputCarriesTheOutputAlone) {
  tUnloadWorld w;
  w.build(addStreamTables);
  const fs::path qdir = w.s.dir / "q";
  fs::create_directories(qdir);
  writeFile(qdir / "Q1.sql", "select ID, TXT from IOTAB where ID <= 500;\n");
  struct tCase {
    const char* szName;
    std::vector<std::string> env;
    unsigned iStdout;
    bool bQuery;
  };
  const std::vector<tCase> cases = {
      {"data", {"LISTTABLE=IOTAB"}, 1, false},
      {"control file", {"LISTTABLE=IOTAB"}, 2, false},
      {"control file, then data", {"LISTTABLE=IOTAB"}, 3, false},
      {"LOB value files", {"LISTTABLE=LOBT"}, 4, false},
      {"a query's data", {"QUERYVAR=" + qdir.string()}, 1, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    auto run = [&](const std::vector<std::string>& vExtra, tRun* pRun) {
      fs::remove_all(w.out);
      fs::create_directories(w.out);
      std::vector<std::string> env = withEnv(unloadEnv(w.out), plus(c.env, vExtra));
      env.push_back(w.aliases);
      *pRun = runUlx({"scott/tiger@src", c.bQuery ? "query" : "unload"}, w.s.dir, env);
      return snapshot(w.out);
    };
    tRun plain, streamed;
    auto files = run({}, &plain);
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_TRUE(plain.err.empty()) << "a plain run prints to standard output\n" << plain.err;
    // The files the bits take, in the order they reach standard output:
    // the control file, the data, the LOB values (by row, then column).
    auto filesOf = [&](std::initializer_list<const char*> exts) {
      std::string s;
      for (auto& [szName, sBytes] : files)
        for (const char* e : exts)
          if (fs::path(szName).extension() == e) s += sBytes;
      return s;
    };
    std::string sExpected;
    if ((c.iStdout & 2u) != 0) sExpected += filesOf({".ctl"});
    if ((c.iStdout & 1u) != 0) sExpected += filesOf({".dat"});
    if ((c.iStdout & 4u) != 0) sExpected += filesOf({".clb", ".blb"});
    ASSERT_FALSE(sExpected.empty());
    run({"STDOUT=" + std::to_string(c.iStdout)}, &streamed);
    ASSERT_EQ(streamed.exitCode, 0) << streamed.err;
    EXPECT_EQ(streamed.out.size(), sExpected.size());
    EXPECT_TRUE(streamed.out == sExpected) << "standard output holds other bytes than the files'";
    EXPECT_TRUE(contains(streamed.err, "ulx version ")) << streamed.err;
    EXPECT_TRUE(contains(streamed.err, "正常終了しました。")) << streamed.err;
  }
}

// A standard output that takes no byte (/dev/full, only written to) fails
// the run whatever goes there, also when the output is small enough to stay
// in the console's cache until its file closes: the failed write, 7, with
// the message naming STDOUT, no success line and no control file left.
TEST(UnloadIo, AStandardOutputThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addIoTable(fx, bRows, 20);
    auto& t = fx.table("SCOTT", "SLOB").column("ID", "NUMBER(10)", false).column("C", "CLOB");
    if (bRows) t.rows({{1LL, "a small value"}, {2LL, "another"}});
  });
  const fs::path qdir = w.s.dir / "q";
  fs::create_directories(qdir);
  writeFile(qdir / "Q1.sql", "select ID, TXT from IOTAB where ID <= 5;\n");
  struct tCase {
    const char* szName;
    std::vector<std::string> env;
    const char* szFunc;
  };
  const std::vector<tCase> cases = {
      {"data", {"LISTTABLE=IOTAB", "STDOUT=1"}, "unload"},
      {"control file", {"LISTTABLE=IOTAB", "STDOUT=2"}, "unload"},
      {"LOB value files", {"LISTTABLE=SLOB", "STDOUT=4"}, "unload"},
      {"a query's data", {"QUERYVAR=" + qdir.string(), "STDOUT=1"}, "query"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = withEnv(unloadEnv(w.out), c.env);
    env.push_back(w.aliases);
    tRun r = runUlx({"-c", "exec \"$0\" \"$@\" > /dev/full", ulxPath(), "scott/tiger@src", c.szFunc}, w.s.dir, env,
                    {}, "/bin/sh");
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_TRUE(contains(r.err, "Error - ファイルの名前：STDOUT\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "異常終了しました。")) << r.err;
    EXPECT_FALSE(contains(r.err, "正常終了しました。")) << r.err;
    for (auto& [szName, sBytes] : snapshot(w.out)) EXPECT_NE(fs::path(szName).extension(), ".ctl") << szName;
  }
}

// The pieces of a table that share one data file share its merged LOB
// files, and so their outputs of the stream (STDOUT bit 2): one output per
// merged file for all pieces, ended by the piece that ends last (the piece
// that opened it may be gone by then). What arrives loads back every value,
// with the data streamed too.
TEST(UnloadIo, MergedLobFilesOfASharedDataFileGoToTheStream) {
  tUnloadWorld w;
  w.build(addStreamTables);
  const fs::path got = w.s.dir / "got";
  const std::string szLoc = "STREAM_LOCATOR=ipc_pipe:dd of=" + got.string() + "/{C}.{X} status=none";
  for (unsigned iStdout : {4u, 5u}) {
    SCOPED_TRACE("STDOUT=" + std::to_string(iStdout));
    const bool bData = (iStdout & 1u) != 0;
    fs::remove_all(got);
    fs::create_directories(got);
    tRun r;
    auto files = unloadWith(w,
                            {"LISTTABLE=PLOBT", "PARTITIONING=0", "PARALLELISM=2", "BIND_SIZE=16M", "BULK_SIZE=4",
                             "MIN_BULK_SIZE=4", "MERGE_LOBS_INTO_SDF=1", kMergedMax, "STDOUT=" + std::to_string(iStdout),
                             szLoc},
                            &r);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    auto streamed = snapshot(got);
    EXPECT_EQ(listed(streamed).find("PLOBT.dat") != std::string::npos, bData) << listed(streamed);
    EXPECT_EQ(streamed.size(), bData ? 3u : 2u) << listed(streamed);
    ASSERT_TRUE(streamed.count("PLOBT_C0002.clb") && streamed.count("PLOBT_C0003.blb")) << listed(streamed);
    files.erase("_stdout.log");
    files.erase("_stderr.log");
    EXPECT_EQ(listed(files).find("PLOBT.dat") != std::string::npos, !bData) << listed(files);
    EXPECT_EQ(files.size(), bData ? 1u : 2u) << "the control file (and the data file) alone: " << listed(files);
    if (!bData) continue;
    for (auto& e : fs::directory_iterator(got)) fs::copy_file(e.path(), w.out / e.path().filename());
    loadsBack(w, "PLOBT.ctl", "select ID, C, B from PLOBT order by ID");
  }
}

// A reader that fails while it reads a stream (it stops reading and ends
// with 5) fails the unit, whichever output the stream carries: the run ends
// non-zero, says nothing of success and leaves no control file.
TEST(UnloadIo, AReaderThatDiesMidStreamFailsTheRun) {
  tUnloadWorld w;
  w.build(addStreamTables);
  const std::string szLoc = "STREAM_LOCATOR=ipc_pipe:sh -c \"head -c 100 > /dev/null; exit 5\"";
  struct tCase {
    const char* szName;
    std::vector<std::string> env;
  };
  const std::vector<tCase> cases = {
      {"control file", {"LISTTABLE=IOTAB", "STDOUT=2"}},
      {"control file with its rows", {"LISTTABLE=IOTAB", "STDOUT=2", "DISCRETE"}},
      {"control file before the data", {"LISTTABLE=IOTAB", "STDOUT=3"}},
      {"LOB files", {"LISTTABLE=LOBT", "STDOUT=4"}},
      {"LOB files read aside", {"LISTTABLE=LOBT", "STDOUT=4", "NUM_ASYNCLOBS=2"}},
      {"merged LOB files", {"LISTTABLE=LOBT", "STDOUT=4", "MERGE_LOBS_INTO_SDF=1", kMergedMax}},
      {"shared data file", {"LISTTABLE=PARTS", "PARTITIONING=0", "PARALLELISM=2", "STDOUT=1"}},
      {"pieces' joined control file", {"LISTTABLE=PARTS", "PARTITIONING=1", "STDOUT=2"}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    tRun r;
    auto files = unloadWith(w, plus(c.env, {szLoc}), &r);
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.exitCode, 130);
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_TRUE(contains(r.out, "Error -")) << r.out;
    for (auto& [szName, sBytes] : files) EXPECT_NE(fs::path(szName).extension(), ".ctl") << listed(files);
  }
}
