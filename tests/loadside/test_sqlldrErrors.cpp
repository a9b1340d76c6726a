// The stand-in loader's answers to what goes wrong, and its command line:
// the load methods, rejected records (exit 2, the bad file, the log), the
// error limit, rows whose fields are all null, and the refusals (exit 1)
// of control files, command lines, files, logons and tables it cannot
// load; then the parameter file, positional parameters, SKIP, LOAD, DATA,
// the file names, the user name asked for, and INFILE lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "loadsideTest.h"

using namespace ldtest;

namespace {

const char kHead[] = "LOAD DATA\nINFILE *\nINTO TABLE LOADME\nAPPEND\nFIELDS TERMINATED BY ','\n";
const char kFields[] = "(ID INTEGER EXTERNAL(6), NAME CHAR(40) ENCLOSED BY '\"', AMOUNT DECIMAL EXTERNAL(13))\n";

Rows ids(const World& w) { return w.query("dst", "SELECT ID, NAME FROM LOADME ORDER BY ID"); }

// What each load method does to a table that holds a row already.
struct MethodCase {
  const char* method;
  int exit;
  const char* rows;  // the table afterwards
  const char* message;  // the loader's error ("": none)
};

TEST(SqlldrMethods, EachMethodOnATableWithRows) {
  const MethodCase cases[] = {
      {"INSERT", 1, "1|old\n", "SQL*Loader-601: For INSERT option, table must be empty."},
      {"APPEND", 0, "1|old\n2|new\n", ""},
      {"REPLACE", 0, "2|new\n", ""},
      {"TRUNCATE", 0, "2|new\n", ""},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.method);
    World w;
    w.database("dst", loadmeFixture({{1LL, "old", nullptr, nullptr, nullptr, nullptr}}));
    w.write("m.ctl", std::string("LOAD DATA\nINFILE *\n") + c.method +
                         "\nINTO TABLE LOADME\nFIELDS TERMINATED BY ','\n(ID, NAME)\nBEGINDATA\n2,new\n");
    tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=m"});
    EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
    EXPECT_EQ(show(ids(w)), c.rows);
    // A method that succeeds reports no loader error at all.
    if (c.message[0] != '\0') {
      EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    } else {
      EXPECT_FALSE(contains(r.err, "SQL*Loader-")) << r.err;
    }
  }
}

// Records the loader rejects, each for its own reason: the good ones load,
// the bad ones land in the bad file as they were read, the log says why,
// and the run ends with 2.
TEST(SqlldrRejects, BadRecordsGoToTheBadFile) {
  struct Bad {
    const char* record;
    const char* column;  // "" when the server refused the row
    const char* reason;
  };
  const Bad bad[] = {
      {"3,\"a name far too long for its forty character field\",1", "NAME",
       "Field in data file exceeds maximum length"},
      {"4,\"no closing enclosure,1", "NAME", "Second enclosure string not present"},
      {"5,\"x\"junk,1", "NAME", "no terminator found after TERMINATED and ENCLOSED field"},
      {"6,bare,1", "NAME", "Initial enclosing character not found"},
      {"7,\"n\",12x", "", "ORA-01722"},
      {"1,\"duplicate key\",1", "", "ORA-00001"},
      {"9", "NAME", "Column not found before end of logical record (use TRAILING NULLCOLS)"},
  };
  World w;
  w.database("dst", loadmeFixture({}));
  std::string ctl = std::string(kHead) + kFields + "BEGINDATA\n1,\"one\",1.5\n";
  std::string expectBad;
  for (const Bad& b : bad) {
    ctl += std::string(b.record) + "\n";
    expectBad += std::string(b.record) + "\n";
  }
  ctl += "2,\"two\",2";  // the last record without its line end
  w.write("r.ctl", ctl);
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=r"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|one\n2|two\n");
  // records that the server refuses reach the bad file when their array
  // is sent, after those refused while reading: compare them in order
  auto sorted = [](const std::string& text) {
    std::vector<std::string> lines;
    size_t b = 0;
    for (size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(text.substr(b, e - b));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(sorted(w.read("r.bad")), sorted(expectBad));
  std::string log = w.read("r.log");
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
    std::string head = "Record " + std::to_string(i + 2) + ": Rejected - Error on table LOADME" +
                       (*bad[i].column ? std::string(", column ") + bad[i].column : std::string()) + ".\n";
    size_t at = log.find(head);
    EXPECT_NE(at, std::string::npos) << head << log;
    if (at != std::string::npos) {
      EXPECT_TRUE(contains(log.substr(at, 300), bad[i].reason)) << log.substr(at, 300);
    }
  }
  EXPECT_TRUE(contains(log, "2 Rows successfully loaded.")) << log;
  EXPECT_TRUE(contains(log, "7 Rows not loaded due to data errors.")) << log;
  EXPECT_TRUE(contains(r.out, "7 Rows not loaded due to data errors.")) << r.out;
}

