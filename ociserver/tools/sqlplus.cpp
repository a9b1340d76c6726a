/*
** sqlplus: the stand-in SQL client of the load side (test and demo
** infrastructure). It runs the load side's scripts through the client
** library's call interface:
**   sqlplus [-S] [-L] [/nolog | user/password@alias [as sysdba]] [@script [args]]
** then, when no EXIT ended the run, the commands on standard input.
**
** Commands: CONNECT, DISCONNECT, @file and @@file (also START; ".sql" by
** default; @@ from the calling script's folder), SET (the options of the
** table below), SPOOL, PROMPT, REM, TIMING START/STOP, WHENEVER SQLERROR /
** OSERROR EXIT|CONTINUE, DEFINE, UNDEFINE, ACCEPT, EXECUTE, EXIT/QUIT, and
** "&name" substitution. SQL statements end with ";" or a "/" line, PL/SQL
** blocks (BEGIN, DECLARE, CREATE PROCEDURE ...) with a "/" line; they go to
** the server as written, and a query's rows are printed. A "." line ends a
** statement's input without running it (the lines after it are commands),
** a line beginning with "#" inside a statement runs as a command at once.
**
** Exit codes: EXIT's (SUCCESS 0, FAILURE 1, WARNING 2, n or SQL.SQLCODE
** modulo 256; an error code that is a multiple of 256 gives 1, so a failure
** never reads as success); 0 at the end of the input. A command it does
** not know, a SET option it does not know, a script it cannot open or an
** ACCEPT without input end the run with a message and 1 (or WHENEVER
** OSERROR's code), never silently.
*/
#include "ociserver/tools/toolDb.h"
#include "ociserver/tools/toolText.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

namespace sqlplus {
namespace {

using sqltool::szTrim;
using sqltool::szUpper;

// The values iExitValue gives for the words FAILURE and WARNING; success is a plain 0.
constexpr int kFailure = 1, kWarning = 2;

// One source of command lines: a script or standard input.
struct Source {
  // bPushScript reads the whole script into this before its first line runs, so a file rewritten
  // meanwhile does not change the run. It stays empty for standard input, which is read line by
  // line.
  std::vector<std::string> lines;
  // Index of the next line to hand out. Once it equals lines.size(), the next bNextLine call takes
  // this source off the stack.
  size_t next = 0;
  std::string path;  // "" for standard input
  // args[0] is &1: bSubstitute subtracts 1 from the number.
  std::vector<std::string> args;  // &1, &2 ...
  bool stdinput = false;
};

// What WHENEVER SQLERROR / OSERROR says.
struct OnError {
  // The starting state is CONTINUE NONE: an error is printed and the run goes on with the
  // transaction untouched.
  bool exit = false;
  std::string code = "FAILURE";  // EXIT's value
  std::string tx = "NONE";        // COMMIT, ROLLBACK, NONE
};

// The interpreter. A stack of sources feeds lines to vCommand, which hands each one to a command's
// method or to vSqlBuffer. The end of the run travels through exiting_, not through return values:
// vExit sets it, and the reading loops in run and vSqlBuffer stop on it. A method that calls
// vRefuse, vOsError or vExit must therefore return soon after and start nothing new.
class Plus {
 public:
  int run(int argc, char** argv);

 private:
  // output
  void out(const std::string& s);
  void outLine(const std::string& s) { out(s + "\n"); }
  // True while the innermost source is a script. Echo, TERMOUT OFF and the folder rule of @@ apply
  // only then.
  bool bScript() const { return !sources_.empty() && !sources_.back().stdinput; }
  // input
  bool bNextLine(std::string& line);
  // False means that a value was missing and vRefuse has already ended the run, so the caller just
  // returns.
  bool bSubstitute(std::string& line);
  bool bReadInput(const std::string& prompt, std::string& value);
  // commands
  void vCommand(const std::string& line);
  void vSqlBuffer(const std::string& first, bool plsql);
  void vRunSql(const std::string& sql, bool plsql);
  void vSqlError(const sqltool::OraErr& e);
  void vOsError(const std::string& msg);
  void vRefuse(const std::string& msg);
  void vExit(const std::string& code, const std::string& tx);
  void vConnect(const std::string& args);
  void vSet(const std::string& args);
  void vSpool(const std::string& args);
  void vTiming(const std::string& args);
  void vWhenever(const std::string& args);
  void vDefine(const std::string& args);
  void vAccept(const std::string& args);
  void vColumn(const std::string& args);
  void vShow(const std::string& args);
  bool bContinued(std::string& line);
  bool bPushScript(const std::string& spec, bool relative);
  void vFeedback(const std::string& sql, bool plsql, ub4 rows);
  void vElapsed(const timeval& from);
  int iExitValue(const std::string& code);

