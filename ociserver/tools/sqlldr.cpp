/*
** sqlldr: the stand-in loader of the load side (test and demo
** infrastructure). It takes the loader's command line (keywords, a parameter
** file, the leading positional parameters), reads a control file
** (ldControl.h) and its data files or BEGINDATA data (ldData.h), and loads
** the rows into a table through the client library's call interface: logon
** with the userid, describe of the table, the load method's statement, then
** array inserts with binds, a commit after each array. It writes a log, a
** bad file of the rejected records, and exits as the loader does:
**   0  every record loaded;
**   2  some records rejected, rows not loaded (all fields null), a LOB
**      value that could not be read, or the load stopped at the error
**      limit;
**   1  a failure: command line, control file, files, logon, table or a
**      server error that ends the load.
** Direct and conventional path are parameters only: both insert the same
** way. Anything it does not understand ends it with a message and 1.
*/
#include "ociserver/tools/ldControl.h"
#include "ociserver/tools/ldData.h"
#include "ociserver/tools/toolDb.h"
#include "ociserver/tools/toolText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace sqlldr {
namespace {

using sqltool::szUpper;

// Turns the arguments into Params, and one Loader then carries the whole run. Loader::run parses
// the control file, merges its OPTIONS into the Params, fixes the file names, opens the log,
// connects, describes the table, plans the insert and prepares the table, in that order. Each data
// file then passes through bLoadFile, which hands records to bRecord; the rows wait in batch_
// until bFlush sends them, and a last bFlush sends the remainder. The steps return false for a
// failure, while stop_ ends the reading early. The counters and flags they share decide the exit
// code at the end.
constexpr int kExitOk = 0, kExitFail = 1, kExitWarn = 2;

/*------------------------------------------------------------------------
** Parameters
*/
struct Params {
  // Defaults in force when neither the command line nor OPTIONS says otherwise. A load of -1 means
  // no limit and a rows of -1 means the built-in array size; bNumber takes no sign, so a user
  // cannot type either value.
  std::string userid, control, log, bad, data;
  long skip = 0, load = -1, errors = 50, rows = -1, bindsize = 256000;
  bool direct = false;
  bool silentHeader = false, silentFeedback = false, silentErrors = false;
  // Only keys from the command line and parameter files enter here, upper-cased; bSetParam looks
  // them up to decide whether an OPTIONS entry may still apply.
  std::set<std::string> given;  // keys set on the command line or in a parameter file
};

// The loader's positional order.
const char* const kPositional[] = {"USERID", "CONTROL", "LOG",  "BAD",    "DATA",   "DISCARD",
                                   "DISCARDMAX", "SKIP",  "LOAD", "ERRORS", "ROWS", "BINDSIZE",
                                   "SILENT", "DIRECT", "PARFILE"};

// Digits only: an empty value, a sign, a blank or more than 12 characters is refused, and out then
// keeps its former value. "0050" gives 50.
bool bNumber(const std::string& v, long& out) {
  if (v.empty() || v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  out = atol(v.c_str());
  return true;
}

// Case does not matter, and out is left alone when the word is not one of the six.
bool bBool(const std::string& v, bool& out) {
  std::string u = szUpper(v);
  if (u == "TRUE" || u == "YES" || u == "Y") out = true;
  else if (u == "FALSE" || u == "NO" || u == "N") out = false;
  else return false;
  return true;
}

// Takes off one pair of quotes, and only when the first and last characters are the same quote: 'a
// b' loses its quotes, while "a' stays as it is. Quotes inside are not touched.
std::string szUnquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// Declared ahead because it and bReadParfile call each other: a PARFILE key opens a file, and each
// word of that file is a parameter again.
bool bSetParam(const std::string& keyIn, const std::string& valueIn, Params& p, bool fromControl, std::string& why,
               int depth);

// key=value words of a parameter file (blanks, line ends or commas between
// them; parentheses and quotes keep their contents together).
bool bReadParfile(const std::string& path, Params& p, std::string& why, int depth) {
  // The command line starts at depth 0 and each PARFILE adds one, so four files may nest and the
  // fifth is refused. This also ends a parameter file that names itself.
  if (depth > 4) {
    why = "LRM-00123: parameter files nest too deeply (" + path + ")";
    return false;
  }
  std::string text, reason;
  if (!sqltool::bReadFile(path, text, reason)) {
    why = "LRM-00109: could not open parameter file '" + path + "': " + reason;
    return false;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (sqltool::bSpace((unsigned char)text[i]) || text[i] == ',')) i++;
    if (i >= text.size()) break;
    // Takes one word from b up to the next separator outside quotes and parentheses. In
    // "silent=(header, errors) skip=5" the comma and blank inside the parentheses do not end the
    // word, so the words are "silent=(header, errors)" and "skip=5".
    size_t b = i;
    char quote = 0;
    int depthParen = 0;
    while (i < text.size()) {
      char c = text[i];
      // Inside quotes only the same quote character counts, so parentheses, commas and the other
      // kind of quote are plain text there.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        depthParen++;
      } else if (c == ')') {
        depthParen--;
      } else if (depthParen <= 0 && (sqltool::bSpace((unsigned char)c) || c == ',')) {
        break;
      }
      i++;
    }
    std::string word = text.substr(b, i - b);
    size_t eq = word.find('=');
    // A word needs a name before its equals sign. Blanks around the sign therefore do not work:
    // "skip = 5" breaks into three words, and the first of them is refused here.
    if (eq == std::string::npos || eq == 0) {
      why = "LRM-00101: unknown parameter name '" + word + "' in parameter file " + path;
      return false;
    }
    // The depth goes on unchanged; bSetParam adds one only if the word is itself a PARFILE. The
    // first bad word ends the reading, with the parameters before it already set.
    if (!bSetParam(word.substr(0, eq), word.substr(eq + 1), p, false, why, depth)) return false;
  }
  return true;
}

// Sets one parameter from any source. Assignments take effect in the order they are met, so a
// repeated key keeps its last value, and a parameter file counts at the place where it is named:
// keywords after it override what it set.
bool bSetParam(const std::string& keyIn, const std::string& valueIn, Params& p, bool fromControl, std::string& why,
               int depth) {
  std::string key = szUpper(sqltool::szTrim(keyIn));
  std::string value = szUnquote(sqltool::szTrim(valueIn));
  // Returns before the value is looked at, so an OPTIONS entry that the command line overrides is
  // not checked either.
  if (fromControl && p.given.count(key)) return true;  // the command line wins over OPTIONS
  if (!fromControl) p.given.insert(key);
  // Returns false itself, so that a branch can set the message and fail in a single return.
  auto badValue = [&]() {
    why = "LRM-00121: '" + value + "' is not an allowable value for '" + szUpper(key) + "'";
    return false;
  };
  long n = 0;
  bool b = false;
  if (key == "USERID") p.userid = value;
  else if (key == "CONTROL") p.control = value;
  else if (key == "LOG") p.log = value;
  else if (key == "BAD") p.bad = value;
  else if (key == "DATA") p.data = value;
  else if (key == "SKIP") {
    if (!bNumber(value, p.skip)) return badValue();
  } else if (key == "LOAD") {
    if (!bNumber(value, p.load)) return badValue();
  } else if (key == "ERRORS") {
    if (!bNumber(value, p.errors)) return badValue();
  } else if (key == "ROWS") {
    // Zero is refused because an array needs at least one row; bRecord takes a rows value above 0
    // as the user's own.
    if (!bNumber(value, p.rows) || p.rows == 0) return badValue();
  } else if (key == "BINDSIZE") {
    if (!bNumber(value, p.bindsize)) return badValue();
  } else if (key == "READSIZE" || key == "COLUMNARRAYROWS" || key == "STREAMSIZE" || key == "DATE_CACHE") {
    if (!bNumber(value, n)) return badValue();  // sizes of the real loader's buffers: no effect here
  } else if (key == "DIRECT") {
    if (!bBool(value, p.direct)) return badValue();
  } else if (key == "PARALLEL" || key == "MULTITHREADING" || key == "SKIP_INDEX_MAINTENANCE" ||
             key == "SKIP_UNUSABLE_INDEXES" || key == "COMMIT_DISCONTINUED") {
    if (!bBool(value, b)) return badValue();  // how the real loader works: no effect here
  } else if (key == "SILENT") {
    // A list such as (header,errors), or a single word without parentheses. The loop runs while i
    // <= v.size(), so an empty value or a trailing comma yields an empty word, which is refused
    // like any unknown word. DISCARDS and PARTITIONS are accepted and set nothing.
    std::string v = value;
    if (!v.empty() && v.front() == '(' && v.back() == ')') v = v.substr(1, v.size() - 2);
    size_t i = 0;
    while (i <= v.size()) {
      size_t comma = v.find(',', i);
      std::string w = szUpper(sqltool::szTrim(v.substr(i, comma == std::string::npos ? std::string::npos : comma - i)));
      if (w == "HEADER") p.silentHeader = true;
      else if (w == "FEEDBACK") p.silentFeedback = true;
      else if (w == "ERRORS") p.silentErrors = true;
      else if (w == "ALL") p.silentHeader = p.silentFeedback = p.silentErrors = true;
      else if (w != "DISCARDS" && w != "PARTITIONS") return badValue();
      if (comma == std::string::npos) break;
      i = comma + 1;
    }
  } else if (key == "PARFILE" && !fromControl) {
    return bReadParfile(value, p, why, depth + 1);
  } else if (key == "DISCARD" || key == "DISCARDMAX" || key == "FILE" || key == "EXTERNAL_TABLE" ||
             key == "RESUMABLE" || key == "RESUMABLE_NAME" || key == "RESUMABLE_TIMEOUT" || key == "TRIM" ||
             key == "DEGREE_OF_PARALLELISM" || key == "NO_INDEX_ERRORS" || key == "PARTITION_MEMORY") {
    why = "SQL*Loader-100: the parameter " + key + " is not supported by this loader";
    return false;
  } else {
    why = "LRM-00101: unknown parameter name '" + szUpper(keyIn) + "'";
    return false;
  }
  return true;
}

