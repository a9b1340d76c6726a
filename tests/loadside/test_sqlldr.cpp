// The stand-in loader, run as the load script runs it: round trips of a
// table through hand-written control files in both formats (the loaded
// table equals the source, values holding the terminator, the enclosure,
// CR LF and multibyte text included), LOB files, the load methods, the
// command line, rejected records with their exit code and bad file, and
// the refusals of what it does not understand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "loadsideTest.h"

using namespace ldtest;
using ocifx::V;

namespace {

const char kParfile[] = "userid=scott/tiger@dst\r\nsilent=(header)\r\nerrors=1\r\ndirect=true\r\n";

// Values that a loader must carry through unharmed.
std::vector<ocifx::Row> trickyRows() {
  return {
      {1LL, "plain", "AB", 12.5, ocifx::date(2020, 1, 2, 3, 4, 5), "simple"},
      {2LL, "a,b,c", "X,Y", -3.25, ocifx::date(1999, 12, 31, 23, 59, 59), "note, with, commas,"},
      {3LL, "say \"hi\"", "\"Q\"", 0LL, ocifx::date(2001, 2, 3), "\"\" only quotes \"\""},
      {4LL, "line1\r\nline2", nullptr, 1000000LL, ocifx::date(2010, 6, 7, 8, 9, 10), "a\r\nb\nc\r"},
      {5LL, "日本語テキスト", "äö", 99999999.99, ocifx::date(2024, 2, 29), "ü€𝄞 mixed, \"quoted\""},
      {6LL, nullptr, nullptr, nullptr, nullptr, nullptr},
      {7LL, "  lead and trail  ", " B", 0.01, ocifx::date(1970, 1, 1), " "},
  };
}

std::string text(const V& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return "";
  if (const auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.2f", *d);
    return buf;
  }
  return std::get<std::string>(v);
}

// A value in double quotes, a double quote inside it doubled.
std::string enclosed(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// One record of the variable format as an unload writes it: numbers bare,
// everything else enclosed, "," between the fields.
std::string variableRecord(const ocifx::Row& r) {
  std::string rec;
  for (size_t i = 0; i < r.size(); i++) {
    bool number = i == 0 || i == 3;
    rec += (i ? "," : "") + (number ? text(r[i]) : enclosed(text(r[i])));
  }
  return rec;
}

const char kVariableFields[] =
    "(  ID                                   DECIMAL EXTERNAL(7)\r\n"
    ",  NAME                                 CHAR(40) ENCLOSED BY '\"'\r\n"
    ",  CODE                                 CHAR(5) ENCLOSED BY '\"'\r\n"
    ",  AMOUNT                               DECIMAL EXTERNAL(13)\r\n"
    ",  HIRED                                DATE(19) \"YYYY-MM-DD HH24:MI:SS\" ENCLOSED BY '\"'\r\n"
    ",  NOTE                                 CHAR(200) ENCLOSED BY '\"'\r\n"
    ")\r\n";

void expectSameTable(const World& w, const std::string& table = "LOADME") {
  Rows src = w.query("src", "SELECT * FROM " + table + " ORDER BY 1");
  Rows dst = w.query("dst", "SELECT * FROM " + table + " ORDER BY 1");
  EXPECT_EQ(show(dst), show(src));
}

// The record formats of a delimited data file that keep CR LF in values.
struct RecordFormat {
  const char* name;
  const char* clause;  // after the INFILE name
  std::string (*frame)(const std::string& record);
};

const RecordFormat kRecordFormats[] = {
    {"VarPrefix", " \"VAR 10\"",
     [](const std::string& rec) {
       // the length counts the line feed that ends the record, as the unload writes it
       char prefix[32];
       snprintf(prefix, sizeof prefix, "%010zu", rec.size() + 1);
       return prefix + rec + "\n";
     }},
    {"StrTerminator", " \"STR X'7C0D0A'\"", [](const std::string& rec) { return rec + "|\r\n"; }},
};

class VariableFormat : public ::testing::TestWithParam<RecordFormat> {};

TEST_P(VariableFormat, LoadedTableEqualsTheSource) {
  World w;
  w.database("src", loadmeFixture(trickyRows()));
  w.database("dst", loadmeFixture({}));
  std::string data;
  for (const auto& r : trickyRows()) data += GetParam().frame(variableRecord(r));
  w.write("LOADME.dat", data);
  w.write("LOADME.ctl", std::string("UNRECOVERABLE LOAD CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK INFILE \"LOADME\"") +
                            GetParam().clause +
                            "\r\nINTO TABLE LOADME\r\nAPPEND REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n" +
                            kVariableFields);
  w.write("_par0.txt", kParfile);
  tRun r = w.run("sqlldr", {"parfile=_par0.txt", "rows=10000", "control=LOADME"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LOADME.log");
  expectSameTable(w);
  EXPECT_FALSE(w.exists("LOADME.bad"));
  EXPECT_TRUE(contains(w.read("LOADME.log"), "7 Rows successfully loaded.")) << w.read("LOADME.log");
  EXPECT_TRUE(contains(r.out, "Load completed - logical record count 7.")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Sqlldr, VariableFormat, ::testing::ValuesIn(kRecordFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed format: every field at its position, blank-padded; CR LF and
// multibyte text inside a field are plain bytes there. Trailing blanks of
// a field go (the loader's rule for fields of a predetermined size), so
// the rows here end in no blank; a field that keeps its blanks (PRESERVE
// BLANKS) needs NULLIF ... BLANKS to load a NULL.
TEST(Sqlldr, FixedFormatLoadedTableEqualsTheSource) {
  std::vector<ocifx::Row> rows = trickyRows();
  rows[6] = ocifx::Row{7LL, "  leading blanks", " B", 0.01, ocifx::date(1970, 1, 1), "x"};
  World w;
  w.database("src", loadmeFixture(rows));
  w.database("dst", loadmeFixture({}));
  const size_t widths[] = {7, 120, 5, 13, 19, 200};
  std::string data;
  for (const auto& r : rows) {
    std::string rec;
    for (size_t i = 0; i < r.size(); i++) {
      std::string v = text(r[i]);
      if (i == 0 || i == 3) rec += std::string(widths[i] - v.size(), ' ') + v;  // numbers right-aligned
      else rec += v + std::string(widths[i] - v.size(), ' ');
    }
    data += rec + "\n";
  }
  w.write("LOADME.dat", data);
  w.write("LOADME.ctl",
          "UNRECOVERABLE LOAD CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK INFILE \"LOADME\" \"FIX 365\"\r\n"
          "INTO TABLE \"SCOTT\".\"LOADME\"\r\n"
          "SORTED INDEXES (\"PK_LOADME\")\r\n"
          "INSERT REENABLE FIELDS\r\n"
          "(  ID                                   POSITION(  1:  7) DECIMAL EXTERNAL\r\n"
          ",  NAME                                 POSITION(  8:127) CHAR\r\n"
          ",  CODE                                 POSITION(128:132) CHAR PRESERVE BLANKS NULLIF CODE=BLANKS\r\n"
          ",  AMOUNT                               POSITION(133:145) DECIMAL EXTERNAL\r\n"
          ",  HIRED                                POSITION(146:164) DATE \"YYYY-MM-DD HH24:MI:SS\" NULLIF "
          "\"HIRED\"=BLANKS\r\n"
          ",  NOTE                                 POSITION(165:364) CHAR\r\n"
          ")\r\n");
  w.write("_par0.txt", kParfile);
  tRun r = w.run("sqlldr", {"parfile=_par0.txt", "rows=10000", "control=LOADME"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LOADME.log");
  expectSameTable(w);
}

// Without DISCRETE the rows follow BEGINDATA in the control file itself,
// one line each.
TEST(Sqlldr, BeginDataRoundTrip) {
  std::vector<ocifx::Row> rows;
  for (const auto& r : trickyRows())
    if (text(r[1]).find('\n') == std::string::npos && text(r[5]).find_first_of("\r\n") == std::string::npos)
      rows.push_back(r);
  ASSERT_EQ(rows.size(), 6u);
  World w;
  w.database("src", loadmeFixture(rows));
  w.database("dst", loadmeFixture({}));
  std::string ctl = std::string("LOAD CHARACTERSET AL32UTF8 INFILE *\r\nINTO TABLE \"LOADME\"\r\n") +
                    "APPEND REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n" + kVariableFields +
                    " BEGINDATA\r\n";
  for (const auto& r : rows) ctl += variableRecord(r) + "\n";
  w.write("LOADME.ctl", ctl);
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=LOADME.ctl", "silent=header"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LOADME.log");
  expectSameTable(w);
  EXPECT_TRUE(contains(r.out, "Commit point reached - logical record count 6")) << r.out;
}

// OPTIONALLY ENCLOSED: an enclosed value keeps its blanks and separators;
// a bare one loses its leading blanks and ends at the terminator.
TEST(Sqlldr, OptionalEnclosures) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("opt.ctl",
          "LOAD DATA\nINFILE *\nINTO TABLE LOADME\nFIELDS TERMINATED BY '|' OPTIONALLY ENCLOSED BY '<' AND '>'\n"
          "TRAILING NULLCOLS\n(ID INTEGER EXTERNAL, NAME CHAR(40), CODE, NOTE CHAR(200))\nBEGINDATA\n"
          "1|<  a|b >|   xy|<x>>y>\n"
          "2|   bare value  |<>|\n"
          "3 | <q> |c\n");
  tRun r = w.run("sqlldr", {"scott/tiger@dst", "opt"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("opt.log");
  Rows got = w.query("dst", "SELECT ID, NAME, CODE, NOTE FROM LOADME ORDER BY ID");
  EXPECT_EQ(show(got),
            "1|  a|b |xy   |x>y\n"
            "2|bare value  |NULL|NULL\n"
            "3|q|c    |NULL\n");
}

// A tab terminator (X'09' or '\t') is the terminator, never a blank the
// enclosure rules skip: an enclosed value ends at it, an empty field between
// two tabs is null and does not take the next field's value.
TEST(Sqlldr, TabTerminatorIsNeverTakenForABlank) {
  for (const char* term : {"X'09'", "'\\t'"}) {
    SCOPED_TRACE(term);
    World w;
    w.database("dst", loadmeFixture({}));
    w.write("tab.ctl", std::string("LOAD DATA\nINFILE *\nINTO TABLE LOADME\nFIELDS TERMINATED BY ") + term +
                           " OPTIONALLY ENCLOSED BY '\"'\n"
                           "TRAILING NULLCOLS\n(ID INTEGER EXTERNAL, NAME CHAR(40), CODE, NOTE CHAR(200))\n"
                           "BEGINDATA\n"
                           "1\t\"a b\"\t\"X\"\t\"n\"\n"
                           "2\t\t\"Y\"\t\n"
                           "3\t bare \t\"Z\"  \t\"m\"\n");
    tRun r = w.run("sqlldr", {"scott/tiger@dst", "tab"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("tab.log");
    EXPECT_EQ(show(w.query("dst", "SELECT ID, NAME, CODE, NOTE FROM LOADME ORDER BY ID")),
              "1|a b|X    |n\n"
              "2|NULL|Y    |NULL\n"
              "3|bare |Z    |m\n");
  }
}

// The LOB columns of an unload: one file per value named by a filler
// field ("NONE" for NULL), and the merged form, one file per column with
// length-prefixed values (UTF-16 for character LOBs).
ocifx::Fixture lobFixture(bool withRows) {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  ocifx::Table& t = fx.table("SCOTT", "LOBS")
                        .column("ID", "NUMBER(6)", false)
                        .column("BODY", "CLOB")
                        .column("IMAGE", "BLOB")
                        .column("NBODY", "NCLOB")
                        .primaryKey("PK_LOBS", {"ID"});
  if (withRows)
    t.rows({{1LL, "text, with \"quotes\"\r\nand lines", ocifx::Bytes{std::string("\x00\x01\xFE\xFF", 4)}, "日本語"},
            {2LL, nullptr, nullptr, nullptr},
            {3LL, "", ocifx::Bytes{""}, ""},
            {4LL, "ü€𝄞", ocifx::Bytes{std::string(70000, '\x5A')}, "plain"}});
  return fx;
}

TEST(Sqlldr, LobFilesOneFilePerValue) {
  World w;
  w.database("src", lobFixture(true));
  w.database("dst", lobFixture(false));
  struct Row {
    const char *body, *nbody;
    bool image;
    std::string bin;
  };
  const Row rows[] = {{"text, with \"quotes\"\r\nand lines", "日本語", true, std::string("\x00\x01\xFE\xFF", 4)},
                      {nullptr, nullptr, false, ""},
                      {"", "", true, ""},
                      {"ü€𝄞", "plain", true, std::string(70000, '\x5A')}};
  std::string data;
  for (int i = 0; i < 4; i++) {
    char base[64];
    snprintf(base, sizeof base, "LOBS_R%010d", i + 1);
    std::string body = rows[i].body ? std::string(base) + "_C0002.txt" : "NONE";
    std::string image = rows[i].image ? std::string(base) + "_C0003.bin" : "NONE";
    std::string nbody = rows[i].nbody ? std::string(base) + "_C0004.txt" : "NONE";
    if (rows[i].body) w.write(body, rows[i].body);
    if (rows[i].image) w.write(image, rows[i].bin);
    if (rows[i].nbody) w.write(nbody, utf16be(rows[i].nbody));
    data += std::to_string(i + 1) + ",\"" + body + "\",\"" + image + "\",\"" + nbody + "\"\n";
  }
  w.write("LOBS.dat", data);
  w.write("LOBS.ctl",
          "LOAD CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK INFILE \"LOBS\"\r\nINTO TABLE LOBS\r\n"
          "APPEND REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n"
          "(  ID        DECIMAL EXTERNAL(7)\r\n"
          ",  BODY_LOB  FILLER CHAR(34) ENCLOSED BY '\"'\r\n"
          ",  BODY      LOBFILE (BODY_LOB BYTEORDERMARK NOCHECK) TERMINATED BY EOF NULLIF BODY_LOB = 'NONE'\r\n"
          ",  IMAGE_LOB FILLER CHAR(34) ENCLOSED BY '\"'\r\n"
          ",  IMAGE     LOBFILE (IMAGE_LOB) TERMINATED BY EOF NULLIF IMAGE_LOB = 'NONE'\r\n"
          ",  NBODY_LOB FILLER CHAR(34) ENCLOSED BY '\"'\r\n"
          ",  NBODY     LOBFILE (NBODY_LOB CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK NOCHECK) TERMINATED "
          "BY EOF NULLIF NBODY_LOB = 'NONE'\r\n"
          ")\r\n");
  w.write("_par1.txt", "userid=scott/tiger@dst\r\nsilent=(header)\r\nerrors=1\r\ndirect=false\r\nbindsize=5000000\r\n"
                       "readsize=5000000\r\n");
  tRun r = w.run("sqlldr", {"parfile=_par1.txt", "control=LOBS"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LOBS.log");
  const char* q = "SELECT ID, quote(BODY), quote(IMAGE), quote(NBODY) FROM LOBS ORDER BY ID";
  EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
}

TEST(Sqlldr, LobFilesMerged) {
  World w;
  w.database("src", lobFixture(true));
  w.database("dst", lobFixture(false));
  // each value: its length as ten digits and the value (UTF-16 for the
  // character LOBs, after a byte-order mark), a NULL written with length 0
  const char* bodies[] = {"text, with \"quotes\"\r\nand lines", nullptr, "", "ü€𝄞"};
  const char* nbodies[] = {"日本語", nullptr, "", "plain"};
  std::string images[] = {std::string("\x00\x01\xFE\xFF", 4), "", "", std::string(70000, '\x5A')};
  bool imageNull[] = {false, true, false, false};
  auto utf16Entry = [](const char* v) {
    std::string u = v ? utf16be(v) : std::string();
    char len[32];
    snprintf(len, sizeof len, "%010zu", u.size() / 2);
    return utf16be(len) + u;
  };
  std::string c2 = "\xFE\xFF", c4 = "\xFE\xFF", c3, data;
  for (int i = 0; i < 4; i++) {
    c2 += utf16Entry(bodies[i]);
    c4 += utf16Entry(nbodies[i]);
    uint32_t n = (uint32_t)images[i].size();
    c3 += std::string((const char*)&n, 4) + images[i];
    data += std::to_string(i + 1) + ",\"" + (bodies[i] ? "have" : "NONE") + "\",\"" +
            (imageNull[i] ? "NONE" : "have") + "\",\"" + (nbodies[i] ? "have" : "NONE") + "\"\n";
  }
  w.write("LOBS_C0002.txt", c2);
  w.write("LOBS_C0003.bin", c3);
  w.write("LOBS_C0004.txt", c4);
  w.write("LOBS.dat", data);
  w.write("LOBS.ctl",
          "LOAD CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK INFILE \"LOBS\"\r\nINTO TABLE LOBS\r\n"
          "APPEND REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n"
          "(  ID        DECIMAL EXTERNAL(7)\r\n"
          ",  BODY_LOB  FILLER CHAR(4) ENCLOSED BY '\"'\r\n"
          ",  BODY      LOBFILE (CONSTANT 'LOBS_C0002.txt' CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK "
          "CHECK) VARCHARC(10, 100000) NULLIF BODY_LOB = 'NONE'\r\n"
          ",  IMAGE_LOB FILLER CHAR(4) ENCLOSED BY '\"'\r\n"
          ",  IMAGE     LOBFILE (CONSTANT 'LOBS_C0003.bin') LONG VARRAW(100000) NULLIF IMAGE_LOB = 'NONE'\r\n"
          ",  NBODY_LOB FILLER CHAR(4) ENCLOSED BY '\"'\r\n"
          ",  NBODY     LOBFILE (CONSTANT 'LOBS_C0004.txt' CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK "
          "CHECK) VARCHARC(10, 100000) NULLIF NBODY_LOB = 'NONE'\r\n"
          ")\r\n");
  w.write("_par0.txt", kParfile);
  tRun r = w.run("sqlldr", {"parfile=_par0.txt", "control=LOBS"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LOBS.log");
  const char* q = "SELECT ID, quote(BODY), quote(IMAGE), quote(NBODY) FROM LOBS ORDER BY ID";
  EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
}

// The merged LOB files hold one value per record: a record rejected while
// it is read, or by the server, still passes over its values, so the
// records after it get theirs.
TEST(Sqlldr, MergedLobValuesStayWithTheirRecords) {
  World w;
  w.database("dst", lobFixture(false));
  const char* bodies[] = {"first", "second", "third", "fourth"};
  std::string c2 = "\xFE\xFF";
  for (const char* b : bodies) {
    char len[32];
    snprintf(len, sizeof len, "%010zu", strlen(b));
    c2 += utf16be(len) + utf16be(b);
  }
  w.write("LOBS_C0002.txt", c2);
  w.write("LOBS.ctl",
          "LOAD DATA INFILE *\nINTO TABLE LOBS\nAPPEND FIELDS TERMINATED BY ','\n"
          "(  ID DECIMAL EXTERNAL(7)\n,  BODY_LOB FILLER CHAR(4)\n"
          ",  BODY LOBFILE (CONSTANT 'LOBS_C0002.txt' CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK CHECK) "
          "VARCHARC(10, 100) NULLIF BODY_LOB = 'NONE'\n)\nBEGINDATA\n"
          "1,haveTooLong\n2,have\nx3,have\n4,have\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=LOBS"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err << w.read("LOBS.log");
  EXPECT_EQ(show(w.raw("dst", "SELECT ID, BODY FROM LOBS ORDER BY ID")), "2|second\n4|fourth\n");
}

// A LOB file that is missing loads an empty LOB, as the loader does, but
// says so in the log and ends with 2: the load is not a full success.
TEST(Sqlldr, MissingLobFileLoadsEmptyAndWarns) {
  World w;
  w.database("dst", lobFixture(false));
  w.write("LOBS.ctl",
          "LOAD DATA INFILE *\nINTO TABLE LOBS\nFIELDS TERMINATED BY ','\n"
          "(ID INTEGER EXTERNAL, BODY_LOB FILLER CHAR(40), BODY LOBFILE (BODY_LOB) TERMINATED BY EOF NULLIF "
          "BODY_LOB = 'NONE')\nBEGINDATA\n1,gone.txt\n2,NONE\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=LOBS"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_TRUE(contains(w.read("LOBS.log"), "SQL*Loader-502: unable to open data file 'gone.txt'")) << w.read("LOBS.log");
  EXPECT_EQ(show(w.raw("dst", "SELECT ID, quote(BODY) FROM LOBS ORDER BY ID")), "1|''\n2|NULL\n");
}

// Dates and times through their masks, intervals as text, and a BFILE
// made of its directory and file fields.
TEST(Sqlldr, DatesTimesIntervalsAndBfiles) {
  auto fixture = [](bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "TIMES")
                          .column("ID", "NUMBER(6)", false)
                          .column("D", "DATE")
                          .column("TS", "TIMESTAMP(6)")
                          .column("YM", "INTERVAL YEAR(2) TO MONTH")
                          .column("F", "BFILE");
    if (rows)
      t.rows({{1LL, ocifx::date(2021, 3, 4, 5, 6, 7), ocifx::timestamp(2021, 3, 4, 5, 6, 7, 123456000), "+01-02",
               ocifx::bfile("DOCS", "a file.pdf")},
              {2LL, nullptr, nullptr, nullptr, nullptr}});
    return fx;
  };
  World w;
  w.database("src", fixture(true));
  w.database("dst", fixture(false));
  w.write("TIMES.ctl",
          "LOAD DATA INFILE *\nINTO TABLE TIMES\nAPPEND FIELDS TERMINATED BY '|'\nTRAILING NULLCOLS\n"
          "(  ID DECIMAL EXTERNAL(7)\n"
          ",  D DATE(19) \"YYYY-MM-DD HH24:MI:SS\"\n"
          ",  TS TIMESTAMP \"YYYY-MM-DD HH24:MI:SS.FF6\"\n"
          ",  YM INTERVAL YEAR TO MONTH\n"
          ",  F_DRN FILLER CHAR(30)\n,  F_FLN FILLER CHAR(260)\n,  F BFILE (F_DRN, F_FLN)\n)\n"
          "BEGINDATA\n"
          "1|2021-03-04 05:06:07|2021-03-04 05:06:07.123456|+01-02|DOCS|a file.pdf\n"
          "2|||||\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=TIMES"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("TIMES.log");
  expectSameTable(w, "TIMES");
  const char* q = "SELECT ID, quote(D), quote(F) FROM TIMES ORDER BY ID";
  EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
}

// LONG values inline: a ten-digit length, the value, then the terminator;
// values longer than 64 KB, and values holding the terminator and line
// ends.
TEST(Sqlldr, LongValuesInline) {
  auto fixture = [](bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "LONGS").column("ID", "NUMBER(6)", false).column("TXT", "LONG").column("TAG", "VARCHAR2(10)");
    if (rows)
      t.rows({{1LL, "a,b\r\n\"c\"", "x"}, {2LL, std::string(70000, 'L') + "end", "y"}, {3LL, nullptr, nullptr}});
    return fx;
  };
  World w;
  w.database("src", fixture(true));
  w.database("dst", fixture(false));
  std::string data;
  const std::string txt[] = {"a,b\r\n\"c\"", std::string(70000, 'L') + "end", ""};
  const char* tag[] = {"x", "y", ""};
  for (int i = 0; i < 3; i++) {
    char len[32];
    snprintf(len, sizeof len, "%010zu", txt[i].size());
    std::string rec = std::to_string(i + 1) + "," + len + txt[i] + "," + enclosed(tag[i]);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%010zu", rec.size() + 1);
    data += prefix + rec + "\n";
  }
  w.write("LONGS.dat", data);
  w.write("LONGS.ctl",
          "LOAD INFILE \"LONGS\" \"VAR 10\"\r\nINTO TABLE LONGS\r\nAPPEND REENABLE FIELDS TERMINATED BY ','\r\n"
          "TRAILING NULLCOLS\r\n(  ID DECIMAL EXTERNAL(7)\r\n,  TXT VARCHARC(10, 100000)\r\n"
          ",  TAG CHAR(10) ENCLOSED BY '\"'\r\n)\r\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=LONGS", "rows=1"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("LONGS.log");
  const char* q = "SELECT ID, quote(TXT), quote(TAG) FROM LONGS ORDER BY ID";
  EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
}

// Loads the control file `name`.ctl (its data after BEGINDATA) into "dst"
// and expects the query to show on "dst" what it shows on "src".
void expectLoadedLikeSource(World& w, const std::string& name, const std::string& control, const char* query) {
  w.write(name + ".ctl", control);
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=" + name});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read(name + ".log");
  EXPECT_EQ(show(w.query("dst", query)), show(w.query("src", query)));
}

// Numbers of up to 38 digits load exactly, as the source holds them.
TEST(Sqlldr, NumbersOfManyDigitsLoadExactly) {
  auto fixture = [](bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "NUMS").column("ID", "NUMBER(6)", false).column("N", "NUMBER(38)").column(
        "S", "NUMBER(*,2)");
    if (rows)
      t.rows({{1LL, "1234567890123456789012345678", "123456789012345678901234.56"},
              {2LL, "-99999999999999999999999999999999999999", "-0.01"},
              {3LL, "42", nullptr}});
    return fx;
  };
  World w;
  w.database("src", fixture(true));
  w.database("dst", fixture(false));
  expectLoadedLikeSource(w, "NUMS",
                         "LOAD DATA INFILE *\nINTO TABLE NUMS\nAPPEND FIELDS TERMINATED BY ','\nTRAILING NULLCOLS\n"
                         "(ID DECIMAL EXTERNAL(7), N DECIMAL EXTERNAL(40), S DECIMAL EXTERNAL(40))\nBEGINDATA\n"
                         "1,1234567890123456789012345678,123456789012345678901234.56\n"
                         "2,-99999999999999999999999999999999999999,-.01\n3,42,\n",
                         "SELECT ID, N, S FROM NUMS ORDER BY ID");
  EXPECT_EQ(show(w.query("dst", "SELECT N FROM NUMS WHERE ID = 2")), "-99999999999999999999999999999999999999\n");
}

// BINARY_DOUBLE, BINARY_FLOAT and FLOAT columns hold binary values: a text
// of 17 digits (as an unload writes a double) loads as the nearest double
// (float), not as the text; a NUMBER column next to them keeps every digit.
TEST(Sqlldr, BinaryFloatingColumnsTakeTheNearestValue) {
  auto fixture = [](bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "FLT")
                          .column("ID", "NUMBER(6)", false)
                          .column("BD", "BINARY_DOUBLE")
                          .column("BF", "BINARY_FLOAT")
                          .column("F", "FLOAT")
                          .column("N", "NUMBER");
    if (rows)
      t.rows({{1LL, "-1.0000000000000001E+300", "1.10000002", "0.12345678901234567", "0.12345678901234567"},
              {2LL, "2.2250738585072014E-308", "-3.40282347E+38", "12345678901234567890", "12345678901234567890"}});
    return fx;
  };
  World w;
  w.database("src", fixture(true));
  w.database("dst", fixture(false));
  expectLoadedLikeSource(w, "FLT",
                         "LOAD DATA INFILE *\nINTO TABLE FLT\nAPPEND FIELDS TERMINATED BY ','\nTRAILING NULLCOLS\n"
                         "(ID, BD, BF, F, N)\nBEGINDATA\n"
                         "1,-1.0000000000000001E+300,1.10000002,0.12345678901234567,0.12345678901234567\n"
                         "2,2.2250738585072014E-308,-3.40282347E+38,12345678901234567890,12345678901234567890\n",
                         "SELECT ID, BD, BF, F, N FROM FLT ORDER BY ID");
  EXPECT_EQ(show(w.query("dst", "SELECT BD, BF, N FROM FLT WHERE ID = 1")), "-1.0E+300|1.1E+000|.12345678901234567\n");
  // the values compare as doubles
  EXPECT_EQ(show(w.query("dst", "SELECT ID FROM FLT WHERE BD = -1E300")), "1\n");
  EXPECT_EQ(show(w.query("dst", "SELECT ID FROM FLT WHERE F = 12345678901234567890")), "2\n");
}

// LONG columns moved out of line (LONGTRANSIT 1 and 2): a LONG and a LONG
// RAW as one LOB file per value into the target's CLOB and BLOB, a LONG as
// a BFILE reference into a BFILE column. LOB files load only into LOBs and
// BFILE references only into BFILEs: a target still holding LONG columns
// is refused with the loader's message and exit code 1, nothing loaded.
TEST(Sqlldr, LongColumnsMovedToLobFilesAndBfiles) {
  auto fixture = [](const char* text, const char* bin, bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "MOVED").column("ID", "NUMBER(6)", false).column("TXT", text).column("BIN", bin);
    if (rows) t.rows({{1LL, "long text, \"quoted\"\r\n", ocifx::Bytes{std::string("\x00\x01\xFF", 3)}}, {2LL, nullptr, nullptr}});
    return fx;
  };
  const char* kLobCtl =
      "LOAD INFILE \"MOVED\"\r\nINTO TABLE MOVED\r\nAPPEND REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n"
      "(  ID DECIMAL EXTERNAL(7)\r\n"
      ",  TXT_LOB FILLER CHAR(40) ENCLOSED BY '\"'\r\n"
      ",  TXT LOBFILE (TXT_LOB) TERMINATED BY EOF NULLIF TXT_LOB = 'NONE'\r\n"
      ",  BIN_LOB FILLER CHAR(40) ENCLOSED BY '\"'\r\n"
      ",  BIN LOBFILE (BIN_LOB) TERMINATED BY EOF NULLIF BIN_LOB = 'NONE'\r\n)\r\n";
  {
    World w;
    w.database("src", fixture("LONG", "LONG RAW", true));
    w.database("dst", fixture("CLOB", "BLOB", false));
    w.write("MOVED_R0000000001_C0002.txt", "long text, \"quoted\"\r\n");
    w.write("MOVED_R0000000001_C0003.bin", std::string("\x00\x01\xFF", 3));
    w.write("MOVED.dat", "1,\"MOVED_R0000000001_C0002.txt\",\"MOVED_R0000000001_C0003.bin\"\n2,\"NONE\",\"NONE\"\n");
    w.write("MOVED.ctl", kLobCtl);
    tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=MOVED"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("MOVED.log");
    const char* q = "SELECT ID, quote(CAST(TXT AS BLOB)), quote(BIN) FROM MOVED ORDER BY ID";
    EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
    // the same files into LONG columns: refused
    w.database("dst", fixture("LONG", "LONG RAW", false));
    r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=MOVED"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "SQL*Loader-418")) << r.err;
    EXPECT_EQ(show(w.raw("dst", "SELECT count(*) FROM MOVED")), "0\n");
  }
  {
    World w;
    w.database("dst", fixture("BFILE", "BLOB", false));
    w.write("MOVED.ctl",
            "LOAD INFILE *\r\nINTO TABLE MOVED\r\nAPPEND FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n"
            "(  ID DECIMAL EXTERNAL(7)\r\n"
            ",  TXT_DRN FILLER CHAR(8)\r\n,  TXT_FLN FILLER CHAR(40)\r\n,  TXT BFILE (TXT_DRN, TXT_FLN)\r\n)\r\n"
            "BEGINDATA\r\n1,LONG_DIR,MOVED_R0000000001_C0002.txt\r\n");
    tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=MOVED"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("MOVED.log");
    EXPECT_EQ(show(w.query("dst", "SELECT count(*) FROM MOVED WHERE TXT IS NOT NULL")), "1\n");
    w.database("dst", fixture("LONG", "BLOB", false));
    r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=MOVED"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(show(w.raw("dst", "SELECT count(*) FROM MOVED")), "0\n");
  }
}

// Binary fields: packed and zoned decimals, a RAW column written as hex
// text, a LONG RAW written as a four-byte length and its bytes.
TEST(Sqlldr, BinaryFields) {
  auto fixture = [](bool rows) {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::Table& t = fx.table("SCOTT", "BINS")
                          .column("ID", "NUMBER(6)", false)
                          .column("P", "NUMBER(7,2)")
                          .column("Z", "NUMBER(5)")
                          .column("R", "RAW(4)")
                          .column("LR", "LONG RAW");
    if (rows)
      t.rows({{1LL, -12345.67, 42LL, ocifx::Bytes{std::string("\x00\xAB\xCD\xFF", 4)}, ocifx::Bytes{"lr\n,"}},
              {2LL, 0.5, -7LL, nullptr, nullptr}});
    return fx;
  };
  World w;
  w.database("src", fixture(true));
  w.database("dst", fixture(false));
  auto lenLe = [](uint32_t n) { return std::string((const char*)&n, 4); };
  // ID, packed P (7 digits and the sign: 4 bytes), zoned Z (5 bytes, the
  // sign in the last byte's zone), R as hex text, LR as a length and bytes;
  // records of 28 bytes (the second one padded)
  std::string data = "  1" + std::string("\x12\x34\x56\x7D", 4) + "0004\x32" + "00ABCDFF" + lenLe(4) + "lr\n,";
  data += "  2" + std::string("\x00\x00\x05\x0C", 4) + "0000\x77" + "        " + lenLe(0) + std::string(4, '\0');
  ASSERT_EQ(data.size(), 56u);
  w.write("BINS.dat", data);
  w.write("BINS.ctl",
          "LOAD INFILE \"BINS\" \"FIX 28\"\nINTO TABLE BINS\nAPPEND\n"
          "(  ID POSITION(1:3) DECIMAL EXTERNAL\n,  P DECIMAL(7,2)\n,  Z ZONED(5)\n,  R CHAR(8)\n"
          ",  LR LONG VARRAW(1000)\n)\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=BINS"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err << w.read("BINS.log");
  const char* q = "SELECT ID, quote(P), quote(Z), quote(R), quote(LR) FROM BINS ORDER BY ID";
  EXPECT_EQ(show(w.raw("dst", q)), show(w.raw("src", q)));
}

}  // namespace
