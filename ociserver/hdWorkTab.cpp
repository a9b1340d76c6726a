/*
** Handlers of the work tables and the work package of ulx: the DDL that
** creates APLDDT01 to APLDDT04 with their indexes and the package APLDDP01
** (with their dictionary rows, so ALL_OBJECTS lists them), the stores into
** the package's collections, the table-selection block, the constraint and
** trigger switches (vSwitchConstraint, which the ALTER TABLE handler of
** hdLoadSide.cpp uses; ALTER TRIGGER) and the two PL/SQL blocks of
** consdisable and consenable. Dictionary rows are written with the columns
** of the fixture's release (hdDict.h).
**
** The handlers act on the fixture as the server would: switching a
** constraint changes its dictionary status; enabling one checks the rows
** and records the violating ones in EXCEPTIONS with ORA-02437, ORA-02298 or
** ORA-02293. SQLite itself does not enforce foreign keys here, so a load
** may break one while it is disabled.
*/
#include "ociserver/hdDict.h"
#include "ociserver/osHandlers.h"
#include "ulxSql/cAplddSql.h"
#include "ulxSql/qmSwitchConsSql.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

namespace os {

namespace {

// The vendor's LIKE with an escape character (ORA-01424 for an escape
// before something other than a wildcard or itself).
bool bLike(const char* s, const char* p, char esc) {
  // A negative result from iLikeMatch means a malformed pattern, so it is raised as an error and
  // must not be taken for "no match". An escape of 0, which vSelectTables passes with its built-in
  // patterns, stands for no escape character.
  int m = iLikeMatch(s, p, esc);
  if (m < 0) vThrowOra(1424);
  return m == 1;
}


/*------------------------------------------------------------------------
** Work tables and package: DDL
*/
struct ColSpec {
  const char* name;
  const char* type;  // Oracle type, also the SQLite declared type
  // False has two effects in vCreateTable: NOT NULL in the SQLite DDL and a system-named check
  // constraint in the dictionary.
  bool nullable;
  // Pasted into the DDL as it stands, so a text default carries its own quotes ('1') and a
  // function call its own parentheses ((ora_user())), which SQLite requires around an expression
  // default.
  const char* def;   // SQLite default expression or null
};
struct KeySpec {
  const char* name;
  char type;  // P, U, C
  // The order counts: it becomes POSITION in ALL_CONS_COLUMNS, starting at 1.
  std::vector<const char*> cols;
  const char* condition;  // C only
};

// ORA-00955 when the user already has an object of that name.
void vCheckFree(Call& call, const std::string& owner, const std::string& name) {
  // The count covers objects of whatever type, so an index or the package also blocks a table of
  // the same name. The callers run this before they create anything.
  Value n = call.one("SELECT count(*) FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2",
                     {Value::text(owner), Value::text(name)});
  if (n.i > 0) call.fail(955);
}

// Creates the SQLite table and then writes the rows a client would look for: ALL_TABLES, the
// object row, columns, constraints, constraint columns and key indexes. The whole sequence is one
// vDdl body, and the free-name check comes first so that a clash stops it before anything is
// written.
void vCreateTable(Call& call, const std::string& name, const std::vector<ColSpec>& cols,
                  const std::vector<KeySpec>& keys) {
  vDdl(call, [&] {
    Session* ses = call.ses;
    const std::string owner = ses->szUser;
    vCheckFree(call, owner, name);
    // The check above has ruled out an object of this user with that name, but SQLite may still
    // hold a table called so for another schema. The new table is then stored as "OWNER.NAME". The
    // dictionary rows keep the plain name, and handlers get the stored one through szTableOf.
    std::string sname = bHasTable(ses, name) ? owner + "." + name : name;
    std::string ddl = "CREATE TABLE " + szQ(sname) + " (";
    for (size_t i = 0; i < cols.size(); i++) {
      ddl += (i ? ", " : "") + szQ(cols[i].name) + " " + cols[i].type;
      if (cols[i].def) ddl += std::string(" DEFAULT ") + cols[i].def;
      if (!cols[i].nullable) ddl += " NOT NULL";
    }
    for (const KeySpec& k : keys) {
      if (k.type == 'C') continue;  // checks are the dictionary's (they can be disabled)
      std::string list;
      for (const char* c : k.cols) list += (list.empty() ? "" : ", ") + szQ(c);
      // Keys go into the DDL without their names. APLDDT01_PK, for example, exists as a name in
      // the dictionary rows written below and not in SQLite.
      ddl += std::string(k.type == 'P' ? ", PRIMARY KEY (" : ", UNIQUE (") + list + ")";
    }
    call.exec(ddl + ")");
    auto t = [](const char* v) { return Value::text(v); };
    // Read once, so the constraints of one table share the same LAST_CHANGE.
    const Value now = call.one("SELECT ora_sysdate()");
    vInsertDict(call, "ALL_TABLES",
                {{"OWNER", Value::text(owner)}, {"TABLE_NAME", Value::text(name)}, {"TABLESPACE_NAME", t("USERS")},
                 {"STATUS", t("VALID")}, {"PCT_FREE", Value::of(0)}, {"INI_TRANS", Value::of(1)},
                 {"MAX_TRANS", Value::of(255)}, {"INITIAL_EXTENT", Value::of(131072)},
                 {"NEXT_EXTENT", Value::of(131072)}, {"MIN_EXTENTS", Value::of(1)},
                 {"MAX_EXTENTS", Value::of(2147483645)}, {"PCT_INCREASE", Value::of(100)}, {"LOGGING", t("YES")},
                 {"BACKED_UP", t("N")}, {"PARTITIONED", t("NO")}, {"IOT_TYPE", Value::null()},
                 {"TEMPORARY", t("N")}, {"SECONDARY", t("N")}, {"NESTED", t("NO")}, {"BUFFER_POOL", t("DEFAULT")},
                 {"ROW_MOVEMENT", t("DISABLED")}, {"DEPENDENCIES", t("DISABLED")}, {"COMPRESSION", t("DISABLED")},
                 {"DROPPED", t("NO")}, {"READ_ONLY", t("NO")}});
    vObjectRow(call, owner, name, "TABLE");
    for (size_t i = 0; i < cols.size(); i++) {
      ColDesc d;
      bParseOracleType(cols[i].type, d, kOciCsidAl32Utf8);
      // Two kinds of column are known here: a NUMBER, and anything else, which is recorded as a
      // VARCHAR2 with byte length. A column spec of a further type needs its own case in the row
      // below.
      bool num = d.src == kSrcNumber;
      vInsertDict(call, "ALL_TAB_COLUMNS",
                  {{"OWNER", Value::text(owner)}, {"TABLE_NAME", Value::text(name)},
                   {"COLUMN_NAME", Value::text(cols[i].name)}, {"DATA_TYPE", t(num ? "NUMBER" : "VARCHAR2")},
                   {"DATA_LENGTH", Value::of(num ? 22 : (sb8)d.size)},
                   {"DATA_PRECISION", num ? Value::of(d.prec) : Value::null()},
                   {"DATA_SCALE", num ? Value::of(d.scale) : Value::null()},
                   {"NULLABLE", t(cols[i].nullable ? "Y" : "N")}, {"COLUMN_ID", Value::of((sb8)(i + 1))},
                   {"CHARACTER_SET_NAME", num ? Value::null() : t("CHAR_CS")},
                   {"CHAR_LENGTH", Value::of(num ? 0 : (sb8)d.size)}, {"CHAR_USED", num ? Value::null() : t("B")}});
    }
    // Writes one constraint as enabled and validated. With index set, the index takes the
    // constraint's own name, which must agree with the vIndexRows call for the same key.
    auto constraintRow = [&](const std::string& cname, char type, const Value& cond, bool generated,
                             bool index) {
      vInsertDict(call, "ALL_CONSTRAINTS",
                  {{"OWNER", Value::text(owner)}, {"CONSTRAINT_NAME", Value::text(cname)},
                   {"CONSTRAINT_TYPE", Value::text(std::string(1, type))}, {"TABLE_NAME", Value::text(name)},
                   {"SEARCH_CONDITION", cond}, {"STATUS", t("ENABLED")}, {"DEFERRABLE", t("NOT DEFERRABLE")},
                   {"DEFERRED", t("IMMEDIATE")}, {"VALIDATED", t("VALIDATED")},
                   {"GENERATED", t(generated ? "GENERATED NAME" : "USER NAME")}, {"LAST_CHANGE", now},
                   {"INDEX_OWNER", index ? Value::text(owner) : Value::null()},
                   {"INDEX_NAME", index ? Value::text(cname) : Value::null()}});
    };
    for (const KeySpec& k : keys) {
      constraintRow(k.name, k.type, k.condition ? Value::text(k.condition) : Value::null(), false, k.type != 'C');
      // Key columns are numbered from 1, while the columns of a check get a null POSITION.
      for (size_t i = 0; i < k.cols.size(); i++)
        call.exec(
            "INSERT INTO ALL_CONS_COLUMNS (OWNER, CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, POSITION) VALUES "
            "(?1, ?2, ?3, ?4, ?5)",
            {Value::text(owner), Value::text(k.name), Value::text(name), Value::text(k.cols[i]),
             k.type == 'C' ? Value::null() : Value::of((sb8)(i + 1))});
      if (k.type != 'C') vIndexRows(call, owner, name, k.name, true, std::vector<std::string>(k.cols.begin(), k.cols.end()));
    }
    // Each NOT NULL column also gets a check constraint, as on the server: DATA_FMT of APLDDT01
    // yields the condition "DATA_FMT" IS NOT NULL under a generated name. vConsDisable and
    // vConsEnable recognise such checks by that text, so its wording matters.
    for (const ColSpec& c : cols) {
      if (c.nullable) continue;
      std::string sys = szNewSysConstraintName(call);
      constraintRow(sys, 'C', Value::text("\"" + std::string(c.name) + "\" IS NOT NULL"), true, false);
      call.exec(
          "INSERT INTO ALL_CONS_COLUMNS (OWNER, CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, POSITION) VALUES "
          "(?1, ?2, ?3, ?4, NULL)",
          {Value::text(owner), Value::text(sys), Value::text(name), Value::text(c.name)});
    }
  });
}

// Adds a one-column, non-unique index to a table the user already has. The table is looked up
// first, so a missing table gives ORA-00942 even when the index name is taken too.
void vCreateIndex(Call& call, const std::string& table, const std::string& index, const char* col) {
  vDdl(call, [&] {
    Session* ses = call.ses;
    const std::string owner = ses->szUser;
    Value t = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                       {Value::text(owner), Value::text(table)});
    if (t.i == 0) call.fail(942);
    vCheckFree(call, owner, index);
    std::string sname = szTableOf(ses, owner, table);
    // SQLite keeps index names in one namespace for the whole database, so the stored name is
    // prefixed with the stored table name, as in APLDDT03$APLDDT03_IE01. The dictionary gets the
    // plain index name.
    call.exec("CREATE INDEX " + szQ(sname + "$" + index) + " ON " + szQ(sname) + " (" + szQ(col) + ")");
    vIndexRows(call, owner, table, index, false, {std::string(col)});
  });
}

// The handler is keyed by the client's own SQL constant. A change to that statement changes the
// key with it, but the column and key lists here have to be brought in line by hand.
OS_HANDLER(kCreAplddt01, ulx::kszCreAplddt01) {
  vCreateTable(call, "APLDDT01",
               {{"TABLE_NAME", "VARCHAR2(30)", true, nullptr}, {"DATA_FMT", "NUMBER(2)", false, "0"}},
               {{"APLDDT01_PK", 'P', {"TABLE_NAME"}, nullptr},
                {"APLDDT01_CK01", 'C', {"DATA_FMT"}, "data_fmt in (0, 1)"}});
}

// The unique key spans all seven columns, and its column order is not the table's: R_OBJECT_NAME
// and R_OBJECT_TYPE come before OBJECT_NAME and OBJECT_TYPE.
OS_HANDLER(kCreAplddt02, ulx::kszCreAplddt02) {
  vCreateTable(call, "APLDDT02",
               {{"OWNER", "VARCHAR2(30)", false, "(ora_user())"},
                {"ROW_TYPE", "VARCHAR2(1)", false, "'1'"},
                {"OBJECT_NAME", "VARCHAR2(30)", false, nullptr},
                {"OBJECT_TYPE", "VARCHAR2(30)", false, nullptr},
                {"R_OBJECT_NAME", "VARCHAR2(30)", true, nullptr},
                {"R_OBJECT_TYPE", "VARCHAR2(30)", true, nullptr},
                {"STATUS", "VARCHAR2(7)", true, nullptr}},
               {{"APLDDT02_AK01", 'U',
                 {"OWNER", "ROW_TYPE", "R_OBJECT_NAME", "R_OBJECT_TYPE", "OBJECT_NAME", "OBJECT_TYPE", "STATUS"},
                 nullptr}});
}

// The switch blocks below take their list of constraints from this table, including STATUS and
// SEARCH_CONDITION, while the switches themselves are made in ALL_CONSTRAINTS.
OS_HANDLER(kCreAplddt03, ulx::kszCreAplddt03) {
  vCreateTable(call, "APLDDT03",
               {{"OWNER", "VARCHAR2(30)", false, nullptr},
                {"CONSTRAINT_NAME", "VARCHAR2(30)", false, nullptr},
                {"CONSTRAINT_TYPE", "VARCHAR2(1)", true, nullptr},
                {"TABLE_NAME", "VARCHAR2(30)", false, nullptr},
                {"SEARCH_CONDITION", "VARCHAR2(2000)", true, nullptr},
                {"R_OWNER", "VARCHAR2(30)", true, nullptr},
                {"R_CONSTRAINT_NAME", "VARCHAR2(30)", true, nullptr},
                {"DELETE_RULE", "VARCHAR2(9)", true, nullptr},
                {"STATUS", "VARCHAR2(8)", true, nullptr},
                {"DEFERRABLE", "VARCHAR2(14)", true, nullptr},
                {"DEFERRED", "VARCHAR2(9)", true, nullptr},
                {"VALIDATED", "VARCHAR2(13)", true, nullptr},
                {"GENERATED", "VARCHAR2(14)", true, nullptr},
                {"INDEX_OWNER", "VARCHAR2(30)", true, nullptr},
                {"INDEX_NAME", "VARCHAR2(30)", true, nullptr}},
               {{"APLDDT03_PK", 'P', {"OWNER", "CONSTRAINT_NAME"}, nullptr}});
}

OS_HANDLER(kCreAplddt03Ie01, ulx::kszCreAplddt03Ie01) {
  vCreateIndex(call, "APLDDT03", "APLDDT03_IE01", "TABLE_NAME");
}
OS_HANDLER(kCreAplddt03Ie02, ulx::kszCreAplddt03Ie02) {
  vCreateIndex(call, "APLDDT03", "APLDDT03_IE02", "CONSTRAINT_NAME");
}

// No keys are declared, so the constraint rows of this table are the two NOT NULL checks on OWNER
// and NAME.
OS_HANDLER(kCreAplddt04, ulx::kszCreAplddt04) {
  vCreateTable(call, "APLDDT04",
               {{"OWNER", "VARCHAR2(30)", false, nullptr},
                {"NAME", "VARCHAR2(30)", false, nullptr},
                {"TYPE", "VARCHAR2(17)", true, nullptr},
                {"REFERENCED_OWNER", "VARCHAR2(30)", true, nullptr},
                {"REFERENCED_NAME", "VARCHAR2(64)", true, nullptr},
                {"REFERENCED_TYPE", "VARCHAR2(17)", true, nullptr},
                {"REFERENCED_LINK_NAME", "VARCHAR2(128)", true, nullptr},
                {"DEPENDENCY_TYPE", "VARCHAR2(4)", true, nullptr}},
               {});
}

OS_HANDLER(kCreAplddt04Ie01, ulx::kszCreAplddt04Ie01) {
  vCreateIndex(call, "APLDDT04", "APLDDT04_IE01", "REFERENCED_NAME");
}

// The package text as sent: the comment with the notice line is dropped by
// the normalisation, "%%" is one percent sign.
std::string szUnformat(const char* fmt) {
  // Gives the text that printf would produce with empty strings as arguments: "5%% of %s" becomes
  // "5% of ". A percent sign before another character, or at the very end, is copied as it is.
  std::string out;
  for (const char* p = fmt; *p; p++) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      p++;
    } else if (p[0] == '%' && p[1] == 's') {
      p++;
    } else {
      out += *p;
    }
  }
  return out;
}