  sqltool::Db db_;
  // Works as a stack: back() is the source being read, and a script called by another one lies
  // above it until its lines are used up.
  std::vector<Source> sources_;
  // Keys are in upper case. Each method that stores, looks up or erases a name raises it first,
  // which makes the names case-insensitive.
  std::map<std::string, std::string> defines_;
  OnError sqlErr_, osErr_;
  bool silent_ = false;
  bool echo_ = false, termout_ = true, feedback_ = true, timing_ = false, heading_ = true, autocommit_ = false;
  // With define_ off bSubstitute leaves lines alone, and that includes &1, &2 and the other script
  // arguments.
  bool define_ = true, sqlBlankLines_ = false;
  char defineChar_ = '&';
  char concatChar_ = '.';  // ends a substitution variable's name; 0: SET CONCAT OFF
  char escapeChar_ = 0;    // SET ESCAPE: the character before a literal '&'; 0: off
  std::string sqlprompt_ = "SQL> ", colsep_ = " ", nullText_;
  // Only compared with 0: output is not cut into pages, but a page size of 0 leaves out the
  // headings.
  long pagesize_ = 14;
  // Open while spooling, otherwise null. out() writes to it whenever it is set, so it must be
  // nulled as soon as the file is closed.
  FILE* spool_ = nullptr;
  std::string spoolPath_;
  // A stack of start times: TIMING STOP reports and removes the newest one.
  std::vector<timeval> timers_;
  // What a "/" line runs again: the last statement sent, or one whose input was ended by ".". Its
  // "&" names are already replaced, so a rerun does not ask for them again.
  std::string lastSql_;
  bool lastPlsql_ = false;
  // The code of the last failed statement, read by EXIT SQL.SQLCODE. It stays until a statement
  // succeeds.
  int lastCode_ = 0;
  bool exiting_ = false;
  int exitCode_ = 0;
};

/*------------------------------------------------------------------------
** Output and input
*/
void Plus::out(const std::string& s) {
  // TERMOUT OFF silences the screen only for scripts; what is typed on standard input still shows
  // its output. The spool file gets the text in both cases.
  if (termout_ || !bScript()) {
    fwrite(s.data(), 1, s.size(), stdout);
    fflush(stdout);
  }
  if (spool_) fwrite(s.data(), 1, s.size(), spool_);
}

// Callers do not see the change from one source to the next: when a script is used up, its
// caller's next line comes back from the same call.
bool Plus::bNextLine(std::string& line) {
  while (!sources_.empty()) {
    Source& s = sources_.back();
    if (s.stdinput) {
      if (!std::getline(std::cin, line)) {
        // pop_back ends the life of the object s refers to, so the loop starts over at once and
        // takes the new top of the stack.
        sources_.pop_back();
        continue;
      }
    } else {
      if (s.next >= s.lines.size()) {
        // A used-up script leaves the stack only when the next line is asked for. While its last
        // line runs it is still on top, so &1 and @@ in that line still find its arguments and
        // folder.
        sources_.pop_back();
        continue;
      }
      line = s.lines[s.next++];
    }
    // getline removes only the newline; a file with CRLF line ends would otherwise leave a "\r" in
    // the statements and names.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  return false;
}

// Reads standard input even while a script runs, so the answers to ACCEPT and "&name" are taken
// from the same stream that later supplies commands. The prompt bypasses out(): TERMOUT OFF does
// not hide it and the spool file does not get it.
bool Plus::bReadInput(const std::string& prompt, std::string& value) {
  if (!prompt.empty()) {
    fputs(prompt.c_str(), stdout);
    fflush(stdout);
  }
  if (!std::getline(std::cin, value)) return false;
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return true;
}

// "&name", "&&name" and "&1": the defined value, or asked for.
bool Plus::bSubstitute(std::string& line) {
  // The line is built anew in outText and replaced only at the end, so a caller whose substitution
  // fails still holds the text as it was.
  if (!define_ || line.find(defineChar_) == std::string::npos) return true;
  std::string outText;
  size_t i = 0;
  while (i < line.size()) {
    if (escapeChar_ && line[i] == escapeChar_ && i + 1 < line.size() && line[i + 1] == defineChar_) {
      outText += defineChar_;  // "\&": the character itself, the escape goes
      i += 2;
      continue;
    }
    if (line[i] != defineChar_) {
      outText += line[i++];
      continue;
    }
    size_t j = i + 1;
    // "&&name" stores the answer in defines_, so later uses do not ask again; a single "&name"
    // that is not defined asks each time.
    bool keep = j < line.size() && line[j] == defineChar_;
    if (keep) j++;
    size_t b = j;
    while (j < line.size() && (isalnum((unsigned char)line[j]) || line[j] == '_' || line[j] == '$' || line[j] == '#'))
      j++;
    // No name follows, so only this one character is copied and the scan goes on right behind it.
    // In "a && b" both characters are copied this way, one per round, and the text stays as it is.
    if (j == b) {  // a lone '&'
      outText += line[i++];
      continue;
    }
    std::string name = szUpper(line.substr(b, j - b));
    // The dot is swallowed. With x defined as run, "&x.1" gives "run1" and "&x..sql" gives
    // "run.sql".
    if (concatChar_ && j < line.size() && line[j] == concatChar_) j++;  // "&x." ends the name
    std::string value;
    // A name made of digits means an argument of the innermost script. If that script was called
    // with fewer arguments, the number is looked up in defines_ like other names and then asked
    // for.
    bool numbered = name.find_first_not_of("0123456789") == std::string::npos;
    auto it = defines_.find(name);
    if (numbered && !sources_.empty() && (size_t)atoi(name.c_str()) >= 1 &&
        (size_t)atoi(name.c_str()) <= sources_.back().args.size()) {
      value = sources_.back().args[(size_t)atoi(name.c_str()) - 1];
    } else if (it != defines_.end()) {
      value = it->second;
    } else {
      if (!bReadInput("Enter value for " + sqltool::szLower(name) + ": ", value)) {
        vRefuse("SP2-0546: no value for the substitution variable " + name + " (end of input)");
        return false;
      }
      if (keep) defines_[name] = value;
    }
    // The value goes straight to the output and the scan continues behind the name, so a "&"
    // inside a value is not replaced in turn.
    outText += value;
    i = j;
  }
  line = outText;
  return true;
}

/*------------------------------------------------------------------------
** Errors and exit
*/
int Plus::iExitValue(const std::string& codeIn) {
  // The fixed words are tried first, then SQL.SQLCODE, then a number, and last the defined
  // variables. A variable named SUCCESS, for example, is never reached.
  std::string code = szUpper(codeIn);
  if (code.empty() || code == "SUCCESS") return 0;
  if (code == "FAILURE") return kFailure;
  if (code == "WARNING") return kWarning;
  long v = 0;
  if (code == "SQL.SQLCODE") {
    v = lastCode_;
  } else if (code.find_first_not_of("0123456789") == std::string::npos) {
    v = atol(code.c_str());
    // A number written in the script is taken modulo 256 as it stands, so EXIT 256 gives 0. The
    // rule for multiples of 256 further down is for SQL.SQLCODE and variables.
    return (int)(v & 0xFF);
  } else {
    auto it = defines_.find(code);
    // A variable counts only when it holds digits and minus signs; an undefined, empty or
    // non-numeric one gives FAILURE, so a mistyped name does not read as success.
    if (it == defines_.end() || szTrim(it->second).find_first_not_of("-0123456789") != std::string::npos ||
        szTrim(it->second).empty())
      return kFailure;
    v = atol(szTrim(it->second).c_str());
  }
  // an error's code that is a multiple of 256 would read as success
  if (v != 0 && (v & 0xFF) == 0) return kFailure;
  return (int)(v & 0xFF);
}

// Finishes the transaction, closes the connection and marks the run as ended; it does not stop the
// process, so control returns to the caller. Every tx word other than ROLLBACK and NONE commits.
void Plus::vExit(const std::string& code, const std::string& tx) {
  sqltool::OraErr e;
  if (db_.connected()) {
    if (szUpper(tx) == "ROLLBACK") db_.rollback(e);
    else if (szUpper(tx) != "NONE") db_.commit(e);
    if (!silent_) outLine("Disconnected from the stand-in database");
    db_.disconnect();
  }
  exitCode_ = iExitValue(code);
  exiting_ = true;
}

void Plus::vSqlError(const sqltool::OraErr& e) {
  // Must be set before vExit, which reads it for SQL.SQLCODE. An error without a code counts as 1,
  // so that such an exit is not taken for success.
  lastCode_ = e.code ? e.code : 1;
  outLine("ERROR at line 1:");
  outLine(e.text);
  outLine("");
  // With CONTINUE the run goes on, and the transaction word is applied here to the work done so
  // far. With EXIT, vExit applies it before it disconnects.
  if (sqlErr_.exit) {
    vExit(sqlErr_.code, sqlErr_.tx);
  } else if (db_.connected()) {
    sqltool::OraErr ce;
    if (szUpper(sqlErr_.tx) == "COMMIT") db_.commit(ce);
    else if (szUpper(sqlErr_.tx) == "ROLLBACK") db_.rollback(ce);
  }
}

// Ends the run under both settings. WHENEVER OSERROR EXIT supplies the code and the transaction
// word; otherwise it is FAILURE with NONE, so no commit or rollback is sent before the disconnect.
void Plus::vOsError(const std::string& msg) {
  outLine(msg);
  if (!osErr_.exit) fprintf(stderr, "sqlplus: %s\n", msg.c_str());
  vExit(osErr_.exit ? osErr_.code : "FAILURE", osErr_.exit ? osErr_.tx : "NONE");
}

// What this program does not do ends the run: a skipped command is never a
// success.
void Plus::vRefuse(const std::string& msg) {
  // The message also goes to stderr because a script under TERMOUT OFF would hide the first copy.
  // Work not yet committed is rolled back, since the script did not get to its own decision.
  outLine(msg);
  fprintf(stderr, "sqlplus: %s\n", msg.c_str());
  vExit("FAILURE", "ROLLBACK");
}

/*------------------------------------------------------------------------
** Words
*/
// The words of a command's arguments: blanks separate, quotes keep.
std::vector<std::string> vWords(const std::string& s) {
  // A quote opens a quoted word only at the word's start; inside a word it is an ordinary
  // character. A doubled quote stands for one, so 'it''s' gives it's, and a quote that is never
  // closed takes the rest of the text. Text right behind a closing quote begins a new word.
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && sqltool::bSpace((unsigned char)s[i])) i++;
    if (i >= s.size()) break;
    std::string word;
    if (s[i] == '\'' || s[i] == '"') {
      char q = s[i++];
      while (i < s.size()) {
        if (s[i] == q) {
          if (i + 1 < s.size() && s[i + 1] == q) {
            word += q;
            i += 2;
            continue;
          }
          i++;
          break;
        }
        word += s[i++];
      }
      w.push_back("\x01" + word);  // marks a quoted word
      continue;
    }
    while (i < s.size() && !sqltool::bSpace((unsigned char)s[i])) word += s[i++];
    w.push_back(word);
  }
  return w;
}

// Removes blanks only, not tabs: it is there for the padding of output rows and for the blank
// before a continuation "-".
std::string szTrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') e--;
  return s.substr(0, e);
}

