/*
** The vendor's SQL functions that the program's queries use, registered on
** every session connection of the stand-in: USER, SYSDATE, SYSTIMESTAMP, UID
** (through the rewriting), USERENV, SYS_CONTEXT, NVL, NVL2, DECODE, TRUNC,
** SIGN, SUBSTR (vendor semantics), SUBSTRB, INSTR, TO_CHAR, TO_DATE,
** TO_NUMBER, TO_TIMESTAMP(_TZ), LEAST, GREATEST, CHR, ASCII, LENGTHB, LPAD,
** RPAD, CONCAT, REPLACE, LTRIM, RTRIM, TRIM, INITCAP, ADD_MONTHS, LAST_DAY,
** BFILENAME, EMPTY_CLOB/BLOB, RAWTOHEX, HEXTORAW, TO_CLOB, DBMS_LOB.GETLENGTH
** and DBMS_LOB.SUBSTR; LIKE in place of SQLite's (case-sensitive); and the
** helpers of the rewriting (osRewrite.cpp): ora_deq (DECODE as CASE),
** ora_concat (||), ora_date_add and ora_date_sub (date arithmetic) and
** ora_connect_path (CONNECT BY).
**
** A result text without characters is null, as the empty string is on the
** server. SYSDATE and SYSTIMESTAMP answer the session's fixed time when a
** test sets one (Session::bFixedNow).
**
** Dates are text in the stored form; a function that fails reports the
** vendor's error as "ORA-nnnnn: text", which the statement layer turns into
** that error. The session is the functions' user data.
*/
#include "ociserver/osCommon.h"

#include <time.h>

#include <cmath>
#include <cstring>

namespace os {

namespace {
// The Session pointer arrives as the user data that vRegisterFunctions hands to SQLite for each
// entry, so the cast holds only while functions are registered through that path. Functions that
// read session settings, the clock or the user name go through here.
Session* pSes(sqlite3_context* ctx) { return static_cast<Session*>(sqlite3_user_data(ctx)); }

// The text is fetched before its length, because sqlite3_value_text may convert the value and
// sqlite3_value_bytes then counts the converted form. A null yields an empty string, so callers
// that must tell null from empty text ask bNull first. The explicit length keeps zero bytes inside
// the text.
std::string szArg(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string((const char*)p, sqlite3_value_bytes(v)) : std::string();
}

bool bNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Sets the call's result to an error whose message starts with the vendor's code. One trailing
// line feed is dropped from the message text, and the length -1 tells SQLite to read up to the
// terminating zero.
void vError(sqlite3_context* ctx, int code, const std::string& detail = {}) {
  std::string t = szOraText(code, detail);
  if (!t.empty() && t.back() == '\n') t.pop_back();
  sqlite3_result_error(ctx, t.c_str(), -1);
}

// Results that may end up empty go through here so that the rule "no characters means null" sits
// in one place. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because s is
// usually a local or a temporary of the caller.
void vResultText(sqlite3_context* ctx, const std::string& s) {
  if (s.empty()) sqlite3_result_null(ctx);  // the empty string is null
  else sqlite3_result_text(ctx, s.data(), (int)s.size(), SQLITE_TRANSIENT);
}

// A datetime result, tagged so that the describe sees its type.
void vResultDate(sqlite3_context* ctx, const DateTime& dt, int fprec, ub1 sub) {
  // A negative fprec goes with a plain DATE; SYSTIMESTAMP passes 6 and the TO_TIMESTAMP functions
  // pass 9. The subtype is set after the text because it belongs to the value just set.
  std::string s = szStoredDate(dt, fprec);
  sqlite3_result_text(ctx, s.data(), (int)s.size(), SQLITE_TRANSIENT);
  sqlite3_result_subtype(ctx, sub);
}

// Gives a number back in the storage class valOfDecimal picks: integer, double, or a blob tagged
// kSubNumber for the rest. bArgDecimal reads such a blob as decimal text, so a result of one
// function can be the argument of another without passing through a double.
void vResultDecimal(sqlite3_context* ctx, const Decimal& d) {
  Value v = valOfDecimal(d);
  if (v.kind == Value::kInt) sqlite3_result_int64(ctx, v.i);
  else if (v.kind == Value::kReal) sqlite3_result_double(ctx, v.d);
  else {
    sqlite3_result_blob(ctx, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT);
    sqlite3_result_subtype(ctx, kSubNumber);
  }
}

// Reads a number from whatever form SQLite holds it in. It returns false for null and for text or
// blobs that are not a number, and the caller decides whether that means an error, a null or a
// comparison as text.
bool bArgDecimal(sqlite3_value* v, Decimal& d) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: d = decFromInt(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: d = decFromDouble(sqlite3_value_double(v)); return true;
    case SQLITE_TEXT: return bDecimalFromText(szArg(v), d);
    case SQLITE_BLOB:
      return bDecimalFromText(std::string((const char*)sqlite3_value_blob(v), (size_t)sqlite3_value_bytes(v)), d);
    default: return false;
  }
}

// Dates have no storage class of their own, so a value counts as a date only if it is text that
// parses in the stored form. Numbers and blobs are refused before any conversion to text could
// happen.
bool bArgDate(sqlite3_value* v, DateTime& dt) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
  std::string s = szArg(v);
  return bParseStoredDate(s.data(), s.size(), dt);
}

// Looks up a session setting such as nls_date_format; def is what applies when the session's map
// has no entry for the key.
std::string szNls(Session* ses, const char* key, const char* def) {
  auto it = ses->nls.find(key);
  return it == ses->nls.end() ? std::string(def) : it->second;
}

// The bytes of a value as upper-case hexadecimal digits (RAWTOHEX).
void vAppendHex(sqlite3_value* v, std::string& out) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char* p = (const unsigned char*)sqlite3_value_blob(v);
  int n = sqlite3_value_bytes(v);
  for (int i = 0; i < n; i++) {
    out += hex[p[i] >> 4];
    out += hex[p[i] & 15];
  }
}

