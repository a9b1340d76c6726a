// The extractor's scripts run, the way a user runs them: getmeta's script
// of the demo schema is replayed with the stand-in sqlplus into an empty
// database holding the same users (ocifixture-make --empty), and getmeta on
// the replay writes the same script again (a fixpoint). Every statement of
// the replay succeeds but the drops of objects the empty database does not
// hold yet. The two scripts are compared whole (every file of a METADIV
// run), with the banner's date and time masked and the names the server
// makes up (LOB segments SYS_LOB<object id>..., SYS_IL..., an overflow
// segment SYS_IOT_OVER_<object id>, a constraint's SYS_C<number>, the
// number dbms_job gives a job), which no replay can keep, and the STORE IN
// list of an interval table, which the extractor reads from the
// partitions the interval made for rows that a replay does not load.
//
// OE of the demo database is read by SCOTT (through the DBA_ views) and
// replayed as OE. Without NMENCLS the names that need quotes are written
// bare, and the extractor warns that such a script does not replay: those
// variants start from OE without its two tables of such names.
//
// getfkrb: its script re-adds the foreign keys; dropped on a copy of the
// database and re-added by the script, the keys of the dictionary are the
// same as before (names, columns, referenced keys, delete rules, deferrable
// and validated states).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "metaTest.h"
#include "ociserver/fxFixture.h"
#include "qmTestKit.h"

namespace replayTest {

namespace fs = std::filesystem;
using qmtest::tRun;

// The two databases of a tPair ("src.sqlite" and "tgt.sqlite", made by
// ocifixture-make with srcArgs and tgtArgs, the work tables installed in
// each) and the files of their install, made once per pair of arguments in
// the process and copied for each test: the builder makes the same
// databases every time, so a copy is what a new build would be.
const fs::path& builtPair(const std::vector<std::string>& tgtArgs, const std::vector<std::string>& srcArgs) {
  static std::map<std::vector<std::string>, std::unique_ptr<ulxtest::tScratch>> m;
  static const ulxtest::tScratch none;  // in place of a pair that failed
  std::vector<std::string> key = tgtArgs;
  key.push_back("|");
  key.insert(key.end(), srcArgs.begin(), srcArgs.end());
  std::unique_ptr<ulxtest::tScratch>& built = m[key];
  if (!built) {
    auto s = std::make_unique<ulxtest::tScratch>();
    bool bMade = true;
    std::string make = std::string(ULX_BIN_DIR) + "/../ociserver/ocifixture-make";
    for (const auto& [file, users] : {std::pair{"src.sqlite", srcArgs}, std::pair{"tgt.sqlite", tgtArgs}}) {
      std::vector<std::string> args = {make};
      if (!users.empty()) args.push_back("--empty");
      args.push_back((s->dir / file).string());
      args.insert(args.end(), users.begin(), users.end());
      tRun r = qmtest::runProgram(args, s->dir, {});
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      bMade = bMade && r.exitCode == 0;
    }
    ocifx::writeAliasFile((s->dir / "aliases").string(),
                          {{"src", (s->dir / "src.sqlite").string()}, {"tgt", (s->dir / "tgt.sqlite").string()}});
    for (const char* db : {"src", "tgt"}) {
      tRun r = ulxtest::runUlx({std::string("scott/tiger@") + db, "install"}, s->dir,
                               {"OCISERVER_ALIASES=" + (s->dir / "aliases").string(), "EXEC_PLUS=sqlplus",
                                "OUTPUT=" + s->dir.string()});
      EXPECT_EQ(r.exitCode, 0) << r.out;
      bMade = bMade && r.exitCode == 0;
    }
    // Each database whole in its file: the write-ahead log folded in.
    for (const char* db : {"src.sqlite", "tgt.sqlite"}) {
      sqlite3* h = nullptr;
      bMade = bMade && sqlite3_open((s->dir / db).c_str(), &h) == SQLITE_OK &&
              sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
      sqlite3_close(h);
    }
    // A pair that failed is made again (and fails again) for the next test.
    if (bMade) built = std::move(s);
  }
  return built ? built->dir : none.dir;
}

// Two databases (the demo database "src" and a second one "tgt") with an
// alias file for both, and the work tables installed in each.
struct tPair {
  ulxtest::tScratch s;
  std::string aliases = "OCISERVER_ALIASES=" + (s.dir / "aliases").string();
  std::vector<std::string> penv{aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin",
                                "OCISERVER_SYSDATE=2024-03-15 10:20:30"};
  // tgtArgs: the arguments of ocifixture-make for the second database
  // after its file ("" for the demo database); srcArgs the same for the
  // first.
  explicit tPair(const std::vector<std::string>& tgtArgs, const std::vector<std::string>& srcArgs = {}) {
    for (const auto& e : fs::directory_iterator(builtPair(tgtArgs, srcArgs))) {
      const std::string n = e.path().filename().string();
      if (e.is_regular_file() && n != "aliases" && n.find(".sqlite-") == std::string::npos) fs::copy_file(e.path(), s.dir / n);
    }
    ocifx::writeAliasFile((s.dir / "aliases").string(),
                          {{"src", (s.dir / "src.sqlite").string()}, {"tgt", (s.dir / "tgt.sqlite").string()}});
  }
  // ulx <fn> on db with its script in a directory of its own.
  // ulx <fn> on db with its script in a directory of its own (SRC_USER
  // SCOTT unless env names one).
  tRun ulx(const std::string& db, const std::string& fn, const fs::path& out, std::vector<std::string> env) {
    fs::create_directories(out);
    bool user = std::any_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("SRC_USER=", 0) == 0; });
    if (!user) env.push_back("SRC_USER=SCOTT");
    env.insert(env.end(), {aliases, "OCISERVER_SYSDATE=2024-03-15 10:20:30", "OUTPUT=" + out.string(),
                           "FILEMETA=meta.sql", "FILEFKRB=fkrb.sql",
                           "FILETRACE=" + (s.dir / (out.filename().string() + ".trace")).string()});
    return ulxtest::runUlx({"scott/tiger@" + db, fn}, s.dir, env);
  }
  // The stand-in sqlplus runs script on db as logon; the database links'
  // password prompts read input.
  tRun replay(const std::string& db, const fs::path& script, const std::string& input = "",
              const std::string& logon = "scott/tiger") {
    fs::path dir = s.dir / ("replay-" + db);
    fs::create_directories(dir);
    qmtest::writeFile(dir / "input", input);
    return qmtest::runProgram({"/bin/sh", "-c", "sqlplus -S " + logon + "@" + db + " @" + script.string() + " < input"},
                              dir, penv);
  }
  // A setting of the stand-in in both databases.
  void setting(const std::string& name, const std::string& value) {
    for (const char* db : {"src.sqlite", "tgt.sqlite"}) {
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open((s.dir / db).c_str(), &h), SQLITE_OK);
      std::string sql = "INSERT INTO \"OS$SETTINGS\" VALUES ('" + name + "', '" + value + "')";
      EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
      sqlite3_close(h);
    }
  }
};