// Positional values must come first: "user/pw load.ctl skip=2" sets USERID, CONTROL and SKIP, but
// a bare word after skip=2 is an error. A word counts as a keyword as soon as it contains an
// equals sign; the first one splits it, and later ones belong to the value.
bool bParseArgs(int argc, char** argv, Params& p, std::string& why) {
  size_t positional = 0;
  bool keywords = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (eq == std::string::npos) {
      if (keywords || positional >= sizeof kPositional / sizeof kPositional[0]) {
        why = "SQL*Loader-100: Syntax error on command-line: '" + a + "' is not keyword=value";
        return false;
      }
      if (!bSetParam(kPositional[positional++], a, p, false, why, 0)) return false;
      continue;
    }
    keywords = true;
    if (eq == 0) {
      why = "SQL*Loader-100: Syntax error on command-line: '" + a + "'";
      return false;
    }
    if (!bSetParam(a.substr(0, eq), a.substr(eq + 1), p, false, why, 0)) return false;
  }
  return true;
}

/*------------------------------------------------------------------------
** The load
*/
// One placeholder of the insert statement.
struct BindSpec {
  // The number in the name is the index in binds_ plus one, so ":b3" is binds_[2]. Slots,
  // batchMax_ and the buffers of bFlush use that same index.
  std::string name;  // ":b3"
  ub2 dty = SQLT_LVC;  // SQLT_LVC, SQLT_LVB or SQLT_INT
};

// One bound column: the field that fills it and how its value is bound.
struct Target {
  size_t field = 0;
  // Points into cols_, which therefore must not be changed or refilled once bPlan has run.
  const sqltool::ColInfo* col = nullptr;
  // kText and kHexToBinary are both bound as text, the second going through hextoraw in the
  // statement; kBinary is bound as raw bytes; kBfile takes two placeholders.
  enum Shape { kText, kBinary, kHexToBinary, kBfile } shape = kText;
  bool lob = false;        // an empty value makes an empty LOB
  bool clob = false;       // a LOBFILE value in a character set to convert
  bool number = false;     // number text: blanks around it go
  size_t padTo = 0;        // CHAR columns: blanks up to this many characters
  size_t bind = 0;         // index of the value placeholder (BFILE: the directory's)
  size_t emptyBind = 0;    // LOB columns: the placeholder that says "empty"
};

// A value for one placeholder of one row.
struct Slot {
  // For text and binary placeholders null becomes the indicator. SQLT_INT placeholders use flag
  // alone and are sent as not null, so 0 is their resting value.
  bool null = true;
  std::string bytes;
  sb4 flag = 0;  // SQLT_INT placeholders
};

struct PendingRow {
  long recNo = 0;
  // Copied, not pointed to: the DataBuffer of bLoadFile is gone when that function returns, while
  // rows can wait in batch_ until a later file or the end of the run.
  std::string raw;  // the physical record, for the bad file
  // One array can hold rows of several data files, and a row the server refuses must go to the bad
  // file of its own source.
  size_t file = 0;  // index of its data file
  std::vector<Slot> slots;
};

// A LOBFILE named by a constant: read value after value.
struct SecondaryFile {
  // Shared by every field that names the same file, since secondary_ is keyed by the name: pos
  // moves on with each value read, whichever field asks for it, and it never passes the end of the
  // buffer.
  DataBuffer buf;
  size_t pos = 0;
  // opened means the opening was tried, not that it worked. A failed file is not tried again; each
  // record that needs it reports the stored reason.
  bool opened = false, failed = false;
  bool utf16 = false, big = true;
  std::string why;
};

// Good for one run: the counters, paths and binds are added to and not reset. It keeps a reference
// to the caller's Params and writes the OPTIONS values into it, so the Params must outlive it.
class Loader {
 public:
  explicit Loader(Params& p) : p_(p) {}
  int run();

 private:
  // output
  void say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void fatal(const std::string& msg);
  // steps
  bool bConnect();
  bool bDescribe();
  bool bPlan();
  bool bPrepareTable();
  bool bLoadFile(size_t fi);
  bool bRecord(size_t fi, const Record& r);
  bool bFlush();
  void vReject(const PendingRow& row, const std::string& column, const std::string& msg);
  void vRejectRaw(size_t fi, long recNo, const char* raw, size_t n, const std::string& column,
                  const std::string& msg);
  bool bLobValue(const Field& f, const Target* t, FieldValue& v, const std::string& source, long recNo);
  bool bSecondaryValue(const Field& f, SecondaryFile& sf, std::string& out, std::string& why);
  bool bLobCharset(const Field& f, bool& utf16, bool& big, std::string& why) const;
  void vLogHead();
  void vLogTail();
  std::string szQualified() const;
  size_t iFieldIndex(const std::string& name) const {
    return (size_t)(pFindField(c_, name) - c_.fields.data());  // names checked by the parser
  }

  Params& p_;
  Control c_;
  sqltool::Db db_;
  std::vector<sqltool::ColInfo> cols_;
  std::vector<Target> targets_;
  // Stays -1 for FILLER fields, which are split from the record but have no column; bLobValue gets
  // a null Target for them.
  std::vector<int> fieldTarget_;  // per field: index in targets_, or -1
  std::vector<BindSpec> binds_;
  std::string insertSql_;
  std::unique_ptr<sqltool::Statement> insert_;
  std::vector<PendingRow> batch_;
  // The size the array would take in bFlush, not the sum of the values: each row is reckoned at
  // the longest value of every placeholder.
  size_t batchBytes_ = 0;
  std::vector<size_t> batchMax_;  // per placeholder, the longest value of the batch
  std::map<std::string, SecondaryFile> secondary_;
  std::vector<std::string> dataPaths_, badPaths_;
  std::vector<FILE*> badFiles_;
  FILE* log_ = nullptr;
  std::string logPath_;
  // recNo_ numbers every record over all data files, skipped ones included; read_ leaves the
  // skipped ones out. loaded_ grows only when the server has taken rows, so records waiting in
  // batch_ are in read_ but not yet in loaded_.
  long recNo_ = 0, read_ = 0, skipped_ = 0, loaded_ = 0, rejected_ = 0, allNull_ = 0, lobProblems_ = 0;
  // stop_ asks the loops to end without being a failure in itself; discontinued_ says that the
  // error limit was the cause; fatalDone_ makes the exit code 1.
  bool stop_ = false, discontinued_ = false, fatalDone_ = false;
  time_t began_ = 0;
};

