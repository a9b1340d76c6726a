/*
** Handlers of the unload engine's statements that SQLite cannot run as
** written: the ROWID ranges of the splitter (window functions over
** DBA_EXTENTS joined with a CONNECT BY row source), answered with the
** statement's own arithmetic over the fixture's extents; and the SORTING
** blocks: the sort-key block that fills the work package's collections
** l$c1022 (one key per selected table: its primary key, else its first
** unique key by name) and l$c1023 (that key's columns in position order),
** and the two blocks that take their first element out, one per execute.
** The collections are package state of the session.
**
** The ranges: per selected non-partitioned segment of the source schema,
** the segment's block count divided by the number of ranges (truncated) is
** the range length; walking the extents in (file, block) order with the
** running block sum, an extent lies in the ranges of its first and last
** block; a range starts at its start in the first of its extents and ends
** at its end in the last. No range is made when the blocks of all segments
** together are not more than the number of ranges, or for a segment with
** fewer blocks than ranges. ROWIDs are built with the object's highest
** data object number, row 0 of the first block and row 9999 of the last.
*/
#include "ociserver/hdDict.h"
#include "ociserver/osHandlers.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace os {
namespace {

const char kRangesHead[] =
    "select c.segment_name, c.rn + 1 as rn, sys.dbms_rowid.rowid_create(1, d.oid, c.fid1, c.bid1, 0) predb, "
    "sys.dbms_rowid.rowid_create(1, d.oid, c.fid2, c.bid2, 9999) prede from";

// groups: [1] the schema of the work table APLDDT01 (upper case).
bool bIsRowidRanges(const std::string& norm, std::vector<std::string>& groups) {
  if (norm.compare(0, sizeof kRangesHead - 1, kRangesHead) != 0) return false;
  if (norm.find("from dba_extents") == std::string::npos || norm.find("from dba_objects") == std::string::npos)
    return false;
  static const char kIn[] = "in (select table_name from ";
  size_t at = norm.find(kIn);
  if (at == std::string::npos) return false;
  at += sizeof kIn - 1;
  size_t dot = norm.find(".aplddt01)", at);
  if (dot == std::string::npos) return false;
  std::string schema = norm.substr(at, dot - at);
  groups = {norm, szIdentOf(schema)};
  return true;
}

struct Extent {
  sb8 fid, bid, blocks;
};
struct Range {
  sb8 fid1 = -1, bid1 = 0, fid2 = 0, bid2 = 0;
};

sb8 iOf(const Value& v) {
  if (v.kind == Value::kInt) return v.i;
  if (v.kind == Value::kReal) return (sb8)v.d;
  return atoll(szText(v).c_str());
}

}  // namespace

OS_MATCHER(kRowidRanges, bIsRowidRanges) {
  Session* ses = call.ses;
  const std::string src = szText(call.in(":b_src_user"));
  const sb8 ranges = iOf(call.in(":b_rowid_ranges"));
  const std::string t01 = szTableOf(ses, call.groups[1], "APLDDT01");
  if (!bHasTable(ses, t01)) call.fail(942);
  // The statement may narrow the extents to the table's own segment and
  // the object number to the table's (an index named like it then adds
  // nothing).
  const std::string& norm = call.groups[0];
  const bool bTableSegs = norm.find("segment_type = 'TABLE'") != std::string::npos;
  const bool bTableObjs = norm.find("object_type = 'TABLE'") != std::string::npos;
  std::map<std::string, std::vector<Extent>> segs;
  sb8 sum1 = 0;
  for (auto& r : call.rows("SELECT SEGMENT_NAME, RELATIVE_FNO, BLOCK_ID, BLOCKS FROM DBA_EXTENTS WHERE SEGMENT_NAME "
                           "IN (SELECT TABLE_NAME FROM " + szQ(t01) + ") AND OWNER = ?1 AND PARTITION_NAME IS NULL " +
                               std::string(bTableSegs ? "AND SEGMENT_TYPE = 'TABLE' " : "") +
                           "ORDER BY SEGMENT_NAME, RELATIVE_FNO, BLOCK_ID",
                           {Value::text(src)})) {
    segs[szText(r[0])].push_back({iOf(r[1]), iOf(r[2]), iOf(r[3])});
    sum1 += iOf(r[3]);
  }
  std::vector<std::vector<Value>> out;
  if (sum1 > ranges) {
    for (const auto& seg : segs) {
      Value oid = call.one(std::string("SELECT max(DATA_OBJECT_ID) FROM DBA_OBJECTS WHERE OBJECT_NAME = ?1 AND OWNER = ?2 AND ") +
                               (bTableObjs ? "OBJECT_TYPE = 'TABLE' AND " : "") + "DATA_OBJECT_ID IS NOT NULL",
                           {Value::text(seg.first), Value::text(src)});
      if (oid.isNull()) continue;
      sb8 total = 0;
      for (const Extent& e : seg.second) total += e.blocks;
      const sb8 chunks = total / ranges;
      if (chunks <= 0) continue;
      std::map<sb8, Range> byRange;
      sb8 sum2 = 0;
      for (const Extent& e : seg.second) {
        sum2 += e.blocks;
        const sb8 range1 = (sb8)std::trunc((sum2 - e.blocks + 1 - 0.1) / (double)chunks);
        const sb8 range2 = (sb8)std::trunc((sum2 - 0.1) / (double)chunks);
        for (sb8 rn = std::max<sb8>(range1, 0); rn <= range2 && rn < ranges; rn++) {
          const bool split = range2 > range1;
          Range& r = byRange[rn];
          if (r.fid1 < 0) {
            r.fid1 = e.fid;
            r.bid1 = split ? e.bid + (rn - range1) * chunks : e.bid;
          }
          r.fid2 = e.fid;
          r.bid2 = split ? e.bid + (rn - range1 + 1) * chunks - 1 : e.bid + e.blocks - 1;
        }
      }
      for (const auto& r : byRange)
        out.push_back({Value::text(seg.first), Value::of(r.first + 1),
                       Value::text(szRowidOf((ub8)oid.i, (ub8)r.second.fid1, (ub8)r.second.bid1, 0)),
                       Value::text(szRowidOf((ub8)oid.i, (ub8)r.second.fid2, (ub8)r.second.bid2, 9999))});
    }
  }
  call.result({colOf("SEGMENT_NAME VARCHAR2(81)"), colOf("RN NUMBER"), colOf("PREDB VARCHAR2(18)"),
               colOf("PREDE VARCHAR2(18)")},
              std::move(out));
}