// Compares two values as the vendor does for DECODE/LEAST/GREATEST.
int iCompare(sqlite3_value* a, sqlite3_value* b) {
  int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
  if (na && nb) {
    double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // A number against text that is not numeric falls through to the text comparison below instead
  // of failing.
  if (na || nb) {
    Decimal da, db;
    if (bArgDecimal(a, da) && bArgDecimal(b, db)) {
      double x = dDecimal(da), y = dDecimal(db);
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  std::string x = szArg(a), y = szArg(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void fUser(sqlite3_context* ctx, int, sqlite3_value**) { vResultText(ctx, pSes(ctx)->szUser); }
void fUid(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int64(ctx, 100); }

// The session's clock: the fixed SYSDATE of a test, else the machine's.
DateTime dtSessionNow(Session* ses) {
  // A fixed time is marked as having a time zone of offset zero, so SYSTIMESTAMP can show one.
  // SYSDATE uses the same clock and drops the zone afterwards.
  if (!ses->bFixedNow) return dtNow();
  DateTime dt = ses->dtFixedNow;
  dt.hasTz = true;
  dt.tzMinutes = 0;
  return dt;
}

void fSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
  DateTime dt = dtSessionNow(pSes(ctx));
  // A DATE carries neither a time zone nor fractions of a second, so both are cleared before the
  // value is stored.
  dt.hasTz = false;
  dt.nanos = 0;
  vResultDate(ctx, dt, -1, kSubDate);
}

void fSystimestamp(sqlite3_context* ctx, int, sqlite3_value**) {
  vResultDate(ctx, dtSessionNow(pSes(ctx)), 6, kSubTimestampTz);
}

// The parameter name is matched without regard to case. Unlike SYS_CONTEXT, which answers null for
// a key it does not know, an unknown name here is an error.
void fUserenv(sqlite3_context* ctx, int, sqlite3_value** a) {
  Session* ses = pSes(ctx);
  std::string k = szUpper(szArg(a[0]));
  if (k == "SESSIONID") sqlite3_result_int64(ctx, ses->iAudsid);
  else if (k == "LANGUAGE") vResultText(ctx, std::string("AMERICAN_AMERICA.") + szCharsetName(ses->server ? ses->server->dbCsid : kOciCsidAl32Utf8));
  else if (k == "TERMINAL") vResultText(ctx, "unknown");
  else if (k == "ISDBA") vResultText(ctx, (ses->iPrivMode & OCI_SYSDBA) ? "TRUE" : "FALSE");
  else vError(ctx, 2003, "invalid USERENV parameter");
}

void fSysContext(sqlite3_context* ctx, int, sqlite3_value** a) {
  Session* ses = pSes(ctx);
  std::string ns = szUpper(szArg(a[0])), k = szUpper(szArg(a[1]));
  // USERENV is the one namespace answered; any other gives null, not an error.
  if (ns != "USERENV") {
    sqlite3_result_null(ctx);
    return;
  }
  if (k == "SESSION_USER" || k == "CURRENT_USER" || k == "CURRENT_SCHEMA") {
    vResultText(ctx, k == "CURRENT_SCHEMA" ? szCurrentSchema(ses) : ses->szUser);
  } else if (k == "SESSIONID") {
    vResultText(ctx, std::to_string(ses->iAudsid));
  } else if (k == "DB_NAME" || k == "INSTANCE_NAME") {
    vResultText(ctx, "STANDIN");
  } else if (k == "CLIENT_IDENTIFIER") {
    vResultText(ctx, ses->szClientId);
  } else {
    sqlite3_result_null(ctx);
  }
}

// The chosen argument is passed on as it is, with its storage class, so nothing is converted on
// the way.
void fNvl(sqlite3_context* ctx, int, sqlite3_value** a) {
  sqlite3_result_value(ctx, bNull(a[0]) ? a[1] : a[0]);
}

void fNvl2(sqlite3_context* ctx, int, sqlite3_value** a) {
  sqlite3_result_value(ctx, bNull(a[0]) ? a[2] : a[1]);
}

// DECODE's match of the expression and one search value: two nulls match.
bool bDecodeMatch(sqlite3_value* e, sqlite3_value* s) {
  // This differs from SQL equality, where null = null is not true. The null tests also keep nulls
  // away from iCompare, which could not tell them from empty text.
  return bNull(e) ? bNull(s) : (!bNull(s) && iCompare(e, s) == 0);
}

// ora_deq(e, s): one match of a DECODE rewritten as CASE.
void fDecodeMatch(sqlite3_context* ctx, int, sqlite3_value** a) {
  sqlite3_result_int(ctx, bDecodeMatch(a[0], a[1]) ? 1 : 0);
}

// The arguments are the expression, then pairs of search value and result, then possibly a
// default. The first matching pair wins, and later pairs are not compared.
void fDecode(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (n < 3) {
    vError(ctx, 938, "not enough arguments for function");
    return;
  }
  // The condition i + 1 < n makes sure a search value has a result behind it. With DECODE(x, 1,
  // 'a', 2, 'b', 'c') n is 6, so i takes 1 and 3, and the lone 'c' at index 5 is never taken for a
  // search value.
  for (int i = 1; i + 1 < n; i += 2) {
    bool match = bDecodeMatch(a[0], a[i]);
    if (match) {
      sqlite3_result_value(ctx, a[i + 1]);
      return;
    }
  }
  // An even count means one argument is left over after the expression and the pairs, and that is
  // the default. An odd count has no default, and the answer is null.
  if (n % 2 == 0) sqlite3_result_value(ctx, a[n - 1]);
  else sqlite3_result_null(ctx);
}

void fSign(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  double d = sqlite3_value_double(a[0]);
  sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
}

// Serves both dates and numbers. The date test comes first because a stored date is text, and text
// is also accepted as a number further down.
void fTrunc(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  DateTime dt;
  if (bArgDate(a[0], dt)) {
    std::string f = n > 1 ? szUpper(szArg(a[1])) : "DD";
    // Whatever the format, the result is a DATE, so fractions and time zone go even when the
    // argument was a timestamp.
    dt.nanos = 0;
    dt.hasTz = false;
    if (f == "DD" || f == "DDD" || f == "J") {
      dt.hour = dt.min = dt.sec = 0;
    } else if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
      dt.day = 1;
      dt.hour = dt.min = dt.sec = 0;
    } else if (f == "YYYY" || f == "YEAR" || f == "Y" || f == "YY" || f == "YYY" || f == "SYYYY") {
      dt.mon = dt.day = 1;
      dt.hour = dt.min = dt.sec = 0;
    } else if (f == "Q") {
      // Integer division finds the quarter's first month: for August (8 - 1) / 3 * 3 + 1 is 7, for
      // March (3 - 1) / 3 * 3 + 1 is 1.
      dt.mon = (dt.mon - 1) / 3 * 3 + 1;
      dt.day = 1;
      dt.hour = dt.min = dt.sec = 0;
    } else if (f == "HH" || f == "HH24" || f == "HH12") {
      dt.min = dt.sec = 0;
    } else if (f == "MI") {
      dt.sec = 0;
    } else {
      return vError(ctx, 1898, "too many precision specifiers");
    }
    return vResultDate(ctx, dt, -1, kSubDate);
  }
  Decimal d;
  if (!bArgDecimal(a[0], d)) return vError(ctx, 1722);
  // A negative count of places cuts to the left of the decimal point, and a missing one means 0,
  // which keeps the whole part.
  long places = n > 1 ? (long)sqlite3_value_int64(a[1]) : 0;
  // truncation: drop the digits after the place
  long keep = (long)d.exp + places;
  if (keep <= 0) d = Decimal();
  else if (keep < (long)d.digits.size()) d.digits.resize(keep);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d = Decimal();
  vResultDecimal(ctx, d);
}

// SUBSTR with the vendor's positions (0 counts as 1, negative from the end)
// in characters; SUBSTRB in bytes.
void vSubstr(sqlite3_context* ctx, int n, sqlite3_value** a, bool bytes) {
  // A null in any argument, the length included, makes the result null.
  if (bNull(a[0]) || bNull(a[1]) || (n > 2 && bNull(a[2]))) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  long len = bytes ? (long)s.size() : (long)iUtf8Chars(s);
  long pos = (long)sqlite3_value_int64(a[1]);
  if (pos == 0) pos = 1;
  // A negative position counts from the end: with 'abcdef' and -3, pos becomes 6 - 3 + 1 = 4, so
  // SUBSTR('abcdef', -3, 2) is 'de'. If the position reaches back before the first character, pos
  // ends below 1 and the next test answers null.
  if (pos < 0) pos = len + pos + 1;
  if (pos < 1 || pos > len) return sqlite3_result_null(ctx);
  long cnt = n > 2 ? (long)sqlite3_value_int64(a[2]) : len - pos + 1;
  if (cnt < 1) return sqlite3_result_null(ctx);
  // A count that runs past the end is shortened to what is left, so a length that is too large is
  // no error.
  if (pos - 1 + cnt > len) cnt = len - pos + 1;
  if (bytes) return vResultText(ctx, s.substr(pos - 1, cnt));
  // Up to here pos and cnt are in characters. They become byte offsets only now, so the cut falls
  // between whole UTF-8 sequences.
  size_t from = iUtf8Offset(s, pos - 1), to = iUtf8Offset(s, pos - 1 + cnt);
  vResultText(ctx, s.substr(from, to - from));
}
void fSubstr(sqlite3_context* ctx, int n, sqlite3_value** a) { vSubstr(ctx, n, a, false); }
void fSubstrb(sqlite3_context* ctx, int n, sqlite3_value** a) { vSubstr(ctx, n, a, true); }

// Returns the position of the occ-th match, counted in characters from 1, or 0 when there is none.
// Matches may overlap, because the search moves on by one character and not by the length of sub.
void fInstr(sqlite3_context* ctx, int n, sqlite3_value** a) {
  for (int i = 0; i < n; i++)
    if (bNull(a[i])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]), sub = szArg(a[1]);
  long pos = n > 2 ? (long)sqlite3_value_int64(a[2]) : 1;
  long occ = n > 3 ? (long)sqlite3_value_int64(a[3]) : 1;
  if (pos == 0 || occ < 1) return sqlite3_result_int(ctx, 0);
  // positions in characters: work on the byte offsets of characters
  std::vector<size_t> starts;
  // Records the byte index of each character's first byte; bytes of the form 10xxxxxx continue a
  // UTF-8 character and are skipped. An index p into starts is therefore a character position less
  // one.
  for (size_t i = 0; i < s.size(); i++)
    if (((unsigned char)s[i] & 0xC0) != 0x80) starts.push_back(i);
  long len = (long)starts.size();
  if (pos > 0) {
    for (long p = pos - 1; p < len; p++) {
      if (s.compare(starts[p], sub.size(), sub) == 0 && --occ == 0) return sqlite3_result_int64(ctx, p + 1);
    }
  } else {
    // A negative position starts that many characters from the end and searches backwards, while
    // the result still counts from the front. INSTR('banana', 'a', -1) starts at p = 5 and gives
    // 6; with occurrence 2 it goes on to p = 3 and gives 4.
    for (long p = len + pos; p >= 0; p--) {
      if (s.compare(starts[p], sub.size(), sub) == 0 && --occ == 0) return sqlite3_result_int64(ctx, p + 1);
    }
  }
  sqlite3_result_int(ctx, 0);
}

void fToChar(sqlite3_context* ctx, int n, sqlite3_value** a) {
  Session* ses = pSes(ctx);
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  // The type is read before szArg or bArgDate touch the value, because SQLite gives no meaningful
  // type once a value has been converted.
  int t = sqlite3_value_type(a[0]);
  std::string fmt = n > 1 && !bNull(a[1]) ? szArg(a[1]) : std::string();
  DateTime dt;
  // Text that parses as a stored date is formatted as a date, even if a number would be thinkable
  // too. Other text is treated as a number only when a format is given; without one it reaches the
  // last line and comes back unchanged.
  if (t == SQLITE_TEXT && bArgDate(a[0], dt)) {
    std::string s = szArg(a[0]);
    // Without a format the session's default depends on the kind of value, which is told from the
    // stored text itself: a time zone means TIMESTAMP WITH TIME ZONE, a dot means fractions and so
    // TIMESTAMP, anything else is a DATE.
    if (fmt.empty())
      fmt = dt.hasTz ? szNls(ses, "nls_timestamp_tz_format", "DD-MON-RR HH.MI.SSXFF AM TZR")
            : s.find('.') != std::string::npos ? szNls(ses, "nls_timestamp_format", "DD-MON-RR HH.MI.SSXFF AM")
                                               : szNls(ses, "nls_date_format", "DD-MON-RR");
    std::string out;
    if (!bFormatDate(dt, fmt, out)) return vError(ctx, 1821);
    return vResultText(ctx, out);
  }
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT || (t == SQLITE_TEXT && !fmt.empty())) {
    Decimal d;
    if (!bArgDecimal(a[0], d)) {
      if (t == SQLITE_TEXT) return vError(ctx, 1722);
      return sqlite3_result_null(ctx);
    }
    if (fmt.empty()) return vResultText(ctx, szDecimalText(d));
    std::string out;
    if (!bFormatNumber(d, fmt, out, nullptr)) return vError(ctx, 1481);
    return vResultText(ctx, out);
  }
  sqlite3_result_value(ctx, a[0]);
}

// Shared body of TO_DATE, TO_TIMESTAMP and TO_TIMESTAMP_TZ. nlsKey and def name the format used
// when none is given, fprec below 0 asks for a DATE without fractions, and tz keeps the time zone.
void vToDate(sqlite3_context* ctx, int n, sqlite3_value** a, const char* nlsKey, const char* def,
             int fprec, bool tz) {
  Session* ses = pSes(ctx);
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  std::string fmt = n > 1 && !bNull(a[1]) ? szArg(a[1]) : szNls(ses, nlsKey, def);
  DateTime dt;
  if (!bParseDate(s, fmt, dt)) {
    // a stored value given without a format is taken as it stands
    if (n > 1 || !bParseStoredDate(s.data(), s.size(), dt)) {
      // The parse has failed, and this finds out why: a format that does not compile is reported
      // as 1821, a good format that the text does not fit as 1861.
      if (!pCompileDateFormat(fmt)) return vError(ctx, 1821);
      return vError(ctx, 1861);
    }
  }
  // The result must fit its type: without tz a parsed zone is dropped, and with tz a value that
  // came without one is marked as having one, so that the stored text shows it.
  if (!tz) dt.hasTz = false;
  else if (!dt.hasTz) dt.hasTz = true;
  if (fprec < 0) dt.nanos = 0;
  vResultDate(ctx, dt, fprec, tz ? kSubTimestampTz : fprec < 0 ? kSubDate : kSubTimestamp);
}
void fToDate(sqlite3_context* ctx, int n, sqlite3_value** a) {
  vToDate(ctx, n, a, "nls_date_format", "DD-MON-RR", -1, false);
}
void fToTimestamp(sqlite3_context* ctx, int n, sqlite3_value** a) {
  vToDate(ctx, n, a, "nls_timestamp_format", "DD-MON-RR HH.MI.SSXFF AM", 9, false);
}
void fToTimestampTz(sqlite3_context* ctx, int n, sqlite3_value** a) {
  vToDate(ctx, n, a, "nls_timestamp_tz_format", "DD-MON-RR HH.MI.SSXFF AM TZR", 9, true);
}

// os_part_hash(key, n): the hash partition (0 to n - 1) of a key's text;
// the same key always lands in the same one.
void fPartHash(sqlite3_context* ctx, int, sqlite3_value** a) {
  // The count is checked before the modulo below, where zero would be a division by zero. A null
  // count reads as 0 and fails as well.
  sb8 n = sqlite3_value_int64(a[1]);
  if (n <= 0) return vError(ctx, 1722);
  const unsigned char* p = sqlite3_value_text(a[0]);
  ub8 h = 1469598103934665603ULL;
  // Each byte is mixed in by XOR and then a multiplication whose overflow simply wraps in unsigned
  // arithmetic. A null key skips the loop and always lands in the partition of the start value.
  // Changing either constant would move keys to other partitions.
  for (; p && *p; p++) h = (h ^ *p) * 1099511628211ULL;
  sqlite3_result_int64(ctx, (sb8)(h % (ub8)n));
}

// DBMS_ROWID.ROWID_CREATE(type, object, file, block, row): an extended
// ROWID (type 1) of its parts.
void fRowidCreate(sqlite3_context* ctx, int, sqlite3_value** a) {
  for (int i = 0; i < 5; i++)
    if (bNull(a[i])) return sqlite3_result_null(ctx);
  if (sqlite3_value_int64(a[0]) != 1) return vError(ctx, 1410);
  // Negative parts are refused before the casts to an unsigned type, which would turn them into
  // huge numbers.
  for (int i = 1; i < 5; i++)
    if (sqlite3_value_int64(a[i]) < 0) return vError(ctx, 1410);
  vResultText(ctx, szRowidOf((ub8)sqlite3_value_int64(a[1]), (ub8)sqlite3_value_int64(a[2]),
                             (ub8)sqlite3_value_int64(a[3]), (ub8)sqlite3_value_int64(a[4])));
}

// Text with a format is read by that model, and other text leniently, with commas and dollar signs
// removed, so '$1,234.50' is read as 1234.50. Values that are not text go straight to bArgDecimal,
// whether or not a format is given.
void fToNumber(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  Decimal d;
  if (argc == 2 && !bNull(a[1]) && sqlite3_value_type(a[0]) == SQLITE_TEXT) {
    // a format model: the text TO_CHAR writes under it
    if (!bParseNumberModel(szArg(a[0]), szArg(a[1]), d)) return vError(ctx, 1722);
  } else if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
    std::string s;
    for (char c : szArg(a[0]))
      if (c != ',' && c != '$') s += c;
    if (!bDecimalFromText(s, d)) return vError(ctx, 1722);
  } else if (!bArgDecimal(a[0], d)) {
    return vError(ctx, 1722);
  }
  vResultDecimal(ctx, d);
}

