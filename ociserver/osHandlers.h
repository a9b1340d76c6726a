/*
** Handlers: C++ answers of the stand-in to statements that SQLite cannot run
** as written, above all the program's fixed PL/SQL blocks. A handler is keyed
** on the normalised text of its statement (exactly, or by a regular
** expression over it) and runs once per iteration of the execute, with the
** binds of that iteration; it acts on the fixture as the server would.
**
** Writing one (see README.md): in a source file of ociserver/ (every .cpp
** there joins the library),
**
**   OS_HANDLER(kProbe, "begin :b_out := upper(:b_in); end;") {
**     call.out(":b_out", Value::text(szUpper(call.in(":b_in").s)));
**   }
**   OS_PATTERN(kAlter, "^alter session set (\\w+) = (.*)$") {
**     ... call.groups[1], call.groups[2] ...
**   }
**   OS_MATCHER(kBlock, bIsMyBlock) { ... }
**
** A pattern suits short texts only: the regex engine recurses once for each
** character a repetition takes, so a text of some ten thousand characters
** exhausts the stack; patterns are therefore tried only on texts of at most
** kPatternMaxText characters. A statement whose text a user writes at any length
** (an anonymous block) goes to a matcher, a function that scans the text
** and fills the groups as a pattern would. Patterns and matchers are tried
** in the order of their registration.
**
** The text of OS_HANDLER is normalised at registration, so it may be written
** as the program sends it (line breaks, upper case). Handlers run on the
** calling thread with the session's connection; they throw OraError (via
** call.fail) to fail the execute.
*/
#pragma once
#include "ociserver/osCommon.h"

#include <initializer_list>

namespace os {

class Call {
 public:
  Session* ses = nullptr;
  Stmt* stmt = nullptr;
  ub4 iter = 0;                     // the iteration of an array execute
  std::vector<std::string> groups;  // sub-matches of a pattern handler
  ub4 processed = 1;                // rows this iteration counts as processed

  // Binds of this iteration, by name with the ':' (any case).
  bool bHas(const std::string& name) const;
  Value in(const std::string& name) const;  // ORA-01008 when not bound
  // Stores a value into an OUT bind; src says how the value shows as text
  // (dates, numbers) when the bind is a string.
  void out(const std::string& name, const Value& v, SrcClass src);
  void out(const std::string& name, const Value& v) { out(name, v, srcGuess(v)); }

  // SQL on the session's connection, in SQLite's dialect (the vendor
  // functions are registered there); parameters bind as ?1, ?2, ...
  std::vector<std::vector<Value>> rows(const std::string& sql,
                                       std::initializer_list<Value> args = {});
  // First column of the first row, or null when no row came.
  Value one(const std::string& sql, std::initializer_list<Value> args = {});
  // The same, failing with ORA-01403 (no data found) when no row came.
  Value must(const std::string& sql, std::initializer_list<Value> args = {});
  void exec(const std::string& sql, std::initializer_list<Value> args = {});
  // A query in the vendor's dialect (rewritten as statements are), its
  // placeholders bound from the binds of this iteration.
  std::vector<std::vector<Value>> oracleRows(const std::string& sql);

  // A query handler answers with a result set (columns as type texts:
  // "NAME VARCHAR2(30)").
  void result(std::vector<ColDesc> cols, std::vector<std::vector<Value>> rows);
  // dbms_output of the session.
  void output(const std::string& line);
  [[noreturn]] void fail(int ora, const std::string& detail = {});

  // set by result()
  bool bResult = false;
  std::vector<ColDesc> resCols;
  std::vector<std::vector<Value>> resRows;
};

typedef void (*HandlerFn)(Call& call);

// The longest normalised text that regex patterns are tried on.
constexpr size_t kPatternMaxText = 4000;

// Registration objects: one static instance per handler.
struct HandlerReg {
  HandlerReg(const char* text, HandlerFn fn);  // exact normalised text
};
struct PatternReg {
  PatternReg(const char* regex, HandlerFn fn);  // regex over the normalised text
  // bFirst: tried before the patterns registered without it, for a block
  // that a general pattern (such as ":x := expression") would also match.
  PatternReg(const char* regex, HandlerFn fn, bool bFirst);
};

// A hand-written pattern: whether norm is the handler's statement, with
// groups[0] the whole text and the sub-matches after it.
typedef bool (*MatchFn)(const std::string& norm, std::vector<std::string>& groups);
struct MatcherReg {
  MatcherReg(MatchFn match, HandlerFn fn);
};

// The handler of a normalised statement, with the sub-matches of a pattern.
HandlerFn pFindHandler(const std::string& norm, std::vector<std::string>& groups);

// The value of column c of the row SQLite holds (datetime subtypes kept).
Value valOfColumn(sqlite3_stmt* st, int c);

// How a value from SQLite shows as text: dates and timestamps (stored text
// of that form) by the session's formats, numbers canonically.
SrcClass srcOfValue(const Value& v);

// Column description from "NAME TYPE" (for query handlers and scripts).
ColDesc colOf(const std::string& nameAndType, ub2 dbCsid = kOciCsidAl32Utf8);

#define OS_HANDLER(id, text)                     \
  static void id##_fn(::os::Call& call);         \
  static ::os::HandlerReg id##_reg(text, id##_fn); \
  static void id##_fn(::os::Call& call)
#define OS_PATTERN(id, regex)                    \
  static void id##_fn(::os::Call& call);         \
  static ::os::PatternReg id##_reg(regex, id##_fn); \
  static void id##_fn(::os::Call& call)
#define OS_MATCHER(id, match)                    \
  static void id##_fn(::os::Call& call);         \
  static ::os::MatcherReg id##_reg(match, id##_fn); \
  static void id##_fn(::os::Call& call)
#define OS_PATTERN_FIRST(id, regex)              \
  static void id##_fn(::os::Call& call);         \
  static ::os::PatternReg id##_reg(regex, id##_fn, true); \
  static void id##_fn(::os::Call& call)

}  // namespace os