/*------------------------------------------------------------------------
** SORTING
*/
namespace {

const char kSep = '\x1f';  // between the fields of a collection element

std::vector<std::string> vFields(const std::string& elem) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t sep = elem.find(kSep, at);
    out.push_back(elem.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    if (sep == std::string::npos) return out;
    at = sep + 1;
  }
}

// groups: [1] the schema of the work tables and package (upper case).
bool bIsSortKeyBlock(const std::string& norm, std::vector<std::string>& groups) {
  static const char kHead[] = "declare cursor c1(p_owner in ";
  if (norm.compare(0, sizeof kHead - 1, kHead) != 0) return false;
  if (norm.find("aplddp01.l$c1022.delete;") == std::string::npos ||
      norm.find(":b_row_count_c1022 := l$tail_c1022;") == std::string::npos ||
      norm.find(":b_row_count_c1023 := l$tail_c1023;") == std::string::npos)
    return false;
  size_t at = sizeof kHead - 1, dot = norm.find(".aplddt03.owner", at);
  if (dot == std::string::npos) return false;
  groups = {norm, szIdentOf(norm.substr(at, dot - at))};
  return true;
}

}  // namespace

OS_MATCHER(kSortKeyBlock, bIsSortKeyBlock) {
  Session* ses = call.ses;
  const std::string src = szText(call.in(":b_src_user"));
  const std::string t01 = szTableOf(ses, call.groups[1], "APLDDT01"), t03 = szTableOf(ses, call.groups[1], "APLDDT03");
  if (!bHasTable(ses, t01) || !bHasTable(ses, t03)) call.fail(942);
  std::vector<std::string>& keys = rPkgArray(call, "L$C1022");
  std::vector<std::string>& cols = rPkgArray(call, "L$C1023");
  keys.clear();
  cols.clear();
  std::string last;
  for (auto& r : call.rows("SELECT t2.TABLE_NAME, CASE t2.CONSTRAINT_TYPE WHEN 'P' THEN 1 WHEN 'U' THEN 2 ELSE 0 END, "
                           "t2.CONSTRAINT_NAME FROM " + szQ(t01) + " t1, " + szQ(t03) + " t2 WHERE t2.OWNER = ?1 AND "
                           "t2.TABLE_NAME = t1.TABLE_NAME AND t2.CONSTRAINT_TYPE IN ('P','U') ORDER BY 1, 2, 3",
                           {Value::text(src)})) {
    const std::string table = szText(r[0]);
    if (table == last) continue;
    last = table;
    keys.push_back(table + kSep + szText(r[1]) + kSep + szText(r[2]));
    for (auto& c : call.rows("SELECT TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 "
                             "AND CONSTRAINT_NAME = ?3 ORDER BY POSITION",
                             {Value::text(src), r[0], r[2]}))
      cols.push_back(szText(c[0]) + kSep + szText(c[1]));
  }
  call.out(":b_row_count_c1022", Value::of((sb8)keys.size()));
  call.out(":b_row_count_c1023", Value::of((sb8)cols.size()));
}

// The first element of a collection into the binds, then deleted from it;
// an empty collection has no first element (ORA-01403).
static void vPopFirst(Call& call, const char* var, std::initializer_list<const char*> binds) {
  std::vector<std::string>& arr = rPkgArray(call, var);
  if (arr.empty()) call.fail(1403);
  std::vector<std::string> f = vFields(arr.front());
  size_t k = 0;
  for (const char* b : binds) {
    const std::string v = k < f.size() ? f[k] : std::string();
    if (std::string(b) == ":b_cons_type_id") call.out(b, Value::of(atoll(v.c_str())));
    else call.out(b, v.empty() ? Value::null() : Value::text(v));
    k++;
  }
  arr.erase(arr.begin());
}

OS_HANDLER(kPopC1022,
           "declare l$head binary_integer;begin l$head := APLDDP01.l$c1022.first;:b_table_name := "
           "APLDDP01.l$c1022(l$head).table_name;:b_cons_type_id := APLDDP01.l$c1022(l$head).cons_type_id;"
           ":b_constraint_name := APLDDP01.l$c1022(l$head).constraint_name;APLDDP01.l$c1022.delete(l$head);end;") {
  vPopFirst(call, "L$C1022", {":b_table_name", ":b_cons_type_id", ":b_constraint_name"});
}

OS_HANDLER(kPopC1023,
           "declare l$head binary_integer;begin l$head := APLDDP01.l$c1023.first;:b_table_name := "
           "APLDDP01.l$c1023(l$head).table_name;:b_column_name := APLDDP01.l$c1023(l$head).column_name;"
           "APLDDP01.l$c1023.delete(l$head);end;") {
  vPopFirst(call, "L$C1023", {":b_table_name", ":b_column_name"});
}

}  // namespace os
