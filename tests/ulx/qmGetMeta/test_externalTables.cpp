// The external-table modules of getmeta on the stand-in, in this process:
// the organisation clauses of a small schema's external tables compared
// with golden fragments (plain and quoted names), once more with shuffled
// rows. Beside the goldens: which tables are external (whatever order the
// server returns them in), the reject limit, null access parameters and a
// null reject limit left out, quotes in file names, parameter lines that
// SQL*Plus would run as commands, values too long for their fields (26), a
// failed write (7) and Ctrl-C while a table is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllExternalLocations.h"
#include "ulx/qmGetMeta/cAllExternalTables.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace externalTablesTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// Access-parameter lines that SQL*Plus runs as commands: (table,
// parameters, a warning expected).
struct tLineCase {
  const char* szTable;
  const char* szParams;
  bool bWarned;
};
const tLineCase kLineCases[] = {
    {"W_HASH", "records delimited by newline\n#host rm x\nfields terminated by ','", true},
    {"W_DOT", "records delimited by newline\n.\nfields terminated by ','", true},
    {"W_DOT_BLANKS", "records delimited by newline\n  . \nfields terminated by ','", true},
    {"W_BLANK_LINE", "records delimited by newline\n\nfields terminated by ','", false},
    {"W_HASH_INSIDE", "fields terminated by '#'", false},
    {"W_DOT_INSIDE", "records delimited by '.'\n", false},
};

// External tables whose names sort differently bytewise and by a
// linguistic order (case, underscore, digits).
const char* const kSortNames[] = {"a_lower", "B_UPPER", "_X", "Z1", "Z_", "Z0"};

ocifx::ExternalOptions options(const std::string& szParams, std::vector<std::pair<std::string, std::string>> vLoc,
                               const std::string& szReject = "0") {
  ocifx::ExternalOptions o;
  o.directory = "DATA_DIR";
  o.accessParameters = szParams;
  o.locations = std::move(vLoc);
  o.rejectLimit = szReject;
  return o;
}

// A release 9.0 dictionary: the first with external tables.
ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.release("0900");
  fx.table("SCOTT", "X_EMP")
      .column("ID", "NUMBER(9)")
      .column("NAME", "VARCHAR2(20)")
      .external(options("records delimited by newline\nfields terminated by ','\n",
                        {{"", "emp2.csv"}, {"", "emp1.csv"}, {"Load Dir", "emp3.csv"}}, "UNLIMITED"));
  fx.table("SCOTT", "X_NOPARAM").column("ID", "NUMBER(9)").external(options("", {{"", "np.dat"}}, "10"));
  fx.table("SCOTT", "X_NOREJECT")
      .column("ID", "NUMBER(9)")
      .external(options("fields terminated by ','", {{"", "nr.dat"}}, ""));
  fx.table("SCOTT", "X_NOLOC").column("ID", "NUMBER(9)").external(options("fields terminated by ','", {}));
  fx.table("SCOTT", "X_QUOTE").column("ID", "NUMBER(9)").external(options("", {{"", "it's.csv"}, {"", "a''b.csv"}}));
  fx.table("SCOTT", "T_PLAIN").column("ID", "NUMBER(9)");
  for (const tLineCase& c : kLineCases)
    fx.table("SCOTT", c.szTable).column("ID", "NUMBER(9)").external(options(c.szParams, {{"", "w.dat"}}));
  for (const char* n : kSortNames)
    fx.table("SCOTT", n).column("ID", "NUMBER(9)").external(options("", {{"", "s.dat"}}));
  // another schema's external table of the same name
  fx.user("OTHER", "other");
  fx.table("OTHER", "X_EMP").column("ID", "NUMBER(9)").external(options("not ours", {{"", "other.csv"}}));
  fx.table("OTHER", "X_ONLY_OTHER").column("ID", "NUMBER(9)").external(options("", {{"", "o.csv"}}));
  // parameters larger than a script's write cache
  fx.table("SCOTT", "X_BIG").column("ID", "NUMBER(9)").external(
      options(std::string(70000, 'p'), {{"", std::string(259, 'f')}}));
  return fx;
}