const std::string& szPackageText() {
  // Built on the first call, which is made while the registration below is being initialised, and
  // kept for the life of the program, so the pointer taken from it stays valid.
  static const std::string s = szUnformat(ulx::kszCreAplddp01Fmt);
  return s;
}

// A missing APLDDT01 does not stop the creation: the package row is written and marked INVALID,
// and the error follows at the end. A name already in use does stop it, with ORA-00955 from
// vCheckFree.
void vCreatePackage(Call& call) {
  // Carries the outcome out of the vDdl body, so that the error can be raised after that body has
  // finished.
  bool bCompiled = true;
  vDdl(call, [&] {
    const std::string owner = call.ses->szUser;
    vCheckFree(call, owner, "APLDDP01");
    // the collections are typed on APLDDT01.table_name: without it the
    // package is created with compilation errors
    Value t = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = 'APLDDT01'",
                       {Value::text(owner)});
    vObjectRow(call, owner, "APLDDP01", "PACKAGE");
    if (t.i == 0) {
      call.exec("UPDATE ALL_OBJECTS SET STATUS = 'INVALID' WHERE OWNER = ?1 AND OBJECT_NAME = 'APLDDP01'",
                {Value::text(owner)});
      bCompiled = false;
    }
  });
  // A newly created package starts without state. This comes before the error below, so the state
  // is cleared for an INVALID package too.
  call.ses->pkgArrays.clear();
  // Raised outside the vDdl body because the server, too, reports ORA-24344 for a package that it
  // did create. The INVALID row has to be in place by then.
  if (!bCompiled) call.fail(24344, "success with compilation error");
}
HandlerReg kCreAplddp01Reg(szPackageText().c_str(), vCreatePackage);