// TO_BINARY_DOUBLE / TO_BINARY_FLOAT: the nearest double (or float) of a
// number or its text, however many digits the text has; "Inf", "-Inf" and
// "Nan" as the server writes them. A column of these types holds this
// binary value, never the text.
void vToBinary(sqlite3_context* ctx, sqlite3_value* a, bool single) {
  if (bNull(a)) return sqlite3_result_null(ctx);
  double x = 0;
  if (sqlite3_value_type(a) == SQLITE_INTEGER || sqlite3_value_type(a) == SQLITE_FLOAT) {
    x = sqlite3_value_double(a);
  } else {
    std::string s = szUpper(szArg(a));
    // Blanks around the text are cut before the names are compared. For text made only of blanks b
    // is npos, and the test in the next line avoids calling substr with it.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    Decimal d;
    if (s == "INF" || s == "+INF") x = HUGE_VAL;
    else if (s == "-INF") x = -HUGE_VAL;
    else if (s == "NAN") x = NAN;
    else if (bDecimalFromText(s, d)) x = dDecimal(d);
    else return vError(ctx, 1722);
  }
  // Going through float rounds the value to single precision, although SQLite still receives it as
  // a double.
  if (single) x = (double)(float)x;
  sqlite3_result_double(ctx, x);
}