// The two modules as the driver makes them.
struct tExtRun {
  tSession ses;
  cFile* fp = nullptr;
  cAllExternalLocations* oLoc = nullptr;
  cAllExternalTables* o = nullptr;
  rc_t rc = 0;
  explicit tExtRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"}) : ses(db, vEnv, "0900") {
    rc = rcAllExternalLocations(&oLoc, ses.svc, &fp);
    if (rc == 0) rc = rcAllExternalTables(&o, ses.svc, &fp, oLoc);
  }
  ~tExtRun() {
    vAllExternalTables(&o);
    vAllExternalLocations(&oLoc);
  }
  std::string write(const char* szTable, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptAllExternalTables(o, szTable); }, pRc);
  }
};

class ExternalTables : public metatest::tStandinSuite<schema> {};

// The tables as the table writer calls them (a table that is not external
// writes nothing; a second call writes nothing).
TEST_F(ExternalTables, GoldenInAnyOrder) {
  struct {
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {{"FEEDBACK=0"}, "external_tables.sql"},
      {{"FEEDBACK=0", "NMENCLS=1"}, "external_tables_quoted.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, "0900", c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "ext.sql");
      cAllExternalLocations* oLoc = nullptr;
      cAllExternalTables* o = nullptr;
      EXPECT_EQ(rcAllExternalLocations(&oLoc, ses.svc, &out.fp), 0);
      EXPECT_EQ(rcAllExternalTables(&o, ses.svc, &out.fp, oLoc), 0);
      for (const char* szName : {"X_EMP", "X_NOPARAM", "X_NOREJECT", "X_NOLOC", "X_QUOTE", "T_PLAIN", "X_EMP"}) {
        EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
        EXPECT_EQ(rcRptAllExternalTables(o, szName), 0) << szName;
      }
      vAllExternalTables(&o);
      vAllExternalLocations(&oLoc);
      return out.text();
    });
  }
}

// iIsExternalTable finds every external table of the schema, also when
// the server returns them in another order than bytewise, and also after
// the table's clause was written; other tables are not external.
TEST_F(ExternalTables, WhichTablesAreExternal) {
  struct {
    const char* szTable;
    int iExpected;
  } const kCases[] = {
      {"X_EMP", 0},       {"X_NOPARAM", 0}, {"X_QUOTE", 0}, {"a_lower", 0},     {"B_UPPER", 0}, {"_X", 0},
      {"Z1", 0},          {"Z_", 0},        {"Z0", 0},      {"T_PLAIN", -1},    {"X_ONLY_OTHER", -1},
      {"x_emp", -1},      {"X_EM", -1},     {"X_EMPX", -1}, {"", -1},           {"~", -1},
  };
  for (const std::vector<std::string>& vEnv : {std::vector<std::string>{"FEEDBACK=0"},
                                              std::vector<std::string>{"FEEDBACK=0", metatest::kShuffled}}) {
    tExtRun r(*db, vEnv);
    ASSERT_EQ(r.rc, 0);
    for (const auto& c : kCases) EXPECT_EQ(iIsExternalTable(r.o, c.szTable), c.iExpected) << c.szTable;
    r.write("X_EMP");
    EXPECT_EQ(iIsExternalTable(r.o, "X_EMP"), 0) << "after its clause";
  }
}

// The reject limit is written after the clause; a null one, and null
// access parameters, leave their items out (never "access parameters ()").
TEST_F(ExternalTables, RejectLimitAndNullItems) {
  struct {
    const char* szTable;
    std::string sExpected;
  } const kCases[] = {
      {"X_NOPARAM",
       "organization external (\r\n  type ORACLE_LOADER\r\n  default directory DATA_DIR\r\n"
       "location\r\n  (  DATA_DIR:'np.dat'\r\n  )\r\n) reject limit 10\r\n"},
      {"X_NOREJECT",
       "organization external (\r\n  type ORACLE_LOADER\r\n  default directory DATA_DIR\r\n"
       "  access parameters (\r\n    fields terminated by ',') location\r\n  (  DATA_DIR:'nr.dat'\r\n  )\r\n)\r\n"},
      {"X_NOLOC",
       "organization external (\r\n  type ORACLE_LOADER\r\n  default directory DATA_DIR\r\n"
       "  access parameters (\r\n    fields terminated by ',') ) reject limit 0\r\n"},
  };
  tExtRun r(*db);
  ASSERT_EQ(r.rc, 0);
  for (const auto& c : kCases) EXPECT_EQ(r.write(c.szTable), c.sExpected) << c.szTable;
}