/*------------------------------------------------------------------------
** Package collections
*/
const char* const kArrays[] = {"L$ARR_TABLE_NAME", "L$ARR_FIXED_NAME", "L$ARR_EXCPT_NAME"};

// Appends one bound name to a package collection. The length is tested before the append, so a
// refused name leaves the collection as it was: 30 bytes are accepted, 31 give ORA-06502.
void vStore(Call& call, const char* var) {
  std::vector<std::string>& arr = rPkgArray(call, var);
  Value v = call.in(":b_table_name");
  std::string s = szText(v);
  // the collection's element is APLDDT01.table_name%type
  if (s.size() > 30) call.fail(6502);
  arr.push_back(s);  // a null stays an (empty) element, as on the server
}

std::string szStoreText(const char* var) {
  // The finished text has to fit into 255 characters. snprintf would cut a longer one, and the key
  // registered from it would no longer equal the statement the client sends.
  char buf[256];
  snprintf(buf, sizeof buf, ulx::kszStorePlsArrayFmt, var, var);
  return buf;
}
// These strings must stay above the registrations that use them: objects of one source file are
// initialised in the order of their definition.
const std::string kStoreTable = szStoreText("arr_table_name");
const std::string kStoreFixed = szStoreText("arr_fixed_name");
const std::string kStoreExcpt = szStoreText("arr_excpt_name");
// The index into kArrays has to name the same collection as the text in the key. vSelectTables
// reads them by the same indexes: 0 the tables to take, 1 the fixed format, 2 the exceptions.
HandlerReg kStoreTableReg(kStoreTable.c_str(), [](Call& c) { vStore(c, kArrays[0]); });
HandlerReg kStoreFixedReg(kStoreFixed.c_str(), [](Call& c) { vStore(c, kArrays[1]); });
HandlerReg kStoreExcptReg(kStoreExcpt.c_str(), [](Call& c) { vStore(c, kArrays[2]); });