// The statements of a replay that failed, other than drops of what does
// not exist: "<statement's first line> -> <ORA line>" each.
std::vector<std::string> failures(const std::string& out) {
  std::vector<std::string> bad;
  std::vector<std::string> lines;
  size_t b = 0;
  while (b < out.size()) {
    size_t e = out.find('\n', b);
    if (e == std::string::npos) e = out.size();
    lines.push_back(out.substr(b, e - b));
    b = e + 1;
  }
  std::string statement;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("SQL> ", 0) == 0) statement = l.substr(5);
    if (l.find("SP2-") != std::string::npos) bad.push_back(statement + " -> " + l);
    if (l != "ERROR at line 1:" || i + 1 >= lines.size()) continue;
    const std::string& ora = lines[i + 1];
    bool missing = false;
    for (const char* code : {"ORA-00942", "ORA-02289", "ORA-01434", "ORA-04043", "ORA-04080", "ORA-00943", "ORA-02024",
                             "ORA-12003"})
      missing = missing || ora.rfind(code, 0) == 0;
    if (!(missing && statement.rfind("drop ", 0) == 0)) bad.push_back(statement + " -> " + ora);
  }
  return bad;
}

// Every file a run wrote, the main script first, banner and made-up LOB
// segment names masked.
std::string written(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "meta.sql") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text = metatest::maskBanner(qmtest::readFile(dir / "meta.sql"));
  for (const auto& n : names) text += "==> " + n + " <==\r\n" + qmtest::readFile(dir / n);
  static const std::regex made("SYS_(LOB|IL)[0-9]{10}C[0-9]{5}\\$\\$");
  static const std::regex overflow("SYS_IOT_OVER_[0-9]+"), constraint("SYS_C[0-9]{7}"), job("JOB_[0-9]{10}");
  text = std::regex_replace(text, made, "SYS_$1<masked>$$$$");
  text = std::regex_replace(text, overflow, "SYS_IOT_OVER_<masked>");
  text = std::regex_replace(text, job, "JOB_<masked>");
  // the partitions an interval made (and their STORE IN list) come back
  // with the rows, which a replay of the script does not load
  static const std::regex storeIn("(\ninterval \\([^\r\n]*\\)) store in \\([^)\r\n]*\\)");
  text = std::regex_replace(text, storeIn, "$1");
  return std::regex_replace(text, constraint, "SYS_C<masked>");
}