// The mark lets callers tell a keyword from a quoted text with the same letters: SPOOL off ends
// spooling, SPOOL "off" names a file. Words from vWords must pass through szWord before they are
// printed, compared or stored.
bool bQuoted(const std::string& w) { return !w.empty() && w[0] == '\x01'; }
std::string szWord(const std::string& w) { return bQuoted(w) ? w.substr(1) : w; }

// Whether word is the command name or one of its abbreviations (at least
// min characters).
bool bAbbrev(const std::string& word, const char* name, size_t min) {
  // With CONNECT and min 4, "conn" and "connect" match, "con" is too short and "connects" too
  // long.
  std::string u = szUpper(word);
  return u.size() >= min && u.size() <= strlen(name) && strncmp(u.c_str(), name, u.size()) == 0;
}

// The first word of a line and the rest.
void vSplitFirst(const std::string& line, std::string& first, std::string& rest) {
  // The first word also ends at ";" or "(", and that character stays in rest: "COMMIT;" gives
  // "COMMIT" and ";", "SELECT(1)" gives "SELECT" and "(1)".
  std::string t = szTrim(line);
  size_t i = 0;
  while (i < t.size() && !sqltool::bSpace((unsigned char)t[i]) && t[i] != ';' && t[i] != '(') i++;
  first = t.substr(0, i);
  rest = szTrim(t.substr(i));
}

// SQL statement words; "SET" only with TRANSACTION, ROLE or CONSTRAINT(S).
bool bSqlStart(const std::string& first, const std::string& rest) {
  static const char* verbs[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "CREATE", "DROP", "ALTER",
                                "TRUNCATE", "GRANT", "REVOKE", "COMMENT", "LOCK", "COMMIT", "ROLLBACK",
                                "SAVEPOINT", "ANALYZE", "AUDIT", "NOAUDIT", "RENAME", "WITH", "CALL", "EXPLAIN",
                                "PURGE", "FLASHBACK"};
  std::string u = szUpper(first);
  for (const char* v : verbs)
    if (u == v) return true;
  // SET is both an SQL verb and a command of this program; the next word decides. SET ROLE goes to
  // the server, SET ECHO to vSet.
  if (u == "SET") {
    std::string r = szUpper(rest);
    return r.rfind("TRANSACTION", 0) == 0 || r.rfind("ROLE", 0) == 0 || r.rfind("CONSTRAINT", 0) == 0;
  }
  return false;
}

// PL/SQL: BEGIN, DECLARE, and CREATE [OR REPLACE] of stored code.
bool bPlsqlStart(const std::string& line) {
  std::vector<std::string> w;
  for (const std::string& x : vWords(szUpper(line))) {
    // Cutting at ";" or "(" lets a word such as "BEGIN;" still be recognised. Six words are
    // enough, because the longest accepted beginning, CREATE OR REPLACE EDITIONABLE and a kind,
    // has five.
    std::string s = szWord(x);
    size_t semi = s.find_first_of(";(");
    w.push_back(semi == std::string::npos ? s : s.substr(0, semi));
    if (w.size() == 6) break;
  }
  if (w.empty()) return false;
  if (w[0] == "BEGIN" || w[0] == "DECLARE") return true;
  if (w[0] != "CREATE") return false;
  // Steps over the optional words, so that w[i] is the kind of object. A CREATE of some other
  // kind, such as TABLE, is plain SQL and ends with ";".
  size_t i = 1;
  if (i + 1 < w.size() && w[i] == "OR" && w[i + 1] == "REPLACE") i += 2;
  if (i < w.size() && (w[i] == "EDITIONABLE" || w[i] == "NONEDITIONABLE")) i++;
  if (i >= w.size()) return false;
  static const char* kinds[] = {"PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER", "TYPE", "LIBRARY", "JAVA"};
  for (const char* k : kinds)
    if (w[i] == k) return true;
  return false;
}

/*------------------------------------------------------------------------
** SQL
*/
void Plus::vFeedback(const std::string& sql, bool plsql, ub4 rows) {
  // The message is worked out from the statement's own words; the server supplies only the row
  // count.
  if (!feedback_) return;
  if (plsql) {
    std::vector<std::string> w = vWords(szUpper(sql));
    if (!w.empty() && szWord(w[0]) == "CREATE") {
      // For "CREATE OR REPLACE PACKAGE BODY p", i moves from 1 to 3, the kind is PACKAGE and the
      // next word is BODY, which gives "Package body created."
      size_t i = 1;
      if (i + 1 < w.size() && szWord(w[i]) == "OR") i += 2;
      std::string kind = i < w.size() ? szWord(w[i]) : "OBJECT";
      bool body = i + 1 < w.size() && szWord(w[i + 1]) == "BODY";
      std::string k = kind.substr(0, 1) + sqltool::szLower(kind.substr(1));
      outLine("\n" + k + (body ? " body" : "") + " created.");
    } else {
      outLine("\nPL/SQL procedure successfully completed.");
    }
    return;
  }
  std::vector<std::string> w;
  for (const std::string& x : vWords(szUpper(sql))) w.push_back(szWord(x));
  std::string v = w.empty() ? "" : w[0];
  // Only a count of exactly 1 takes the singular: "1 row created.", but "0 rows created."
  auto plural = [&](const char* what) {
    outLine("\n" + std::to_string(rows) + (rows == 1 ? " row " : " rows ") + what + ".");
  };
  // Returns the kind with only its first letter in upper case: "CREATE UNIQUE INDEX i" skips
  // UNIQUE and gives "Index". When nothing but skipped words is left, it gives "Statement".
  auto object = [&](size_t from) {
    // the object word after CREATE/DROP/ALTER, past OR REPLACE, UNIQUE ...
    static const char* skip[] = {"OR", "REPLACE", "UNIQUE", "BITMAP", "PUBLIC", "GLOBAL", "TEMPORARY", "FORCE",
                                 "NOFORCE", "EDITIONABLE", "NONEDITIONABLE"};
    size_t i = from;
    for (; i < w.size(); i++) {
      bool s = false;
      for (const char* k : skip) s = s || w[i] == k;
      if (!s) break;
    }
    if (i >= w.size()) return std::string("Statement");
    std::string o = w[i];
    // These kinds take two words, as in "Materialized view" or "Database link". DATABASE without
    // LINK stays one word, as in ALTER DATABASE.
    if (o == "MATERIALIZED" || (o == "DATABASE" && i + 1 < w.size() && w[i + 1] == "LINK")) {
      std::string two = o + " " + (i + 1 < w.size() ? w[i + 1] : "");
      return two.substr(0, 1) + sqltool::szLower(two.substr(1));
    }
    return o.substr(0, 1) + sqltool::szLower(o.substr(1));
  };
  if (v == "INSERT") plural("created");
  else if (v == "UPDATE") plural("updated");
  else if (v == "DELETE") plural("deleted");
  else if (v == "MERGE") plural("merged");
  else if (v == "CREATE") outLine("\n" + object(1) + " created.");
  else if (v == "DROP") outLine("\n" + object(1) + " dropped.");
  else if (v == "ALTER") outLine("\n" + object(1) + " altered.");
  else if (v == "TRUNCATE") outLine("\n" + object(1) + " truncated.");
  else if (v == "GRANT") outLine("\nGrant succeeded.");
  else if (v == "REVOKE") outLine("\nRevoke succeeded.");
  else if (v == "COMMENT") outLine("\nComment created.");
  else if (v == "COMMIT") outLine("\nCommit complete.");
  else if (v == "ROLLBACK") outLine("\nRollback complete.");
  else if (v == "SAVEPOINT") outLine("\nSavepoint created.");
  else if (v == "LOCK") outLine("\nTable(s) Locked.");
  else if (v == "RENAME") outLine("\nTable renamed.");
  else if (v == "ANALYZE") outLine("\nTable analyzed.");
  else if (v == "SET") outLine("\nTransaction set.");
  else outLine("\nStatement processed.");
}