// A line end inside an enclosed value of a stream file ends the record
// there: both halves are rejected (the unload warns about such values).
TEST(SqlldrRejects, LineEndInsideAValueSplitsTheRecord) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("s.dat", "1,\"one\",1\n2,\"first half\nsecond half\",2\n3,\"three\",3\n");
  w.write("s.ctl", std::string("LOAD DATA\nINFILE 's.dat'\nINTO TABLE LOADME\nFIELDS TERMINATED BY ','\n") + kFields);
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=s"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|one\n3|three\n");
  EXPECT_EQ(w.read("s.bad"), "2,\"first half\nsecond half\",2\n");
}

// ERRORS=n allows n rejected records; the next one stops the load, and
// what was loaded before stays.
TEST(SqlldrRejects, ErrorLimitStopsTheLoad) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("e.ctl", std::string(kHead) + kFields +
                       "BEGINDATA\n1,\"a\",1\n2,\"b\",x\n3,\"c\",3\n4,\"d\",y\n5,\"e\",5\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=e", "errors=1", "rows=1"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|a\n3|c\n");
  EXPECT_TRUE(contains(w.read("e.log"), "MAXIMUM ERROR COUNT EXCEEDED")) << w.read("e.log");
}

// A record whose every field is null is not loaded: the loader counts it,
// and the run is not a full success.
TEST(SqlldrRejects, AllNullRecordIsNotLoaded) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("n.ctl", "LOAD DATA\nINFILE *\nINTO TABLE LOADME\nFIELDS TERMINATED BY ','\nTRAILING NULLCOLS\n"
                   "(ID, NAME)\nBEGINDATA\n1,a\n,\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=n"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|a\n");
  EXPECT_TRUE(contains(w.read("n.log"), "1 Row not loaded because all fields were null.")) << w.read("n.log");
}