void fToBinaryDouble(sqlite3_context* ctx, int, sqlite3_value** a) { vToBinary(ctx, a[0], false); }
void fToBinaryFloat(sqlite3_context* ctx, int, sqlite3_value** a) { vToBinary(ctx, a[0], true); }

// LEAST and GREATEST share this loop; sign turns the comparison round. Any null argument makes the
// result null, and on a tie the earlier argument stays. The null test comes before iCompare, so
// a[best] is known not to be null.
void vExtreme(sqlite3_context* ctx, int n, sqlite3_value** a, int sign) {
  int best = 0;
  for (int i = 0; i < n; i++) {
    if (bNull(a[i])) return sqlite3_result_null(ctx);
    if (i > 0 && iCompare(a[i], a[best]) * sign > 0) best = i;
  }
  sqlite3_result_value(ctx, a[best]);
}
void fLeast(sqlite3_context* ctx, int n, sqlite3_value** a) { vExtreme(ctx, n, a, -1); }
void fGreatest(sqlite3_context* ctx, int n, sqlite3_value** a) { vExtreme(ctx, n, a, 1); }

void fChr(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  sb8 v = sqlite3_value_int64(a[0]);
  std::string s;
  if (v < 0) return vError(ctx, 1722);
  // the bytes of the number, high byte first (the vendor's CHR on a
  // multi-byte character set)
  if (v == 0) s.push_back('\0');
  // The lowest byte is taken off first and put in front, which leaves the highest byte first:
  // 49825 is 0xC2A1 and gives the bytes C2 A1. The loop adds nothing for 0, which is why that case
  // is handled above.
  while (v > 0) {
    s.insert(s.begin(), (char)(v & 0xFF));
    v >>= 8;
  }
  sqlite3_result_text(ctx, s.data(), (int)s.size(), SQLITE_TRANSIENT);
}