// File names are written whole, with their single quotes doubled.
TEST_F(ExternalTables, QuotesInFileNamesAreDoubled) {
  tExtRun r(*db);
  ASSERT_EQ(r.rc, 0);
  std::string text = r.write("X_QUOTE");
  EXPECT_TRUE(qmtest::contains(text, "location\r\n  (  DATA_DIR:'a''''b.csv'\r\n  ,  DATA_DIR:'it''s.csv'\r\n  )\r\n"))
      << text;
}

// Parameters and file names are written at their exact length, however
// long (larger than a script's write cache; a file name of 259 bytes, the
// longest its field takes).
TEST_F(ExternalTables, LongTextsAreWrittenWhole) {
  tExtRun r(*db);
  ASSERT_EQ(r.rc, 0);
  std::string text = r.write("X_BIG");
  EXPECT_EQ(text,
            "organization external (\r\n  type ORACLE_LOADER\r\n  default directory DATA_DIR\r\n"
            "  access parameters (\r\n    " + std::string(70000, 'p') +
                ") location\r\n  (  DATA_DIR:'" + std::string(259, 'f') + "'\r\n  )\r\n) reject limit 0\r\n");
}

// A parameter line that SQL*Plus would run as a command is written as it
// is, with a warning naming the table; other lines give none.
TEST_F(ExternalTables, CommandLikeLinesAreWarnedAbout) {
  tExtRun r(*db);
  ASSERT_EQ(r.rc, 0);
  for (const tLineCase& c : kLineCases) {
    qmtest::tCaptureStream cap(gOut);
    std::string text = r.write(c.szTable);
    std::string sParams;
    for (const char* p = c.szParams; *p != '\0'; p++) sParams += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    EXPECT_TRUE(qmtest::contains(text, "  access parameters (\r\n    " + sParams + ") location")) << c.szTable << "\n"
                                                                                                 << text;
    bool bWarned = cap.sText().find(std::string("Warning - ") + c.szTable + " ") != std::string::npos;
    EXPECT_EQ(bWarned, c.bWarned) << c.szTable << ":\n" << cap.sText();
  }
}

// Ctrl-C while a table is written: its clause is still written whole.
TEST_F(ExternalTables, TheClauseIsWholeAfterAnInterruption) {
  metatest::expectWholeAfterInterruption<tExtRun>(*db, [](tExtRun& r) { return r.write("X_EMP"); });
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(ExternalTablesBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  auto table = [](ocifx::Fixture& fx, const std::string& szName, const ocifx::ExternalOptions& o) {
    fx.table("SCOTT", szName).column("ID", "NUMBER").external(o);
  };
  ocifx::ExternalOptions oLongDir = options("", {});
  oLongDir.directory = sLong;
  metatest::expectTooLongFailsWith26(
      {
          {"location", [&](ocifx::Fixture& fx) { table(fx, "X", options("", {{"", std::string(260, 'f')}})); },
           "rcAllExternalLocations.szLocation"},
          {"table name", [&](ocifx::Fixture& fx) { table(fx, sLong, options("", {})); },
           "rcAllExternalTables.szTableName"},
          {"default directory", [&](ocifx::Fixture& fx) { table(fx, "X", oLongDir); },
           "rcAllExternalTables.szDefaultDirectoryName"},
          {"reject limit", [&](ocifx::Fixture& fx) { table(fx, "X", options("", {}, std::string(41, '9'))); },
           "rcAllExternalTables.szRejectLimit"},
      },
      [](tStandin& db) { return tExtRun(db).rc; });
}

// A script that cannot be written (parameters larger than the write
// cache): the writer ends with 7.
TEST_F(ExternalTables, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tExtRun r(*db);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllExternalTables(r.o, "X_BIG"); }), 7);
}

}  // namespace externalTablesTest