void Plus::vElapsed(const timeval& from) {
  timeval now;
  gettimeofday(&now, nullptr);
  // Hundredths of a second. The second term may be negative: from 1.90 s to 2.10 s it is 100 - 80
  // = 20. A value of 372345 prints as 01:02:03.45.
  long cs = (now.tv_sec - from.tv_sec) * 100 + (now.tv_usec - from.tv_usec) / 10000;
  // gettimeofday follows the system clock, which may be set back between the two readings.
  if (cs < 0) cs = 0;
  char buf[64];
  snprintf(buf, sizeof buf, "Elapsed: %02ld:%02ld:%02ld.%02ld", cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
  outLine(buf);
}

void Plus::vRunSql(const std::string& sql, bool plsql) {
  // Without a connection the run ends here, instead of passing over the statement and going on.
  if (!db_.connected()) {
    vRefuse("SP2-0640: Not connected: the statement was not run");
    return;
  }
  // Stored before the statement runs, so "/" can repeat one that failed. For "/" itself sql refers
  // to lastSql_, so nothing below may change lastSql_ while sql is still in use.
  lastSql_ = sql;
  lastPlsql_ = plsql;
  timeval began;
  gettimeofday(&began, nullptr);
  sqltool::OraErr e;
  std::string first, rest;
  vSplitFirst(sql, first, rest);
  std::string u = szUpper(first);
  // Only SELECT and WITH take the path that fetches and prints rows; everything else goes through
  // exec and reports a row count.
  if (!plsql && (u == "SELECT" || u == "WITH")) {
    std::vector<sqltool::ColInfo> cols;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!db_.query(sql, cols, rows, e)) {
      vSqlError(e);
      return;
    }
    // each column as wide as its name or its longest value
    std::vector<size_t> width(cols.size());
    // Needs the complete result in memory, because the widest value may be in the last row. A
    // column ID with the values 7 and 1234 gets width 4; a null counts with the length of the SET
    // NULL text.
    for (size_t c = 0; c < cols.size(); c++) {
      width[c] = cols[c].name.size();
      for (const auto& r : rows) width[c] = std::max(width[c], r[c] ? r[c]->size() : nullText_.size());
    }
    // The comparison comes first because the sizes are unsigned: a value longer than w would
    // otherwise ask for a huge number of blanks.
    auto pad = [](const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); };
    if (!rows.empty()) {
      std::string text = "\n";
      // The headings appear once, above the first row, and a query without rows prints none.
      if (heading_ && pagesize_ > 0) {
        std::string h, d;
        for (size_t c = 0; c < cols.size(); c++) {
          h += (c ? colsep_ : "") + pad(cols[c].name, width[c]);
          d += (c ? colsep_ : "") + std::string(width[c], '-');
        }
        text += szTrimRight(h) + "\n" + d + "\n";
      }
      for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < cols.size(); c++) line += (c ? colsep_ : "") + pad(r[c] ? *r[c] : nullText_, width[c]);
        text += szTrimRight(line) + "\n";
      }
      out(text);
    }
    if (feedback_) {
      if (rows.empty()) outLine("\nno rows selected");
      else outLine("\n" + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + " selected.");
    }
  } else {
    ub4 n = 0;
    if (!db_.exec(sql, e, &n)) {
      vSqlError(e);
      return;
    }
    vFeedback(sql, plsql, n);
    // Only these four verbs are committed automatically, not a PL/SQL block. The feedback is
    // already printed by then; a failing commit is then reported like an error of the statement.
    if (autocommit_ && !plsql && (u == "INSERT" || u == "UPDATE" || u == "DELETE" || u == "MERGE")) {
      if (!db_.commit(e)) {
        vSqlError(e);
        return;
      }
    }
  }
  // Reached only on success, since each error path above returns. A failed statement therefore
  // keeps its code for SQL.SQLCODE and prints no elapsed time.
  lastCode_ = 0;
  if (timing_) vElapsed(began);
}

// Collects a statement from its first line on, and runs it at its end: ";"
// at the end of a line (SQL), or a line holding only "/". A line holding
// only "." ends the input without running it; a line beginning with "#"
// runs as a command at once and is not part of the statement.
void Plus::vSqlBuffer(const std::string& firstLine, bool plsql) {
  // The first line has already been through vCommand's substitution, so it is not substituted
  // again here.
  std::string buf = firstLine;
  // Looks only at the last character that is not blank, so a ";" followed by a comment does not
  // end the statement. In PL/SQL a ";" ends just one inner statement and is not looked at.
  auto ends = [&](const std::string& l) {
    std::string t = szTrim(l);
    return !plsql && !t.empty() && t.back() == ';';
  };
  if (ends(firstLine)) {
    std::string t = szTrim(buf);
    // The ";" only tells this program where the statement ends; it is not sent to the server.
    vRunSql(t.substr(0, t.size() - 1), false);
    return;
  }
  // The first line counts as 1 and was echoed by vCommand behind the prompt, so the numbers shown
  // here begin with 2.
  int lineNo = 1;
  std::string line;
  while (!exiting_) {
    if (!bNextLine(line)) {
      vRefuse("SP2-0042: the statement starting \"" + szTrim(firstLine).substr(0, 60) +
              "\" is not ended by \";\" or \"/\" before the end of the input, and was not run");
      return;
    }
    lineNo++;
    if (echo_ && bScript()) {
      char num[16];
      snprintf(num, sizeof num, "%3d  ", lineNo);
      out(num + line + "\n");
    }
    std::string t = szTrim(line);
    // Tested before the substitution, because vCommand does its own for this line; otherwise a
    // "&name" would be replaced twice.
    if (!t.empty() && t[0] == '#') {
      // a line that starts with the command prefix runs as a command at
      // once and does not join the statement
      vCommand(t.substr(1));
      // The command may have been an EXIT or may have been refused; the statement collected so far
      // is then dropped.
      if (exiting_) return;
      continue;
    }
    if (t == "/") {
      std::string sql = buf;
      if (!plsql) {
        std::string s = szTrim(sql);
        if (!s.empty() && s.back() == ';') s.pop_back();
        sql = s;
      }
      // A PL/SQL block is sent with its closing ";", which belongs to the language, while plain
      // SQL goes without one.
      vRunSql(sql, plsql);
      return;
    }
    if (t == ".") {
      // the input of the statement ends here: it stays in the buffer (a
      // later "/" runs it) and the lines after it are commands again
      lastSql_ = plsql ? buf : szTrim(buf);
      lastPlsql_ = plsql;
      return;
    }
    // Blank lines are allowed inside PL/SQL. Within SQL they end the run unless SET SQLBLANKLINES
    // is ON, so a forgotten ";" does not swallow the commands that follow.
    if (t.empty() && !plsql && !sqlBlankLines_) {
      vRefuse("SP2-0042: the statement starting \"" + szTrim(firstLine).substr(0, 60) +
              "\" is ended by a blank line without \";\" or \"/\", and was not run");
      return;
    }
    if (!bSubstitute(line)) return;
    // The line breaks are kept, so a "--" comment still ends with its own line instead of hiding
    // the rest of the statement.
    buf += "\n" + line;
    // Tested after the substitution, so a variable whose value ends in ";" can end the statement.
    // The "/", "." and "#" lines are recognised in the text as it was read.
    if (ends(line)) {
      std::string s = szTrim(buf);
      vRunSql(s.substr(0, s.size() - 1), false);
      return;
    }
  }
}