// Flushed at once because the prompts of bConnect end without a newline and would otherwise stay
// in the buffer while the program waits for input.
void Loader::say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stdout, fmt, ap);
  va_end(ap);
  fflush(stdout);
}

// Does nothing while the log is not open, so callers need not test for it.
void Loader::log(const char* fmt, ...) {
  if (!log_) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(log_, fmt, ap);
  va_end(ap);
}

// A failure that ends the load: on standard error and in the log; the run
// ends with 1.
void Loader::fatal(const std::string& msg) {
  fprintf(stderr, "%s\n", msg.c_str());
  log("%s\n", msg.c_str());
  fatalDone_ = true;
}

// The quotes make the server take the names exactly as stored in c_, with no folding to upper
// case.
std::string Loader::szQualified() const {
  std::string t = "\"" + c_.table + "\"";
  return c_.owner.empty() ? t : "\"" + c_.owner + "\"." + t;
}

// Asks on standard output for what the userid lacks. An external logon needs no password and is
// not asked for one; end of input at either prompt ends the run.
bool Loader::bConnect() {
  std::string userid = p_.userid;
  if (userid.empty()) {
    // the loader asks when no userid was given
    say("Username:");
    if (!std::getline(std::cin, userid)) {
      fatal("SQL*Loader-128: unable to begin a session: no user name was given");
      return false;
    }
  }
  sqltool::ConnectSpec cs;
  std::string why;
  if (!sqltool::bParseConnect(userid, cs, why)) {
    fatal("SQL*Loader-100: Syntax error on command-line: USERID: " + why);
    return false;
  }
  if (!cs.hasPassword && !cs.external) {
    say("Password:");
    if (!std::getline(std::cin, cs.password)) {
      fatal("SQL*Loader-128: unable to begin a session: no password was given");
      return false;
    }
    cs.hasPassword = true;
  }
  sqltool::OraErr e;
  if (!db_.connect(cs, e)) {
    fatal("SQL*Loader-128: unable to begin a session\n" + e.text);
    return false;
  }
  return true;
}

// The describe of a SELECT * gives the columns in cols_, against which bPlan checks the field
// names before any row is touched.
bool Loader::bDescribe() {
  sqltool::OraErr e;
  if (!db_.describe("SELECT * FROM " + szQualified(), cols_, e)) {
    fatal("SQL*Loader-941: Error during describe of table " + c_.tableText + "\n" + e.text);
    return false;
  }
  return true;
}

// The character set of a LOBFILE: UTF-8 (as is) or UTF-16 (converted).
bool Loader::bLobCharset(const Field& f, bool& utf16, bool& big, std::string& why) const {
  std::string cs = !f.lobCharset.empty() ? f.lobCharset : c_.charset;
  utf16 = cs == "AL16UTF16" || cs == "UTF16";
  if (!utf16 && !cs.empty() && cs != "AL32UTF8" && cs != "UTF8") {
    why = "SQL*Loader-282: the character set " + cs + " of the LOBFILE of " + f.name +
          " is not supported by this loader (AL32UTF8, UTF8, AL16UTF16, UTF16 are)";
    return false;
  }
  int order = f.lobByteOrder ? f.lobByteOrder : c_.byteOrder;
  big = order != 2;
  return true;
}

// Chooses, for every field that fills a column, how its value is bound
// and the expression that converts it, and writes the insert statement.
bool Loader::bPlan() {
  if (!c_.charset.empty() && c_.charset != "AL32UTF8" && c_.charset != "UTF8") {
    fatal("SQL*Loader-282: the character set " + c_.charset +
          " of the data is not supported by this loader (AL32UTF8 and UTF8 are)");
    return false;
  }
  // Every field starts without a target; the loop below gives an index to those that load a
  // column.
  fieldTarget_.assign(c_.fields.size(), -1);
  std::string names, values;
  // Adds a placeholder and returns its index. Callers keep the index and not a reference, since
  // binds_ may move when it grows.
  auto addBind = [&](ub2 dty) {
    BindSpec b;
    b.name = ":b" + std::to_string(binds_.size() + 1);
    b.dty = dty;
    binds_.push_back(b);
    return binds_.size() - 1;
  };
  // Makes a format mask into an SQL literal by doubling the quotes in it: o'clock becomes
  // 'o''clock'.
  auto sqlText = [](const std::string& s) {
    std::string out = "'";
    for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out + "'";
  };
  for (size_t fi = 0; fi < c_.fields.size(); fi++) {
    const Field& f = c_.fields[fi];
    if (f.filler) continue;
    const sqltool::ColInfo* col = nullptr;
    for (const auto& ci : cols_)
      if (ci.name == f.name) col = &ci;
    if (!col) {
      fatal("SQL*Loader-466: Column " + f.name + " does not exist in table " + c_.tableText + ".");
      return false;
    }
    // The same column twice would make an insert the server refuses, so it is reported here by
    // name. Comparing pointers is enough, as both point into cols_.
    for (const Target& t : targets_)
      if (t.col == col) {
        fatal("SQL*Loader-406: Column " + f.name + " of table " + c_.tableText + " is loaded by two fields.");
        return false;
      }
    Target t;
    t.field = fi;
    t.col = col;
    bool lobCol = col->type == SQLT_CLOB || col->type == SQLT_BLOB;
    bool binCol = col->type == SQLT_BIN || col->type == SQLT_LBI || col->type == SQLT_BLOB;
    bool binField = f.type == FieldType::kRaw || f.type == FieldType::kLongVarraw;
    std::string expr;
    if (f.type == FieldType::kBfile) {
      if (col->type != SQLT_BFILEE && col->type != SQLT_CFILEE) {
        fatal("SQL*Loader-418: Bad datafile datatype for column " + f.name + ": a BFILE field loads BFILE columns only.");
        return false;
      }
      t.shape = Target::kBfile;
      // The two placeholders must be added one right after the other: Target keeps only the
      // directory's index, and bRecord finds the file name at bind + 1.
      t.bind = addBind(SQLT_LVC);
      size_t nameBind = addBind(SQLT_LVC);
      // A null file name gives a NULL column instead of a locator without a name. This is also how
      // bRecord makes the whole BFILE null: it nulls the name alone.
      expr = "CASE WHEN " + binds_[nameBind].name + " IS NULL THEN NULL ELSE bfilename(" + binds_[t.bind].name +
             ", " + binds_[nameBind].name + ") END";
    } else {
      if (f.lobfile && !lobCol) {
        fatal("SQL*Loader-418: Bad datafile datatype for column " + f.name +
              ": a LOBFILE loads LOB columns only (the column is not a CLOB, NCLOB or BLOB).");
        return false;
      }
      bool fromFile = f.lobfile;
      // bSecondaryValue turns a length into bytes with a fixed factor. That works for UTF-16 code
      // units, but a UTF-8 character takes one to four bytes, so a length in characters cannot be
      // honoured there. An unsupported character set is not reported here; for a CLOB column the
      // check further down does it.
      if (fromFile && f.lobLengthChars == 1) {
        bool utf16 = false, big = true;
        std::string why;
        if (bLobCharset(f, utf16, big, why) && !utf16) {
          fatal("SQL*Loader-350: LENGTH SEMANTICS CHAR in the LOBFILE of " + f.name +
                " is supported for UTF-16 files only by this loader");
          return false;
        }
      }
      // For a binary column the source decides: raw fields and LOBFILEs hold the bytes themselves,
      // and any other field is taken as hexadecimal digits. All other columns take text.
      if (binCol && (binField || fromFile)) t.shape = Target::kBinary;
      else if (binCol) t.shape = Target::kHexToBinary;
      else t.shape = Target::kText;
      if (fromFile && col->type == SQLT_CLOB) {
        bool utf16 = false, big = true;
        std::string why;
        if (!bLobCharset(f, utf16, big, why)) {
          fatal(why);
          return false;
        }
        // Marks the value for the byte-order mark handling and the UTF-16 conversion of bLobValue;
        // a BLOB gets the bytes of the file unchanged.
        t.clob = true;
      }
      t.bind = addBind(t.shape == Target::kBinary ? SQLT_LVB : SQLT_LVC);
      std::string b = binds_[t.bind].name;
      switch (col->type) {
        case SQLT_NUM:
        case SQLT_IBFLOAT:
        case SQLT_IBDOUBLE:
        case SQLT_BFLOAT:
        case SQLT_BDOUBLE:
          // NUMBER keeps every digit of the text; binary floating columns
          // (FLOAT(b) describes as precision b, scale -127) take the
          // nearest binary value
          t.number = true;
          // The test for a precision above 0 is needed because a plain NUMBER also describes with
          // scale -127, but with precision 0. FLOAT(126) thus gets to_binary_double, while NUMBER
          // and NUMBER(10,2) get to_number.
          expr = col->type == SQLT_IBFLOAT || col->type == SQLT_BFLOAT ? "to_binary_float(" + b + ")"
                 : col->type != SQLT_NUM || (col->scale == -127 && col->prec > 0)
                     ? "to_binary_double(" + b + ")"
                     : "to_number(" + b + ")";
          break;
        case SQLT_DAT:
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: {
          // A date or timestamp type on the field decides first, the column's type only after
          // that: a DATE field uses to_date even for a TIMESTAMP column, and a character field
          // follows its column. Without a mask the session's default format applies.
          std::string fn = f.type == FieldType::kTimestampTz                                         ? "to_timestamp_tz"
                           : f.type == FieldType::kTimestamp || f.type == FieldType::kTimestampLtz ? "to_timestamp"
                           : f.type == FieldType::kDate                                            ? "to_date"
                           : col->type == SQLT_DAT                                                 ? "to_date"
                           : col->type == SQLT_TIMESTAMP_TZ                                        ? "to_timestamp_tz"
                                                                                                   : "to_timestamp";
          expr = fn + "(" + b + (f.hasMask ? ", " + sqlText(f.mask) : std::string()) + ")";
          break;
        }
        default:
          expr = t.shape == Target::kHexToBinary ? "hextoraw(" + b + ")" : b;
          // Length in characters where the column has one, else its length in bytes; bRecord pads
          // the value up to it.
          if (col->type == SQLT_AFC) t.padTo = col->charSize ? col->charSize : col->size;
          break;
      }
      // Replaces the whole expression built above, so the chosen to_number or to_date and the mask
      // no longer apply; the SQL string has to convert the text itself where that is needed.
      if (!f.sqlString.empty()) {
        // The field's SQL string gives the value: ":name" (or ':"name"')
        // stands for the field's text.
        std::string e = f.sqlString;
        for (const std::string& ref : {":\"" + f.name + "\"", ":" + f.name}) {
          for (size_t at = sqltool::szUpper(e).find(sqltool::szUpper(ref)); at != std::string::npos;
               at = sqltool::szUpper(e).find(sqltool::szUpper(ref), at + b.size()))
            e.replace(at, ref.size(), b);
        }
        expr = e;
      }
      // An empty string is NULL to the server, so a bound value cannot tell an empty LOB from a
      // null one. The extra integer placeholder does: 1 gives empty_clob() or empty_blob(), 0
      // gives the value. It wraps the field's SQL string too, which is why it comes last.
      if (lobCol) {
        t.lob = true;
        t.emptyBind = addBind(SQLT_INT);
        expr = "CASE WHEN " + binds_[t.emptyBind].name + " = 1 THEN " +
               (col->type == SQLT_BLOB ? "empty_blob()" : "empty_clob()") + " ELSE " + expr + " END";
      }
    }
    // The index is taken before the push, so it is that of the target added on the next line.
    fieldTarget_[fi] = (int)targets_.size();
    targets_.push_back(t);
    names += (names.empty() ? "" : ", ") + std::string("\"") + col->name + "\"";
    values += (values.empty() ? "" : ", ") + expr;
  }
  if (targets_.empty()) {
    fatal("SQL*Loader-350: the field list of " + c_.path + " loads no column (every field is a FILLER)");
    return false;
  }
  insertSql_ = "INSERT INTO " + szQualified() + " (" + names + ") VALUES (" + values + ")";
  insert_ = std::make_unique<sqltool::Statement>(db_, insertSql_);
  if (!insert_->ok()) {
    fatal("SQL*Loader-925: Error while parsing the insert statement of table " + c_.tableText + "\n" +
          insert_->prepareError().text);
    return false;
  }
  batchMax_.assign(binds_.size(), 0);
  return true;
}

