// Stand-in client library: every dictionary statement of getmeta and
// getfkrb (the table in data/dictStatements.txt, each statement with holes
// in each of its filled forms) runs against the demo database without
// ORA-00900: the stand-in answers each of them, by SQLite after its
// rewrites. Other errors (a dictionary view the demo does not hold, a loop
// of references without NOCYCLE) are answers too; the test prints every
// statement's outcome, so that the list of those still failing stays in
// view.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "ociClient.h"
#include "ulxSql/cAplddSql.h"

namespace {
using namespace ocitest;

// Reads a text file of SQL formats, fills their holes, runs the results against a shared demo
// database and prints what came of each. vReadTable turns the file into Entry records, iHoles and
// szFill turn an entry and one of its forms into SQL, and run binds, executes and fetches it into
// an Outcome. The work tables must be created and filled before the first statement runs, because
// the fixture starts from the plain demo database. An Oracle error other than 900 goes into the
// printed report without failing the test.
struct Entry {
  std::string name, text;               // the statement as a format
  // Each inner vector is one complete set of values, in the order of the holes; a statement is run
  // once per set.
  std::vector<std::vector<std::string>> forms;  // values of the holes
  // Line of the "@ " header in the file, used in failure messages.
  int line = 0;
};

std::string szTrim(const std::string& s) {
  // Stripping the carriage return as well keeps files with CRLF line ends readable. A string of
  // nothing but blanks gives an empty result.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// An entry is a line "@ name", then the statement on a single line, then any number of lines "=
// value | value". Comment and empty lines may stand between them. A header directly followed by
// another header leaves the first with an empty text, which the test reports later.
std::vector<Entry> vReadTable(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Entry> out;
  std::string line;
  int n = 0;
  bool wantText = false;
  while (std::getline(in, line)) {
    n++;
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 2, "@ ") == 0) {
      out.push_back({szTrim(line.substr(2)), {}, {}, n});
      wantText = true;
    } else if (wantText) {
      out.back().text = szTrim(line);
      wantText = false;
    } else if (line[0] == '=' && !out.empty()) {
      std::vector<std::string> values;
      std::string rest = line.substr(1);
      size_t pos = 0;
      // Splits at each bar, so "= A | B" gives A and B, and a bare "=" gives one empty value, not
      // zero values. A value can therefore be empty but cannot contain a bar.
      for (;;) {
        size_t bar = rest.find('|', pos);
        values.push_back(szTrim(rest.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos)));
        if (bar == std::string::npos) break;
        pos = bar + 1;
      }
      out.back().forms.push_back(values);
    } else {
      ADD_FAILURE() << path << ":" << n << ": a line outside the format: " << line;
    }
  }
  return out;
}

// The holes of a format ("%s", "%d"; "%%" is a percent sign).
int iHoles(const std::string& fmt) {
  int n = 0;
  // The bound leaves a percent sign at the very end uncounted, as no letter follows it.
  for (size_t i = 0; i + 1 < fmt.size(); i++) {
    if (fmt[i] != '%') continue;
    if (fmt[i + 1] == 's' || fmt[i + 1] == 'd') n++;
    // Skips the character after the percent sign, so that "%%s" counts as a literal percent sign
    // followed by an s and not as a hole. szFill reads the text the same way, and the two must
    // stay in step.
    i++;
  }
  return n;
}

// With the value EMP, "like '%s%%'" becomes "like 'EMP%'". Inserted values are not scanned again,
// so a percent sign inside one survives. A hole for which no value is left stays in the text as
// written.
std::string szFill(const std::string& fmt, const std::vector<std::string>& values, const std::string& user) {
  std::string out;
  size_t v = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      char k = fmt[i + 1];
      if (k == '%') {
        out += '%';
        i++;
        continue;
      }
      if ((k == 's' || k == 'd') && v < values.size()) {
        std::string x = values[v++];
        // The placeholder is replaced only when it is the whole value, not when it is part of a
        // longer one.
        if (x == "${USER}") x = user;
        out += x;
        i++;
        continue;
      }
    }
    out += fmt[i];
  }
  return out;
}

// The outcome of one statement: "rows <n>" or the error text.
struct Outcome {
  // 0 when the statement ran to its end, the Oracle error code when a call failed, or -1 when the
  // test itself has no value for a placeholder.
  int ora = 0;
  std::string text;
};