/*------------------------------------------------------------------------
** Table selection
*/
void vSelectTables(Call& call, bool b0800, bool b0900, bool b1000) {
  // Refills APLDDT01 with the tables of the source schema. Names are first collected from the
  // "take" patterns, then marked by the "fixed" patterns, then thinned out by the exceptions and
  // the built-in exclusions. An exclusion therefore wins over both kinds of pattern, and what is
  // left is inserted and counted.
  Session* ses = call.ses;
  std::string src = szText(call.in(":b_src_user"));
  std::vector<std::string> take = rPkgArray(call, kArrays[0]);
  std::vector<std::string> fixed = rPkgArray(call, kArrays[1]);
  std::vector<std::string> excpt = rPkgArray(call, kArrays[2]);
  std::string t01 = szTableOf(ses, ses->szUser, "APLDDT01");
  if (!bHasTable(ses, t01)) call.fail(942);
  // The old selection is deleted on each call, so a second call replaces the first one's result
  // and does not add to it.
  vBeginWrite(ses);
  call.exec("DELETE FROM " + szQ(t01));
  // DROPPED exists from release 10.1 on, as the variant that reads it
  auto all = call.rows(std::string("SELECT TABLE_NAME, IOT_TYPE, ") + (b1000 ? "DROPPED" : "NULL") +
                           ", TEMPORARY FROM ALL_TABLES WHERE OWNER = ?1",
                       {Value::text(src)});
  // sel and fmt hold the same names at each step: sel is what the exclusions walk over, fmt
  // carries the DATA_FMT value to insert. Whoever adds or removes a name must do it in both.
  std::set<std::string> sel;
  std::map<std::string, int> fmt;
  // a null element matches nothing, as NULL in LIKE
  for (const std::string& p : take)
    for (auto& r : all) {
      std::string name = szText(r[0]);
      // A name that an earlier pattern took is skipped. With the patterns EMP% and EMP, the table
      // EMP is selected once, which the primary key on TABLE_NAME requires.
      if (!p.empty() && !sel.count(name) && bLike(name.c_str(), p.c_str(), '\\')) {
        sel.insert(name);
        fmt[name] = 0;
      }
    }
  // Walks the names already taken, so a fixed pattern cannot add a table. If EMP% took EMP and
  // EMP_HIST and the fixed pattern is EMP, the result is EMP with 1 and EMP_HIST with 0, the two
  // values that APLDDT01_CK01 allows.
  for (const std::string& p : fixed)
    for (auto& f : fmt)
      if (!p.empty() && f.second == 0 && bLike(f.first.c_str(), p.c_str(), '\\')) f.second = 1;
  auto drop = [&](auto pred) {
    for (auto it = sel.begin(); it != sel.end();) {
      if (pred(*it)) {
        // Must come before the erase from sel, because *it is the key and is gone once the set
        // element is removed. The set's erase returns the next position, so the loop does not step
        // forward in this branch.
        fmt.erase(*it);
        it = sel.erase(it);
      } else {
        ++it;
      }
    }
  };
  for (const std::string& p : excpt)
    drop([&](const std::string& n) { return !p.empty() && bLike(n.c_str(), p.c_str(), '\\'); });
  // A materialized view has a table of the same name in ALL_TABLES. Those that are not updatable
  // are left out, and updatable ones stay selected.
  std::set<std::string> mviews;
  for (auto& r : call.rows("SELECT MVIEW_NAME FROM ALL_MVIEWS WHERE OWNER = ?1 AND UPDATABLE = 'N'",
                           {Value::text(src)}))
    mviews.insert(szText(r[0]));
  drop([&](const std::string& n) { return mviews.count(n) != 0; });
  // Without an escape character each underscore matches exactly one character, so APLDDT__ covers
  // APLDDT01 to APLDDT04 and any other two-character ending, but not APLDDT1.
  drop([&](const std::string& n) {
    return bLike(n.c_str(), "SNAP$%", 0) || bLike(n.c_str(), "RUPD$%", 0) || bLike(n.c_str(), "USLOG$%", 0) ||
           bLike(n.c_str(), "APLDDT__", 0);
  });
  // Exclusions that depend on the variant of the block. IOT_TYPE and TEMPORARY are read in each
  // variant but tested only under their flag, and the external tables are queried only with b0900.
  std::set<std::string> gone;
  for (auto& r : all) {
    std::string n = szText(r[0]);
    if (b0800 && szText(r[1]) == "IOT_OVERFLOW") gone.insert(n);
    if (b1000 && (szText(r[2]) == "YES" || szText(r[3]) == "Y")) gone.insert(n);
  }
  if (b0900)
    for (auto& r : call.rows("SELECT TABLE_NAME FROM ALL_EXTERNAL_TABLES WHERE OWNER = ?1", {Value::text(src)}))
      gone.insert(szText(r[0]));
  drop([&](const std::string& n) { return gone.count(n) != 0; });
  for (const auto& f : fmt)
    call.exec("INSERT INTO " + szQ(t01) + " (TABLE_NAME, DATA_FMT) VALUES (?1, ?2)",
              {Value::text(f.first), Value::of(f.second)});
  call.out(":b_num_tabs", Value::of((sb8)fmt.size()));
}