/*------------------------------------------------------------------------
** SQL*Plus commands
*/
void Plus::vConnect(const std::string& args) {
  std::string text = szTrim(args);
  if (!text.empty() && text.back() == ';') text.pop_back();
  if (text.empty()) {
    if (!bReadInput("Enter user-name: ", text)) {
      vRefuse("SP2-0306: no user name for CONNECT (end of input)");
      return;
    }
  }
  sqltool::ConnectSpec cs;
  std::string why;
  if (!sqltool::bParseConnect(text, cs, why)) {
    vRefuse("SP2-0306: Invalid option for CONNECT: " + why);
    return;
  }
  // Asks for a password only when the text had none and the logon is not an external one.
  if (!cs.hasPassword && !cs.external) {
    if (!bReadInput("Enter password: ", cs.password)) {
      vRefuse("SP2-0306: no password for CONNECT (end of input)");
      return;
    }
  }
  // The old session is closed only now, after the arguments have been accepted: a refusal above
  // still finds it open and rolls its work back, while a valid CONNECT commits it.
  if (db_.connected()) {
    sqltool::OraErr ce;
    db_.commit(ce);
    db_.disconnect();
  }
  sqltool::OraErr e;
  if (!db_.connect(cs, e)) {
    outLine("ERROR:");
    outLine(e.text);
    outLine("");
    // Without WHENEVER SQLERROR EXIT a failed logon is only reported and the run goes on. There is
    // no transaction to finish, hence "NONE".
    if (sqlErr_.exit) {
      lastCode_ = e.code ? e.code : 1;
      vExit(sqlErr_.code, "NONE");
    }
    return;
  }
  if (!silent_) outLine("Connected.");
}

// The SET options this program knows: a name, its shortest abbreviation,
// and what it takes.
enum SetKind { kOnOff, kNumber, kText, kFeedback, kDefine, kServerOutput, kConcat, kEscape };
// min is the number of letters that must be given; kind selects the branch in vSet that checks and
// stores the value.
struct SetOption {
  const char* name;
  size_t min;
  SetKind kind;
};
// The minimum lengths keep the names apart, and vSet relies on that because it takes the last
// entry that matches. "LONG" fits only LONG, as LONGCHUNKSIZE needs 5 letters, and "LONGC" fits
// only LONGCHUNKSIZE. Check a new entry against the others.
const SetOption kSetOptions[] = {
    {"ECHO", 4, kOnOff},      {"TERMOUT", 4, kOnOff},        {"VERIFY", 3, kOnOff},
    {"TRIMSPOOL", 5, kOnOff}, {"TRIMOUT", 5, kOnOff},        {"TAB", 3, kOnOff},
    {"HEADING", 3, kOnOff},   {"TIMING", 4, kOnOff},         {"AUTOCOMMIT", 4, kOnOff},
    {"WRAP", 3, kOnOff},      {"SQLBLANKLINES", 5, kOnOff},  {"SHOWMODE", 4, kOnOff},
    {"FEEDBACK", 4, kFeedback}, {"DEFINE", 3, kDefine},      {"LINESIZE", 3, kNumber},
    {"PAGESIZE", 5, kNumber}, {"LONG", 4, kNumber},          {"LONGCHUNKSIZE", 5, kNumber},
    {"ARRAYSIZE", 5, kNumber}, {"NUMWIDTH", 3, kNumber},     {"NEWPAGE", 4, kNumber},
    {"SQLPROMPT", 4, kText},  {"COLSEP", 4, kText},          {"NULL", 4, kText},
    {"SERVEROUTPUT", 9, kServerOutput}, {"CONCAT", 3, kConcat},  {"ESCAPE", 3, kEscape},
};

void Plus::vSet(const std::string& args) {
  // One line may set several options in pairs, as in "SET ECHO OFF PAGESIZE 0". They take effect
  // from left to right.
  std::vector<std::string> w = vWords(args);
  if (w.empty()) {
    vRefuse("SP2-0265: SET needs an option");
    return;
  }
  for (size_t i = 0; i < w.size(); i++) {
    const SetOption* opt = nullptr;
    for (const SetOption& o : kSetOptions)
      if (!bQuoted(w[i]) && bAbbrev(w[i], o.name, o.min)) opt = &o;
    if (!opt) {
      vRefuse("SP2-0158: unknown SET option \"" + szWord(w[i]) + "\"");
      return;
    }
    if (i + 1 >= w.size()) {
      vRefuse(std::string("SP2-0265: ") + opt->name + " needs a value");
      return;
    }
    // Moves i onto the value, so the loop's own step then lands on the next option.
    std::string value = szWord(w[++i]);
    std::string uv = szUpper(value);
    bool on = uv == "ON", off = uv == "OFF";
    auto bad = [&]() { vRefuse(std::string("SP2-0268: ") + opt->name + " option not a valid value: " + value); };
    switch (opt->kind) {
      case kOnOff: {
        if (!on && !off) {
          // AUTOCOMMIT also takes a number (commit after that many statements)
          if (!(std::string(opt->name) == "AUTOCOMMIT" && uv.find_first_not_of("0123456789") == std::string::npos))
            return bad();
          // The number only switches: 0 is off, and 10 commits after every changing statement just
          // as ON does.
          on = uv != "0";
        }
        std::string n = opt->name;
        if (n == "ECHO") echo_ = on;
        else if (n == "TERMOUT") termout_ = on;
        else if (n == "HEADING") heading_ = on;
        else if (n == "TIMING") timing_ = on;
        else if (n == "AUTOCOMMIT") autocommit_ = on;
        else if (n == "SQLBLANKLINES") sqlBlankLines_ = on;
        // VERIFY, TRIMSPOOL, TRIMOUT, TAB, WRAP, SHOWMODE: how output looks; lines are never padded here
        break;
      }
      case kNumber: {
        if (uv.find_first_not_of("0123456789") != std::string::npos && !(std::string(opt->name) == "NEWPAGE" && uv == "NONE"))
          return bad();
        // The other numbers are checked for their form and then dropped, because rows are neither
        // wrapped nor split into pages.
        if (std::string(opt->name) == "PAGESIZE") pagesize_ = atol(uv.c_str());
        break;
      }
      case kText:
        if (std::string(opt->name) == "SQLPROMPT") sqlprompt_ = value;
        else if (std::string(opt->name) == "COLSEP") colsep_ = value;
        else nullText_ = value;
        break;
      // A number works as a switch too: 0 is off, and 6 shows the messages for every count, not
      // only from 6 rows on.
      case kFeedback:
        if (on) feedback_ = true;
        else if (off) feedback_ = false;
        else if (uv.find_first_not_of("0123456789") == std::string::npos) feedback_ = uv != "0";
        else return bad();
        break;
      // A single character both switches substitution on and becomes the new mark. Letters and
      // digits are refused, since they could be part of a name. ON keeps the character set last
      // and does not go back to "&".
      case kDefine:
        if (on) define_ = true;
        else if (off) define_ = false;
        else if (value.size() == 1 && !isalnum((unsigned char)value[0]) && !sqltool::bSpace((unsigned char)value[0])) {
          define_ = true;
          defineChar_ = value[0];
        } else {
          return bad();
        }
        break;
      case kConcat:
      case kEscape: {
        // ON takes the default character ('.' and '\\'), a single
        // character that is no letter, digit or blank another one
        char def = opt->kind == kConcat ? '.' : '\\';
        char c = 0;
        // Unlike SET DEFINE, ON brings back the default character. OFF leaves c at 0, which
        // bSubstitute reads as switched off.
        if (on) c = def;
        else if (!off) {
          if (value.size() != 1 || isalnum((unsigned char)value[0]) || sqltool::bSpace((unsigned char)value[0]))
            return bad();
          c = value[0];
        }
        (opt->kind == kConcat ? concatChar_ : escapeChar_) = c;
        break;
      }
      case kServerOutput:
        if (!off) {
          vRefuse("SP2-0158: SET SERVEROUTPUT ON is not supported by this program (server output is not shown)");
          return;
        }
        // SIZE n / FORMAT ... may follow OFF? no: OFF takes nothing more
        break;
    }
  }
}