bool Loader::bPrepareTable() {
  sqltool::OraErr e;
  // The count, delete and truncate below work on the whole table, so with a named partition they
  // would reach rows outside it. Only APPEND, which touches no existing row, is let through.
  if (!c_.partition.empty() && c_.method != "APPEND") {
    fatal("SQL*Loader-350: the load method " + c_.method + " with PARTITION (" + c_.partition +
          ") is not supported by this loader (APPEND is)");
    return false;
  }
  // The count comes back as text and must be exactly "0"; a missing or null result is treated as
  // not empty.
  if (c_.method == "INSERT") {
    std::vector<sqltool::ColInfo> qc;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!db_.query("SELECT COUNT(*) FROM " + szQualified(), qc, rows, e)) {
      fatal("SQL*Loader-925: Error while counting the rows of table " + c_.tableText + "\n" + e.text);
      return false;
    }
    if (rows.size() != 1 || !rows[0][0] || *rows[0][0] != "0") {
      fatal("SQL*Loader-601: For INSERT option, table must be empty.  Error on table " + c_.tableText);
      return false;
    }
  } else if (c_.method == "REPLACE" || c_.method == "TRUNCATE") {
    // Committed before the first insert, so the old rows do not come back if the load fails later.
    std::string sql = (c_.method == "REPLACE" ? "DELETE FROM " : "TRUNCATE TABLE ") + szQualified();
    if (!db_.exec(sql, e) || !db_.commit(e)) {
      fatal("SQL*Loader-926: OCI error while executing " + szUpper(c_.method) + " for table " + c_.tableText +
            "\n" + e.text);
      return false;
    }
  }
  return true;
}

// Counts and logs one rejected record, copies its physical bytes to the bad file and checks the
// error limit. Both ways of rejecting end here: records that cannot be split, and rows the server
// refuses, which come through vReject.
void Loader::vRejectRaw(size_t fi, long recNo, const char* raw, size_t n, const std::string& column,
                        const std::string& msg) {
  rejected_++;
  if (!p_.silentErrors) {
    if (column.empty()) log("Record %ld: Rejected - Error on table %s.\n%s\n\n", recNo, c_.tableText.c_str(), msg.c_str());
    else
      log("Record %ld: Rejected - Error on table %s, column %s.\n%s\n\n", recNo, c_.tableText.c_str(),
          column.c_str(), msg.c_str());
  }
  // Opened at the first rejection, so a data file without rejected records leaves no bad file
  // behind and an older one of that name stays as it was.
  if (!badFiles_[fi]) {
    badFiles_[fi] = fopen(badPaths_[fi].c_str(), "wb");
    if (!badFiles_[fi]) {
      fatal("SQL*Loader-500: Unable to open file (" + badPaths_[fi] + ")\n" + strerror(errno));
      stop_ = true;
      return;
    }
  }
  fwrite(raw, 1, n, badFiles_[fi]);
  const InFile& f = c_.infiles[fi];
  // a last stream record without its terminator gets one in the bad file
  if (f.fmt == RecFormat::kStream && (n < f.str.size() || memcmp(raw + n - f.str.size(), f.str.data(), f.str.size())))
    fwrite(f.str.data(), 1, f.str.size(), badFiles_[fi]);
  // The limit is the number of rejections still allowed: with ERRORS=50 the 51st one stops the
  // load, with ERRORS=0 the first.
  if ((long)rejected_ > p_.errors) {
    discontinued_ = true;
    stop_ = true;
  }
}

void Loader::vReject(const PendingRow& row, const std::string& column, const std::string& msg) {
  vRejectRaw(row.file, row.recNo, row.raw.data(), row.raw.size(), column, msg);
}