// One form of the selection block: its full text and the release-dependent parts that were put
// into it.
struct SelectVariant {
  std::string text;
  bool b0800, b0900, b1000;
};
// Builds the eight texts that come from including or leaving out each of three optional parts. The
// bits of m choose them: m = 5 has bits 1 and 4 set and so includes the 0800 and 1000 parts. The
// flags stored beside the text tell vSelectTables which exclusions that text asks for.
const std::vector<SelectVariant>& vSelectVariants() {
  static const std::vector<SelectVariant> v = [] {
    std::vector<SelectVariant> out;
    for (int m = 0; m < 8; m++) {
      bool a = m & 1, b = m & 2, c = m & 4;
      // A text longer than 8191 characters would be cut by snprintf and would then not match the
      // statement sent, so the buffer has to grow with the SQL.
      std::vector<char> buf(8192);
      snprintf(buf.data(), buf.size(), ulx::kszSelectTablesFmt, a ? ulx::kszSelectTables0800 : "",
               b ? ulx::kszSelectTables0900 : "", c ? ulx::kszSelectTables1000 : "");
      out.push_back({buf.data(), a, b, c});
    }
    return out;
  }();
  return v;
}
// The lambda captures nothing, so the variant number is written into its body by the macro. The
// numbers used below must stay within the size of vSelectVariants(), which is indexed without a
// check.
#define OS_SELECT_VARIANT(m)                                                               \
  HandlerReg kSelect##m##Reg(vSelectVariants()[m].text.c_str(), [](Call& c) {            \
    const SelectVariant& s = vSelectVariants()[m];                                        \
    vSelectTables(c, s.b0800, s.b0900, s.b1000);                                          \
  });
OS_SELECT_VARIANT(0)
OS_SELECT_VARIANT(1)
OS_SELECT_VARIANT(2)
OS_SELECT_VARIANT(3)
OS_SELECT_VARIANT(4)
OS_SELECT_VARIANT(5)
OS_SELECT_VARIANT(6)
OS_SELECT_VARIANT(7)
#undef OS_SELECT_VARIANT

/*------------------------------------------------------------------------
** The row count of the threshold pass: at most :b_num_rows rows of one
** table; :b_deleted is 1 when the table holds fewer, or cannot be read.
*/
OS_PATTERN(kCountRows,
           "^declare o_num_rows binary_integer; ora_06552 exception; ora_06550 exception; pragma "
           "exception_init\\(ora_06552, - 6552\\); pragma exception_init\\(ora_06550, - 6550\\); begin select "
           "count\\(\\*\\) into o_num_rows from \"([^\"]+)\"\\.\"([^\"]+)\" where rownum <= :b_num_rows; .*$") {
  Session* ses = call.ses;
  Value v = call.in(":b_num_rows");
  // The limit may be bound as an integer, a real or a text. A real loses its fraction, and a text
  // is read up to its first non-digit.
  sb8 iLimit = v.kind == Value::kInt ? v.i : v.kind == Value::kReal ? (sb8)v.d : atoll(szText(v).c_str());
  std::string t = szTableOf(ses, call.groups[1], call.groups[2]);
  Value exists = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                          {Value::text(call.groups[1]), Value::text(call.groups[2])});
  // Both the dictionary and SQLite must know the table. If either does not, the answer is 1
  // without an error.
  if (exists.i == 0 || !bHasTable(ses, t)) {
    call.out(":b_deleted", Value::of(1));
    return;
  }
  // The limit sits in the inner query, so the scan of a large table ends after that many rows.
  // With a limit of 1000, a table of 999 rows counts 999 and answers 1, while tables of 1000 or
  // 5000 rows both count 1000 and answer 0.
  Value n = call.one("SELECT count(*) FROM (SELECT 1 FROM " + szQ(t) + " LIMIT ?1)", {Value::of(iLimit)});
  call.out(":b_deleted", Value::of(n.i < iLimit ? 1 : 0));
}

/*------------------------------------------------------------------------
** Constraint and trigger switches
*/
struct Cons {
  // A copy of the dictionary row as it was at the look-up. vSetConsStatus changes the dictionary
  // and not this copy.
  std::string owner, name, type, table, condition, rOwner, rName, status, validated;
};

bool bFindCons(Call& call, const std::string& owner, const std::string& name, Cons& c) {
  auto r = call.rows(
      "SELECT OWNER, CONSTRAINT_NAME, CONSTRAINT_TYPE, TABLE_NAME, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, "
      "STATUS, VALIDATED FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
      {Value::text(owner), Value::text(name)});
  if (r.empty()) return false;
  // Filled by position: the SELECT list above and the order of the fields in Cons must be kept the
  // same.
  c = {szText(r[0][0]), szText(r[0][1]), szText(r[0][2]), szText(r[0][3]),
       szText(r[0][4]), szText(r[0][5]), szText(r[0][6]), szText(r[0][7]), szText(r[0][8])};
  return true;
}

// The order by POSITION is essential, because vViolations pairs the columns of a foreign key with
// those of its parent key by index.
std::vector<std::string> vConsColumns(Call& call, const std::string& owner, const std::string& name) {
  std::vector<std::string> out;
  for (auto& r : call.rows("SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2 "
                           "ORDER BY POSITION",
                           {Value::text(owner), Value::text(name)}))
    out.push_back(szText(r[0]));
  return out;
}