Outcome run(Conn& c, const std::string& sql) {
  static const std::map<std::string, std::string> texts = {
      {":b_src_user", "SCOTT"}, {":b_object_name", "ORDER_PKG"}, {":b_object_type", "PACKAGE"}};
  OCIStmt* st = c.prepare(sql);
  // OCI stores the address of a bind buffer and reads it at execute, so the buffers must live
  // until then. The vector may grow and move its pointers, but the character arrays stay where
  // they are. For the same reason days is declared outside the loop.
  std::vector<std::unique_ptr<char[]>> keep;
  int days = 3650;
  std::regex place(":b_\\w+");
  std::set<std::string> bound;
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), place); it != std::sregex_iterator(); ++it) {
    std::string name = it->str();
    // A bind by name covers all places where that name occurs, so a repeated placeholder is bound
    // once.
    if (!bound.insert(name).second) continue;
    OCIBind* b = nullptr;
    sword rc;
    if (name == ":b_numdays") {
      rc = c.o().OCIBindByName(st, &b, c.err, (const OraText*)name.c_str(), -1, &days, sizeof days, SQLT_INT,
                               nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    } else {
      auto v = texts.find(name);
      // Stops before the execute, so a new placeholder in the file shows up as a gap in this table
      // and not as an Oracle error about an unbound variable.
      if (v == texts.end()) return {-1, "the test binds no value for " + name};
      keep.emplace_back(new char[64]);
      snprintf(keep.back().get(), 64, "%s", v->second.c_str());
      rc = c.o().OCIBindByName(st, &b, c.err, (const OraText*)name.c_str(), -1, keep.back().get(), 64, SQLT_STR,
                               nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    if (rc != OCI_SUCCESS) return {errCode(c.err), errText(c.err)};
  }
  // The column count below is known only after the execute. Zero iterations fetch nothing yet,
  // since the defines do not exist.
  if (c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS)
    return {errCode(c.err), errText(c.err)};
  ub4 ncols = 0;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &ncols, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
  // Each column is fetched as a string of up to 4000 characters plus the terminator. Both vectors
  // get their final size here, so the addresses handed to the defines remain valid through the
  // fetch loop.
  std::vector<std::vector<char>> bufs(ncols, std::vector<char>(4001));
  std::vector<sb2> inds(ncols);
  for (ub4 k = 0; k < ncols; k++) {
    OCIDefine* d = nullptr;
    // The indicator is needed because dictionary columns are often null; without one, fetching a
    // null raises ORA-01405.
    c.o().OCIDefineByPos(st, &d, c.err, k + 1, bufs[k].data(), 4001, SQLT_STR, &inds[k], nullptr, nullptr,
                         OCI_DEFAULT);
  }
  long rows = 0;
  // Fetches to the end of the data, so an error that arises on a later row still becomes the
  // outcome. A row that comes with a warning is counted.
  for (;;) {
    sword rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) break;
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) return {errCode(c.err), errText(c.err)};
    rows++;
  }
  return {0, "rows " + std::to_string(rows)};
}

