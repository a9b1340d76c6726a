/*
** The stand-in's DDL parse, shared by its statement files: hdDdl.cpp
** (tables, indexes, sequences, views, code, grants, comments) and
** hdDdlMviews.cpp (materialized views and their logs, refresh groups and
** jobs through their package calls). A Parse is a cursor over the tokens of
** one statement's own text; it refuses what it does not know with ORA-00900
** naming the clause. Used on the session's thread only.
*/
#pragma once
#include "ociserver/fxFixture.h"
#include "ociserver/hdDict.h"
#include "ociserver/osHandlers.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace os {
namespace ddl {

// A token of the statement's own text, with its place in it.
struct Tk {
  char k;  // 'w' word, 'q' quoted name, 's' string, 'n' number, 'o' operator
  std::string s;
  size_t b, e;
};

std::vector<Tk> vLex(const std::string& src);
std::string szUpperAscii(std::string s);
std::string szTrimText(const std::string& s);

// A parse of one statement: a cursor over its tokens.
class Parse {
 public:
  Parse(Call& call, const std::string& src, const char* what) : call_(call), src_(src), t_(vLex(src)), what_(what) {}

  Call& call_;
  const std::string& src_;
  std::vector<Tk> t_;
  size_t i_ = 0;
  std::string what_;