void vSetConsStatus(Call& call, const Cons& c, bool enabled, bool validated) {
  call.exec("UPDATE ALL_CONSTRAINTS SET STATUS = ?3, VALIDATED = ?4, LAST_CHANGE = ora_sysdate() WHERE OWNER = ?1 "
            "AND CONSTRAINT_NAME = ?2",
            {Value::text(c.owner), Value::text(c.name), Value::text(enabled ? "ENABLED" : "DISABLED"),
             Value::text(validated ? "VALIDATED" : "NOT VALIDATED")});
}

// The rows of a constraint's table that break it (SQLite rowids), and the
// error enabling it raises.
std::vector<sb8> vViolations(Call& call, const Cons& c, int& ora) {
  // Builds one query according to the constraint type. ora is set to the error that would apply
  // before the query runs, so a non-zero ora with an empty result means "no violation". The
  // exception is 2270, which is returned with an empty list because there is no parent key to
  // compare with.
  Session* ses = call.ses;
  std::string t = szQ(szTableOf(ses, c.owner, c.table));
  std::vector<std::string> cols = vConsColumns(call, c.owner, c.name);
  std::string sql;
  if (c.type == "P" || c.type == "U") {
    ora = 2437;
    std::string list, notNull;
    for (const std::string& col : cols) {
      list += (list.empty() ? "" : ", ") + szQ(col);
      notNull += (notNull.empty() ? "" : " AND ") + szQ(col) + " IS NOT NULL";
    }
    // Returns each row of a duplicate group, not just the later ones: if rowids 3 and 7 share a
    // key value, both are listed. The row-value form in parentheses lets the same text serve keys
    // of one or several columns.
    sql = "SELECT rowid FROM " + t + " WHERE (" + list + ") IN (SELECT " + list + " FROM " + t + " WHERE " +
          notNull + " GROUP BY " + list + " HAVING count(*) > 1) ORDER BY rowid";
  } else if (c.type == "R") {
    ora = 2298;
    Cons parent;
    if (!bFindCons(call, c.rOwner, c.rName, parent) || (parent.type != "P" && parent.type != "U")) {
      ora = 2270;
      return {};
    }
    std::vector<std::string> pcols = vConsColumns(call, parent.owner, parent.name);
    // The columns are matched one to one below, so a differing count cannot be compared and is
    // reported like a missing key.
    if (pcols.size() != cols.size()) {
      ora = 2270;
      return {};
    }
    std::string p = szQ(szTableOf(ses, parent.owner, parent.table));
    std::string notNull, match;
    // A row with a null in any foreign key column is exempt, as the SQL standard's default
    // matching has it. With parents 10 and 20 and child values 10, null and 99, only the row with
    // 99 is returned.
    for (size_t i = 0; i < cols.size(); i++) {
      notNull += (i ? " AND " : "") + std::string("c.") + szQ(cols[i]) + " IS NOT NULL";
      match += (i ? " AND " : "") + std::string("p.") + szQ(pcols[i]) + " = c." + szQ(cols[i]);
    }
    sql = "SELECT c.rowid FROM " + t + " c WHERE " + notNull + " AND NOT EXISTS (SELECT 1 FROM " + p +
          " p WHERE " + match + ") ORDER BY c.rowid";
  } else if (c.type == "C") {
    ora = 2293;
    // A check that evaluates to null counts as met, and NOT of null is null, so such rows are not
    // returned. For "data_fmt in (0, 1)" a row with 2 is a violation and a row with null is not.
    // The condition is stored in the server's dialect, hence the rewrite before SQLite sees it.
    sql = "SELECT rowid FROM " + t + " WHERE NOT (" + szRewrite(ses, vTokenize(c.condition)) + ") ORDER BY rowid";
  } else {
    return {};
  }
  std::vector<sb8> out;
  for (auto& r : call.rows(sql)) out.push_back(r[0].i);
  return out;
}

}  // namespace

// A key is checked whenever it is enabled (the server builds its unique
// index); a foreign key or check only with VALIDATE.
void vSwitchConstraint(Call& call, const std::string& owner, const std::string& table, const std::string& name,
                       bool enable, const std::string& excTable, bool bValidate) {
  // Disabling just changes the status; enabling first looks for violating rows where a check is
  // due, and records and reports them instead of changing the status. A constraint that exists but
  // belongs to a different table is treated as not existing.
  Cons c;
  if (!bFindCons(call, owner, name, c) || c.table != table) {
    if (enable) call.fail(2430, "cannot enable constraint (" + name + ") - no such constraint");
    call.fail(2431, "cannot disable constraint (" + name + ") - no such constraint");
  }
  vBeginWrite(call.ses);
  if (!enable) {
    vSetConsStatus(call, c, false, false);
    return;
  }
  // Nothing is left to do if the constraint is already validated, or if it is enabled and no
  // validation is asked for. An enabled but not validated one goes on to the check when bValidate
  // is set.
  if (c.status == "ENABLED" && (c.validated == "VALIDATED" || !bValidate)) return;
  const bool bKey = c.type == "P" || c.type == "U";
  int ora = 0;
  std::vector<sb8> bad;
  if (bValidate || bKey) bad = vViolations(call, c, ora);
  // Has to be tested before the list of rows, which is empty in this case; otherwise the
  // constraint would be enabled without a parent key.
  if (ora == 2270) call.fail(2270, "no matching unique or primary key for this column-list");
  if (!bad.empty()) {
    // The violating rows are recorded before the error is raised, one row each, with a ROWID built
    // from the table's object number and the SQLite rowid.
    if (!excTable.empty()) {
      std::string ex = szTableOf(call.ses, call.ses->szUser, excTable);
      if (!bHasTable(call.ses, ex)) call.fail(942);
      Value objId = call.one("SELECT OBJECT_ID FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND "
                             "OBJECT_TYPE = 'TABLE'",
                             {Value::text(c.owner), Value::text(c.table)});
      for (sb8 rid : bad)
        call.exec("INSERT INTO " + szQ(ex) + " (ROW_ID, OWNER, TABLE_NAME, \"CONSTRAINT\") VALUES (?1, ?2, ?3, ?4)",
                  {Value::text(szRowid((ub4)objId.i, rid)), Value::text(c.owner), Value::text(c.table),
                   Value::text(c.name)});
    }
    if (ora == 2298) call.fail(2298, "cannot validate (" + c.owner + "." + c.name + ") - parent keys not found");
    if (ora == 2293) call.fail(2293, "cannot validate (" + c.owner + "." + c.name + ") - check constraint violated");
    call.fail(2437, "cannot validate (" + c.owner + "." + c.name + ") - primary key violated");
  }
  // A key enabled without VALIDATE has been checked above and is still recorded as NOT VALIDATED.
  vSetConsStatus(call, c, true, bValidate);
}