// Control files, files, tables and logons it cannot load from: exit 1,
// the reason on standard error, nothing loaded.
TEST(SqlldrRefusals, ControlFilesItDoesNotUnderstand) {
  struct Refusal {
    const char* name;
    std::string control;
    const char* message;
  };
  std::string fields = kFields;
  const Refusal cases[] = {
      {"when clause", "LOAD DATA INFILE * INTO TABLE LOADME WHEN (ID='1') " + fields + "BEGINDATA\n1\n",
       "the table clause WHEN is not supported"},
      {"csv fields", "LOAD DATA INFILE * INTO TABLE LOADME FIELDS CSV " + fields + "BEGINDATA\n1\n",
       "FIELDS CSV is not supported"},
      {"second sql string",
       "LOAD DATA INFILE * INTO TABLE LOADME (ID, NAME CHAR(40) \"upper(:NAME)\" \"lower(:NAME)\")\nBEGINDATA\n1\n",
       "a second SQL string on a field is not supported"},
      {"defaultif", "LOAD DATA INFILE * INTO TABLE LOADME (ID, NAME CHAR(40) DEFAULTIF NAME=BLANKS)\nBEGINDATA\n1\n",
       "DEFAULTIF is not supported"},
      {"continueif", "LOAD DATA INFILE * CONTINUEIF THIS (1) = '*' INTO TABLE LOADME " + fields + "BEGINDATA\n1\n",
       "CONTINUEIF is not supported"},
      {"binary integer", "LOAD DATA INFILE * INTO TABLE LOADME (ID INTEGER(4))\nBEGINDATA\n1\n",
       "the binary INTEGER type is not supported"},
      {"sequence", "LOAD DATA INFILE * INTO TABLE LOADME (ID SEQUENCE(MAX))\nBEGINDATA\n1\n",
       "the field type SEQUENCE is not supported"},
      {"second table",
       "LOAD DATA INFILE * INTO TABLE LOADME " + fields + "INTO TABLE LOADME " + fields + "BEGINDATA\n1\n",
       "a second INTO TABLE clause is not supported"},
      {"unknown word", "LOAD DATA INFILE * INTO TABLE LOADME (ID CHAR(6) FOOBAR)\nBEGINDATA\n1\n",
       "Expecting \",\" or \")\", found \"FOOBAR\""},
      {"unclosed quote", "LOAD DATA INFILE 'x.dat INTO TABLE LOADME (ID)\n", "has no closing quote"},
      {"no load", "INFILE * INTO TABLE LOADME (ID)\nBEGINDATA\n1\n", "Expecting \"LOAD\", found \"INFILE\""},
      {"record format", "LOAD DATA INFILE 'x.dat' \"XYZ 3\" INTO TABLE LOADME (ID)\n",
       "The record format \"XYZ 3\" is not understood"},
      {"star without data", "LOAD DATA INFILE * INTO TABLE LOADME (ID)\n", "there is none"},
      {"optional enclosure alone", "LOAD DATA INFILE * INTO TABLE LOADME (ID OPTIONALLY ENCLOSED BY '\"')\nBEGINDATA\n1\n",
       "SQL*Loader-405"},
      {"unknown column", "LOAD DATA INFILE * INTO TABLE LOADME (ID, NOSUCH)\nBEGINDATA\n1,2\n",
       "SQL*Loader-466: Column NOSUCH does not exist in table LOADME."},
      {"unknown table", "LOAD DATA INFILE * INTO TABLE NOSUCH (ID)\nBEGINDATA\n1\n",
       "SQL*Loader-941: Error during describe of table NOSUCH\nORA-00942"},
      {"missing data file", "LOAD DATA INFILE 'gone.dat' INTO TABLE LOADME (ID)\n",
       "SQL*Loader-500: Unable to open file (gone.dat)"},
      {"character set", "LOAD DATA CHARACTERSET WE8ISO8859P1 INFILE * INTO TABLE LOADME (ID)\nBEGINDATA\n1\n",
       "SQL*Loader-282"},
      {"partition with insert", "LOAD DATA INFILE * INTO TABLE LOADME PARTITION (P1) (ID)\nBEGINDATA\n1\n",
       "the load method INSERT with PARTITION (P1) is not supported"},
      {"length semantics char", "LOAD DATA LENGTH SEMANTICS CHAR INFILE * INTO TABLE LOADME (ID)\nBEGINDATA\n1\n",
       "LENGTH SEMANTICS CHAR for the data is not supported"},
      {"lobfile into a varchar2",
       "LOAD DATA INFILE * INTO TABLE LOADME FIELDS TERMINATED BY ',' (ID, F FILLER CHAR(9), NAME LOBFILE (F) "
       "TERMINATED BY EOF)\nBEGINDATA\n1,x.txt\n",
       "SQL*Loader-418"},
  };
  // One database for every case: each refusal leaves it empty.
  World w;
  w.database("dst", loadmeFixture({}));
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    w.write("c.ctl", c.control);
    tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=c"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(show(ids(w)), "");
  }
}

TEST(SqlldrRefusals, CommandLinesItDoesNotAccept) {
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  };
  const Refusal cases[] = {
      {"unknown parameter", {"userid=scott/tiger@dst", "control=c", "foo=1"}, "LRM-00101: unknown parameter name 'FOO'"},
      {"bad value", {"userid=scott/tiger@dst", "control=c", "direct=maybe"},
       "LRM-00121: 'maybe' is not an allowable value for 'DIRECT'"},
      {"discard", {"userid=scott/tiger@dst", "control=c", "discard=x.dsc"}, "DISCARD is not supported"},
      {"missing parameter file", {"parfile=nope.txt"}, "LRM-00109: could not open parameter file 'nope.txt'"},
      {"missing control file", {"userid=scott/tiger@dst", "control=nope"}, "SQL*Loader-500: Unable to open file (nope.ctl)"},
      {"no control file", {"userid=scott/tiger@dst"}, "CONTROL is not given"},
      {"wrong password", {"userid=scott/lion@dst", "control=c"}, "ORA-01017"},
      {"unknown alias", {"userid=scott/tiger@nowhere", "control=c"}, "ORA-12154"},
      {"positional after keyword", {"control=c", "scott/tiger@dst"}, "is not keyword=value"},
  };
  // One database for every case: each refusal leaves it empty.
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("c.ctl", "LOAD DATA INFILE * INTO TABLE LOADME (ID)\nBEGINDATA\n1\n");
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    tRun r = w.run("sqlldr", c.args);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(show(ids(w)), "");
  }
  tRun r = w.run("sqlldr", {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.out, "Usage: SQLLDR keyword=value")) << r.out;
}

