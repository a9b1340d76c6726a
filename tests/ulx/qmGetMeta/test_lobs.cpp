// The LOB storage module of getmeta on the stand-in, in this process: the
// LOB clauses of a small schema written table by table and compared with
// golden fragments (plain and quoted names, releases without the LOB
// tablespace column), once more with shuffled rows. Beside the goldens:
// each clause item from its dictionary value (null items left out), the
// LOB's tablespace without the DBA_ views, another owner's LOBs, values too
// long for their fields (26), a failed write (7) and Ctrl-C while a table
// is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllLobs.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace lobsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// One LOB column "C" per table: its ALL_LOBS values and the items of its
// clause before the segment's storage.
struct tItemCase {
  const char* szTable;
  ocifx::Attrs aLob;
  const char* szItems;
};
const tItemCase kItemCases[] = {
    {"L_DEFAULT", {}, "enable storage in row chunk 8192 pctversion 10 nocache logging "},
    {"L_NOLOGGING", {{"LOGGING", std::string("NO")}},
     "enable storage in row chunk 8192 pctversion 10 nocache nologging "},
    {"L_CACHE", {{"CACHE", std::string("YES")}}, "enable storage in row chunk 8192 pctversion 10 cache "},
    {"L_CACHE_PADDED", {{"CACHE", std::string("  YES")}, {"LOGGING", std::string("NO")}},
     "enable storage in row chunk 8192 pctversion 10 cache "},
    {"L_CACHEREADS", {{"CACHE", std::string("CACHEREADS")}, {"LOGGING", std::string("NO")}},
     "enable storage in row chunk 8192 pctversion 10 cache reads nologging "},
    {"L_NO_PCTVERSION", {{"PCTVERSION", nullptr}}, "enable storage in row chunk 8192 nocache logging "},
    {"L_NO_CHUNK", {{"CHUNK", nullptr}}, "enable storage in row pctversion 10 nocache logging "},
    {"L_OUT_OF_ROW", {{"IN_ROW", std::string("NO")}, {"CHUNK", 16384LL}},
     "disable storage in row chunk 16384 pctversion 10 nocache logging "},
};

// The schema in a dictionary of the release given ("": the newest).
ocifx::Fixture schemaAt(const std::string& release) {
  ocifx::Fixture fx = metatest::baseFixture();
  if (!release.empty()) fx.release(release);
  fx.table("SCOTT", "T_LOB")
      .column("ID", "NUMBER(9)")
      .column("PIC", "BLOB")
      .column("DOC", "CLOB")
      .column("Mixed Col", "CLOB")
      .lobAttrs("PIC", {{"SEGMENT_NAME", std::string("PIC_SEG")}, {"INDEX_NAME", std::string("PIC_IDX")},
                        {"CACHE", std::string("YES")}, {"IN_ROW", std::string("NO")}, {"PCTVERSION", nullptr}})
      .lobAttrs("DOC", {{"SEGMENT_NAME", std::string("DOC_SEG")}, {"INDEX_NAME", std::string("DOC_IDX")},
                        {"TABLESPACE_NAME", std::string("LOBS")}, {"LOGGING", std::string("NO")}})
      .lobAttrs("Mixed Col", {{"SEGMENT_NAME", std::string("MIX_SEG")}, {"INDEX_NAME", std::string("MIX_IDX")}});
  fx.segmentAttrs("SCOTT", "DOC_SEG",
                  {{"INITIAL_EXTENT", 131072LL}, {"NEXT_EXTENT", 2097152LL}, {"MAX_EXTENTS", 500LL},
                   {"PCT_INCREASE", 0LL}, {"BUFFER_POOL", std::string("KEEP")}});
  fx.table("SCOTT", "T_NOLOB").column("ID", "NUMBER(9)");
  // another schema's table of the same name: its LOBs stay out
  fx.user("OTHER", "other");
  fx.table("OTHER", "T_LOB").column("ID", "NUMBER(9)").column("NOTE", "CLOB");
  // a schema read without the DBA_ views
  fx.user("HR", "hr");
  fx.table("HR", "H_LOB").column("DOC", "CLOB").lobAttrs(
      "DOC", {{"SEGMENT_NAME", std::string("H_SEG")}, {"INDEX_NAME", std::string("H_IDX")},
              {"TABLESPACE_NAME", std::string("LOBS")}});
  for (const tItemCase& c : kItemCases) fx.table("SCOTT", c.szTable).column("C", "CLOB").lobAttrs("C", c.aLob);
  // clauses larger than a script's write cache
  ocifx::Table& many = fx.table("SCOTT", "T_MANY");
  for (int i = 0; i < 300; i++) many.column("C" + std::to_string(i), "CLOB");
  return fx;
}
ocifx::Fixture schema() { return schemaAt(""); }