struct tCase {
  const char* szName;
  std::vector<std::string> env;
};
void PrintTo(const tCase& k, std::ostream* os) { *os << k.szName; }

const tCase kScott[] = {
    {"Default", {}},
    {"Dependent", {"DEPENDENT=1"}},
    {"Metadiv", {"METADIV=1"}},
    {"Nmencls", {"NMENCLS=1"}},
    {"CmntLvl2", {"CMNTLVL=2"}},
};

class Fixpoint : public ::testing::TestWithParam<tCase> {};

// getmeta on src with env, the script replayed on tgt as logon (input
// answers the password prompts), getmeta on tgt: the same script.
void vExpectFixpoint(tPair& w, const std::vector<std::string>& env, const std::string& logon,
                     const std::string& input) {
  tRun first = w.ulx("src", "getmeta", w.s.dir / "first", env);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  tRun r = w.replay("tgt", w.s.dir / "first" / "meta.sql", input, logon);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  tRun again = w.ulx("tgt", "getmeta", w.s.dir / "again", env);
  ASSERT_EQ(again.exitCode, 0) << again.out;
  std::string a = written(w.s.dir / "first"), b = written(w.s.dir / "again");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
}

TEST_P(Fixpoint, ReplayedScriptWritesItselfAgain) {
  tPair w({"scott/tiger", "system/manager", "oe/oe"});
  vExpectFixpoint(w, GetParam().env, "scott/tiger", "");
}

INSTANTIATE_TEST_SUITE_P(DemoScott, Fixpoint, ::testing::ValuesIn(kScott),
                         [](const ::testing::TestParamInfo<tCase>& i) { return std::string(i.param.szName); });

// OE: read by SCOTT through the DBA_ views, replayed as OE (the database
// links' password prompts answered). Without NMENCLS the two tables whose
// names need quotes are dropped from the source first.
const tCase kOe[] = {
    {"Nmencls", {"NMENCLS=1"}},
    {"Default", {}},
    {"Dependent", {"DEPENDENT=1"}},
};

class OeFixpoint : public ::testing::TestWithParam<tCase> {};

TEST_P(OeFixpoint, ReplayedScriptWritesItselfAgain) {
  const tCase& k = GetParam();
  tPair w({"scott/tiger", "system/manager", "oe/oe"});
  w.setting("privilege_probe", "DBA_%=1");
  std::vector<std::string> env = k.env;
  env.push_back("SRC_USER=OE");
  bool quoted = std::find(env.begin(), env.end(), "NMENCLS=1") != env.end();
  if (!quoted) {
    qmtest::writeFile(w.s.dir / "unquoted.sql",
                      "whenever sqlerror exit failure\ndrop table \"Mixed Case\";\ndrop table \"A/B\";\nexit\n");
    tRun d = w.replay("src", w.s.dir / "unquoted.sql", "", "oe/oe");
    ASSERT_EQ(d.exitCode, 0) << d.out;
  }
  vExpectFixpoint(w, env, "oe/oe", "pw\npw\npw\n");
}

INSTANTIATE_TEST_SUITE_P(DemoOe, OeFixpoint, ::testing::ValuesIn(kOe),
                         [](const ::testing::TestParamInfo<tCase>& i) { return std::string(i.param.szName); });