void Plus::vSpool(const std::string& args) {
  std::vector<std::string> w = vWords(args);
  if (w.empty()) {
    outLine(spool_ ? "currently spooling to " + spoolPath_ : "not spooling currently");
    return;
  }
  std::string name = szWord(w[0]);
  std::string u = szUpper(name);
  // A quoted "OFF" is a file name, so it does not end the spooling.
  if (!bQuoted(w[0]) && (u == "OFF" || u == "OUT")) {
    if (!spool_) {
      outLine("not spooling currently");
      return;
    }
    // The text is buffered, so a full disk may show up only when fclose writes the rest out.
    // spool_ must be null before vOsError, because that prints through out(), which would write to
    // the closed file.
    bool closed = fclose(spool_) == 0;
    spool_ = nullptr;
    std::string was = spoolPath_;
    spoolPath_.clear();
    if (!closed) vOsError("SP2-0308: Cannot close spool file " + was);
    return;
  }
  const char* mode = "w";
  if (w.size() > 1) {
    std::string m = szUpper(szWord(w[1]));
    if (m == "APP" || m == "APPEND") mode = "a";
    else if (m == "CRE" || m == "CREATE") {
      if (sqltool::bFileExists(sqltool::szWithDefaultExt(name, "lst"))) {
        vOsError("SP2-0771: File \"" + name + "\" already exists. Use another name or \"SPOOL filename[.ext] REPLACE\"");
        return;
      }
    } else if (m != "REP" && m != "REPLACE") {
      vRefuse("SP2-0768: Illegal SPOOL command: " + args);
      return;
    }
  }
  // A new SPOOL ends the one before it. Closing first also writes out its text, so the same file
  // can be opened again with APPEND and continues in the right order.
  if (spool_) fclose(spool_);
  spoolPath_ = sqltool::szWithDefaultExt(name, "lst");
  spool_ = fopen(spoolPath_.c_str(), mode);
  if (!spool_) {
    std::string p = spoolPath_;
    spoolPath_.clear();
    vOsError("SP2-0606: Cannot create SPOOL file \"" + p + "\": " + strerror(errno));
  }
}

void Plus::vTiming(const std::string& args) {
  std::vector<std::string> w = vWords(args);
  std::string sub = w.empty() ? "" : szUpper(szWord(w[0]));
  if (sub == "START") {
    timeval t;
    gettimeofday(&t, nullptr);
    timers_.push_back(t);
  } else if (sub == "STOP") {
    // Stopping without a start is only reported and does not end the run, unlike an unknown word
    // after TIMING.
    if (timers_.empty()) {
      outLine("SP2-0325: no timing elements to stop");
      return;
    }
    vElapsed(timers_.back());
    timers_.pop_back();
  } else if (sub == "SHOW" || sub.empty()) {
    outLine(timers_.empty() ? "no timing elements in use"
                            : std::to_string(timers_.size()) + " timing element" +
                                  (timers_.size() == 1 ? "" : "s") + " in use");
  } else {
    vRefuse("SP2-0079: Illegal TIMING command: " + args);
  }
}

void Plus::vWhenever(const std::string& args) {
  std::vector<std::string> w;
  // Raised to upper case as a whole, which also makes a variable given as the exit code match its
  // key in defines_.
  for (const std::string& x : vWords(args)) w.push_back(szUpper(szWord(x)));
  if (w.size() < 2 || (w[0] != "SQLERROR" && w[0] != "OSERROR")) {
    vRefuse("SP2-0591: Unable to allocate dynamic space needed (WHENEVER " + args +
            "): expecting SQLERROR or OSERROR and EXIT or CONTINUE");
    return;
  }
  OnError o;
  size_t i = 2;
  if (w[1] == "EXIT") {
    o.exit = true;
    // The defaults for a bare EXIT, which thus commits and gives 0 even after an error. "WHENEVER
    // SQLERROR EXIT SQL.SQLCODE ROLLBACK" replaces both; "EXIT ROLLBACK" replaces only the
    // transaction word.
    o.code = "SUCCESS";
    o.tx = "COMMIT";
    if (i < w.size() && w[i] != "COMMIT" && w[i] != "ROLLBACK") o.code = w[i++];
  } else if (w[1] == "CONTINUE") {
    o.exit = false;
    o.tx = "NONE";
  } else {
    vRefuse("SP2-0591: WHENEVER " + args + ": expecting EXIT or CONTINUE");
    return;
  }
  if (i < w.size()) {
    // NONE is valid only after CONTINUE; an EXIT has to commit or roll back.
    if (w[i] == "COMMIT" || w[i] == "ROLLBACK" || (w[i] == "NONE" && !o.exit)) o.tx = w[i++];
    else {
      vRefuse("SP2-0591: WHENEVER " + args + ": \"" + w[i] + "\" is not COMMIT, ROLLBACK or NONE");
      return;
    }
  }
  if (i < w.size()) {
    vRefuse("SP2-0591: WHENEVER " + args + ": unexpected \"" + w[i] + "\"");
    return;
  }
  if (w[0] == "SQLERROR") sqlErr_ = o;
  else osErr_ = o;
}

void Plus::vDefine(const std::string& args) {
  // Gets the text as written, so a ";" at its end becomes part of the value.
  std::string t = szTrim(args);
  if (t.empty()) {
    for (const auto& [k, v] : defines_) outLine("DEFINE " + k + " = \"" + v + "\" (CHAR)");
    return;
  }
  // Split at the first "=", so later ones belong to the value: "w = a=b" stores "a=b" under W.
  size_t eq = t.find('=');
  if (eq == std::string::npos) {
    std::string name = szUpper(szTrim(t));
    auto it = defines_.find(name);
    if (it == defines_.end()) outLine("SP2-0135: symbol " + sqltool::szLower(name) + " is UNDEFINED");
    else outLine("DEFINE " + name + " = \"" + it->second + "\" (CHAR)");
    return;
  }
  std::string name = szUpper(szTrim(t.substr(0, eq)));
  std::string value = szTrim(t.substr(eq + 1));
  // Takes off one matching pair of quotes. Quotes inside the value are kept as they are, doubled
  // ones included, because vWords is not used here.
  if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  defines_[name] = value;
}

void Plus::vAccept(const std::string& args) {
  std::vector<std::string> w = vWords(args);
  if (w.empty()) {
    vRefuse("SP2-0003: Ill-formed ACCEPT command starting as " + args);
    return;
  }
  std::string name = szUpper(szWord(w[0]));
  std::string prompt, def;
  bool hasDef = false;
  for (size_t i = 1; i < w.size(); i++) {
    std::string u = szUpper(szWord(w[i]));
    // A quoted text is valid only right after PROMPT, DEFAULT or FORMAT, where the branches below
    // step over it; anywhere else it is refused.
    if (bQuoted(w[i])) {
      vRefuse("SP2-0003: Ill-formed ACCEPT command starting as " + args);
      return;
    }
    if (bAbbrev(u, "PROMPT", 3) && i + 1 < w.size()) {
      prompt = szWord(w[++i]);
    } else if (bAbbrev(u, "DEFAULT", 3) && i + 1 < w.size()) {
      def = szWord(w[++i]);
      hasDef = true;
    } else if (bAbbrev(u, "FORMAT", 3) && i + 1 < w.size()) {
      // The format is skipped, and the type words below are accepted, without checking the value
      // against them.
      i++;
    } else if (u == "HIDE" || bAbbrev(u, "NOPROMPT", 4) || u == "CHAR" || bAbbrev(u, "NUMBER", 3) ||
               u == "DATE" || u == "BINARY_FLOAT" || u == "BINARY_DOUBLE") {
      continue;
    } else {
      vRefuse("SP2-0003: Ill-formed ACCEPT command starting as " + args);
      return;
    }
  }
  std::string value;
  if (!bReadInput(prompt, value)) {
    // At the end of the input a DEFAULT still gives a value; without one the run ends, so the
    // script does not go on with an unset variable.
    if (!hasDef) {
      vRefuse("SP2-0003: ACCEPT " + name + " got no input (end of input)");
      return;
    }
    value = def;
  }
  // An empty answer takes the DEFAULT as well. Without a DEFAULT the variable is defined as an
  // empty text.
  if (value.empty() && hasDef) value = def;
  defines_[name] = value;
}