// The load script's way: a parameter file with the userid, then ROWS and
// CONTROL; SKIP passes over a header line, LOAD stops after n records,
// DATA replaces the INFILE, LOG and BAD name the files.
TEST(SqlldrCommandLine, ParameterFileSkipLoadDataLogAndBad) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("_par1.txt", "userid=scott/tiger@dst\r\nsilent=(header)\r\nerrors=5\r\ndirect=false\r\n"
                       "bindsize=5000000\r\nreadsize=5000000\r\n");
  w.write("T.ctl", std::string("LOAD DATA INFILE 'T'\nINTO TABLE LOADME\nAPPEND\nFIELDS TERMINATED BY ','\n"
                               "TRAILING NULLCOLS\n") + kFields);
  w.write("T.dat", "ID,\"NAME\",AMOUNT\n1,\"a\",1\n2,\"b\",2\n");
  w.write("other.dat", "ID,\"NAME\",AMOUNT\n7,\"x\",7\n8,\"y\",y\n9,\"z\",9\n");
  tRun r = w.run("sqlldr", {"parfile=_par1.txt", "rows=10000", "control=T", "skip=1", "load=2", "data=other",
                            "log=run1", "bad=rejects"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "7|x\n");
  EXPECT_TRUE(w.exists("run1.log"));
  EXPECT_FALSE(w.exists("T.log"));
  EXPECT_EQ(w.read("rejects.bad"), "8,\"y\",y\n");
  EXPECT_FALSE(contains(r.out, "SQL*Loader: Release")) << "silent=(header) keeps the banner off: " << r.out;
  std::string log = w.read("run1.log");
  EXPECT_TRUE(contains(log, "Total logical records skipped:           1")) << log;
  EXPECT_TRUE(contains(log, "Total logical records read:              2")) << log;
}

// OPTIONS in the control file set parameters the command line does not
// set; the command line wins.
TEST(SqlldrCommandLine, OptionsClause) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("o.ctl", "OPTIONS (LOAD=1, SILENT=(HEADER, FEEDBACK))\nLOAD DATA INFILE * APPEND INTO TABLE LOADME\n"
                   "FIELDS TERMINATED BY ',' (ID, NAME)\nBEGINDATA\n1,a\n2,b\n3,c\n");
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=o"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|a\n");
  EXPECT_FALSE(contains(r.out, "SQL*Loader: Release")) << r.out;
  EXPECT_FALSE(contains(r.out, "Commit point reached")) << r.out;
  r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=o", "load=3", "skip=1"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|a\n2|b\n3|c\n");
}

// Positional parameters in the loader's order (userid, control, log), and
// a userid that is not given is asked for on standard input.
TEST(SqlldrCommandLine, PositionalParametersAndTheUserNamePrompt) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("p.ctl", "LOAD DATA INFILE * INTO TABLE LOADME FIELDS TERMINATED BY ',' (ID, NAME)\nBEGINDATA\n1,a\n");
  tRun r = w.run("sqlldr", {"scott/tiger@dst", "p", "plog"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(w.exists("plog.log"));
  w.write("q.ctl", "LOAD DATA INFILE * APPEND INTO TABLE LOADME FIELDS TERMINATED BY ',' (ID, NAME)\nBEGINDATA\n2,b\n");
  r = w.shell("printf 'scott@dst\\ntiger\\n' | sqlldr control=q");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Username:")) << r.out;
  EXPECT_TRUE(contains(r.out, "Password:")) << r.out;
  EXPECT_EQ(show(ids(w)), "1|a\n2|b\n");
  r = w.shell("sqlldr control=q < /dev/null");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "no user name was given")) << r.err;
}

// Several INFILE clauses load one after the other, each with its own
// record format and its own bad file.
TEST(SqlldrCommandLine, InfileList) {
  World w;
  w.database("dst", loadmeFixture({}));
  w.write("A_000001.dat", "1,\"a\",1\n2,\"b\",x\n");
  w.write("A_000002.dat", "3,\"c\",3|\r\n4,\"d\",4|\r\n");
  w.write("A.ctl", std::string("LOAD DATA\r\nINFILE \"A_000001\"\r\nINFILE \"A_000002\" \"STR X'7C0D0A'\"\r\n"
                               "INTO TABLE LOADME\r\nAPPEND REENABLE FIELDS TERMINATED BY ','\r\n") +
                       kFields);
  tRun r = w.run("sqlldr", {"userid=scott/tiger@dst", "control=A"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_EQ(show(ids(w)), "1|a\n3|c\n4|d\n");
  EXPECT_EQ(w.read("A_000001.bad"), "2,\"b\",x\n");
  EXPECT_FALSE(w.exists("A_000002.bad"));
}

}  // namespace