void fAscii(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, (unsigned char)s[0]);
}

void fLengthb(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, sqlite3_value_bytes(a[0]));
}

void vPad(sqlite3_context* ctx, int n, sqlite3_value** a, bool left) {
  if (bNull(a[0]) || bNull(a[1]) || (n > 2 && bNull(a[2]))) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  long width = (long)sqlite3_value_int64(a[1]);
  std::string pad = n > 2 ? szArg(a[2]) : " ";
  // An empty pad text must stop here: its length of 0 characters would keep the loop below from
  // ever reducing need.
  if (width <= 0 || pad.empty()) return sqlite3_result_null(ctx);
  long len = (long)iUtf8Chars(s);
  // Text that is already wide enough is cut to width characters. Both LPAD and RPAD keep its
  // beginning.
  if (len >= width) return vResultText(ctx, s.substr(0, iUtf8Offset(s, width)));
  std::string fill;
  long padChars = (long)iUtf8Chars(pad);
  long need = width - len;
  // Whole copies of the pad text are added while they fit, then the part that fills the rest.
  // LPAD('7', 4, 'ab') needs 3 characters, takes 'ab' once and then 'a', and gives 'aba7'.
  while (need >= padChars) {
    fill += pad;
    need -= padChars;
  }
  fill += pad.substr(0, iUtf8Offset(pad, need));
  vResultText(ctx, left ? fill + s : s + fill);
}
void fLpad(sqlite3_context* ctx, int n, sqlite3_value** a) { vPad(ctx, n, a, true); }
void fRpad(sqlite3_context* ctx, int n, sqlite3_value** a) { vPad(ctx, n, a, false); }

// A null argument adds nothing, because szArg returns empty text for it; only when nothing at all
// was added does vResultText make the result null.
void fConcat(sqlite3_context* ctx, int n, sqlite3_value** a) {
  std::string s;
  for (int i = 0; i < n; i++) s += szArg(a[i]);
  vResultText(ctx, s);
}

// REPLACE(s, what [, with]): a null or missing replacement removes what.
void fReplace(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]), what = szArg(a[1]);
  std::string with = n > 2 ? szArg(a[2]) : std::string();
  // With nothing to look for the text comes back unchanged. Without this test find would match the
  // empty text at the same place again and again, and the loop would not end.
  if (what.empty()) return vResultText(ctx, s);
  std::string out;
  size_t pos = 0, at;
  while ((at = s.find(what, pos)) != std::string::npos) {
    out += s.substr(pos, at - pos);
    out += with;
    // The search goes on behind the match, so inserted text is not searched again: REPLACE('aaa',
    // 'aa', 'a') gives 'aa'.
    pos = at + what.size();
  }
  out += s.substr(pos);
  vResultText(ctx, out);
}

// LTRIM, RTRIM (with an optional set of characters) and TRIM: a result
// without characters is null.
void vTrim(sqlite3_context* ctx, int n, sqlite3_value** a, bool left, bool right) {
  if (bNull(a[0]) || (n > 1 && bNull(a[1]))) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  // The second argument is a set of single characters and not a prefix or suffix: LTRIM('xxyabc',
  // 'xy') gives 'abc'. Without it, blanks are trimmed.
  std::string set = n > 1 ? szArg(a[1]) : std::string(" ");
  size_t from = 0, to = s.size();
  if (left)
    while (from < to && set.find(s[from]) != std::string::npos) from++;
  if (right)
    while (to > from && set.find(s[to - 1]) != std::string::npos) to--;
  vResultText(ctx, s.substr(from, to - from));
}
void fLtrim(sqlite3_context* ctx, int n, sqlite3_value** a) { vTrim(ctx, n, a, true, false); }
void fRtrim(sqlite3_context* ctx, int n, sqlite3_value** a) { vTrim(ctx, n, a, false, true); }
void fTrim(sqlite3_context* ctx, int n, sqlite3_value** a) { vTrim(ctx, n, a, true, true); }