// The segment module and the LOB module as the driver makes them.
struct tLobRun {
  tSession ses;
  cFile* fp = nullptr;
  cUserSegments* oSegs = nullptr;
  cAllLobs* o = nullptr;
  rc_t rc = 0;
  explicit tLobRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"},
                   const std::string& szRelease = "1101", int32_t bDba = 1)
      : ses(db, vEnv, szRelease) {
    rc = rcUserSegments(&oSegs, ses.svc, &fp, bDba, nullptr);
    if (rc == 0) rc = rcAllLobs(&o, ses.svc, &fp, oSegs);
  }
  ~tLobRun() {
    vAllLobs(&o);
    vUserSegments(&oSegs);
  }
  std::string write(const char* szTable, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptAllLobs(o, szTable); }, pRc);
  }
};

class Lobs : public metatest::tStandinSuite<schema> {};

// The tables as the table writer calls them, each table twice (the second
// call writes nothing).
std::string writeTables(tSession& ses) {
  tScript out(ses.dir / "lob.sql");
  cUserSegments* oSegs = nullptr;
  cAllLobs* o = nullptr;
  EXPECT_EQ(rcUserSegments(&oSegs, ses.svc, &out.fp, 1, nullptr), 0);
  EXPECT_EQ(rcAllLobs(&o, ses.svc, &out.fp, oSegs), 0);
  for (const char* szName : {"T_LOB", "T_NOLOB", "L_DEFAULT", "T_LOB"}) {
    EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
    EXPECT_EQ(rcRptAllLobs(o, szName), 0) << szName;
  }
  vAllLobs(&o);
  vUserSegments(&oSegs);
  return out.text();
}

TEST_F(Lobs, GoldenInAnyOrder) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "lobs_1101.sql", writeTables);
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0", "NMENCLS=1"}, "1101", "lobs_quoted.sql", writeTables);
}

// A release 9.0 dictionary has no LOB tablespace column: the query leaves
// it out, and the segment module gives the tablespace.
TEST(LobsRelease, GoldenOnARelease0900Dictionary) {
  tStandin db(schemaAt("0900"));
  metatest::expectGoldenInAnyOrder(db, {"FEEDBACK=0"}, "0900", "lobs_0900.sql", writeTables);
}

// Each item of the clause from its dictionary value; a null value leaves
// its item out.
TEST_F(Lobs, ItemsFollowTheDictionary) {
  tLobRun r(*db);
  ASSERT_EQ(r.rc, 0);
  for (const tItemCase& c : kItemCases) {
    std::string text = r.write(c.szTable);
    std::string sHead = "lob (C) store as (\r\n  " + std::string(c.szItems) + "tablespace USERS\r\n  storage (";
    EXPECT_EQ(text.substr(0, sHead.size()), sHead) << c.szTable << "\n" << text;
    EXPECT_TRUE(qmtest::contains(text, ")\r\n) /* segment_name = SYS_LOB")) << c.szTable << "\n" << text;
    EXPECT_EQ(r.write(c.szTable), "") << "second call, " << c.szTable;
  }
}