  bool bEnd() const { return i_ >= t_.size(); }
  bool bIsW(const char* w, size_t off = 0) const {
    return i_ + off < t_.size() && t_[i_ + off].k == 'w' && t_[i_ + off].s == w;
  }
  bool bIsOp(const char* o, size_t off = 0) const {
    return i_ + off < t_.size() && t_[i_ + off].k == 'o' && t_[i_ + off].s == o;
  }
  bool bW(const char* w) { return bIsW(w) ? (i_++, true) : false; }
  bool bWords(std::initializer_list<const char*> ws) {
    size_t k = 0;
    for (const char* w : ws)
      if (!bIsW(w, k++)) return false;
    i_ += ws.size();
    return true;
  }
  bool bOp(const char* o) { return bIsOp(o) ? (i_++, true) : false; }
  [[noreturn]] void refuse(const std::string& clause) {
    std::string near = bEnd() ? std::string("the end") : "\"" + szTrimText(src_.substr(t_[i_].b, 40)) + "\"";
    vUnknownStatement(src_, "the stand-in does not record " + clause + " of " + what_ + " (at " + near + ")");
  }
  void need(const char* w) {
    if (!bW(w)) refuse(std::string("a clause without \"") + w + "\"");
  }
  void needOp(const char* o) {
    if (!bOp(o)) refuse(std::string("a clause without \"") + o + "\"");
  }
  bool bIdent() const { return !bEnd() && (t_[i_].k == 'w' || t_[i_].k == 'q'); }
  std::string ident() {
    if (!bIdent()) refuse("a name it expects here");
    const Tk& k = t_[i_++];
    return k.k == 'q' ? k.s.substr(1, k.s.size() - 2) : szUpperAscii(k.s);
  }
  // [owner.]name; the owner is the session's schema without one.
  void name(std::string& owner, std::string& n) {
    n = ident();
    owner = szCurrentSchema(call_.ses);
    if (bIsOp(".") && i_ + 1 < t_.size() && (t_[i_ + 1].k == 'w' || t_[i_ + 1].k == 'q')) {
      i_++;
      owner = n;
      n = ident();
    }
  }
  // The index of the parenthesis closing the one at i.
  size_t close(size_t at) const {
    int depth = 0;
    for (size_t k = at; k < t_.size(); k++) {
      if (t_[k].k != 'o') continue;
      if (t_[k].s == "(") depth++;
      else if (t_[k].s == ")" && --depth == 0) return k;
    }
    return t_.size();
  }
  // The source text of tokens [from, to).
  std::string text(size_t from, size_t to) const {
    if (from >= to || from >= t_.size()) return {};
    return src_.substr(t_[from].b, t_[to - 1].e - t_[from].b);
  }
  // "( ... )" at the cursor: its inner text, the cursor after it.
  std::string parenText() {
    if (!bIsOp("(")) refuse("a clause without \"(\"");
    size_t c = close(i_);
    if (c >= t_.size()) refuse("an unclosed \"(\"");
    std::string s = text(i_ + 1, c);
    i_ = c + 1;
    return s;
  }
  std::vector<std::string> identList() {
    needOp("(");
    std::vector<std::string> v;
    do v.push_back(ident());
    while (bOp(","));
    needOp(")");
    return v;
  }
  long long number() {
    bool neg = bOp("-");
    if (bEnd() || t_[i_].k != 'n') refuse("a clause without its number");
    long long v = atoll(t_[i_++].s.c_str());
    return neg ? -v : v;
  }
  // A number or one with K, M, G written after it: bytes.
  long long size() {
    long long v = number();
    if (!bEnd() && t_[i_].k == 'w' && t_[i_].b == t_[i_ - 1].e) {
      const std::string& u = t_[i_].s;
      long long m = u == "k" ? 1024 : u == "m" ? 1048576 : u == "g" ? 1073741824LL : 0;
      if (!m) refuse("the size unit \"" + u + "\"");
      v *= m;
      i_++;
    }
    return v;
  }
  std::string rest() const { return bEnd() ? std::string() : src_.substr(t_[i_].b); }
};

// Runs the builder on the session's connection; its failure fails the
// statement (the DDL's transaction is undone by vDdl).
template <typename F>
void vBuild(Call& call, F body) {
  try {
    body();
  } catch (OraError&) {
    throw;
  } catch (const std::exception& e) {
    call.fail(900, std::string("the stand-in could not record the object: ") + e.what());
  }
}

// One physical attribute at the cursor (of a table, index, partition or
// cluster) into a; false when the cursor is at none. forTable: DEGREE,
// INSTANCES and CACHE as ALL_TABLES shows them.
bool bPhysical(Parse& p, ocifx::Attrs& a, bool forTable);
// The segment's storage of attrs: DBA_SEGMENTS columns.
ocifx::Attrs segmentOf(const ocifx::Attrs& a);
// Sets the DBA_SEGMENTS columns of seg (nulls too) on owner's segment.
void vSegmentAttrs(Call& call, const std::string& owner, const std::string& segment, const ocifx::Attrs& seg);
bool bObjectExists(Call& call, const std::string& owner, const std::string& name, const char* typeLike = "%");
// The type text of a column as the dictionary shows it ("NUMBER(6)",
// "VARCHAR2(40 CHAR)" ...); empty when there is no such column.
std::string szTypeOf(Call& call, const std::string& owner, const std::string& table, const std::string& col);
// The rows of table whose ownerCol and nameCol are owner and name (a table
// the release lacks is left alone).
void vDeleteWhere(Call& call, const char* table, const char* ownerCol, const char* nameCol, const std::string& owner,
                  const std::string& name);
// The rows of an object in ALL_OBJECTS, ALL_DEPENDENCIES and the grants on it.
void vDeleteObject(Call& call, const std::string& owner, const std::string& name, const std::string& typeLike);
// Every row of a table and of what belongs to it (indexes, LOBs, triggers,
// grants, partitions), and its SQLite table.
void vDropTableRows(Call& call, const std::string& owner, const std::string& name);
// The objects of the schema that a text names, each once: (owner, name, type).
std::vector<std::vector<Value>> vNamedObjects(Call& call, const std::string& owner, const std::string& text,
                                              const std::string& self);

// The value of the string literal at the cursor: quotes gone, doubled
// quotes single.
std::string szStringValue(Parse& p);
// DROP TABLE [owner.]name [CASCADE CONSTRAINTS] [PURGE] at the cursor.
void vDropTable(Call& call, Parse& p);

// TO_DATE('text', 'mask') at the cursor, with a mask of YYYY, MM, DD, HH24,
// MI, SS and separators: the date as the stand-in stores it (hdDdlMviews.cpp).
ocifx::V dateOf(Parse& p);

// hdDdlMviews.cpp: CREATE MATERIALIZED VIEW [LOG ON], DROP MATERIALIZED
// VIEW [LOG ON]; the cursor is after the words of the kind.
void vCreateMview(Call& call, Parse& p);
void vCreateMviewLog(Call& call, Parse& p);
void vDropMview(Call& call, Parse& p);
void vDropMviewLog(Call& call, Parse& p);

// hdDdlObjects.cpp: clusters, database links, audit options, log groups.
// The cursor is after the words of the statement's kind.
void vCreateCluster(Call& call, Parse& p);
void vDropCluster(Call& call, Parse& p);
// CREATE INDEX owner.name ON CLUSTER, the cursor after CLUSTER.
void vCreateClusterIndex(Call& call, Parse& p, const std::string& owner, const std::string& name);
// CLUSTER c (col, ...) of CREATE TABLE, the cursor after CLUSTER.
void vClusterClause(Call& call, Parse& p, ocifx::Table& t);
void vCreateDbLink(Call& call, Parse& p, bool isPublic);
void vDropDbLink(Call& call, Parse& p, bool isPublic);
// AUDIT (audit) or NOAUDIT options ON an object, the cursor after the verb.
void vAudit(Call& call, Parse& p, bool audit);
// SUPPLEMENTAL LOG DATA|GROUP of CREATE TABLE at the cursor into t; false
// when the cursor is at none.
bool bSupplementalLog(Parse& p, ocifx::Table& t);
// Whether a column's type text names an object type (typeOwner.typeName)
// that exists; a name without owner is one of owner's.
bool bUserType(Call& call, const std::string& owner, const std::string& type, std::string& typeOwner,
               std::string& typeName);
// The dependencies of owner.table on the functions and packages of its
// schema that index expressions call.
void vRecordIndexDependencies(Call& call, const std::string& owner, const std::string& table,
                              const std::vector<std::string>& expressions);

}  // namespace ddl
}  // namespace os