// ora_concat(a, b, ...): the vendor's a || b || ...: a null counts as
// empty, numbers and dates show as TO_CHAR shows them; all null is null.
void fConcatAll(sqlite3_context* ctx, int n, sqlite3_value** a) {
  Session* ses = pSes(ctx);
  std::string out;
  bool any = false;
  for (int i = 0; i < n; i++) {
    int t = sqlite3_value_type(a[i]);
    if (t == SQLITE_NULL) continue;
    any = true;
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
      Decimal d;
      if (bArgDecimal(a[i], d)) out += szDecimalText(d);
      continue;
    }
    if (t == SQLITE_BLOB) {
      vAppendHex(a[i], out);
      continue;
    }
    DateTime dt;
    ub1 sub = (ub1)sqlite3_value_subtype(a[i]);
    // A date is recognised by its subtype and not by its look, so ordinary text that happens to
    // have the form of a stored date is joined unchanged. The subtype also chooses which session
    // format applies. If formatting fails, the stored text is added below.
    if ((sub == kSubDate || sub == kSubTimestamp || sub == kSubTimestampTz) && bArgDate(a[i], dt)) {
      std::string fmt = sub == kSubDate        ? szNls(ses, "nls_date_format", "DD-MON-RR")
                        : sub == kSubTimestamp ? szNls(ses, "nls_timestamp_format", "DD-MON-RR HH.MI.SSXFF AM")
                                               : szNls(ses, "nls_timestamp_tz_format", "DD-MON-RR HH.MI.SSXFF AM TZR");
      std::string text;
      if (bFormatDate(dt, fmt, text)) {
        out += text;
        continue;
      }
    }
    out += szArg(a[i]);
  }
  if (!any) return sqlite3_result_null(ctx);
  vResultText(ctx, out);
}

// Seconds since 1970 of a date and time (taken as UTC), and back.
long long iEpochSeconds(const DateTime& dt) {
  // struct tm counts years from 1900 and months from 0, hence the shifts. timegm reads the fields
  // as UTC, so the machine's time zone and daylight saving cannot distort the difference of two
  // dates.
  struct tm tmv = {};
  tmv.tm_year = dt.year - 1900;
  tmv.tm_mon = dt.mon - 1;
  tmv.tm_mday = dt.day;
  tmv.tm_hour = dt.hour;
  tmv.tm_min = dt.min;
  tmv.tm_sec = dt.sec;
  return (long long)timegm(&tmv);
}

// A date plus a number of days (fractions are hours, minutes, seconds):
// a DATE, also from a timestamp.
void vAddDays(sqlite3_context* ctx, const DateTime& from, double days) {
  // Days become whole seconds by rounding, not by cutting, so a fraction such as 1/24, which a
  // double cannot hold exactly, still adds exactly 3600 seconds.
  time_t t = (time_t)(iEpochSeconds(from) + (long long)std::llround(days * 86400.0));
  struct tm tmv;
  if (!gmtime_r(&t, &tmv)) return vError(ctx, 1841);
  DateTime dt;
  dt.year = tmv.tm_year + 1900;
  dt.mon = tmv.tm_mon + 1;
  dt.day = tmv.tm_mday;
  dt.hour = tmv.tm_hour;
  dt.min = tmv.tm_min;
  dt.sec = tmv.tm_sec;
  // The result has to stay within the years 1 to 9999; beyond them the call fails with 1841.
  if (dt.year < 1 || dt.year > 9999) return vError(ctx, 1841);
  vResultDate(ctx, dt, -1, kSubDate);
}

// ora_date_add(d, n) and ora_date_sub(d, n): <date> + n and <date> - n (a
// date minus a date is the days between them); without a date on the left
// the numbers are added or subtracted.
void vDateArith(sqlite3_context* ctx, sqlite3_value** a, int sign) {
  if (bNull(a[0]) || bNull(a[1])) return sqlite3_result_null(ctx);
  DateTime d0, d1;
  bool date0 = bArgDate(a[0], d0);
  if (date0 && sign < 0 && bArgDate(a[1], d1))
    return vResultDecimal(ctx, decFromDouble((double)(iEpochSeconds(d0) - iEpochSeconds(d1)) / 86400.0));
  Decimal n;
  if (!bArgDecimal(a[1], n)) return vError(ctx, 1722);
  if (date0) return vAddDays(ctx, d0, sign * dDecimal(n));
  Decimal m;
  if (!bArgDecimal(a[0], m)) return vError(ctx, 1722);
  vResultDecimal(ctx, decFromDouble(dDecimal(m) + sign * dDecimal(n)));
}
void fDateAdd(sqlite3_context* ctx, int, sqlite3_value** a) { vDateArith(ctx, a, 1); }
void fDateSub(sqlite3_context* ctx, int, sqlite3_value** a) { vDateArith(ctx, a, -1); }

// ora_connect_path(path, rid, level, mode): the path of row numbers of a
// CONNECT BY step ("/1/4/"), extended by rid. Mode 0 checks nothing (a
// condition without PRIOR; a hierarchy deeper than the guard fails with
// ORA-01436 instead of running out of memory), 1 fails with ORA-01436 when
// rid is on the path already, 2 (NOCYCLE) answers null then.
void fConnectPath(sqlite3_context* ctx, int, sqlite3_value** a) {
  // A null path stands for the start of the hierarchy and becomes "/", so the separator in front
  // of the first row number is already there.
  std::string path = bNull(a[0]) ? std::string("/") : szArg(a[0]);
  std::string rid = szArg(a[1]);
  sqlite3_int64 level = sqlite3_value_int64(a[2]);
  int mode = sqlite3_value_int(a[3]);
  if (mode == 0) {
    if (level >= 100000) return vError(ctx, 1436);
    // In this mode no row numbers are collected, so the path stays one character long however deep
    // the hierarchy gets.
    return sqlite3_result_text(ctx, "/", 1, SQLITE_STATIC);
  }
  // The slashes on both sides make the search match whole row numbers only: in "/12/4/" the key
  // "/2/" is not found although 12 contains a 2. The path must therefore always begin and end with
  // a slash.
  std::string key = "/" + rid + "/";
  if (path.find(key) != std::string::npos) {
    if (mode == 2) return sqlite3_result_null(ctx);
    return vError(ctx, 1436);
  }
  path += rid;
  path += '/';
  sqlite3_result_text(ctx, path.data(), (int)path.size(), SQLITE_TRANSIENT);
}