// The rows of a dictionary view for OE, one line each, sorted.
std::vector<std::string> dictRows(const fs::path& file, const std::string& select) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << select;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string line;
    for (int c = 0; c < sqlite3_column_count(st); c++) {
      const unsigned char* t = sqlite3_column_text(st, c);
      line += std::string(c ? "|" : "") + (t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    out.push_back(line);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::sort(out.begin(), out.end());
  return out;
}

// The statements of the kinds below, replayed from OE's script, leave the
// dictionary as the fixture builder made it for the source (names the
// server makes up and object ids aside), and none of them fails; replayed
// a second time over the first, the script drops and makes each object
// again and leaves the same rows (nothing of a dropped object stays).
TEST(OeReplay, ClustersLinksAuditAndLogGroupsAreRecordedAsTheBuilderRecordsThem) {
  tPair w({"scott/tiger", "system/manager", "oe/oe"});
  w.setting("privilege_probe", "DBA_%=1");
  tRun first = w.ulx("src", "getmeta", w.s.dir / "first", {"NMENCLS=1", "SRC_USER=OE"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  const char* const views[] = {
      "SELECT CLUSTER_NAME, TABLESPACE_NAME, PCT_FREE, PCT_USED, KEY_SIZE, INI_TRANS, MAX_TRANS, CLUSTER_TYPE, "
      "FUNCTION, HASHKEYS, DEGREE, INSTANCES, CACHE, BUFFER_POOL, SINGLE_TABLE FROM ALL_CLUSTERS WHERE OWNER = 'OE'",
      "SELECT CLUSTER_NAME, HASH_EXPRESSION FROM ALL_CLUSTER_HASH_EXPRESSIONS WHERE OWNER = 'OE'",
      "SELECT CLUSTER_NAME, CLU_COLUMN_NAME, TABLE_NAME, TAB_COLUMN_NAME FROM DBA_CLU_COLUMNS WHERE OWNER = 'OE'",
      "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_PRECISION FROM ALL_TAB_COLUMNS WHERE OWNER = 'OE' AND "
      "TABLE_NAME IN (SELECT CLUSTER_NAME FROM ALL_CLUSTERS WHERE OWNER = 'OE')",
      "SELECT INDEX_NAME, INDEX_TYPE, TABLE_NAME, TABLE_TYPE, UNIQUENESS, TABLESPACE_NAME, PCT_FREE, INI_TRANS, "
      "MAX_TRANS FROM ALL_INDEXES WHERE OWNER = 'OE' AND TABLE_TYPE = 'CLUSTER'",
      "SELECT SEGMENT_NAME, SEGMENT_TYPE, TABLESPACE_NAME, INITIAL_EXTENT, MIN_EXTENTS, MAX_EXTENTS FROM DBA_SEGMENTS "
      "WHERE OWNER = 'OE' AND SEGMENT_NAME IN ('EMP_DEPT_CLU', 'PRODUCT_CLU', 'EMP_DEPT_CLU_IX', 'A')",
      "SELECT TABLE_NAME, CLUSTER_NAME, TABLESPACE_NAME FROM ALL_TABLES WHERE OWNER = 'OE' AND CLUSTER_NAME IS NOT NULL",
      "SELECT OWNER, DB_LINK, USERNAME, HOST FROM ALL_DB_LINKS",
      "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = 'OE' AND OBJECT_TYPE IN ('CLUSTER', "
      "'DATABASE LINK')",
      "SELECT OBJECT_NAME, OBJECT_TYPE, ALT, AUD, COM, DEL, GRA, IND, INS, LOC, REN, SEL, UPD, REF, EXE, CRE, REA, WRI, "
      "FBK FROM DBA_OBJ_AUDIT_OPTS WHERE OWNER = 'OE'",
      "SELECT g.TABLE_NAME, CASE g.GENERATED WHEN 'USER NAME' THEN g.LOG_GROUP_NAME END, g.LOG_GROUP_TYPE, g.ALWAYS, "
      "g.GENERATED, (SELECT group_concat(COLUMN_NAME || ' ' || LOGGING_PROPERTY, ',') FROM (SELECT * FROM "
      "ALL_LOG_GROUP_COLUMNS c WHERE c.OWNER = g.OWNER AND c.LOG_GROUP_NAME = g.LOG_GROUP_NAME ORDER BY POSITION)) "
      "FROM ALL_LOG_GROUPS g WHERE g.OWNER = 'OE'",
      "SELECT NAME, TYPE, REFERENCED_NAME, REFERENCED_TYPE FROM ALL_DEPENDENCIES WHERE OWNER = 'OE' AND TYPE IN "
      "('TABLE', 'TRIGGER')",
      "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_TYPE_OWNER FROM ALL_TAB_COLUMNS WHERE OWNER = 'OE' AND "
      "DATA_TYPE_OWNER IS NOT NULL",
      "SELECT IOT_NAME, TABLESPACE_NAME, IOT_TYPE FROM ALL_TABLES WHERE OWNER = 'OE' AND IOT_NAME IS NOT NULL",
      "SELECT OBJECT_TYPE, CASE WHEN OBJECT_NAME LIKE 'SYS_IOT_OVER%' THEN 'SYS_IOT_OVER' ELSE OBJECT_NAME END FROM "
      "ALL_OBJECTS WHERE OWNER = 'OE' AND (OBJECT_TYPE IN ('CLUSTER', 'DATABASE LINK') OR OBJECT_NAME IN ('DEPT', "
      "'EMP', 'PRODUCTS', 'COUNTRIES', 'EMP_DEPT_CLU_IX', 'PK_DEPT', 'PK_EMP', 'PK_PRODUCTS') OR OBJECT_NAME LIKE "
      "'SYS_IOT_OVER%')",
  };
  for (int pass = 1; pass <= 2; pass++) {
    tRun r = w.replay("tgt", w.s.dir / "first" / "meta.sql", "pw\npw\npw\n", "oe/oe");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& f : failures(r.out)) {
      // a second replay meets the prebuilt table of a materialized view:
      // the server keeps it from DROP TABLE, the view's drop follows
      if (pass == 2 && f.find("ORA-12083") != std::string::npos) continue;
      for (const char* head : {"create cluster", "drop cluster", "create index \"EMP_DEPT_CLU_IX\"", "create table \"DEPT\"",
                               "create table \"EMP\"", "create table \"PRODUCTS\"", "create table \"CUSTOMER",
                               "create database link", "drop database link", "audit", "noaudit",
                               "create table \"ORDERS\"", "create table \"EXT_RATES\"", "create table \"COUNTRIES\"",
                               "create table \"A\"", "create table \"B\"", "drop table"})
        EXPECT_NE(f.rfind(head, 0), 0u) << "pass " << pass << ": " << f;
    }
    for (const char* v : views) {
      std::vector<std::string> src = dictRows(w.s.dir / "src.sqlite", v), tgt = dictRows(w.s.dir / "tgt.sqlite", v);
      EXPECT_FALSE(src.empty()) << v;
      EXPECT_EQ(src, tgt) << "pass " << pass << ": " << v;
    }
  }
}

// A script run on db as logon that must succeed whole.
void vSetUp(tPair& w, const std::string& db, const std::string& logon, const std::string& script) {
  static int n = 0;
  fs::path file = w.s.dir / ("setup" + std::to_string(++n) + ".sql");
  qmtest::writeFile(file, "whenever sqlerror exit failure\n" + script + "exit\n");
  tRun r = w.replay(db, file, "", logon);
  ASSERT_EQ(r.exitCode, 0) << script << r.out << r.err;
}

// The rows of a dictionary view of one schema; a column
// "<owner column> = owner" reads as "<schema>", so that two schemas
// compare.
std::vector<std::string> schemaRows(const fs::path& file, const std::string& select, const std::string& owner) {
  std::string sql = std::regex_replace(select, std::regex("\\?1"), "'" + owner + "'");
  return dictRows(file, sql);
}

// Columns of object types: one of the schema (named in mixed case) and one
// of another schema. SCOTT's script, replayed as OE into a database where
// the other schema's type exists as well, makes OE's table over the type
// the script made in OE and over HR's type, exactly as SCOTT's.
TEST(TypeReplay, ObjectTypeColumnsReplayIntoAnotherSchema) {
  const std::vector<std::string> users = {"scott/tiger", "system/manager", "oe/oe", "hr/hr"};
  tPair w(users, users);
  const std::string hrType = "create type ADDR_T as object (street varchar2(40));\n/\n";
  for (const char* db : {"src", "tgt"}) vSetUp(w, db, "hr/hr", hrType);
  vSetUp(w, "src", "scott/tiger",
         "create type \"Geo Point\" as object (x number, y number);\n/\n"
         "create table PLACES (ID number(6), AT \"Geo Point\", HOME HR.ADDR_T, constraint PK_PLACES primary key "
         "(ID));\n");
  tRun first = w.ulx("src", "getmeta", w.s.dir / "first", {"NMENCLS=1"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  std::string script = qmtest::readFile(w.s.dir / "first" / "meta.sql");
  EXPECT_TRUE(qmtest::contains(script, " \"Geo Point\" ")) << script;
  EXPECT_TRUE(qmtest::contains(script, " \"HR\".\"ADDR_T\" ")) << script;
  tRun r = w.replay("tgt", w.s.dir / "first" / "meta.sql", "", "oe/oe");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  const char* const views[] = {
      "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CASE WHEN DATA_TYPE_OWNER = OWNER THEN '<schema>' ELSE "
      "DATA_TYPE_OWNER END FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME NOT LIKE 'APLDD%'",
      "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_TYPE IN ('TABLE', "
      "'TYPE') AND OBJECT_NAME NOT LIKE 'APLDD%'",
      "SELECT NAME, TYPE, CASE WHEN REFERENCED_OWNER = OWNER THEN '<schema>' ELSE REFERENCED_OWNER END, "
      "REFERENCED_NAME, REFERENCED_TYPE FROM ALL_DEPENDENCIES WHERE OWNER = ?1 AND TYPE = 'TABLE' AND NAME NOT LIKE "
      "'APLDD%'",
  };
  for (const char* v : views) {
    std::vector<std::string> src = schemaRows(w.s.dir / "src.sqlite", v, "SCOTT");
    EXPECT_EQ(src.size() > 1, true) << v;
    EXPECT_EQ(src, schemaRows(w.s.dir / "tgt.sqlite", v, "OE")) << v;
  }
}

// Small schemas made by statements on an empty database, each with what
// one writer writes: getmeta of SCOTT, replayed as SCOTT into another
// empty database, writes the same script again.
struct tSmallCase {
  const char* szName;
  std::vector<std::string> env;
  const char* szSetUp;     // run as SCOTT on the source
  const char* szExpected;  // a text the first script holds
};
void PrintTo(const tSmallCase& k, std::ostream* os) { *os << k.szName; }

const tSmallCase kSmall[] = {
    // a type of the schema in mixed case and another schema's type (HR's,
    // made in both databases) as column types
    {"ObjectTypeColumns",
     {"NMENCLS=1"},
     "create type \"Geo Point\" as object (x number, y number);\n/\n"
     "create table PLACES (ID number(6), AT \"Geo Point\", HOME HR.ADDR_T, constraint PK_PLACES primary key "
     "(ID));\n",
     "\"HOME\"                           \"HR\".\"ADDR_T\""},
    {"ObjectTypeColumnsUnquoted",
     {},
     "create type POINT_T as object (x number, y number);\n/\n"
     "create table PLACES (ID number(6), AT point_t, HOME hr.addr_t);\n",
     "AT                               POINT_T"},
    // hash subpartitions by number: the partitions that have only the
    // server's subpartitions take the short form, one with a list of its
    // own keeps it
    {"HashSubpartitionsByNumber",
     {"NMENCLS=1"},
     "create table RH (D date not null, C number(10)) partition by RANGE (D) subpartition by HASH (C) "
     "subpartitions 2 store in (USERS, DATA2) ( partition P1 values less than (to_date('2024-01-01','YYYY-MM-DD')), "
     "partition P2 values less than (to_date('2025-01-01','YYYY-MM-DD')), partition P3 values less than (maxvalue) "
     "( subpartition P3_S1, subpartition P3_S2 tablespace DATA2 ) );\n",
     "subpartition by HASH (\"C\")\r\nsubpartitions 2 store in (\"USERS\", \"DATA2\")\r\n"},
    // a materialized view refreshed on a schedule: the schedule is its
    // refresh group's (the view's own group, destroyed with it)
    {"MaterializedViewOnASchedule",
     {},
     "create table T (ID number(6), constraint PK_T primary key (ID));\n"
     "create materialized view MV_T refresh complete on demand as select ID from T;\n"
     "declare\n  mviews dbms_utility.uncl_array;\n  refg_name varchar2(67) default '\"SCOTT\".\"MV_T\"';\nbegin\n"
     "  for rec in (\n    select rname from all_refresh\n    where rowner = 'SCOTT'\n    and rname = 'MV_T'\n"
     "  ) loop\n\tdbms_refresh.destroy (refg_name);\n  end loop;\n  mviews(1) := 'SCOTT.MV_T';\n"
     "  mviews(mviews.last + 1) := null;\n  dbms_refresh.make\n  (  name                 => refg_name\n"
     "  ,  tab                  => mviews\n"
     "  ,  next_date            => to_date('20250102030000','YYYYMMDDHH24MISS')\n"
     "  ,  interval             => 'SYSDATE + 1'\n  ,  implicit_destroy     => true\n"
     "  ,  rollback_seg         => null\n  );\nend;\n/\n",
     "  ,  interval             => 'SYSDATE + 1'\r\n  ,  implicit_destroy     => true\r\n"},
};

class SmallFixpoint : public ::testing::TestWithParam<tSmallCase> {};

TEST_P(SmallFixpoint, ReplayedScriptWritesItselfAgain) {
  const tSmallCase& k = GetParam();
  const std::vector<std::string> users = {"scott/tiger", "system/manager", "hr/hr"};
  tPair w(users, users);
  const std::string hrType = "create type ADDR_T as object (street varchar2(40));\n/\n";
  for (const char* db : {"src", "tgt"}) vSetUp(w, db, "hr/hr", hrType);
  vSetUp(w, "src", "scott/tiger", k.szSetUp);
  vExpectFixpoint(w, k.env, "scott/tiger", "");
  std::string script = written(w.s.dir / "first");
  EXPECT_TRUE(qmtest::contains(script, k.szExpected)) << script;
}

INSTANTIATE_TEST_SUITE_P(Statements, SmallFixpoint, ::testing::ValuesIn(kSmall),
                         [](const ::testing::TestParamInfo<tSmallCase>& i) { return std::string(i.param.szName); });

// Every object audit option the audit statement takes, replayed: the
// options of the target are those of the source.
TEST(AuditReplay, EveryOptionWordReplays) {
  const std::vector<std::string> users = {"scott/tiger", "system/manager", "oe/oe"};
  tPair w(users, users);
  vSetUp(w, "src", "scott/tiger",
         "create table AUD (ID number(6));\n"
         "create or replace procedure PRC is begin null; end;\n/\n"
         "audit alter, audit, comment, delete, grant, index, insert, lock, rename on AUD by access whenever "
         "successful;\n"
         "audit select, update, references on AUD by session whenever not successful;\n"
         "audit flashback on AUD by access;\n"
         "audit execute on PRC by session;\n");
  const char* view =
      "SELECT OBJECT_NAME, OBJECT_TYPE, ALT, AUD, COM, DEL, GRA, IND, INS, LOC, REN, SEL, UPD, REF, EXE, CRE, REA, "
      "WRI, FBK FROM DBA_OBJ_AUDIT_OPTS WHERE OWNER = ?1";
  std::vector<std::string> src = schemaRows(w.s.dir / "src.sqlite", view, "SCOTT");
  ASSERT_EQ(src.size(), 2u);
  tRun first = w.ulx("src", "getmeta", w.s.dir / "first", {});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  tRun r = w.replay("tgt", w.s.dir / "first" / "meta.sql", "", "scott/tiger");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  EXPECT_EQ(schemaRows(w.s.dir / "tgt.sqlite", view, "SCOTT"), src);
}

// Statements of these kinds that the stand-in cannot record, or that the
// server refuses, fail with the server's error; none is answered with
// success.
TEST(OeReplay, RefusedStatementsOfTheseKindsFail) {
  tPair w({"scott/tiger", "system/manager", "oe/oe"});
  struct {
    const char* statement;
    const char* error;
  } const cases[] = {
      {"drop cluster C1 including tables;", "ORA-00943"},
      {"create table T1 (a number) cluster C1 (a);", "ORA-00943"},
      {"create cluster C2 (k number(2)) index;", ""},
      {"create table T2 (a number(2)) cluster C2 (a);", ""},
      {"drop cluster C2;", "ORA-00951"},
      {"create cluster C3 (k number) index hashkeys 10;", "ORA-00900"},
      {"create cluster C4 (k number) logging;", "ORA-00900"},
      {"create database link L1 using 'x';", ""},
      {"create database link L1 using 'y';", "ORA-02011"},
      {"drop database link L2;", "ORA-02024"},
      {"audit all on T2;", "ORA-00900"},
      {"audit select on NO_SUCH;", "ORA-00942"},
      {"audit select on T2 by access whenever never;", "ORA-00900"},
      {"create table T3 (a number, supplemental log data (everything) columns);", "ORA-00900"},
      {"create table T4 (a no_such_type);", "ORA-00900"},
      {"create table T5 (a geo point);", "ORA-00900"},
      {"create table T6 (a oe.no_such_type);", "ORA-00900"},
      {"create table T7 (a xmltype, b sys.anydata);", ""},
  };
  std::string script = "set echo on\n";
  std::vector<std::string> want;
  for (const auto& c : cases) {
    script += std::string(c.statement) + "\n";
    want.push_back(std::string(c.statement) + " -> " + c.error);
  }
  qmtest::writeFile(w.s.dir / "refused.sql", script + "exit\n");
  tRun r = w.replay("tgt", w.s.dir / "refused.sql", "", "oe/oe");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // each echoed statement with the ORA code of its error ("" for success)
  std::vector<std::string> got;
  for (size_t at = r.out.find("SQL> "); at != std::string::npos;) {
    size_t next = r.out.find("SQL> ", at + 5);
    std::string chunk = r.out.substr(at + 5, next == std::string::npos ? std::string::npos : next - at - 5);
    std::string statement = chunk.substr(0, chunk.find('\n'));
    size_t ora = chunk.find("\nORA-");
    if (statement.find(';') != std::string::npos)
      got.push_back(statement + " -> " + (ora == std::string::npos ? "" : chunk.substr(ora + 1, 9)));
    at = next;
  }
  EXPECT_EQ(got, want) << r.out;
}

// The foreign keys of a database: one line per key, its columns and the
// columns of the key it references.
std::vector<std::string> foreignKeys(const fs::path& file) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const char* sql =
      "SELECT c.OWNER || '.' || c.TABLE_NAME || '.' || c.CONSTRAINT_NAME || ' (' || "
      "(SELECT group_concat(COLUMN_NAME, ',') FROM (SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS x WHERE x.OWNER = "
      "c.OWNER AND x.CONSTRAINT_NAME = c.CONSTRAINT_NAME ORDER BY POSITION)) || ') -> ' || c.R_OWNER || '.' || "
      "c.R_CONSTRAINT_NAME || ' (' || (SELECT group_concat(COLUMN_NAME, ',') FROM (SELECT COLUMN_NAME FROM "
      "ALL_CONS_COLUMNS y WHERE y.OWNER = c.R_OWNER AND y.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME ORDER BY "
      "POSITION)) || ') ' || c.DELETE_RULE || ' ' || c.STATUS || ' ' || c.\"DEFERRABLE\" || ' ' || c.\"DEFERRED\" || ' ' "
      "|| c.VALIDATED FROM ALL_CONSTRAINTS c WHERE c.CONSTRAINT_TYPE = 'R' ORDER BY 1";
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(GetfkrbReplay, DropAndReAddLeavesTheForeignKeysAsTheyWere) {
  tPair w({});  // the copy is a second demo database
  tRun g = w.ulx("src", "getfkrb", w.s.dir / "fkrb", {});
  ASSERT_EQ(g.exitCode, 0) << g.out;
  std::vector<std::string> before = foreignKeys(w.s.dir / "src.sqlite");
  ASSERT_EQ(before, foreignKeys(w.s.dir / "tgt.sqlite"));
  // drop SCOTT's keys on the copy, as the load side does before it loads
  std::string drops = "whenever sqlerror exit failure\n";
  size_t scott = 0;
  for (const std::string& k : before) {
    if (k.rfind("SCOTT.", 0) != 0) continue;
    size_t t = k.find('.', 6), c = k.find(' ');
    drops += "alter table " + k.substr(6, t - 6) + " drop constraint " + k.substr(t + 1, c - t - 1) + ";\n";
    scott++;
  }
  ASSERT_GT(scott, 5u);
  qmtest::writeFile(w.s.dir / "drop.sql", drops + "exit\n");
  tRun d = w.replay("tgt", w.s.dir / "drop.sql");
  ASSERT_EQ(d.exitCode, 0) << d.out;
  EXPECT_EQ(foreignKeys(w.s.dir / "tgt.sqlite").size(), before.size() - scott);
  tRun r = w.replay("tgt", w.s.dir / "fkrb" / "fkrb.sql");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  EXPECT_EQ(foreignKeys(w.s.dir / "tgt.sqlite"), before);
}

}  // namespace replayTest