// The next value of a constant LOBFILE.
bool Loader::bSecondaryValue(const Field& f, SecondaryFile& sf, std::string& out, std::string& why) {
  out.clear();
  const char* d = sf.buf.data();
  size_t n = sf.buf.size();
  // The first call takes everything; later records find nothing left and get a value of no bytes,
  // which becomes an empty LOB.
  if (f.term.kind == Delim::kEof) {  // the rest of the file
    out.assign(d + sf.pos, n - sf.pos);
    sf.pos = n;
  } else if (f.type == FieldType::kLongVarraw) {
    if (n - sf.pos < 4) {
      why = "no more data in the LOBFILE";
      return false;
    }
    int order = f.lobByteOrder ? f.lobByteOrder : c_.byteOrder;
    unsigned long len = ulBinaryLength((const unsigned char*)d + sf.pos, order);
    // Written as a subtraction because sf.pos + 4 + len would have to be formed from a length the
    // file supplies. The test above guarantees at least 4 bytes left, so the left side cannot wrap
    // below zero.
    if (n - sf.pos - 4 < len) {
      why = "the value at byte " + std::to_string(sf.pos) + " of the LOBFILE is cut off by its end";
      return false;
    }
    out.assign(d + sf.pos + 4, len);
    sf.pos += 4 + len;
    if (f.maxLen >= 0 && len > (unsigned long)f.maxLen) {
      why = "Field in data file exceeds maximum length";
      return false;
    }
  } else {  // VARCHARC: the length in characters of the file (UTF-16 units), or in bytes
    // The digits of the length take two bytes each in a UTF-16 file, whatever the length counts.
    // With 4 digits "0003" the head is 8 bytes; counted in characters the value takes 6 more and
    // sf.pos moves by 14, counted in bytes it takes 3 and sf.pos moves by 11.
    size_t unit = sf.utf16 && f.lobLengthChars != 0 ? 2 : 1;
    size_t digitSize = sf.utf16 ? 2 : 1;
    size_t lol = (size_t)f.lenOfLen;
    if (n - sf.pos < lol * digitSize) {
      why = "no more data in the LOBFILE";
      return false;
    }
    unsigned long len = 0;
    for (size_t k = 0; k < lol; k++) {
      const unsigned char* u = (const unsigned char*)d + sf.pos + k * digitSize;
      unsigned ch = !sf.utf16 ? u[0] : sf.big ? (unsigned)(u[0] << 8 | u[1]) : (unsigned)(u[1] << 8 | u[0]);
      if (ch < '0' || ch > '9') {
        why = "the length at byte " + std::to_string(sf.pos) + " of the LOBFILE is not a number";
        return false;
      }
      len = len * 10 + (ch - '0');
      // Tested after every digit, so len stays small enough that neither the next multiplication
      // by ten nor the later one by unit can overflow.
      if (len > kMaxValueLength) {
        why = "the length at byte " + std::to_string(sf.pos) + " of the LOBFILE is out of range";
        return false;
      }
    }
    size_t bytes = len * unit;
    size_t head = lol * digitSize;
    if (n - sf.pos - head < bytes) {
      why = "the value at byte " + std::to_string(sf.pos) + " of the LOBFILE is cut off by its end";
      return false;
    }
    out.assign(d + sf.pos + head, bytes);
    sf.pos += head + bytes;
    // The maximum is compared with the length as announced, so it counts in the same unit, UTF-16
    // units or bytes, as the length itself.
    if (f.maxLen >= 0 && len > (unsigned long)f.maxLen) {
      why = "Field in data file exceeds maximum length";
      return false;
    }
  }
  return true;
}

// Fills a LOBFILE field's value; a value that cannot be read becomes an
// empty LOB with a message in the log (the loader does not reject the
// record), and the run ends with 2.
bool Loader::bLobValue(const Field& f, const Target* t, FieldValue& v, const std::string& source, long recNo) {
  std::string bytes, why;
  // the file's own form (how VARCHARC lengths count) whatever the column;
  // a CLOB's value is converted from it
  bool utf16 = false, big = true;
  if (!bLobCharset(f, utf16, big, why)) utf16 = false;  // refused in bPlan for CLOBs; bytes for the others
  // Without a target the field is a FILLER and has no column to judge by, so a character set given
  // on the LOBFILE decides.
  bool charset = t ? t->clob : !f.lobCharset.empty();
  // The field's setting comes first, then the control file's; where neither is given (negative),
  // the mark is looked for.
  int bomCheck = f.lobBom >= 0 ? f.lobBom : c_.bom >= 0 ? c_.bom : 1;
  auto problem = [&](const std::string& what) {
    lobProblems_++;
    log("Record %ld: column %s: %s; the LOB is loaded empty.\n", recNo, f.name.c_str(), what.c_str());
    v.null = false;
    v.empty = true;
    v.bytes.clear();
  };
  // the byte-order mark at the start of a LOBFILE
  auto stripBom = [&](std::string& s, bool& bigOut) -> bool {
    // False means one thing only: a UTF-16 mark that contradicts the stated BYTEORDER. Where no
    // order is stated the mark sets it: FF FE gives little-endian, and the two bytes are removed.
    // Text without a mark passes unchanged.
    if (!charset || !bomCheck) return true;
    if (utf16 && s.size() >= 2) {
      unsigned char a = (unsigned char)s[0], b = (unsigned char)s[1];
      if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE)) {
        bool markBig = a == 0xFE;
        int order = f.lobByteOrder ? f.lobByteOrder : c_.byteOrder;
        if (order && markBig != (order == 1)) return false;
        bigOut = markBig;
        s.erase(0, 2);
      }
    } else if (!utf16 && s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      s.erase(0, 3);
    }
    return true;
  };
  if (!f.lobConstant.empty()) {
    SecondaryFile& sf = secondary_[f.lobConstant];
    if (!sf.opened) {
      // Set before the attempt, so that a file that does not open is not tried again for each
      // record.
      sf.opened = true;
      sf.utf16 = utf16;
      sf.big = big;
      std::string reason;
      if (!sf.buf.open(f.lobConstant, reason)) {
        sf.failed = true;
        sf.why = "SQL*Loader-502: unable to open data file '" + f.lobConstant + "' for field " + f.name +
                 " table " + c_.tableText + ": " + reason;
      } else if (charset && bomCheck) {
        // Only a copy of the first three bytes is checked, as the buffer itself is read-only. What
        // stripBom removes from the copy is the size of the mark, so reading starts at 2 or 3
        // after a mark and at 0 without one.
        std::string head(sf.buf.data(), std::min<size_t>(sf.buf.size(), 3));
        size_t before = head.size();
        bool b2 = sf.big;
        if (!stripBom(head, b2)) {
          sf.failed = true;
          sf.why = "SQL*Loader-2009: the byte-order mark of " + f.lobConstant + " contradicts its BYTEORDER";
        } else {
          sf.pos = before - head.size();
          sf.big = b2;
        }
      }
    }
    if (sf.failed) {
      problem(sf.why);
      return true;
    }
    // Read even when the field is null: the values follow one another in the file, one per record,
    // and leaving one unread would give it to the next record.
    if (!bSecondaryValue(f, sf, bytes, why)) {
      problem(f.lobConstant + ": " + why);
      return true;
    }
    if (v.null && !v.empty) return true;  // NULLIF: the value was read past all the same
  } else {
    // Each record names a file of its own here, so there is no position to keep and a null field
    // can skip the reading.
    if (v.null) return true;
    // Fixed-width fields pad the name with blanks, which are not part of it. A name of blanks only
    // gives a null LOB and not an error.
    std::string name = sqltool::szRTrimBlanks(source);
    if (name.empty()) {
      v.null = true;
      return true;
    }
    std::string reason;
    if (!sqltool::bReadFile(name, bytes, reason)) {
      problem("SQL*Loader-502: unable to open data file '" + name + "' for field " + f.name + " table " +
              c_.tableText + ": " + reason);
      return true;
    }
    if (!stripBom(bytes, big)) {
      problem("SQL*Loader-2009: the byte-order mark of " + name + " contradicts its BYTEORDER");
      return true;
    }
  }
  // Converted only now, after the value was cut out, because the lengths in the file count its own
  // bytes or units and not those of the UTF-8 text.
  if (charset && utf16) {
    std::string text;
    if (!sqltool::bUtf16ToUtf8(bytes.data(), bytes.size(), big, text)) {
      problem("the LOB value is not valid UTF-16");
      return true;
    }
    bytes.swap(text);
  }
  // A file or value of no bytes ends up not null but empty, which bRecord turns into an empty LOB.
  v.null = false;
  v.empty = bytes.empty();
  v.bytes.swap(bytes);
  return true;
}

