/*
** Oracle type texts ("NUMBER(10,2)", "VARCHAR2(30 CHAR)", "TIMESTAMP(6) WITH
** TIME ZONE", ...) turned into the implicit-describe attributes of a column:
** data type code, data size, precision, scale, character semantics,
** character set form and id, and the class of stored value the fetch
** converts from.
**
** Used by the describe (from the fixture's dictionary or SQLite's declared
** types), scripted results and query handlers. Pure functions.
*/
#include "ociserver/osHandlers.h"

#include <cstdlib>

namespace os {

namespace {
// Maximum bytes of one character in a database character set.
int iMaxBytes(ub2 csid) {
  switch (csid) {
    case kOciCsidAl32Utf8: return 4;
    case kOciCsidUtf8:
    case kOciCsidUtfe: return 3;
    case 830:
    case 832: return 2;
    default: return 1;
  }
}

std::string szTrim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  // An all-blank string must leave here, because substr() below would throw when given npos as its
  // start.
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Splits "NAME(args) REST" into the words before the first '(' and the
// numbers inside; returns false on a malformed list.
bool bArgs(const std::string& s, size_t open, std::vector<std::string>& args, size_t& close) {
  // Only the first ')' after open ends the list, and close goes back to the caller so that it can
  // read the words behind it, such as WITH TIME ZONE.
  close = s.find(')', open);
  if (close == std::string::npos) return false;
  std::string in = s.substr(open + 1, close - open - 1);
  size_t pos = 0;
  // The <= keeps an empty last argument: "()" gives one empty string, and "10," gives "10" and an
  // empty string. num() later turns such an empty argument into its default.
  while (pos <= in.size()) {
    size_t comma = in.find(',', pos);
    args.push_back(szTrim(in.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return true;
}
}  // namespace

// Clears d first and then fills it branch by branch, so a caller must set the column name after
// the call. False comes back for a '(' without a ')', for an INTERVAL without YEAR or DAY, and for
// an unknown name that has no dot.
bool bParseOracleType(const std::string& szTypeIn, ColDesc& d, ub2 dbCsid) {
  std::string t = szUpper(szTrim(szTypeIn));
  if (dbCsid == 0) dbCsid = kOciCsidAl32Utf8;
  d = ColDesc();
  d.nullable = 1;
  // collapse blanks so that "TIMESTAMP (6)" and "LONG  RAW" read the same
  std::string c;
  // A blank is dropped at the start, after another blank and after '(', and one already copied is
  // removed before '(', ')' or ','. "NUMBER ( 10 , 2 )" becomes "NUMBER(10, 2)"; the blank left
  // after the comma is trimmed by bArgs().
  for (char ch : t) {
    if (ch == ' ' && (c.empty() || c.back() == ' ' || c.back() == '(')) continue;
    if ((ch == '(' || ch == ')' || ch == ',') && !c.empty() && c.back() == ' ') c.pop_back();
    c += ch;
  }
  t = c;
  size_t open = t.find('(');
  std::string base = szTrim(open == std::string::npos ? t : t.substr(0, open));
  std::vector<std::string> args;
  size_t close = std::string::npos;
  std::string rest;
  if (open != std::string::npos) {
    if (!bArgs(t, open, args, close)) return false;
    rest = szTrim(t.substr(close + 1));
  }
  // A missing, empty or "*" argument yields def. atol() stops at the first character that is not
  // part of the number, so "30 CHAR" reads as 30.
  auto num = [&](size_t i, long def) {
    if (i >= args.size() || args[i].empty() || args[i] == "*") return def;
    return atol(args[i].c_str());
  };
  // With a database set of four bytes per character, VARCHAR2(30 CHAR) gets size 120, charSize 30
  // and charUsed 1, while VARCHAR2(30) gets size 30 and charUsed 0. NVARCHAR2(20) counts in
  // characters of two bytes, so its size is 40 whatever dbCsid is.
  auto charType = [&](ub2 code, bool national, long defLen) {
    d.type = code;
    d.src = kSrcText;
    long n = num(0, defLen);
    bool chars = false;
    if (!args.empty()) {
      std::string a = args[0];
      if (a.size() > 5 && a.compare(a.size() - 5, 5, " CHAR") == 0) chars = true;
    }
    if (national) {
      d.csform = SQLCS_NCHAR;
      d.csid = kOciCsidAl16Utf16;
      d.size = (ub2)(2 * n);
      d.charSize = (ub2)n;
      d.charUsed = 1;
    } else {
      d.csform = SQLCS_IMPLICIT;
      d.csid = dbCsid;
      d.charUsed = chars ? 1 : 0;
      d.charSize = (ub2)n;
      d.size = (ub2)(chars ? n * iMaxBytes(dbCsid) : n);
    }
    return true;
  };
  if (base == "VARCHAR2" || base == "VARCHAR" || base == "CHARACTER VARYING" || base == "TEXT") {
    // Replacing args makes TEXT(10) the same as TEXT. charType() sees the change because the
    // lambdas capture args by reference.
    if (base == "TEXT") args = {"4000"};
    return charType(SQLT_CHR, false, 4000);
  }
  if (base == "NVARCHAR2" || base == "NATIONAL CHARACTER VARYING") return charType(SQLT_CHR, true, 2000);
  if (base == "CHAR" || base == "CHARACTER") return charType(SQLT_AFC, false, 1);
  if (base == "NCHAR" || base == "NATIONAL CHARACTER") return charType(SQLT_AFC, true, 1);
  if (base == "NUMBER" || base == "NUMERIC" || base == "DECIMAL" || base == "DEC") {
    d.type = SQLT_NUM;
    d.size = 22;
    d.src = kSrcNumber;
    if (args.empty()) {
      // a NUMBER without precision describes as 0/0 (FLOAT has -127)
      d.prec = base == "NUMBER" ? 0 : 38;
      d.scale = 0;
    } else {
      // NUMBER(10) gives 10/0, NUMBER(*,2) gives 38/2 and NUMBER(5,-2) gives 5/-2, as atol()
      // accepts the sign.
      d.prec = (sb2)num(0, 38);
      d.scale = (sb1)num(1, 0);
      if (args[0] == "*") d.prec = 38;
    }
    return true;
  }
  if (base == "INTEGER" || base == "INT" || base == "SMALLINT") {
    d.type = SQLT_NUM;
    d.size = 22;
    d.src = kSrcNumber;
    d.prec = 38;
    d.scale = 0;
    return true;
  }
  if (base == "FLOAT" || base == "REAL" || base == "DOUBLE PRECISION") {
    d.type = SQLT_NUM;
    d.size = 22;
    d.src = kSrcNumber;
    // REAL ignores any argument; FLOAT and DOUBLE PRECISION default to 126. The scale of -127 is
    // what tells these columns from a plain NUMBER.
    d.prec = (sb2)(base == "REAL" ? 63 : num(0, 126));
    d.scale = -127;
    return true;
  }
  if (base == "BINARY_FLOAT") {
    d.type = SQLT_IBFLOAT;
    d.size = 4;
    d.src = kSrcBinFloat;
    return true;
  }
  // DOUBLE alone is a binary double of 8 bytes, whereas DOUBLE PRECISION was already taken above
  // as a NUMBER.
  if (base == "BINARY_DOUBLE" || base == "DOUBLE") {
    d.type = SQLT_IBDOUBLE;
    d.size = 8;
    d.src = kSrcBinFloat;
    return true;
  }
  if (base == "DATE" || base == "DATETIME") {
    d.type = SQLT_DAT;
    d.size = 7;
    d.src = kSrcDate;
    return true;
  }
  // Without parentheses the whole "TIMESTAMP WITH TIME ZONE" lands in base, hence the second test
  // on the prefix.
  if (base == "TIMESTAMP" || t.compare(0, 9, "TIMESTAMP") == 0) {
    d.scale = (sb1)num(0, 6);
    d.prec = 0;
    std::string r = base == "TIMESTAMP" ? rest : szTrim(t.substr(9));
    // The LOCAL form must be tested first, since its text also contains "TIME ZONE".
    if (r.find("LOCAL TIME ZONE") != std::string::npos) {
      d.type = SQLT_TIMESTAMP_LTZ;
      d.size = 11;
      d.src = kSrcTimestampLtz;
    } else if (r.find("TIME ZONE") != std::string::npos) {
      d.type = SQLT_TIMESTAMP_TZ;
      d.size = 13;
      d.src = kSrcTimestampTz;
    } else {
      d.type = SQLT_TIMESTAMP;
      d.size = 11;
      d.src = kSrcTimestamp;
    }
    return true;
  }
  if (t.compare(0, 8, "INTERVAL") == 0) {
    // INTERVAL YEAR(p) TO MONTH, INTERVAL DAY(p) TO SECOND(s)
    std::vector<long> nums;
    // bArgs() read only the first list, but an interval can have two, so the number after each '('
    // is collected from the full text.
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] == '(') nums.push_back(atol(t.c_str() + i + 1));
    }
    if (t.find("YEAR") != std::string::npos) {
      d.type = SQLT_INTERVAL_YM;
      d.size = 5;
      d.src = kSrcIntervalYm;
      d.prec = (sb2)(nums.size() > 0 ? nums[0] : 2);
      d.scale = 0;
      return true;
    }
    if (t.find("DAY") != std::string::npos) {
      d.type = SQLT_INTERVAL_DS;
      d.size = 11;
      d.src = kSrcIntervalDs;
      size_t secAt = t.find("SECOND");
      // A parenthesis before SECOND belongs to DAY. "INTERVAL DAY(3) TO SECOND(2)" gives prec 3
      // and scale 2; "INTERVAL DAY TO SECOND(3)" has none there, so prec stays 2 and scale is 3.
      bool lead = t.find('(') != std::string::npos && t.find('(') < secAt;
      d.prec = (sb2)(lead ? nums[0] : 2);
      size_t secParen = secAt == std::string::npos ? std::string::npos : t.find('(', secAt);
      d.scale = (sb1)(secParen != std::string::npos ? atol(t.c_str() + secParen + 1) : 6);
      return true;
    }
    return false;
  }
  if (base == "RAW") {
    d.type = SQLT_BIN;
    d.size = (ub2)num(0, 2000);
    d.src = kSrcRaw;
    return true;
  }
  if (base == "LONG RAW") {
    d.type = SQLT_LBI;
    d.src = kSrcRaw;
    return true;
  }
  if (base == "LONG" || base == "LONG VARCHAR") {
    d.type = SQLT_LNG;
    d.src = kSrcText;
    d.csform = SQLCS_IMPLICIT;
    d.csid = dbCsid;
    return true;
  }
  if (base == "CLOB" || base == "NCLOB") {
    d.type = SQLT_CLOB;
    d.size = 4000;
    d.src = kSrcClob;
    d.csform = base == "NCLOB" ? SQLCS_NCHAR : SQLCS_IMPLICIT;
    d.csid = base == "NCLOB" ? kOciCsidAl16Utf16 : dbCsid;
    return true;
  }
  if (base == "BLOB") {
    d.type = SQLT_BLOB;
    d.size = 4000;
    d.src = kSrcBlob;
    return true;
  }
  if (base == "BFILE") {
    d.type = SQLT_BFILEE;
    d.size = 530;
    d.src = kSrcBfile;
    return true;
  }
  if (base == "ROWID" || base == "UROWID") {
    d.type = SQLT_RDD;
    d.size = 10;
    d.src = kSrcRowid;
    return true;
  }
  // object types: the known ones, anything schema-qualified, or "OBJECT name"
  if (base == "XMLTYPE" || base == "SYS.XMLTYPE" || base == "SDO_GEOMETRY" ||
      base == "MDSYS.SDO_GEOMETRY" || base == "ANYDATA" || base == "SYS.ANYDATA" ||
      base.find('.') != std::string::npos || base.compare(0, 7, "OBJECT ") == 0) {
    d.type = SQLT_NTY;
    d.size = 2000;
    d.src = kSrcNamed;
    // "OBJECT HR.ADDR_T" gives schema HR and type ADDR_T. Both parts are in upper case, because
    // the whole text was folded at the start.
    std::string name = base.compare(0, 7, "OBJECT ") == 0 ? base.substr(7) : base;
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
      d.szSchemaName = name.substr(0, dot);
      name = name.substr(dot + 1);
    } else {
      d.szSchemaName = "SYS";
    }
    d.szTypeName = name;
    return true;
  }
  return false;
}

// Splits a column text such as "Total" NUMBER(10,2) into name and type. A name in double quotes
// keeps its case and may hold blanks; a bare one ends at the first blank and is folded to upper
// case.
ColDesc colOf(const std::string& nameAndType, ub2 dbCsid) {
  std::string s = szTrim(nameAndType);
  std::string name, type;
  if (!s.empty() && s[0] == '"') {
    size_t q = s.find('"', 1);
    name = s.substr(1, q == std::string::npos ? std::string::npos : q - 1);
    type = q == std::string::npos ? std::string() : szTrim(s.substr(q + 1));
  } else {
    size_t sp = s.find(' ');
    name = szUpper(s.substr(0, sp));
    type = sp == std::string::npos ? std::string() : szTrim(s.substr(sp + 1));
  }
  ColDesc d;
  // A missing or unknown type falls back to VARCHAR2(4000). The second parse clears d again, so
  // nothing of the failed attempt remains.
  if (type.empty() || !bParseOracleType(type, d, dbCsid)) bParseOracleType("VARCHAR2(4000)", d, dbCsid);
  // Must follow the parse, which resets the whole descriptor.
  d.szName = name;
  return d;
}

}  // namespace os