// LIKE as the vendor has it: case-sensitive (SQLite's own ignores case).
// like(pattern, text [, escape]).
void fLike(sqlite3_context* ctx, int n, sqlite3_value** a) {
  for (int i = 0; i < n; i++)
    if (bNull(a[i])) return sqlite3_result_null(ctx);
  std::string pat = szArg(a[0]), text = szArg(a[1]);
  char esc = 0;
  if (n > 2) {
    std::string e = szArg(a[2]);
    if (iUtf8Chars(e) != 1) return vError(ctx, 1425);
    esc = e[0];
  }
  int m = iLikeMatch(text.c_str(), pat.c_str(), esc);
  // A negative result means that the escape character stood before something it may not escape.
  if (m < 0) return vError(ctx, 1424);
  sqlite3_result_int(ctx, m);
}

void fInitcap(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]);
  bool start = true;
  for (char& c : s) {
    bool alnum = isalnum((unsigned char)c) != 0;
    if (alnum) c = (char)(start ? toupper((unsigned char)c) : tolower((unsigned char)c));
    // The next letter is raised when the current character is neither letter nor digit, so "o'neil
    // smith" becomes "O'Neil Smith". Digits count as part of a word, and the letter after one is
    // lowered.
    start = !alnum;
  }
  vResultText(ctx, s);
}

void fAddMonths(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  if (bNull(a[0]) || bNull(a[1])) return sqlite3_result_null(ctx);
  if (!bArgDate(a[0], dt)) return vError(ctx, 932, "expected DATE");
  // Months are counted as one running number so that the year carries by itself: January 2024 less
  // one month is 24288 - 1 = 24287, which splits into year 2023 and remainder 11, December.
  long m = dt.year * 12L + (dt.mon - 1) + (long)sqlite3_value_int64(a[1]);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  dt.year = (int)(m / 12);
  dt.mon = (int)(m % 12) + 1;
  int dim = days[dt.mon - 1] + (dt.mon == 2 && ((dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0));
  // A day the target month does not have becomes its last day: 31 January 2023 plus one month
  // gives 28 February. The time of day is kept.
  if (dt.day > dim) dt.day = dim;
  dt.hasTz = false;
  vResultDate(ctx, dt, -1, kSubDate);
}

void fLastDay(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  if (!bArgDate(a[0], dt)) return vError(ctx, 932, "expected DATE");
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in years divisible by 4, except full centuries not divisible by 400: 2024
  // and 2000 give 29, 1900 gives 28. Only the day changes, so the time of day remains.
  dt.day = days[dt.mon - 1] + (dt.mon == 2 && ((dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0));
  dt.hasTz = false;
  vResultDate(ctx, dt, -1, kSubDate);
}

void fBfilename(sqlite3_context* ctx, int, sqlite3_value** a) {
  vResultText(ctx, szArg(a[0]) + "/" + szArg(a[1]));
}

// The empty text is set directly, because vResultText would turn it into null, and an empty LOB is
// not the same as a null one.
void fEmptyClob(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_text(ctx, "", 0, SQLITE_STATIC); }
void fEmptyBlob(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_zeroblob(ctx, 0); }

void fRawToHex(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s;
  vAppendHex(a[0], s);
  vResultText(ctx, s);
}

void fHexToRaw(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  std::string s = szArg(a[0]), out;
  // An odd number of digits is filled up with a zero in front, so 'ABC' becomes the two bytes 0A
  // and BC. The loop below relies on the even length when it reads pairs.
  if (s.size() % 2) s = "0" + s;
  for (size_t i = 0; i < s.size(); i += 2) {
    int v = 0;
    for (int j = 0; j < 2; j++) {
      char c = s[i + j];
      int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (x < 0) return vError(ctx, 1465, "invalid hex number");
      v = v * 16 + x;
    }
    out += (char)v;
  }
  sqlite3_result_blob(ctx, out.data(), (int)out.size(), SQLITE_TRANSIENT);
}

void fIdentity(sqlite3_context* ctx, int, sqlite3_value** a) { sqlite3_result_value(ctx, a[0]); }

// The length of binary data is in bytes, that of text in characters.
void fLobLength(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(a[0]) == SQLITE_BLOB) return sqlite3_result_int64(ctx, sqlite3_value_bytes(a[0]));
  sqlite3_result_int64(ctx, (sb8)iUtf8Chars(szArg(a[0])));
}

void fLobSubstr(sqlite3_context* ctx, int n, sqlite3_value** a) {
  if (bNull(a[0])) return sqlite3_result_null(ctx);
  // The amount comes before the offset here, the other way round than in SUBSTR. Without them the
  // call reads up to 32767 units from the first one on.
  long amount = n > 1 ? (long)sqlite3_value_int64(a[1]) : 32767;
  long offset = n > 2 ? (long)sqlite3_value_int64(a[2]) : 1;
  if (amount < 1 || offset < 1) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(a[0]) == SQLITE_BLOB) {
    const char* p = (const char*)sqlite3_value_blob(a[0]);
    long len = sqlite3_value_bytes(a[0]);
    if (offset > len) return sqlite3_result_null(ctx);
    // The read is limited to the bytes that are left: with a length of 10, offset 8 and amount 5
    // it returns 3 bytes. The offset was checked against the length before, so at least one byte
    // remains.
    long cnt = std::min(amount, len - offset + 1);
    return sqlite3_result_blob(ctx, p + offset - 1, (int)cnt, SQLITE_TRANSIENT);
  }
  std::string s = szArg(a[0]);
  size_t from = iUtf8Offset(s, offset - 1), to = iUtf8Offset(s, offset - 1 + amount);
  vResultText(ctx, s.substr(from, to - from));
}

// One registration. nArg is the exact number of arguments, or -1 for any number. deterministic
// promises SQLite that equal arguments give equal results within a statement, which lets it reuse
// a result.
struct Fn {
  const char* name;
  int nArg;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};