bool Loader::bRecord(size_t fi, const Record& r) {
  std::vector<FieldValue> vals;
  std::string why, column;
  long recNo = recNo_;
  if (!bSplitRecord(c_, r.p, r.n, vals, why, column)) {
    // the record's LOBFILE values are passed over with it
    for (size_t k = 0; k < c_.fields.size(); k++) {
      const Field& f = c_.fields[k];
      if (f.lobfile && !f.lobConstant.empty()) {
        FieldValue dummy;
        dummy.null = true;
        const Target* t = fieldTarget_[k] >= 0 ? &targets_[(size_t)fieldTarget_[k]] : nullptr;
        bLobValue(f, t, dummy, std::string(), recNo);
      }
    }
    vRejectRaw(fi, recNo, r.raw, r.rawN, column, why);
    return !stop_;
  }
  // Must come before the LOBFILE loop: bLobValue looks at v.null to decide whether the value is
  // wanted, and a file name taken from another field has to reflect that field's NULLIF.
  vApplyNullif(c_, vals);
  for (size_t k = 0; k < c_.fields.size(); k++) {
    const Field& f = c_.fields[k];
    if (f.lobfile) {
      std::string source;
      // The field holding the file name may be a FILLER, as it is looked up among the values and
      // not among the targets. If it is null, source stays empty and the LOB becomes null.
      if (!f.lobField.empty()) {
        const FieldValue& sv = vals[iFieldIndex(f.lobField)];
        if (!sv.null) source = sv.bytes;
      }
      const Target* t = fieldTarget_[k] >= 0 ? &targets_[(size_t)fieldTarget_[k]] : nullptr;
      if (!bLobValue(f, t, vals[k], source, recNo)) return false;
    }
  }
  // a row whose every column is null is not loaded
  bool allNull = true;
  for (const Target& t : targets_) {
    const FieldValue& v = vals[t.field];
    const Field& f = c_.fields[t.field];
    // An empty LOB is a value and keeps the row; for other columns an empty value counts as null.
    // A BFILE is judged by its file name, and one with a constant name is null only through
    // NULLIF.
    bool isNull = t.lob ? v.null && !v.empty : v.null || v.bytes.empty();
    if (f.type == FieldType::kBfile) {
      const FieldValue* nameV = f.bfNameConst ? nullptr : &vals[iFieldIndex(f.bfName)];
      isNull = v.null || (nameV && (nameV->null || nameV->bytes.empty()));
    }
    if (!isNull) allNull = false;
  }
  // Counted apart from the rejections: the record does not go to the bad file and does not use up
  // the error limit, but it does make the exit code 2.
  if (allNull) {
    allNull_++;
    return true;
  }
  PendingRow row;
  row.recNo = recNo;
  row.file = fi;
  row.raw.assign(r.raw, r.rawN);
  row.slots.assign(binds_.size(), Slot());
  for (const Target& t : targets_) {
    const FieldValue& v = vals[t.field];
    const Field& f = c_.fields[t.field];
    if (t.shape == Target::kBfile) {
      // Gives the directory or the file name from a constant or from another field. Trailing
      // blanks of a field's value go, and what is then empty is null.
      auto part = [&](const std::string& ref, bool isConst, Slot& s) {
        if (isConst) {
          s.null = ref.empty();
          s.bytes = ref;
          return;
        }
        const FieldValue& pv = vals[iFieldIndex(ref)];
        s.null = pv.null;
        s.bytes = pv.null ? std::string() : sqltool::szRTrimBlanks(pv.bytes);
        if (s.bytes.empty()) s.null = true;
      };
      part(f.bfDir, f.bfDirConst, row.slots[t.bind]);
      part(f.bfName, f.bfNameConst, row.slots[t.bind + 1]);
      if (v.null) row.slots[t.bind + 1].null = true;  // NULLIF on the BFILE field
      continue;
    }
    Slot& s = row.slots[t.bind];
    // The value slot stays null and the flag selects the empty LOB in the statement. A null LOB
    // has v.empty false, skips this branch and keeps flag 0, so the column becomes NULL.
    if (t.lob && v.empty) {  // a value of length 0 makes an empty LOB
      s.null = true;
      row.slots[t.emptyBind].flag = 1;
      continue;
    }
    if (v.null || v.bytes.empty()) {
      s.null = true;
      continue;
    }
    std::string b = v.bytes;
    if (t.number) {
      b = sqltool::szTrim(b);
      if (b.empty()) {
        s.null = true;
        continue;
      }
    }
    if (t.shape == Target::kText && (f.type == FieldType::kRaw || f.type == FieldType::kLongVarraw)) {
      // binary data into a character column: the hexadecimal text
      static const char hex[] = "0123456789ABCDEF";
      std::string h;
      // Two digits per byte, high half first: the byte 0x4F becomes "4F".
      for (unsigned char ch : b) {
        h += hex[ch >> 4];
        h += hex[ch & 15];
      }
      b.swap(h);
    }
    if (t.padTo) {
      // Counts characters and not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
      // left out. For a column of 5 characters the three bytes 6E C3 A9 count as 2, so 3 blanks
      // are added and the value takes 6 bytes.
      size_t chars = 0;
      for (unsigned char ch : b)
        if ((ch & 0xC0) != 0x80) chars++;
      if (chars < t.padTo) b.append(t.padTo - chars, ' ');
    }
    s.null = false;
    s.bytes.swap(b);
  }
  // the array goes to the server when it is full
  size_t rowBytes = 0;
  // Each row of the array gets the room of the longest value so far, plus 4 bytes for its length,
  // so one long value raises the cost of all rows. With one placeholder, 10 rows and a longest
  // value of 1000 bytes the array is reckoned at 10 * 1004 = 10040 bytes.
  for (size_t k = 0; k < binds_.size(); k++) {
    size_t len = row.slots[k].bytes.size();
    if (len > batchMax_[k]) batchMax_[k] = len;
    rowBytes += 4 + batchMax_[k];
  }
  // ROWS is capped at 100000, and 64 rows are used when it is not given; vLogHead prints that same
  // 64, so the two must change together. The byte budget is at least 1048576, so the default
  // BINDSIZE of 256000 is raised to that.
  long rowsLimit = p_.rows > 0 ? std::min<long>(p_.rows, 100000) : 64;
  size_t budget = (size_t)std::max<long>(p_.bindsize, 1 << 20);
  batch_.push_back(std::move(row));
  batchBytes_ = rowBytes * batch_.size();
  // Tested after the row was added, so the array always holds at least one row and its last row
  // may take it past the budget.
  if ((long)batch_.size() >= rowsLimit || batchBytes_ >= budget) return bFlush();
  return true;
}