// A command line ending in "-" goes on with the next line (substituted
// too); false when the input ends first (the run then ends).
bool Plus::bContinued(std::string& line) {
  // Only this program's own commands come here; SQL has been sent to vSqlBuffer before, so a minus
  // at the end of a line in a query is kept.
  std::string t = szTrimRight(line);
  while (!t.empty() && t.back() == '-') {
    std::string more;
    if (!bNextLine(more)) {
      vRefuse("SP2-0042: the command continued by \"-\" at \"" + szTrim(t).substr(0, 60) +
              "\" has no next line");
      return false;
    }
    if (echo_ && bScript()) out("> " + more + "\n");
    if (!bSubstitute(more)) return false;
    // "PROMPT a -" followed by "b" becomes "PROMPT a b": one "-" goes and a single blank joins the
    // parts. The loop then looks at the new end. A line of dashes after PROMPT counts as continued
    // too.
    t.pop_back();
    t = szTrimRight(szTrimRight(t) + " " + szTrim(more));
  }
  line = t;
  return true;
}

// COLUMN name [FORMAT f] [HEADING h] [NOPRINT|PRINT] [CLEAR] [ON|OFF]
// [NULL t] [WRAPPED|TRUNCATED|WORD_WRAPPED] [NEW_VALUE v]: accepted; the
// rows of a query are shown as wide as their values whatever it says.
void Plus::vColumn(const std::string& args) {
  std::vector<std::string> w = vWords(args);
  if (w.empty()) return;  // lists the settings: there are none kept
  // Starts at 1 because w[0] is the column's name. The options are read only to refuse unknown
  // ones; one that lacks its value is refused as well.
  for (size_t i = 1; i < w.size(); i++) {
    std::string k = szUpper(szWord(w[i]));
    bool withValue = bAbbrev(k, "FORMAT", 3) || bAbbrev(k, "HEADING", 3) || k == "NULL" ||
                     bAbbrev(k, "NEW_VALUE", 5) || bAbbrev(k, "OLD_VALUE", 5) || bAbbrev(k, "JUSTIFY", 3);
    bool alone = bAbbrev(k, "NOPRINT", 4) || bAbbrev(k, "PRINT", 3) || bAbbrev(k, "CLEAR", 3) || k == "ON" ||
                 k == "OFF" || bAbbrev(k, "WRAPPED", 3) || bAbbrev(k, "TRUNCATED", 3) ||
                 bAbbrev(k, "WORD_WRAPPED", 3);
    if (withValue && i + 1 < w.size()) i++;
    else if (!alone) {
      vRefuse("SP2-0158: unknown COLUMN option \"" + szWord(w[i]) + "\"");
      return;
    }
  }
}

// SHOW ERRORS [kind [schema.]name] and SHOW USER. The stand-in keeps no
// compiler messages: a unit whose status is INVALID is shown as having
// errors, any other as having none.
void Plus::vShow(const std::string& args) {
  std::vector<std::string> w = vWords(args);
  std::string what = w.empty() ? "" : szUpper(szWord(w[0]));
  if (what == "USER") {
    sqltool::OraErr e;
    std::vector<sqltool::ColInfo> cols;
    std::vector<std::vector<std::optional<std::string>>> rows;
    // No connection, a failing query or a null all show an empty name and do not count as an SQL
    // error.
    if (!db_.connected() || !db_.query("select user from dual", cols, rows, e) || rows.empty() || !rows[0][0])
      outLine("USER is \"\"");
    else outLine("USER is \"" + *rows[0][0] + "\"");
    return;
  }
  if (!bAbbrev(what, "ERRORS", 3)) {
    vRefuse("SP2-0158: unknown SHOW option \"" + (w.empty() ? std::string() : szWord(w[0])) + "\"");
    return;
  }
  // No unit is named, so nothing is looked up and the answer is fixed.
  if (w.size() == 1) {
    outLine("No errors.");
    return;
  }
  std::string kind, name;
  // The last word is the name, the words before it form the kind: "PACKAGE BODY app.util" gives
  // the kind "PACKAGE BODY", the owner app and the name util.
  for (size_t i = 1; i < w.size(); i++) {
    std::string x = szWord(w[i]);
    if (i + 1 < w.size()) kind += (kind.empty() ? "" : " ") + szUpper(x);
    else name = x;
  }
  size_t dot = name.find('.');
  std::string owner = dot == std::string::npos ? "" : name.substr(0, dot);
  if (dot != std::string::npos) name = name.substr(dot + 1);
  auto ident = [](const std::string& n) {
    return n.size() >= 2 && n[0] == '"' && n.back() == '"' ? n.substr(1, n.size() - 2) : szUpper(n);
  };
  // Doubles each single quote so that a name containing one does not end the literal early: O'X
  // becomes 'O''X'.
  auto lit = [](const std::string& v) {
    std::string q = "'";
    for (char c : v) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  };
  if (!db_.connected()) {
    vRefuse("SP2-0640: Not connected: SHOW ERRORS needs a connection");
    return;
  }
  // Without an owner in the name, the SQL function user limits the search to the session's own
  // objects.
  std::string sql = "select status from all_objects where object_name = " + lit(ident(name)) +
                    " and object_type = " + lit(kind) + " and owner = " +
                    (owner.empty() ? std::string("user") : lit(ident(owner)));
  sqltool::OraErr e;
  std::vector<sqltool::ColInfo> cols;
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (!db_.query(sql, cols, rows, e)) {
    vSqlError(e);
    return;
  }
  // A unit that is not found also reads as "No errors."
  if (rows.empty() || !rows[0][0] || *rows[0][0] != "INVALID") {
    outLine("No errors.");
    return;
  }
  outLine("Errors for " + kind + " " + ident(name) + ":");
  outLine("");
  outLine("LINE/COL ERROR");
  outLine("-------- -----------------------------------------------------------------");
  outLine("0/0      the unit is INVALID: it names an object that does not exist");
}

// Only puts the script on the stack; its lines run when the reading loop asks for the next one,
// and the caller's remaining lines wait below it.
bool Plus::bPushScript(const std::string& specIn, bool relative) {
  std::vector<std::string> w = vWords(specIn);
  if (w.empty()) {
    vRefuse("SP2-1506: START, @ or @@ command has no arguments");
    return false;
  }
  std::string name = szWord(w[0]);
  if (!name.empty() && name.back() == ';') name.pop_back();
  std::string path = sqltool::szWithDefaultExt(name, "sql");
  // Standard input has no folder of its own, so there @@ works like @.
  if (relative && !bScript()) relative = false;
  // The two parts are joined without a separator, so szDirOf has to return the folder with its
  // closing slash. Absolute paths are left as they are.
  if (relative && path[0] != '/') path = sqltool::szDirOf(sources_.back().path) + path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    vOsError("SP2-0310: unable to open file \"" + path + "\"");
    return false;
  }
  Source s;
  s.path = path;
  std::string line;
  while (std::getline(in, line)) s.lines.push_back(line);
  // "@load a 'b c'" makes &1 a and &2 "b c", without the quotes.
  for (size_t i = 1; i < w.size(); i++) s.args.push_back(szWord(w[i]));
  // Standard input is the bottom entry, so a size of 65 means 64 scripts are open. A script that
  // calls itself in its last line is still on the stack and counts too, so endless recursion ends
  // here.
  if (sources_.size() > 64) {
    vRefuse("SP2-0309: SQL*Plus command procedures may only be nested to a depth of 64");
    return false;
  }
  sources_.push_back(std::move(s));
  return true;
}