void vSwitchTrigger(Call& call, const std::string& owner, const std::string& name, bool enable) {
  Value n = call.one("SELECT count(*) FROM ALL_TRIGGERS WHERE OWNER = ?1 AND TRIGGER_NAME = ?2",
                     {Value::text(owner), Value::text(name)});
  // The UPDATE below would succeed without touching a row if the trigger were missing, so its
  // existence is tested first.
  if (n.i == 0) call.fail(4080, "trigger '" + name + "' does not exist");
  vBeginWrite(call.ses);
  call.exec("UPDATE ALL_TRIGGERS SET STATUS = ?3 WHERE OWNER = ?1 AND TRIGGER_NAME = ?2",
            {Value::text(owner), Value::text(name), Value::text(enable ? "ENABLED" : "DISABLED")});
}

namespace {

// Owner and name of "[owner.]name" (the owner defaults to the user).
void vSplitName(Call& call, const std::string& text, std::string& owner, std::string& name) {
  // A quoted part may itself contain a dot: "A.B".T splits into owner A.B and name T. Text that
  // does not have two parts is taken whole as the name, in the current schema.
  static const std::regex two("^(\"[^\"]+\"|[\\w$#]+)\\.(\"[^\"]+\"|[\\w$#]+)$");
  std::smatch m;
  if (std::regex_match(text, m, two)) {
    owner = szIdentOf(m[1]);
    name = szIdentOf(m[2]);
  } else {
    owner = szCurrentSchema(call.ses);
    name = szIdentOf(text);
  }
}


// Holds exactly two capture groups, the second empty for a name without owner. A further group
// here would shift the enable/disable word out of groups[3] in the pattern below.
const char kName[] = "(\"[^\"]+\"|[\\w$#]+)(?:\\.(\"[^\"]+\"|[\\w$#]+))?";

OS_PATTERN(kAlterTrigger, std::string(std::string("^alter trigger ") + kName + " (enable|disable)$").c_str()) {
  std::string owner, name;
  vSplitName(call, call.groups[2].empty() ? call.groups[1] : call.groups[1] + "." + call.groups[2], owner, name);
  vAsDdl(call, [&] { vSwitchTrigger(call, owner, name, call.groups[3] == "enable"); });
}

std::string szCount(sb8 n) {
  std::string out;
  bFormatNumber(decFromInt(n), "999,999", out, nullptr);
  return out;
}

/*------------------------------------------------------------------------
** consdisable and consenable blocks
*/
void vConsDisable(Call& call) {
  Session* ses = call.ses;
  std::string src = szText(call.in(":b_src_user"));
  std::string t03 = szQ(szTableOf(ses, ses->szUser, "APLDDT03"));
  if (!bHasTable(ses, szTableOf(ses, ses->szUser, "APLDDT03"))) call.fail(942);
  sb8 nTrg = 0, nChk = 0, nRef = 0, nKey = 0;
  // The foreign keys are disabled before the primary and unique keys, since the server refuses to
  // disable a key that an enabled foreign key refers to. The counts are printed after the whole
  // body, so a failing switch leaves no report.
  vAsDdl(call, [&] {
    for (auto& r : call.rows("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER = ?1 AND STATUS = 'ENABLED'",
                             {Value::text(src)})) {
      vSwitchTrigger(call, src, szText(r[0]), false);
      nTrg++;
    }
    // The list comes from APLDDT03, whose STATUS is not changed by the switches. It has to be
    // reloaded from the dictionary before vConsEnable can find these constraints as DISABLED.
    for (auto& r : call.rows("SELECT TABLE_NAME, CONSTRAINT_NAME, SEARCH_CONDITION FROM " + t03 +
                                 " WHERE OWNER = ?1 AND CONSTRAINT_TYPE = 'C' AND STATUS = 'ENABLED'",
                             {Value::text(src)})) {
      // Tests for the upper-case text anywhere in the condition, so a longer check that contains
      // it is skipped as well. vConsEnable uses the same test, which keeps the two blocks
      // symmetrical.
      if (szText(r[2]).find("IS NOT NULL") != std::string::npos) continue;
      vSwitchConstraint(call, src, szText(r[0]), szText(r[1]), false, "");
      nChk++;
    }
    for (auto& r : call.rows("SELECT TABLE_NAME, CONSTRAINT_NAME FROM " + t03 +
                                 " WHERE OWNER = ?1 AND CONSTRAINT_TYPE = 'R' AND STATUS = 'ENABLED'",
                             {Value::text(src)})) {
      vSwitchConstraint(call, src, szText(r[0]), szText(r[1]), false, "");
      nRef++;
    }
    // Keys of index-organized tables are left out through IOT_TYPE, because the server does not
    // allow the primary key of such a table to be disabled.
    for (auto& r : call.rows("SELECT t1.TABLE_NAME, t1.CONSTRAINT_NAME FROM " + t03 +
                                 " t1, ALL_TABLES t2 WHERE t1.OWNER = ?1 AND t1.CONSTRAINT_TYPE IN ('P','U') AND "
                                 "t1.STATUS = 'ENABLED' AND t2.OWNER = t1.OWNER AND t2.TABLE_NAME = t1.TABLE_NAME AND "
                                 "t2.IOT_TYPE IS NULL",
                             {Value::text(src)})) {
      vSwitchConstraint(call, src, szText(r[0]), szText(r[1]), false, "");
      nKey++;
    }
  });
  call.output(szCount(nTrg) + " 個のデータベーストリガーを無効化しました。");
  call.output(szCount(nChk) + " 個の検査制約を無効化しました。");
  call.output(szCount(nRef) + " 個の参照制約を無効化しました。");
  call.output(szCount(nKey) + " 個の主キー／一意性制約を無効化しました。");
}
HandlerReg kConsDisableReg(ulx::kszConsDisableBlock, vConsDisable);

void vConsEnable(Call& call) {
  Session* ses = call.ses;
  std::string src = szText(call.in(":b_src_user"));
  std::string t03n = szTableOf(ses, ses->szUser, "APLDDT03");
  std::string exn = szTableOf(ses, ses->szUser, "EXCEPTIONS");
  if (!bHasTable(ses, t03n) || !bHasTable(ses, exn)) call.fail(942);
  std::string t03 = szQ(t03n);
  sb8 nKey = 0, nRef = 0, nChk = 0, nTrg = 0;
  // Warnings are collected and printed after the vAsDdl body. An unexpected error that leaves the
  // body therefore prints none of them.
  std::vector<std::string> lines;
  auto warn = [&](int ora, const std::string& rest) {
    char code[16];
    // Five digits with leading zeros: 2437 becomes -02437 and the line reads (ORA-02437).
    snprintf(code, sizeof code, "-%05d", ora);
    lines.push_back(std::string("Warning - 有効化できません。") + "(ORA" + code + ") " + rest);
  };
  // a switch that fails with one of the expected errors is a warning
  auto tryEnable = [&](const std::string& table, const std::string& name, std::initializer_list<int> expected,
                       int& failed) {
    try {
      vSwitchConstraint(call, src, table, name, true, "EXCEPTIONS");
      return true;
    } catch (OraError& e) {
      // The first error record decides. An error without records gets code 0, which is in none of
      // the lists, so it is passed on and ends the block, as does for example ORA-00942.
      int code = e.recs.empty() ? 0 : e.recs[0].code;
      for (int x : expected)
        if (code == x) {
          failed = code;
          return false;
        }
      throw;
    }
  };
  // Keys are enabled first because the server wants the referenced key enabled before a foreign
  // key. A constraint that fails with an expected error becomes a warning, and the loop goes on
  // with the next one.
  vAsDdl(call, [&] {
    vBeginWrite(ses);
    // Earlier entries of this owner are removed, so what the table holds for the schema afterwards
    // comes from this run. Entries of other owners stay.
    call.exec("DELETE FROM " + szQ(exn) + " WHERE OWNER = ?1", {Value::text(src)});
    for (auto& r : call.rows("SELECT t1.TABLE_NAME, t1.CONSTRAINT_NAME FROM " + t03 +
                                 " t1, ALL_TABLES t2 WHERE t1.OWNER = ?1 AND t1.CONSTRAINT_TYPE IN ('P','U') AND "
                                 "t1.STATUS = 'DISABLED' AND t2.OWNER = t1.OWNER AND t2.TABLE_NAME = t1.TABLE_NAME "
                                 "AND t2.IOT_TYPE IS NULL",
                             {Value::text(src)})) {
      int failed = 0;
      if (tryEnable(szText(r[0]), szText(r[1]), {2437}, failed)) nKey++;
      else warn(failed, szText(r[1]));
    }
    for (auto& r : call.rows("SELECT TABLE_NAME, CONSTRAINT_NAME, R_CONSTRAINT_NAME FROM " + t03 +
                                 " WHERE OWNER = ?1 AND CONSTRAINT_TYPE = 'R' AND STATUS = 'DISABLED'",
                             {Value::text(src)})) {
      int failed = 0;
      if (tryEnable(szText(r[0]), szText(r[1]), {2298, 2270}, failed)) {
        nRef++;
        continue;
      }
      // The parent key is looked up under the same owner for the text of the warning. If APLDDT03
      // does not list it there, ORA-01403 ends the block, as a SELECT INTO without a row does.
      auto p = call.rows("SELECT TABLE_NAME, CONSTRAINT_TYPE FROM " + t03 + " WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
                         {Value::text(src), r[2]});
      if (p.empty()) call.fail(1403);
      warn(failed, szText(r[1]) + " : " + szText(p[0][0]) + " : " + szText(r[2]) + " : " + szText(p[0][1]));
    }
    for (auto& r : call.rows("SELECT TABLE_NAME, CONSTRAINT_NAME, SEARCH_CONDITION FROM " + t03 +
                                 " WHERE OWNER = ?1 AND CONSTRAINT_TYPE = 'C' AND STATUS = 'DISABLED'",
                             {Value::text(src)})) {
      if (szText(r[2]).find("IS NOT NULL") != std::string::npos) continue;
      int failed = 0;
      if (tryEnable(szText(r[0]), szText(r[1]), {2293}, failed)) nChk++;
      else warn(failed, szText(r[1]) + "検査内容：" + szText(r[2]));
    }
    // Read from ALL_TRIGGERS and not from a record of what vConsDisable switched off, so a trigger
    // that was already disabled before that is enabled here too.
    for (auto& r : call.rows("SELECT TRIGGER_NAME FROM ALL_TRIGGERS WHERE OWNER = ?1 AND STATUS = 'DISABLED'",
                             {Value::text(src)})) {
      vSwitchTrigger(call, src, szText(r[0]), true);
      nTrg++;
    }
  });
  for (const std::string& l : lines) call.output(l);
  call.output(szCount(nKey) + " 個の主キー／一意性制約を有効化しました。");
  call.output(szCount(nRef) + " 個の参照制約を有効化しました。");
  call.output(szCount(nChk) + " 個の検査制約を有効化しました。");
  call.output(szCount(nTrg) + " 個のデータベーストリガーを有効化しました。");
}
// Must be defined before the registration below, which takes a pointer to its text during
// initialisation.
const std::string kConsEnableText = szUnformat(ulx::kszConsEnableBlockFmt);
HandlerReg kConsEnableReg(kConsEnableText.c_str(), vConsEnable);

}  // namespace

}  // namespace os