// Without the DBA_ views another schema's segments cannot be read: the
// tablespace that all_lobs shows stands in for the segment's clause (from
// release 10.0, which has that column); with them the segment's clause is
// written.
TEST_F(Lobs, TablespaceWithoutTheSegment) {
  struct {
    const char* szWhat;
    const char* szRelease;
    int32_t bDba;
    const char* szExpected;
  } const kCases[] = {
      {"no DBA_ views, 1101", "1101", 0,
       "lob (DOC) store as (\r\n  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace LOBS\r\n"
       ") /* segment_name = H_SEG index_name = H_IDX */\r\n"},
      {"no DBA_ views, 0900", "0900", 0,
       "lob (DOC) store as (\r\n  enable storage in row chunk 8192 pctversion 10 nocache logging "
       ") /* segment_name = H_SEG index_name = H_IDX */\r\n"},
      {"DBA_ views, 1101", "1101", 1,
       "lob (DOC) store as (\r\n  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace LOBS\r\n"
       "  storage (initial 64K next 64K minextents 1 maxextents unlimited \r\n  buffer_pool DEFAULT)\r\n"
       ") /* segment_name = H_SEG index_name = H_IDX */\r\n"},
  };
  for (const auto& c : kCases) {
    qmtest::tCaptureStream cap(gOut);  // the segment module's warning
    tLobRun r(*db, {"FEEDBACK=0", "SRC_USER=HR"}, c.szRelease, c.bDba);
    ASSERT_EQ(r.rc, 0) << c.szWhat;
    EXPECT_EQ(r.write("H_LOB"), c.szExpected) << c.szWhat;
  }
}

// Only the schema's own LOBs: another owner's table of the same name adds
// nothing, and a table of another schema is not held.
TEST_F(Lobs, OnlyTheSchemasOwnLobs) {
  tLobRun r(*db);
  ASSERT_EQ(r.rc, 0);
  std::string text = r.write("T_LOB");
  EXPECT_FALSE(qmtest::contains(text, "NOTE")) << text;
  EXPECT_EQ(r.write("H_LOB"), "");
}

// Ctrl-C while a table is written: its LOB clauses are still written whole
// (the table writer stops before the next table, never inside a statement).
TEST_F(Lobs, ClausesAreWholeAfterAnInterruption) {
  metatest::expectWholeAfterInterruption<tLobRun>(*db, [](tLobRun& r) { return r.write("T_LOB"); });
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut. (The schema is read without the DBA_
// views, so that the segment module holds none of its segments.)
TEST(LobsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  auto hr = [](ocifx::Fixture& fx) -> ocifx::Table& {
    fx.user("HR", "hr");
    return fx.table("HR", "T").column("C", "CLOB");
  };
  metatest::expectTooLongFailsWith26(
      {
          {"table name", [&](ocifx::Fixture& fx) { fx.user("HR", "hr").table("HR", sLong).column("C", "CLOB"); },
           "rcAllLobs.szTableName"},
          {"segment name", [&](ocifx::Fixture& fx) { hr(fx).lobAttrs("C", {{"SEGMENT_NAME", sLong}}); },
           "rcAllLobs.szSegmentName"},
          {"index name", [&](ocifx::Fixture& fx) { hr(fx).lobAttrs("C", {{"INDEX_NAME", sLong}}); },
           "rcAllLobs.szIndexName"},
          {"tablespace name", [&](ocifx::Fixture& fx) { hr(fx).lobAttrs("C", {{"TABLESPACE_NAME", sLong}}); },
           "rcAllLobs.szTablespaceName"},
      },
      [](tStandin& db) { return tLobRun(db, {"FEEDBACK=0", "SRC_USER=HR"}, "1101", 0).rc; });
}

// A script that cannot be written (clauses larger than the write cache):
// the writer ends with 7.
TEST_F(Lobs, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tLobRun r(*db);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllLobs(r.o, "T_MANY"); }), 7);
}

}  // namespace lobsTest