// Sends the rows of the array, rejecting those the server refuses, and
// commits.
bool Loader::bFlush() {
  if (batch_.empty()) return true;
  ub4 nrows = (ub4)batch_.size();
  // The binds refer to these buffers by address, so they must stay in place until the last execute
  // of the loop below; that is why every array binds anew.
  std::vector<std::vector<char>> bufs(binds_.size());
  std::vector<std::vector<sb2>> inds(binds_.size(), std::vector<sb2>(nrows, 0));
  sqltool::OraErr e;
  for (size_t k = 0; k < binds_.size(); k++) {
    const BindSpec& b = binds_[k];
    // All values of a placeholder sit at equal distances. With values "ab" and "abcde" the stride
    // is 4 + 5 = 9; a column that is null in the whole array still gets one byte of room.
    size_t stride = b.dty == SQLT_INT ? sizeof(sb4) : 4 + std::max<size_t>(batchMax_[k], 1);
    bufs[k].assign(stride * nrows, 0);
    for (ub4 r = 0; r < nrows; r++) {
      const Slot& s = batch_[r].slots[k];
      char* dst = bufs[k].data() + stride * r;
      if (b.dty == SQLT_INT) {
        memcpy(dst, &s.flag, sizeof(sb4));
        continue;
      }
      // SQLT_LVC and SQLT_LVB expect a 4-byte length in the machine's byte order, followed by the
      // bytes.
      sb4 len = (sb4)s.bytes.size();
      memcpy(dst, &len, 4);
      memcpy(dst + 4, s.bytes.data(), s.bytes.size());
      // An indicator of -1 sends NULL whatever the buffer holds.
      inds[k][r] = s.null ? -1 : 0;
    }
    if (!insert_->bind(b.name, bufs[k].data(), (sb4)stride, b.dty, inds[k].data(), nrows, e)) {
      fatal("SQL*Loader-925: Error while binding " + b.name + " of the insert into " + c_.tableText + "\n" + e.text);
      return false;
    }
  }
  // A server error with one of these codes ends the load; with other codes the row at which the
  // execute stopped is rejected and the rest is tried.
  static const std::set<int> kFatal = {54,   900,  904,  911,  913,  932,  942,  1012, 1013, 1031, 1033,
                                       1034, 1089, 1092, 3113, 3114, 3135, 1536, 1653, 1654, 1688, 30036};
  ub4 off = 0;
  // An execute stops at the first bad row, so the loop resumes behind it. With 10 rows and a
  // failure after 3, rows 0 to 2 are counted as loaded, row 3 is rejected and the next execute
  // starts at 4; if that succeeds it adds 6, which makes 9 loaded.
  while (off < nrows) {
    ub4 done = 0;
    if (insert_->execute(nrows, off, &done, e)) {
      loaded_ += nrows - off;
      break;
    }
    loaded_ += done;
    ub4 bad = off + done;
    // An error with no row left to blame cannot be handled as a rejection, and batch_[bad] would
    // lie outside the array.
    if (kFatal.count(e.code) || bad >= nrows) {
      fatal("SQL*Loader-2026: the load was aborted because SQL*Loader cannot continue.\n" + e.text);
      sqltool::OraErr ce;
      db_.commit(ce);  // what was loaded stays, as with the loader
      batch_.clear();
      return false;
    }
    vReject(batch_[bad], "", e.text);
    off = bad + 1;
    // The rows behind the rejected one are not sent any more; those already inserted are still
    // committed below.
    if (stop_) break;
  }
  if (!db_.commit(e)) {
    fatal("SQL*Loader-2026: the load was aborted because the commit failed.\n" + e.text);
    batch_.clear();
    return false;
  }
  if (!p_.direct && !p_.silentFeedback) say("Commit point reached - logical record count %ld\n", read_);
  batch_.clear();
  batchBytes_ = 0;
  // Back to zero, so that one long value does not enlarge the arrays that follow.
  batchMax_.assign(binds_.size(), 0);
  return true;
}

// Reads one data file to its end, or until stop_ is set. Rows may still be waiting in batch_ when
// it returns, so the caller has to flush after the last file.
bool Loader::bLoadFile(size_t fi) {
  const InFile& f = c_.infiles[fi];
  DataBuffer buf;
  size_t start = 0;
  if (f.star) {
    buf.assign(c_.text, c_.dataOffset);
  } else {
    std::string why;
    if (!buf.open(dataPaths_[fi], why)) {
      fatal("SQL*Loader-500: Unable to open file (" + dataPaths_[fi] + ")\nSQL*Loader-553: " + why);
      return false;
    }
    // a UTF-8 byte-order mark at the start of a data file
    if (c_.bom != 0 && buf.size() >= 3 && memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0) start = 3;
  }
  RecordReader rr(buf, f, start);
  for (;;) {
    if (stop_) return true;
    // read_ runs on over all files, so LOAD limits the whole run and not each file. Setting stop_
    // keeps run from opening the next file; the rows already gathered are still sent.
    if (p_.load >= 0 && read_ >= p_.load) {
      stop_ = true;
      return true;
    }
    Record r;
    std::string why;
    RecordReader::Next nx = rr.next(r, why);
    if (nx == RecordReader::kEnd) return true;
    if (nx == RecordReader::kError) {
      fatal("SQL*Loader-510: Physical record in data file (" + (f.star ? c_.path : dataPaths_[fi]) +
            ") cannot be read: " + why);
      return false;
    }
    // Not reset between files, so SKIP also counts over the whole run: with SKIP=5 and a first
    // file of 3 records, the first 2 records of the second file are skipped as well.
    recNo_++;
    if (recNo_ <= p_.skip) {
      skipped_++;
      continue;
    }
    read_++;
    // Counted as read and rejected; the loop goes on because the reader answers kEnd at the next
    // call.
    if (nx == RecordReader::kShort) {
      vRejectRaw(fi, recNo_, r.raw, r.rawN, "", "the last record is incomplete (the file ends inside it)");
      continue;
    }
    if (!bRecord(fi, r)) return false;
  }
}

// Needs c_, dataPaths_ and badPaths_ filled, and shows the parameters after OPTIONS were merged
// in.
void Loader::vLogHead() {
  char when[64];
  strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", localtime(&began_));
  log("SQL*Loader: Release 19.0.0.0.0 - Production (stand-in) on %s\n\n", when);
  log("Control File:   %s\n", c_.path.c_str());
  if (!c_.charset.empty()) log("Character Set %s specified for all input.\n", c_.charset.c_str());
  for (size_t i = 0; i < c_.infiles.size(); i++) {
    const InFile& f = c_.infiles[i];
    log("Data File:      %s\n", f.star ? c_.path.c_str() : dataPaths_[i].c_str());
    log("  Bad File:     %s\n", badPaths_[i].c_str());
    if (f.fmt == RecFormat::kFix) log("  Record format: FIX %ld\n", f.n);
    else if (f.fmt == RecFormat::kVar) log("  Record format: VAR %ld\n", f.n);
    else if (f.str != "\n") log("  Record format: STR with a %zu-byte terminator\n", f.str.size());
  }
  log("Number to load: %s\n", p_.load < 0 ? "ALL" : std::to_string(p_.load).c_str());
  log("Number to skip: %ld\n", p_.skip);
  log("Errors allowed: %ld\n", p_.errors);
  log("Bind array:     %ld rows, maximum of %ld bytes\n", p_.rows > 0 ? p_.rows : 64, p_.bindsize);
  log("Path used:      %s\n\n", p_.direct ? "Direct" : "Conventional");
  log("Table %s%s, loaded from every logical record.\n", c_.tableText.c_str(),
      c_.partition.empty() ? "" : (", partition " + c_.partition).c_str());
  log("Insert option in effect for this table: %s\n", c_.method.c_str());
  if (c_.trailingNullcols) log("TRAILING NULLCOLS option in effect\n");
  log("\n   Column Name                  Datatype\n");
  log("------------------------------ ------------------------------\n");
  for (const Field& f : c_.fields) {
    std::string type = f.lobfile ? (f.lobConstant.empty() ? "LOBFILE (" + f.lobField + ")"
                                                           : "LOBFILE (CONSTANT " + f.lobConstant + ")")
                                 : szTypeName(f.type);
    log("%-30s %s%s\n", f.name.c_str(), type.c_str(), f.filler ? " (FILLER FIELD)" : "");
  }
  log("\n");
}

// The zeros are fixed text: the loader keeps no count of discarded records. The rest comes from
// the counters, so it belongs after the last bFlush.
void Loader::vLogTail() {
  log("\nTable %s:\n", c_.tableText.c_str());
  log("  %ld Row%s successfully loaded.\n", loaded_, loaded_ == 1 ? "" : "s");
  log("  %ld Row%s not loaded due to data errors.\n", rejected_, rejected_ == 1 ? "" : "s");
  log("  0 Rows not loaded because all WHEN clauses were failed.\n");
  log("  %ld Row%s not loaded because all fields were null.\n", allNull_, allNull_ == 1 ? "" : "s");
  if (lobProblems_)
    log("  %ld LOB value%s could not be read and %s loaded empty.\n", lobProblems_, lobProblems_ == 1 ? "" : "s",
        lobProblems_ == 1 ? "was" : "were");
  if (discontinued_) log("\nMAXIMUM ERROR COUNT EXCEEDED - Above statistics reflect partial run.\n");
  log("\nTotal logical records skipped:  %10ld\n", skipped_);
  log("Total logical records read:     %10ld\n", read_);
  log("Total logical records rejected: %10ld\n", rejected_);
  log("Total logical records discarded:%10d\n", 0);
  time_t end = time(nullptr);
  char b1[64], b2[64];
  strftime(b1, sizeof b1, "%a %b %d %H:%M:%S %Y", localtime(&began_));
  strftime(b2, sizeof b2, "%a %b %d %H:%M:%S %Y", localtime(&end));
  log("\nRun began on %s\nRun ended on %s\n", b1, b2);
}