// The order of the tests matters: comments and "/" come before the substitution, scripts and SQL
// after it, and this program's own commands last.
void Plus::vCommand(const std::string& rawLine) {
  std::string line = rawLine;
  std::string t = szTrim(line);
  // Echoes the line as it was read, with its "&" names still in place.
  if (echo_ && bScript()) out(sqlprompt_ + line + "\n");
  if (t.empty()) return;
  // comments
  if (t.rfind("--", 0) == 0) return;
  std::string first, rest;
  vSplitFirst(t, first, rest);
  // Checked before the substitution, so a "&" in a remark does not ask for a value.
  if (bAbbrev(first, "REMARK", 3)) return;
  if (t.rfind("/*", 0) == 0) {
    std::string all = t;
    while (all.find("*/") == std::string::npos) {
      std::string more;
      if (!bNextLine(more)) {
        vRefuse("SP2-0042: a comment \"/*\" is not closed before the end of the input");
        return;
      }
      if (echo_ && bScript()) out(more + "\n");
      all += "\n" + more;
    }
    std::string after = szTrim(all.substr(all.find("*/") + 2));
    if (!after.empty()) vCommand(after);
    return;
  }
  if (t == "/") {
    if (lastSql_.empty()) outLine("SP2-0103: Nothing in SQL buffer to run.");
    else vRunSql(lastSql_, lastPlsql_);
    return;
  }
  if (!bSubstitute(line)) return;
  // Split again, because a variable may have supplied the first word or changed what follows it.
  t = szTrim(line);
  vSplitFirst(t, first, rest);
  std::string u = szUpper(first);
  if (t[0] == '@') {
    bool rel = t.size() > 1 && t[1] == '@';
    bPushScript(t.substr(rel ? 2 : 1), rel);
    return;
  }
  if (bAbbrev(first, "START", 3)) {
    bPushScript(rest, false);
    return;
  }
  // Has to come before bSqlStart: CREATE is on both lists, and as plain SQL a procedure would end
  // at its first line with a closing ";".
  if (bPlsqlStart(t)) {
    vSqlBuffer(line, true);
    return;
  }
  if (bSqlStart(first, rest)) {
    vSqlBuffer(line, false);
    return;
  }
  // SQL*Plus commands; a "-" at a line's end continues the command on the
  // next line, a ";" at the end is allowed
  if (!bContinued(line)) return;
  // The continuation lines may have added words, so the command is split once more.
  t = szTrim(line);
  vSplitFirst(t, first, rest);
  u = szUpper(first);
  // args loses the closing ";" while rest keeps it: "PROMPT done;" prints "done;", and "EXECUTE
  // p(1);" becomes "BEGIN p(1); END;" without a doubled ";".
  std::string args = rest;
  if (!args.empty() && args.back() == ';') args = szTrim(args.substr(0, args.size() - 1));
  if (!u.empty() && u.back() == ';') u.pop_back();
  if (bAbbrev(u, "CONNECT", 4)) vConnect(args);
  else if (bAbbrev(u, "DISCONNECT", 4)) {
    if (db_.connected()) {
      sqltool::OraErr e;
      // Leaving the session by DISCONNECT commits its open work, as CONNECT does for the session
      // it replaces.
      db_.commit(e);
      db_.disconnect();
      if (!silent_) outLine("Disconnected from the stand-in database");
    }
  } else if (u == "SET") vSet(args);
  else if (bAbbrev(u, "SPOOL", 3)) vSpool(args);
  else if (bAbbrev(u, "PROMPT", 3)) outLine(rest);
  else if (bAbbrev(u, "TIMING", 4)) vTiming(args);
  else if (bAbbrev(u, "WHENEVER", 4)) vWhenever(args);
  else if (bAbbrev(u, "DEFINE", 3)) vDefine(rest);
  else if (bAbbrev(u, "UNDEFINE", 5)) {
    for (const std::string& x : vWords(args)) defines_.erase(szUpper(szWord(x)));
  } else if (bAbbrev(u, "ACCEPT", 3)) vAccept(args);
  else if (bAbbrev(u, "COLUMN", 3)) vColumn(args);
  else if (bAbbrev(u, "SHOW", 3)) vShow(args);
  else if (bAbbrev(u, "EXECUTE", 4)) vRunSql("BEGIN " + args + "; END;", true);
  else if (u == "EXIT" || u == "QUIT") {
    std::vector<std::string> w;
    for (const std::string& x : vWords(args)) w.push_back(szWord(x));
    std::string code, tx = "COMMIT";
    size_t i = 0;
    // The code may be left out: "EXIT ROLLBACK" gives 0 and rolls back, "EXIT 3" gives 3 and
    // commits.
    if (i < w.size() && szUpper(w[i]) != "COMMIT" && szUpper(w[i]) != "ROLLBACK") code = w[i++];
    if (i < w.size()) tx = szUpper(w[i++]);
    if (i < w.size() || (tx != "COMMIT" && tx != "ROLLBACK")) {
      vRefuse("SP2-0584: EXIT variable must be SUCCESS, FAILURE, WARNING, a number or a variable, then COMMIT or ROLLBACK");
      return;
    }
    vExit(code, tx);
  } else {
    vRefuse("SP2-0734: unknown command beginning \"" + t.substr(0, 10) + "...\" - rest of line ignored.");
  }
}

int Plus::run(int argc, char** argv) {
  int i = 1;
  bool nolog = false;
  std::string logon;
  for (; i < argc; i++) {
    std::string a = argv[i];
    std::string u = szUpper(a);
    if (u == "-S" || u == "-SILENT") silent_ = true;
    else if (u == "-L" || u == "-LOGON") continue;
    else if (u == "-V" || u == "-VERSION") {
      printf("SQL*Plus: Release 19.0.0.0.0 - Production (stand-in)\n");
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      fprintf(stderr, "SP2-0306: Invalid option \"%s\"\nUsage: sqlplus [-S] [-L] [/nolog | logon] [@script [args]]\n", a.c_str());
      return kFailure;
    } else break;
  }
  // The logon has to stand before the script; an argument that starts with "@" means that none was
  // given.
  if (i < argc && argv[i][0] != '@') {
    std::string a = argv[i++];
    if (szUpper(a) == "/NOLOG") nolog = true;
    else {
      logon = a;
      // "user/pw@db as sysdba" given as separate words
      if (i + 1 < argc && szUpper(argv[i]) == "AS") {
        // Joined into one text, because bParseConnect takes the whole logon as a single string.
        logon += std::string(" as ") + argv[i + 1];
        i += 2;
      }
    }
  }
  if (!silent_) {
    time_t now = time(nullptr);
    char when[64];
    strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", localtime(&now));
    printf("\nSQL*Plus: Release 19.0.0.0.0 - Production (stand-in) on %s\n\n", when);
  }
  // Put on the stack first, so it lies below every script and its commands run once the scripts
  // are used up.
  Source in;
  in.stdinput = true;
  sources_.push_back(in);
  if (!nolog) {
    if (logon.empty()) {
      vConnect("");
    } else {
      vConnect(logon);
    }
    // Set when the logon was refused, for example for lack of a password. A logon the server
    // rejects is only reported at this point, since no WHENEVER has been read yet.
    if (exiting_) return exitCode_;
  }
  if (i < argc) {
    std::string start = argv[i++];
    if (start[0] != '@') {
      fprintf(stderr, "SP2-0306: Invalid option \"%s\"\n", start.c_str());
      return kFailure;
    }
    std::string spec = start.substr(1);
    // The arguments are joined with blanks and split again by vWords, so one that contains blanks
    // must carry its own quotes to stay whole.
    for (; i < argc; i++) spec += std::string(" ") + argv[i];
    bPushScript(spec, false);
  }
  std::string line;
  while (!exiting_ && bNextLine(line)) vCommand(line);
  // The input ended without an EXIT: the open work is committed and the code is 0.
  if (!exiting_) vExit("SUCCESS", "COMMIT");
  // Closed last, so the spool file also gets the message that vExit prints. A failure turns a 0
  // into 1 but does not replace an error code already set.
  if (spool_) {
    if (fclose(spool_) != 0 && exitCode_ == 0) {
      fprintf(stderr, "sqlplus: the spool file %s could not be written\n", spoolPath_.c_str());
      exitCode_ = kFailure;
    }
    spool_ = nullptr;
  }
  return exitCode_;
}

}  // namespace
}  // namespace sqlplus

int main(int argc, char** argv) {
  sqlplus::Plus p;
  return p.run(argc, argv);
}