class DictStatements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(ocifx::demoDatabase(), "ULXDEMO"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  // The work tables of the schema, created as install creates them and
  // filled the way the constraint copy, the reference rows and the
  // dependency copy fill them.
  void vWorkTables() {
    for (const char* ddl : {ulx::kszCreAplddt01, ulx::kszCreAplddt02, ulx::kszCreAplddt03, ulx::kszCreAplddt03Ie01,
                            ulx::kszCreAplddt03Ie02, ulx::kszCreAplddt04, ulx::kszCreAplddt04Ie01}) {
      sword rc = c.exec(ddl);
      // ORA-00955 means the name is already in use, which is accepted so that an existing table or
      // index does not stop the setup.
      ASSERT_TRUE(rc == OCI_SUCCESS || errCode(c.err) == 955) << ddl << "\n" << errText(c.err);
    }
    // The order matters: the fourth insert reads APLDDT03, filled by the second, and the fifth
    // reads APLDDT04, filled by the third. The underscores in 'APLDDT__' each match one character,
    // which keeps the work tables out. The (+) joins keep objects that refer to nothing, as rows
    // with null reference columns.
    const char* fills[] = {
        "insert into APLDDT01 (table_name, data_fmt) select table_name, 0 from user_tables where table_name not "
        "like 'APLDDT__'",
        "insert into APLDDT03 (owner, constraint_name, constraint_type, table_name, search_condition, r_owner, "
        "r_constraint_name, delete_rule, status, deferrable, deferred, validated, generated, index_owner, "
        "index_name) select owner, constraint_name, constraint_type, table_name, search_condition, r_owner, "
        "r_constraint_name, delete_rule, status, deferrable, deferred, validated, generated, index_owner, "
        "index_name from all_constraints where owner = 'SCOTT'",
        "insert into APLDDT04 (owner, name, type, referenced_owner, referenced_name, referenced_type, "
        "referenced_link_name, dependency_type) select owner, name, type, referenced_owner, referenced_name, "
        "referenced_type, referenced_link_name, dependency_type from all_dependencies where owner = 'SCOTT'",
        "insert into APLDDT02 (owner, row_type, object_name, object_type, r_object_name, r_object_type, status) "
        "select distinct 'SCOTT', '1', tb.table_name, 'TABLE', rf.r_table_name, rf.r_object_type, rf.status "
        "from all_tables tb, ( select fk.table_name , ak.table_name as r_table_name , 'TABLE' as r_object_type , "
        "decode(fk.status,'ENABLED','VALID','INVALID') as status from APLDDT03 fk , APLDDT03 ak where fk.owner "
        "= 'SCOTT' and fk.constraint_type = 'R' and ak.constraint_type in ('P', 'U') and ak.owner = fk.r_owner "
        "and ak.constraint_name = fk.r_constraint_name and fk.table_name != ak.table_name ) rf where tb.owner = "
        "'SCOTT' and tb.table_name not like 'APLDDT__' and rf.table_name (+) = tb.table_name",
        "insert into APLDDT02 (owner, row_type, object_name, object_type, r_object_name, r_object_type, status) "
        "select distinct 'SCOTT', '2', t1.object_name, t1.object_type , t2.referenced_name, t2.referenced_type, "
        "t1.status from all_objects t1, ( select t4.name, t4.type, t4.referenced_name, t4.referenced_type from "
        "APLDDT04 t4 where t4.owner = 'SCOTT' and t4.type in ('FUNCTION','PACKAGE','PACKAGE BODY','PROCEDURE',"
        "'TYPE','TYPE BODY') and t4.referenced_owner = t4.owner and t4.referenced_type in ('FUNCTION','PACKAGE',"
        "'PACKAGE BODY','PROCEDURE','TYPE','TYPE BODY') and t4.referenced_link_name is null ) t2 where "
        "t1.owner = 'SCOTT' and t1.object_type in ('FUNCTION','PACKAGE','PACKAGE BODY','PROCEDURE','TYPE',"
        "'TYPE BODY') and t2.name (+) = t1.object_name and t2.type (+) = t1.object_type",
    };
    for (const char* sql : fills) ASSERT_EQ(c.exec(sql), OCI_SUCCESS) << sql << "\n" << errText(c.err);
    ASSERT_EQ(c.exec("commit"), OCI_SUCCESS);
    // Without these rows, statements that read the work tables would run over empty ones. scalar
    // gives text, hence the comparison with "0".
    ASSERT_NE(c.scalar("select count(*) from APLDDT02 where row_type = '1'"), "0");
    ASSERT_NE(c.scalar("select count(*) from APLDDT03"), "0");
  }
};
Db* DictStatements::db = nullptr;

TEST_F(DictStatements, EveryStatementIsAnsweredWithoutOra900) {
  const std::string path = std::string(QM_TEST_SOURCE_DIR) + "/tests/ociserver/data/dictStatements.txt";
  std::vector<Entry> table = vReadTable(path);
  ASSERT_FALSE(table.empty()) << path;
  vWorkTables();
  // A failed ASSERT inside vWorkTables returns only from that function, so the test has to check
  // and leave by itself.
  if (HasFatalFailure()) return;
  int runs = 0, failing = 0;
  std::string report;
  for (const Entry& e : table) {
    int holes = iHoles(e.text);
    EXPECT_FALSE(e.text.empty()) << path << ":" << e.line << ": " << e.name << " has no statement";
    EXPECT_EQ(holes == 0, e.forms.empty()) << path << ":" << e.line << ": " << e.name
                                           << ": a statement with holes needs its filled forms, one without none";
    std::vector<std::vector<std::string>> forms = e.forms;
    // One empty form makes a statement without holes run exactly once through the same loop.
    if (forms.empty()) forms.push_back({});
    for (size_t f = 0; f < forms.size(); f++) {
      // A mismatch is reported but the statement still runs, with leftover holes unfilled or
      // surplus values ignored.
      EXPECT_EQ((int)forms[f].size(), holes) << path << ":" << e.line << ": " << e.name << ", form " << f + 1;
      std::string sql = szFill(e.text, forms[f], "SCOTT");
      Outcome o = run(c, sql);
      runs++;
      // Of the Oracle errors, 900 alone fails the test; the -1 checked next marks a placeholder
      // the test cannot bind.
      EXPECT_NE(o.ora, 900) << e.name << ", form " << f + 1 << ":\n" << sql << "\n" << o.text;
      EXPECT_NE(o.ora, -1) << e.name << ": " << o.text;
      std::string what = e.name + (forms.size() > 1 ? " [form " + std::to_string(f + 1) + "]" : "");
      std::string text = o.text;
      // Error texts may end in a newline, which would put a blank line into the report.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (o.ora != 0) failing++;
      report += (o.ora == 0 ? "  ok      " : "  FAILS   ") + what + ": " + text + "\n";
    }
  }
  printf("%d statements in %d forms, %d answered with an error:\n%s", (int)table.size(), runs, failing,
         report.c_str());
}

}  // namespace