// A function that accepts several argument counts has one row per count, and a call with another
// count fails in SQLite before it gets here. Functions that read the clock or session settings,
// such as to_char with its default formats, must stay marked false. The "like" rows replace the
// function behind SQLite's LIKE operator.
const Fn kFns[] = {
    {"ora_user", 0, fUser, false},
    {"ora_uid", 0, fUid, false},
    {"ora_sysdate", 0, fSysdate, false},
    {"ora_systimestamp", 0, fSystimestamp, false},
    {"ora_deq", 2, fDecodeMatch, true},
    {"ora_concat", -1, fConcatAll, false},
    {"ora_date_add", 2, fDateAdd, true},
    {"ora_date_sub", 2, fDateSub, true},
    {"ora_connect_path", 4, fConnectPath, true},
    {"like", 2, fLike, true},
    {"like", 3, fLike, true},
    {"ltrim", 1, fLtrim, true},
    {"ltrim", 2, fLtrim, true},
    {"rtrim", 1, fRtrim, true},
    {"rtrim", 2, fRtrim, true},
    {"trim", 1, fTrim, true},
    {"userenv", 1, fUserenv, false},
    {"sys_context", 2, fSysContext, false},
    {"sys_context", 3, fSysContext, false},
    {"nvl", 2, fNvl, true},
    {"nvl2", 3, fNvl2, true},
    {"decode", -1, fDecode, true},
    {"sign", 1, fSign, true},
    {"trunc", 1, fTrunc, true},
    {"trunc", 2, fTrunc, true},
    {"substr", 2, fSubstr, true},
    {"substr", 3, fSubstr, true},
    {"substrb", 2, fSubstrb, true},
    {"substrb", 3, fSubstrb, true},
    {"instr", 2, fInstr, true},
    {"instr", 3, fInstr, true},
    {"instr", 4, fInstr, true},
    {"to_char", 1, fToChar, false},
    {"to_char", 2, fToChar, false},
    {"to_char", 3, fToChar, false},
    {"to_date", 1, fToDate, false},
    {"to_date", 2, fToDate, false},
    {"to_date", 3, fToDate, false},
    {"to_timestamp", 1, fToTimestamp, false},
    {"to_timestamp", 2, fToTimestamp, false},
    {"to_timestamp_tz", 1, fToTimestampTz, false},
    {"to_timestamp_tz", 2, fToTimestampTz, false},
    {"to_number", 1, fToNumber, true},
    {"to_number", 2, fToNumber, true},
    {"to_binary_double", 1, fToBinaryDouble, true},
    {"to_binary_float", 1, fToBinaryFloat, true},
    {"least", -1, fLeast, true},
    {"greatest", -1, fGreatest, true},
    {"chr", 1, fChr, true},
    {"ascii", 1, fAscii, true},
    {"lengthb", 1, fLengthb, true},
    {"lpad", 2, fLpad, true},
    {"lpad", 3, fLpad, true},
    {"rpad", 2, fRpad, true},
    {"rpad", 3, fRpad, true},
    {"concat", 2, fConcat, true},
    {"replace", 2, fReplace, true},
    {"replace", 3, fReplace, true},
    {"initcap", 1, fInitcap, true},
    {"add_months", 2, fAddMonths, true},
    {"last_day", 1, fLastDay, true},
    {"bfilename", 2, fBfilename, true},
    {"empty_clob", 0, fEmptyClob, true},
    {"empty_blob", 0, fEmptyBlob, true},
    {"rawtohex", 1, fRawToHex, true},
    {"hextoraw", 1, fHexToRaw, true},
    {"to_clob", 1, fIdentity, true},
    {"to_nchar", 1, fIdentity, true},
    {"to_single_byte", 1, fIdentity, true},
    {"dbms_lob_getlength", 1, fLobLength, true},
    {"dbms_rowid_rowid_create", 5, fRowidCreate, true},
    {"os_part_hash", 2, fPartHash, true},
    {"dbms_lob_substr", 1, fLobSubstr, true},
    {"dbms_lob_substr", 2, fLobSubstr, true},
    {"dbms_lob_substr", 3, fLobSubstr, true},
};
}  // namespace

// Returns 1 for a match, 0 for none and -1 for a wrong escape. Both texts end at their first zero
// byte, and esc 0 means there is no escape character.
int iLikeMatch(const char* s, const char* p, char esc) {
  while (*p) {
    if (esc && *p == esc) {
      // The escape must be followed by a wildcard or by itself. At the end of the pattern next is
      // the terminating zero, which fails the test as well.
      char next = p[1];
      if (next != '%' && next != '_' && next != esc) return -1;
      if (*s != next) return 0;
      s++;
      p += 2;
      continue;
    }
    if (*p == '%') {
      while (*p == '%') p++;
      if (!*p) return 1;
      // After a percent sign the rest of the pattern is tried at each later place of the text, the
      // empty end included. For 'abcc' and 'a%c' the tries at 'bcc' and 'cc' fail and the one at
      // 'c' succeeds. A result other than 0 ends the search, so -1 reaches the caller too.
      for (const char* t = s;; t++) {
        int m = iLikeMatch(t, p, esc);
        if (m != 0) return m;
        if (!*t) return 0;
      }
    }
    if (!*s) return 0;
    if (*p != '_' && *p != *s) return 0;
    // '_' is one character: a whole UTF-8 sequence
    if (*p == '_') {
      s++;
      while ((*s & 0xC0) == 0x80) s++;
    } else {
      s++;
    }
    p++;
  }
  // The pattern is used up, so this is a match only if the text is used up as well.
  return *s == 0 ? 1 : 0;
}

// Has to run for each connection whose queries use these functions. SQLite keeps ses as a bare
// pointer without a destructor, so the session must outlive the use of the functions on db.
void vRegisterFunctions(sqlite3* db, Session* ses) {
  for (const Fn& f : kFns) {
    int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
#ifdef SQLITE_RESULT_SUBTYPE
    // SQLite versions that define this flag want it on functions that call sqlite3_result_subtype,
    // as the date and number results do; older headers do not have it, hence the condition.
    flags |= SQLITE_RESULT_SUBTYPE;
#endif
    sqlite3_create_function(db, f.name, f.nArg, flags, ses, f.fn, nullptr, nullptr);
  }
}

}  // namespace os