int Loader::run() {
  began_ = time(nullptr);
  // Until the log is open, failures are written to standard error directly, since fatal would have
  // no log to write to.
  if (p_.control.empty()) {
    fprintf(stderr, "SQL*Loader-100: Syntax error on command-line: CONTROL is not given\n");
    return kExitFail;
  }
  std::string ctlPath = sqltool::szWithDefaultExt(p_.control, "ctl");
  std::string text, why;
  if (!sqltool::bReadFile(ctlPath, text, why)) {
    fprintf(stderr, "SQL*Loader-500: Unable to open file (%s)\nSQL*Loader-553: %s\n", ctlPath.c_str(), why.c_str());
    return kExitFail;
  }
  if (!bParseControl(ctlPath, text, c_, why)) {
    fprintf(stderr, "%s\n", why.c_str());
    // the log still records the refusal
    std::string lp = p_.log.empty() ? sqltool::szReplaceExt(ctlPath, "log") : sqltool::szWithDefaultExt(p_.log, "log");
    if (FILE* lf = fopen(lp.c_str(), "w")) {
      fprintf(lf, "SQL*Loader: Release 19.0.0.0.0 - Production (stand-in)\n\nControl File:   %s\n\n%s\n",
              ctlPath.c_str(), why.c_str());
      fclose(lf);
    }
    return kExitFail;
  }
  // Applied only now because OPTIONS is known after the parse, and before any file name is worked
  // out, since it can set LOG, BAD and DATA.
  for (const auto& [k, v] : c_.options)
    if (!bSetParam(k, v, p_, true, why, 0)) {
      fprintf(stderr, "SQL*Loader-350: OPTIONS of %s: %s\n", ctlPath.c_str(), why.c_str());
      return kExitFail;
    }
  // file names: data (.dat), bad (.bad), log (.log)
  if (!p_.data.empty()) {
    c_.infiles[0].star = false;
    c_.infiles[0].name = p_.data;
  }
  for (size_t i = 0; i < c_.infiles.size(); i++) {
    const InFile& f = c_.infiles[i];
    // Data inside the control file counts under the control file's path, so its bad file is named
    // after it: load.ctl gives load.bad.
    std::string dp = f.star ? ctlPath : sqltool::szWithDefaultExt(f.name, "dat");
    dataPaths_.push_back(dp);
    // The bad file named with the INFILE comes first, then the BAD parameter, which applies to the
    // first data file alone; other files derive the name from their data file.
    std::string bp = !f.bad.empty()             ? sqltool::szWithDefaultExt(f.bad, "bad")
                     : i == 0 && !p_.bad.empty() ? sqltool::szWithDefaultExt(p_.bad, "bad")
                                                 : sqltool::szReplaceExt(dp, "bad");
    badPaths_.push_back(bp);
  }
  badFiles_.assign(c_.infiles.size(), nullptr);
  logPath_ = p_.log.empty() ? sqltool::szReplaceExt(ctlPath, "log") : sqltool::szWithDefaultExt(p_.log, "log");
  log_ = fopen(logPath_.c_str(), "w");
  if (!log_) {
    fprintf(stderr, "SQL*Loader-500: Unable to open file (%s)\nSQL*Loader-553: %s\n", logPath_.c_str(),
            strerror(errno));
    return kExitFail;
  }
  if (!p_.silentHeader) {
    char when[64];
    strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", localtime(&began_));
    say("\nSQL*Loader: Release 19.0.0.0.0 - Production (stand-in) on %s\n\n", when);
  }
  vLogHead();
  // every data file must be there before anything is loaded
  bool ok = true;
  for (size_t i = 0; i < c_.infiles.size() && ok; i++)
    if (!c_.infiles[i].star && !sqltool::bFileExists(dataPaths_[i])) {
      fatal("SQL*Loader-500: Unable to open file (" + dataPaths_[i] + ")\nSQL*Loader-553: file not found");
      ok = false;
    }
  // The order matters: bPrepareTable may empty the table, so it runs last, when the logon, the
  // describe and the plan have succeeded. Each step also uses what the one before it set up.
  ok = ok && bConnect() && bDescribe() && bPlan() && bPrepareTable();
  for (size_t i = 0; ok && i < c_.infiles.size() && !stop_; i++) ok = bLoadFile(i);
  // Sends the rows that did not fill an array. After a failure nothing more is sent.
  if (ok) ok = bFlush();
  // Left out when the run failed before any row was loaded or rejected, as there is nothing to
  // count.
  if (!fatalDone_ || loaded_ || rejected_) vLogTail();
  // Buffered output may fail only when the file is closed, so the result is checked here. The log
  // must still be open at this point, because fatal writes to it.
  for (FILE* f : badFiles_)
    if (f && fclose(f) != 0) {
      fatal("SQL*Loader-524: the bad file could not be written");
      ok = false;
    }
  // A failure outranks everything else, even when rows were loaded before it.
  int rc = !ok || fatalDone_                              ? kExitFail
           : rejected_ || allNull_ || lobProblems_ || discontinued_ ? kExitWarn
                                                                    : kExitOk;
  if (rc != kExitFail) {
    if (p_.direct && !p_.silentFeedback) say("\nLoad completed - logical record count %ld.\n", read_);
    say("\nTable %s:\n  %ld Row%s successfully loaded.\n", c_.tableText.c_str(), loaded_, loaded_ == 1 ? "" : "s");
    if (rejected_) say("  %ld Row%s not loaded due to data errors.\n", rejected_, rejected_ == 1 ? "" : "s");
    if (allNull_) say("  %ld Row%s not loaded because all fields were null.\n", allNull_, allNull_ == 1 ? "" : "s");
    if (lobProblems_)
      say("  %ld LOB value%s could not be read and %s loaded empty.\n", lobProblems_, lobProblems_ == 1 ? "" : "s",
          lobProblems_ == 1 ? "was" : "were");
    if (discontinued_) say("\nMAXIMUM ERROR COUNT EXCEEDED - Above statistics reflect partial run.\n");
    say("\nCheck the log file:\n  %s\nfor more information about the load.\n", logPath_.c_str());
  }
  if (fclose(log_) != 0) {
    fprintf(stderr, "SQL*Loader-524: the log file %s could not be written\n", logPath_.c_str());
    rc = kExitFail;
  }
  log_ = nullptr;
  // The statement was made on db_, so it goes before the session is closed.
  insert_.reset();
  db_.disconnect();
  return rc;
}

void vUsage() {
  printf(
      "\nSQL*Loader: Release 19.0.0.0.0 - Production (stand-in)\n\n"
      "Usage: SQLLDR keyword=value [,keyword=value,...]\n\n"
      "Valid Keywords:\n\n"
      "    userid -- ORACLE username/password\n"
      "   control -- control file name\n"
      "       log -- log file name\n"
      "       bad -- bad file name\n"
      "      data -- data file name\n"
      "      skip -- number of logical records to skip    (Default 0)\n"
      "      load -- number of logical records to load    (Default all)\n"
      "    errors -- number of errors to allow            (Default 50)\n"
      "      rows -- number of rows in conventional path bind array or between direct path data saves\n"
      "  bindsize -- size of conventional path bind array in bytes  (Default 256000)\n"
      "    silent -- suppress messages during run (header,feedback,errors,discards,partitions)\n"
      "    direct -- use direct path                      (Default FALSE)\n"
      "   parfile -- parameter file: name of file that contains parameter specifications\n"
      "  readsize -- size of read buffer                  (Default 1048576)\n\n"
      "PLEASE NOTE: Command-line parameters may be specified either by\n"
      "position or by keywords.\n");
}

}  // namespace
}  // namespace sqlldr

int main(int argc, char** argv) {
  if (argc < 2) {
    sqlldr::vUsage();
    return sqlldr::kExitFail;
  }
  sqlldr::Params p;
  std::string why;
  if (!sqlldr::bParseArgs(argc, argv, p, why)) {
    fprintf(stderr, "%s\n", why.c_str());
    return sqlldr::kExitFail;
  }
  // The Loader refers to p and does not copy it, so p has to be declared before it and live as
  // long.
  sqlldr::Loader l(p);
  return l.run();
}
