/*
** Conversions between the caller's buffers and the values SQLite holds:
** every external type the programs bind or define (strings, CHAR, LONG
** VARCHAR/RAW, RAW, integers, floats, NUMBER/VARNUM, packed decimal,
** sign-leading-separate, DATE, OCIDate, LOB and file locators, datetime
** descriptors), with the interface's rules for null indicators, returned
** lengths, column return codes and truncation.
**
** Dates and timestamps are stored as text ('YYYY-MM-DD HH24:MI:SS[.f][ +HH:MM]')
** and shown through the session's NLS formats; numbers are SQLite integers or
** reals (or numeric text, for more digits than those hold); RAW values are
** blobs. As on the server, an empty character or RAW value is NULL.
**
** Character defines whose character set is UTF-16 (OCI_UTF16ID in the
** machine's byte order, AL16UTF16 big-endian) get the text converted; their
** returned lengths count UTF-16 code units, their capacity is in bytes.
**
** Called by the fetch, the execute (binds) and the PL/SQL handlers (OUT
** binds) once per value: the common conversions write straight into the
** caller's element without a heap allocation. Thread-safe (scratch buffers
** are the session's, used by one thread at a time, or per thread).
*/
#include "ociserver/osCommon.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace os {

Cell cellOf(const Value& v) {
  Cell c;
  switch (v.kind) {
    case Value::kNull: break;
    case Value::kInt: c.type = SQLITE_INTEGER; c.i = v.i; break;
    case Value::kReal: c.type = SQLITE_FLOAT; c.d = v.d; break;
    case Value::kText: c.type = SQLITE_TEXT; c.p = v.s.data(); c.n = (int)v.s.size(); break;
    case Value::kBlob: c.type = SQLITE_BLOB; c.p = v.s.data(); c.n = (int)v.s.size(); break;
  }
  return c;
}

SrcClass srcGuess(const Value& v) {
  if (v.kind == Value::kInt || v.kind == Value::kReal) return kSrcNumber;
  if (v.kind == Value::kBlob) return kSrcRaw;
  return kSrcText;
}

// The 18 characters of a ROWID: object, file, block and row in base 64.
static void vRowidInto(ub4 objId, sb8 rowid, char* out) {
  static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto put = [&](ub8 v, int chars) {
    for (int k = chars - 1; k >= 0; k--) *out++ = b64[(v >> (6 * k)) & 63];
  };
  ub8 r = (ub8)rowid;
  put(objId, 6);
  put(4, 3);
  put(128 + (r >> 8), 6);
  put(r & 0xFF, 3);
}

static const char kRowidB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string szRowidOf(ub8 objId, ub8 file, ub8 block, ub8 row) {
  std::string out;
  auto put = [&](ub8 v, int chars) {
    for (int k = chars - 1; k >= 0; k--) out += kRowidB64[(v >> (6 * k)) & 63];
  };
  put(objId, 6);
  put(file, 3);
  put(block, 6);
  put(row, 3);
  return out;
}

bool bRowidParts(const std::string& text, ub8& objId, ub8& file, ub8& block, ub8& row) {
  if (text.size() != 18) return false;
  ub8 v[4] = {0, 0, 0, 0};
  const int widths[4] = {6, 3, 6, 3};
  size_t at = 0;
  for (int part = 0; part < 4; part++) {
    for (int k = 0; k < widths[part]; k++, at++) {
      const char* p = strchr(kRowidB64, text[at]);
      if (!p || !*p) return false;
      v[part] = (v[part] << 6) | (ub8)(p - kRowidB64);
    }
  }
  objId = v[0];
  file = v[1];
  block = v[2];
  row = v[3];
  return true;
}

bool bRowidToSqlite(const std::string& text, sb8& rowid) {
  ub8 obj, file, block, row;
  if (!bRowidParts(text, obj, file, block, row)) return false;
  sb8 inBlock = row < (ub8)kRowidRowsPerBlock ? (sb8)row : kRowidRowsPerBlock - 1;
  rowid = ((sb8)block - kRowidFirstBlock) * kRowidRowsPerBlock + inBlock;
  return true;
}

std::string szRowid(ub4 objId, sb8 rowid) {
  char buf[18];
  vRowidInto(objId, rowid, buf);
  return std::string(buf, 18);
}

void vCompileNls(Session* ses) {
  auto get = [&](const char* key, const char* def) {
    auto it = ses->nls.find(key);
    return it == ses->nls.end() ? std::string(def) : it->second;
  };
  ses->dfDate = pCompileDateFormat(get("nls_date_format", "DD-MON-RR"));
  ses->dfTs = pCompileDateFormat(get("nls_timestamp_format", "DD-MON-RR HH.MI.SSXFF AM"));
  ses->dfTsTz =
      pCompileDateFormat(get("nls_timestamp_tz_format", "DD-MON-RR HH.MI.SSXFF AM TZR"));
  if (!ses->dfDate) ses->dfDate = pCompileDateFormat("DD-MON-RR");
  if (!ses->dfTs) ses->dfTs = pCompileDateFormat("DD-MON-RR HH.MI.SSXFF AM");
  if (!ses->dfTsTz) ses->dfTsTz = pCompileDateFormat("DD-MON-RR HH.MI.SSXFF AM TZR");
}

static void vHex(const char* p, int n, std::string& out) {
  static const char hex[] = "0123456789ABCDEF";
  out.resize((size_t)n * 2);
  for (int k = 0; k < n; k++) {
    unsigned char c = (unsigned char)p[k];
    out[2 * k] = hex[c >> 4];
    out[2 * k + 1] = hex[c & 15];
  }
}

bool bUnhex(const char* p, int n, std::string& out) {
  if (n % 2) return false;
  out.resize(n / 2);
  for (int k = 0; k < n; k += 2) {
    int v = 0;
    for (int j = 0; j < 2; j++) {
      char c = p[k + j];
      int x = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (x < 0) return false;
      v = v * 16 + x;
    }
    out[k / 2] = (char)v;
  }
  return true;
}

// How many decimal digits u has (1 for 0).
static inline size_t iDecimalDigits(ub8 u) {
  size_t n = 1;
  for (;;) {
    if (u < 10) return n;
    if (u < 100) return n + 1;
    if (u < 1000) return n + 2;
    if (u < 10000) return n + 3;
    u /= 10000;
    n += 4;
  }
}

// The n decimal digits of u (n from iDecimalDigits) at p, two at a time.
static inline void vPutDecimal(char* p, ub8 u, size_t n) {
  while (u >= 100) {
    unsigned k = (unsigned)(u % 100);
    u /= 100;
    n -= 2;
    memcpy(p + n, kDigitPairs + 2 * k, 2);
  }
  if (u >= 10) memcpy(p, kDigitPairs + 2 * u, 2);
  else p[0] = (char)('0' + u);
}

// The decimal text of v into [p, end): its length, 0 when it does not fit.
static inline size_t iIntText(char* p, char* end, sb8 v) {
  ub8 u = v < 0 ? (ub8)0 - (ub8)v : (ub8)v;
  size_t sign = v < 0 ? 1 : 0;
  size_t n = iDecimalDigits(u);
  if ((size_t)(end - p) < sign + n) return 0;
  if (sign) *p = '-';
  vPutDecimal(p + sign, u, n);
  return sign + n;
}

// A real of a NUMBER(p, s) column holds no more than s decimals on the
// server: the text of a stored real is rounded to them.
static bool bRoundsToScale(const ColDesc& col) {
  return col.src == kSrcNumber && col.prec > 0 && col.scale >= 0;
}

static bool bCellDecimal(const ColDesc& col, const Cell& v, Decimal& d) {
  bool ok;
  switch (v.type) {
    case SQLITE_INTEGER: d = decFromInt(v.i); return true;
    case SQLITE_FLOAT: ok = std::isfinite(v.d); if (ok) d = decFromDouble(v.d); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: ok = bDecimalFromText(std::string(v.p, v.n), d); break;
    default: return false;
  }
  if (ok && bRoundsToScale(col)) d = decRound(d, col.scale);
  return ok;
}

// The text of a real of a number column into buf (kTextBuf bytes).
constexpr size_t kTextBuf = 128;
static size_t iRealText(const ColDesc& col, double d, char* buf) {
  if (bRoundsToScale(col) && col.scale <= 9) {
    // a real that is a whole number of units of the scale (12345.25 in a
    // NUMBER(12,2)): its digits as an integer, the point put in
    static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    double x = d * kPow10[col.scale];
    if (x > -1e15 && x < 1e15 && x == std::nearbyint(x)) {
      sb8 i = (sb8)x;
      ub8 u = i < 0 ? (ub8)0 - (ub8)i : (ub8)i;
      if (u == 0) return buf[0] = '0', 1;
      char digits[24];
      size_t n = iDecimalDigits(u);
      vPutDecimal(digits, u, n);
      size_t frac = (size_t)col.scale;
      while (frac > 0 && digits[n - 1] == '0') n--, frac--;
      size_t o = 0;
      if (i < 0) buf[o++] = '-';
      if (n <= frac) {
        buf[o++] = '.';
        for (size_t k = n; k < frac; k++) buf[o++] = '0';
        memcpy(buf + o, digits, n);
        return o + n;
      }
      memcpy(buf + o, digits, n - frac);
      o += n - frac;
      if (frac) {
        buf[o++] = '.';
        memcpy(buf + o, digits + n - frac, frac);
        o += frac;
      }
      return o;
    }
  }
  size_t n = iDoubleText(d, buf);
  if (!bRoundsToScale(col)) return n;
  const char* dot = (const char*)memchr(buf, '.', n);
  if (!dot || memchr(buf, 'E', n) || (size_t)(buf + n - dot - 1) <= (size_t)col.scale) return n;
  std::string s = szDecimalText(decRound(decFromDouble(d), col.scale));
  memcpy(buf, s.data(), s.size());
  return s.size();
}

// BINARY_FLOAT and BINARY_DOUBLE as the server shows them: the shortest
// mantissa that reads back the same value and a three-digit exponent
// (1.5E+000); Inf, -Inf and Nan.
static size_t iBinaryText(const ColDesc& col, double d, char* buf) {
  if (std::isnan(d)) return memcpy(buf, "Nan", 3), 3;
  if (std::isinf(d)) {
    if (d < 0) return memcpy(buf, "-Inf", 4), 4;
    return memcpy(buf, "Inf", 3), 3;
  }
  if (d == 0) return buf[0] = '0', 1;
  char tmp[64];
  std::to_chars_result r = col.type == SQLT_IBFLOAT
                               ? std::to_chars(tmp, tmp + sizeof tmp, (float)d, std::chars_format::scientific)
                               : std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::scientific);
  const char* e = (const char*)memchr(tmp, 'e', (size_t)(r.ptr - tmp));
  if (!e) return (size_t)(r.ptr - tmp) > kTextBuf ? 0 : (memcpy(buf, tmp, (size_t)(r.ptr - tmp)), (size_t)(r.ptr - tmp));
  size_t n = (size_t)(e - tmp);
  memcpy(buf, tmp, n);
  if (!memchr(tmp, '.', n)) {
    buf[n++] = '.';
    buf[n++] = '0';
  }
  // the exponent ends where to_chars stopped (tmp is not terminated)
  const char* xs = e + 1;
  bool negExp = xs < r.ptr && *xs == '-';
  if (xs < r.ptr && (*xs == '-' || *xs == '+')) xs++;
  int x = 0;
  std::from_chars(xs, r.ptr, x);
  if (negExp) x = -x;
  buf[n++] = 'E';
  buf[n++] = x < 0 ? '-' : '+';
  if (x < 0) x = -x;
  buf[n++] = (char)('0' + x / 100 % 10);
  buf[n++] = (char)('0' + x / 10 % 10);
  buf[n++] = (char)('0' + x % 10);
  return n;
}

// An interval as the server shows it, with the column's leading and
// fractional precision: +YY-MM, +DD HH:MI:SS.FFFFFF. 0 when the stored text
// is not an interval.
static size_t iIntervalText(const ColDesc& col, const char* p, size_t n, char* buf) {
  size_t i = 0;
  bool neg = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  auto num = [&](long& v, int maxDigits) {
    size_t at = i;
    v = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9' && (int)(i - at) < maxDigits) v = v * 10 + (p[i++] - '0');
    return i > at;
  };
  auto put = [&](char* o, long v, int width) {
    char tmp[24];
    int k = 0;
    do {
      tmp[k++] = (char)('0' + v % 10);
      v /= 10;
    } while (v);
    while (k < width) tmp[k++] = '0';
    for (int j = 0; j < k; j++) o[j] = tmp[k - 1 - j];
    return (size_t)k;
  };
  long lead = 0, a = 0, b = 0, c = 0;
  size_t o = 0;
  int prec = col.prec > 0 && col.prec <= 9 ? col.prec : 2;
  if (!num(lead, 9)) return 0;
  buf[o++] = neg ? '-' : '+';
  o += put(buf + o, lead, prec);
  if (col.src == kSrcIntervalYm) {
    if (i >= n || p[i++] != '-' || !num(a, 2) || i != n) return 0;
    buf[o++] = '-';
    o += put(buf + o, a, 2);
    return o;
  }
  if (i >= n || p[i++] != ' ' || !num(a, 2) || i >= n || p[i++] != ':' || !num(b, 2) || i >= n ||
      p[i++] != ':' || !num(c, 2))
    return 0;
  long nanos = 0;
  int digits = 0;
  if (i < n && p[i] == '.') {
    i++;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
      if (digits < 9) nanos = nanos * 10 + (p[i] - '0'), digits++;
      i++;
    }
  }
  if (i != n) return 0;
  for (; digits < 9; digits++) nanos *= 10;
  buf[o++] = ' ';
  o += put(buf + o, a, 2);
  buf[o++] = ':';
  o += put(buf + o, b, 2);
  buf[o++] = ':';
  o += put(buf + o, c, 2);
  int fprec = col.scale >= 0 && col.scale <= 9 ? col.scale : 6;
  if (fprec > 0) {
    char nine[9];
    for (int k = 8; k >= 0; k--) {
      nine[k] = (char)('0' + nanos % 10);
      nanos /= 10;
    }
    buf[o++] = '.';
    memcpy(buf + o, nine, (size_t)fprec);
    o += (size_t)fprec;
  }
  return o;
}

// The session's format of a datetime column.
static const DateFormat& rDateFormat(Session* ses, const ColDesc& col) {
  if (!ses->dfDate) vCompileNls(ses);
  return col.src == kSrcDate ? *ses->dfDate : col.src == kSrcTimestampTz ? *ses->dfTsTz : *ses->dfTs;
}

static bool bIsDatetime(SrcClass s) {
  return s == kSrcDate || s == kSrcTimestamp || s == kSrcTimestampLtz || s == kSrcTimestampTz;
}

// A stored datetime in the session's format into buf (room for the
// format's longest text); 0 when the stored text is not a datetime.
static size_t iDatetimeText(Session* ses, const ColDesc& col, const Cell& v, char* buf) {
  // FF without digits shows the column's fractional precision
  return iFormatStoredDate(rDateFormat(ses, col), v.p, (size_t)v.n, buf,
                           col.src == kSrcDate ? 0 : col.scale, col.src == kSrcTimestampTz);
}

static bool bCellDouble(const Cell& v, double& d);

// The text of a value as a character define shows it: *pp and the length.
// The text lies in the value itself, in buf (kTextBuf bytes) or in spill.
static size_t iTextOf(Session* ses, const ColDesc& col, const Cell& v, char* buf, std::string& spill,
                      const char** pp) {
  *pp = buf;
  switch (col.src) {
    case kSrcNumber:
      if (v.type == SQLITE_INTEGER) return iIntText(buf, buf + kTextBuf, v.i);
      if (v.type == SQLITE_FLOAT) return iRealText(col, v.d, buf);
      if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
        Decimal d;
        if (bCellDecimal(col, v, d)) {
          spill = szDecimalText(d);
          *pp = spill.data();
          return spill.size();
        }
      }
      break;
    case kSrcBinFloat: {
      // a number stored as text (a bind or TO_NUMBER of many digits) shows
      // as the binary value the column holds
      double d = 0;
      if (bCellDouble(v, d)) {
        size_t n = iBinaryText(col, d, buf);
        if (n) return n;
      }
      break;
    }
    case kSrcDate:
    case kSrcTimestamp:
    case kSrcTimestampLtz:
    case kSrcTimestampTz:
      if (v.type == SQLITE_TEXT && ses) {
        const DateFormat& f = rDateFormat(ses, col);
        char* out = buf;
        if (iDateFormatMax(f) > kTextBuf) {
          spill.resize(iDateFormatMax(f));
          out = &spill[0];
        }
        size_t n = iDatetimeText(ses, col, v, out);
        if (n) {
          *pp = out;
          return n;
        }
      }
      break;
    case kSrcIntervalYm:
    case kSrcIntervalDs:
      if (v.type == SQLITE_TEXT && (size_t)v.n < 64) {
        size_t n = iIntervalText(col, v.p, (size_t)v.n, buf);
        if (n) return n;
      }
      break;
    case kSrcRaw:
    case kSrcBlob:
      if (v.type == SQLITE_BLOB) {
        vHex(v.p, v.n, spill);
        *pp = spill.data();
        return spill.size();
      }
      if (v.type == SQLITE_TEXT) {
        spill = szUpper(std::string(v.p, v.n));
        *pp = spill.data();
        return spill.size();
      }
      break;
    case kSrcRowid:
      if (v.type == SQLITE_INTEGER) {
        vRowidInto(col.objId, v.i, buf);
        return 18;
      }
      break;
    default: break;
  }
  switch (v.type) {
    case SQLITE_INTEGER: return iIntText(buf, buf + kTextBuf, v.i);
    case SQLITE_FLOAT: return iDoubleText(v.d, buf);
    case SQLITE_TEXT:
    case SQLITE_BLOB: *pp = v.p; return (size_t)v.n;
    default: return 0;
  }
}

void vCellText(Session* ses, const ColDesc& col, const Cell& v, std::string& out) {
  char buf[kTextBuf];
  std::string spill;
  const char* p;
  size_t n = iTextOf(ses, col, v, buf, spill, &p);
  out.assign(p, n);
}

static bool bCellDouble(const Cell& v, double& d) {
  switch (v.type) {
    case SQLITE_INTEGER: d = (double)v.i; return true;
    case SQLITE_FLOAT: d = v.d; return true;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      Decimal dec;
      if (!bDecimalFromText(std::string(v.p, v.n), dec)) return false;
      d = dDecimal(dec);
      return true;
    }
    default: return false;
  }
}

static bool bCellDate(const Cell& v, DateTime& dt) {
  return v.type == SQLITE_TEXT && bParseStoredDate(v.p, (size_t)v.n, dt);
}

// NUMBER internal form of an integer, straight from its base-100 digits.
static int iEncodeInt(sb8 x, ub1* out) {
  if (x == 0) {
    out[0] = 0x80;
    return 1;
  }
  bool neg = x < 0;
  ub8 u = neg ? (ub8)0 - (ub8)x : (ub8)x;
  ub1 pairs[12];
  int np = 0;
  while (u) {
    pairs[np++] = (ub1)(u % 100);
    u /= 100;
  }
  int E = np - 1;
  // trailing zero pairs are not stored
  int low = 0;
  while (low < np && pairs[low] == 0) low++;
  int n = 0;
  out[n++] = (ub1)(neg ? 62 - E : 193 + E);
  for (int k = np - 1; k >= low; k--) out[n++] = (ub1)(neg ? 101 - pairs[k] : pairs[k] + 1);
  if (neg && n - 1 < 20) out[n++] = 102;
  return n;
}

// Fills the element for a value that arrived; code is 0 or 1406. Lengths
// are in bytes, or in UTF-16 code units (unit 2) for a UTF-16 define.
static int iDone(Target& t, ub4 len, int code, ub4 fullLen) {
  if (t.len) *t.len = (ub2)(len > 65535 ? 65535 : len);
  if (t.ind) *t.ind = code == 1406 ? (sb2)(fullLen > 32767 ? -2 : (sb2)fullLen) : 0;
  if (t.rcode) *t.rcode = (ub2)code;
  return code == 1406 && !t.ind ? 1406 : code;
}

// The text of a character define in UTF-16 (machine order for OCI_UTF16ID,
// big-endian for AL16UTF16) into the element: code units, never half a
// surrogate pair.
static int iPutUtf16(const char* p, size_t n, Target& t, std::string& aux) {
  char* dst = (char*)t.valuep;
  bUtf8ToUtf16Be(std::string(p, n), aux);
  if (t.csid == OCI_UTF16ID) {
    const ub2 probe = 1;
    if (*(const ub1*)&probe == 1)  // little-endian machine
      for (size_t i = 0; i + 1 < aux.size(); i += 2) std::swap(aux[i], aux[i + 1]);
  }
  bool le = t.csid == OCI_UTF16ID && aux.size() >= 2;
  size_t cap = (size_t)(t.value_sz > 0 ? t.value_sz : 0) & ~(size_t)1;
  size_t room = t.dty == SQLT_STR || t.dty == SQLT_AVC ? (cap >= 2 ? cap - 2 : 0) : cap;
  if ((t.dty == SQLT_STR || t.dty == SQLT_AVC) && cap < 2) vThrowOra(1460);
  size_t m = aux.size() > room ? room : aux.size();
  if (m < aux.size() && m >= 2) {
    // a high surrogate at the cut goes with its partner
    size_t at = m - 2;
    unsigned hi = le ? ((ub1)aux[at + 1] << 8 | (ub1)aux[at]) : ((ub1)aux[at] << 8 | (ub1)aux[at + 1]);
    if (hi >= 0xD800 && hi <= 0xDBFF) m -= 2;
  }
  memcpy(dst, aux.data(), m);
  size_t fill = m;
  if (t.dty == SQLT_AFC || t.dty == SQLT_AVC) {
    for (; fill + 1 < room + 1 && fill + 2 <= room; fill += 2) {
      dst[fill] = le ? ' ' : 0;
      dst[fill + 1] = le ? 0 : ' ';
    }
  }
  if (t.dty == SQLT_STR || t.dty == SQLT_AVC) {
    dst[fill] = 0;
    dst[fill + 1] = 0;
  }
  int code = m < aux.size() ? 1406 : 0;
  return iDone(t, (ub4)(fill / 2), code, (ub4)(aux.size() / 2));
}

// The length prefix of a VARCHAR/VARRAW (hdr 2) or LONG VARCHAR/VARRAW
// (hdr 4) element; none for hdr 0.
static void vPutLength(char* dst, size_t hdr, size_t m) {
  if (hdr == 2) {
    ub2 l = (ub2)m;
    memcpy(dst, &l, 2);
  } else if (hdr == 4) {
    sb4 l = (sb4)m;
    memcpy(dst, &l, 4);
  }
}

// Character text into a character define: the copy, the blank padding, the
// terminator or length prefix of the external type, the truncation code.
static int iPutChars(const char* p, size_t n, Target& t) {
  char* dst = (char*)t.valuep;
  size_t cap = (size_t)(t.value_sz > 0 ? t.value_sz : 0);
  if (t.dty == SQLT_STR || t.dty == SQLT_AVC) {
    if (cap < 1) vThrowOra(1460);
    size_t room = cap - 1;
    size_t m = n > room ? room : n;
    memcpy(dst, p, m);
    if (t.dty == SQLT_AVC) {
      memset(dst + m, ' ', room - m);
      dst[room] = 0;
      return iDone(t, (ub4)room, n > room ? 1406 : 0, (ub4)n);
    }
    dst[m] = 0;
    return iDone(t, (ub4)m, n > room ? 1406 : 0, (ub4)n);
  }
  if (t.dty == SQLT_VCS || t.dty == SQLT_LVC) {
    size_t hdr = t.dty == SQLT_VCS ? 2 : 4;
    if (cap < hdr) vThrowOra(1460);
    size_t room = cap - hdr;
    size_t m = n > room ? room : n;
    vPutLength(dst, hdr, m);
    memcpy(dst + hdr, p, m);
    return iDone(t, (ub4)(m + hdr), n > room ? 1406 : 0, (ub4)n);
  }
  size_t m = n > cap ? cap : n;
  memcpy(dst, p, m);
  if (t.dty == SQLT_AFC) {
    memset(dst + m, ' ', cap - m);
    return iDone(t, (ub4)cap, n > cap ? 1406 : 0, (ub4)n);
  }
  return iDone(t, (ub4)m, n > cap ? 1406 : 0, (ub4)n);
}

static bool bUtf16Define(const Target& t) {
  return (t.csid == OCI_UTF16ID || t.csid == kOciCsidAl16Utf16) &&
         (t.dty == SQLT_STR || t.dty == SQLT_CHR || t.dty == SQLT_AFC || t.dty == SQLT_AVC ||
          t.dty == SQLT_LNG);
}

bool bNullCell(const ColDesc& col, const Cell& v) {
  return v.type == SQLITE_NULL || (v.n == 0 && (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) &&
                                   (col.src == kSrcText || col.src == kSrcRaw));
}

int iPutValue(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  char* dst = (char*)t.valuep;
  if (bNullCell(col, v)) {
    if (t.dty == SQLT_CLOB || t.dty == SQLT_BLOB || t.dty == SQLT_BFILEE || t.dty == SQLT_CFILEE) {
      Lob* lob = dst ? static_cast<Lob*>(pLookup(*(void**)dst)) : nullptr;
      if (lob && (lob->type == OCI_DTYPE_LOB || lob->type == OCI_DTYPE_FILE)) {
        lob->bInit = false;
        lob->data.reset();
      }
    }
    // the value buffer stays as it was
    if (t.len) *t.len = 0;
    if (t.rcode) *t.rcode = 1405;
    if (t.ind) {
      *t.ind = -1;
      return 0;
    }
    return 1405;
  }
  if (!dst) vThrowOra(24374);
  // scratch texts of the session (one thread at a time uses a session)
  std::string localText, localAux;
  std::string& text = ses ? ses->scratch : localText;
  std::string& aux = ses ? ses->scratch2 : localAux;
  switch (t.dty) {
    case SQLT_STR:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_LNG:
    case SQLT_VCS:
    case SQLT_LVC: {
      char buf[kTextBuf];
      const char* p;
      size_t n = iTextOf(ses, col, v, buf, text, &p);
      if (bUtf16Define(t)) return iPutUtf16(p, n, t, aux);
      return iPutChars(p, n, t);
    }
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_VBI:
    case SQLT_LVB: {
      const char* p;
      size_t n;
      if (v.type == SQLITE_BLOB) {
        p = v.p;
        n = (size_t)v.n;
      } else if (v.type == SQLITE_TEXT && (col.src == kSrcRaw || col.src == kSrcBlob) &&
                 bUnhex(v.p, v.n, aux)) {
        p = aux.data();
        n = aux.size();
      } else if (v.type == SQLITE_TEXT) {
        p = v.p;
        n = (size_t)v.n;
      } else {
        vCellText(ses, col, v, text);
        p = text.data();
        n = text.size();
      }
      size_t cap = (size_t)(t.value_sz > 0 ? t.value_sz : 0);
      size_t hdr = t.dty == SQLT_VBI ? 2 : t.dty == SQLT_LVB ? 4 : 0;
      if (cap < hdr) vThrowOra(1460);
      size_t room = cap - hdr;
      size_t m = n > room ? room : n;
      vPutLength(dst, hdr, m);
      memcpy(dst + hdr, p, m);
      return iDone(t, (ub4)(m + hdr), n > room ? 1406 : 0, (ub4)n);
    }
    case SQLT_INT:
    case SQLT_UIN: {
      sb8 x;
      if (v.type == SQLITE_INTEGER) {
        x = v.i;
      } else {
        Decimal d;
        if (!bCellDecimal(col, v, d)) vThrowOra(1722);
        if (!bDecimalToInt(d, x)) vThrowOra(1455);
      }
      bool ok = true;
      switch (t.value_sz) {
        case 1:
          if (t.dty == SQLT_INT) { ok = x >= INT8_MIN && x <= INT8_MAX; sb1 y = (sb1)x; memcpy(dst, &y, 1); }
          else { ok = x >= 0 && x <= UINT8_MAX; ub1 y = (ub1)x; memcpy(dst, &y, 1); }
          break;
        case 2:
          if (t.dty == SQLT_INT) { ok = x >= INT16_MIN && x <= INT16_MAX; sb2 y = (sb2)x; memcpy(dst, &y, 2); }
          else { ok = x >= 0 && x <= UINT16_MAX; ub2 y = (ub2)x; memcpy(dst, &y, 2); }
          break;
        case 4:
          if (t.dty == SQLT_INT) { ok = x >= INT32_MIN && x <= INT32_MAX; sb4 y = (sb4)x; memcpy(dst, &y, 4); }
          else { ok = x >= 0 && x <= (sb8)UINT32_MAX; ub4 y = (ub4)x; memcpy(dst, &y, 4); }
          break;
        case 8:
          if (t.dty == SQLT_UIN) ok = x >= 0;
          memcpy(dst, &x, 8);
          break;
        default: vThrowOra(1460);
      }
      if (!ok) vThrowOra(1455);
      return iDone(t, (ub4)t.value_sz, 0, 0);
    }
    case SQLT_FLT:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE: {
      double d;
      if (!bCellDouble(v, d)) vThrowOra(1722);
      if (t.value_sz == 4) {
        float f = (float)d;
        memcpy(dst, &f, 4);
      } else if (t.value_sz == 8) {
        memcpy(dst, &d, 8);
      } else {
        vThrowOra(1460);
      }
      return iDone(t, (ub4)t.value_sz, 0, 0);
    }
    case SQLT_NUM:
    case SQLT_VNU: {
      ub1 num[22];
      int n;
      if (v.type == SQLITE_INTEGER) {
        n = iEncodeInt(v.i, num);
      } else {
        Decimal d;
        if (!bCellDecimal(col, v, d)) vThrowOra(1722);
        n = iEncodeNumber(d, num);
      }
      if (n < 0) vThrowOra(1426);
      if (t.dty == SQLT_VNU) {
        if (t.value_sz < n + 1) vThrowOra(1460);
        dst[0] = (char)n;
        memcpy(dst + 1, num, n);
        return iDone(t, (ub4)(n + 1), 0, 0);
      }
      if (t.value_sz < n) vThrowOra(1460);
      memcpy(dst, num, n);
      return iDone(t, (ub4)n, 0, 0);
    }
    case SQLT_PDN:
    case SQLT_SLS: {
      Decimal d;
      if (!bCellDecimal(col, v, d)) vThrowOra(1722);
      Decimal r = decRound(d, t.pdscl);
      // the digits of value * 10^scale
      std::string digits;
      if (!r.isZero()) {
        int intLen = r.exp + t.pdscl;
        digits = r.digits;
        if ((int)digits.size() < intLen) digits.append(intLen - digits.size(), '0');
        else digits.resize(intLen > 0 ? intLen : 0);
      }
      size_t cap = (size_t)t.value_sz;
      if (t.dty == SQLT_SLS) {
        if (cap < 2) vThrowOra(1460);
        size_t room = cap - 1;
        if (digits.size() > room) vThrowOra(1426);
        dst[0] = r.neg ? '-' : '+';
        memset(dst + 1, '0', room - digits.size());
        memcpy(dst + 1 + room - digits.size(), digits.data(), digits.size());
        return iDone(t, (ub4)cap, 0, 0);
      }
      size_t nibbles = cap * 2 - 1;
      if (cap < 1 || digits.size() > nibbles) vThrowOra(1426);
      std::string all(nibbles - digits.size(), '0');
      all += digits;
      for (size_t k = 0; k < cap; k++) {
        int hi = all[2 * k] - '0';
        int lo = 2 * k + 1 < nibbles ? all[2 * k + 1] - '0' : (r.neg ? 0xD : 0xC);
        dst[k] = (char)((hi << 4) | lo);
      }
      return iDone(t, (ub4)cap, 0, 0);
    }
    case SQLT_DAT: {
      DateTime dt;
      if (!bCellDate(v, dt)) vThrowOra(932, "expected DATE");
      if (t.value_sz < 7) vThrowOra(1460);
      ub1 b[7] = {(ub1)(dt.year / 100 + 100), (ub1)(dt.year % 100 + 100), (ub1)dt.mon,
                  (ub1)dt.day, (ub1)(dt.hour + 1), (ub1)(dt.min + 1), (ub1)(dt.sec + 1)};
      memcpy(dst, b, 7);
      return iDone(t, 7, 0, 0);
    }
    case SQLT_ODT: {
      DateTime dt;
      if (!bCellDate(v, dt)) vThrowOra(932, "expected DATE");
      if (t.value_sz < (sb4)sizeof(OCIDate)) vThrowOra(1460);
      OCIDate od{};  // padding included: the caller gets defined bytes
      od.OCIDateYYYY = (sb2)dt.year;
      od.OCIDateMM = (ub1)dt.mon;
      od.OCIDateDD = (ub1)dt.day;
      od.OCIDateTime.OCITimeHH = (ub1)dt.hour;
      od.OCIDateTime.OCITimeMI = (ub1)dt.min;
      od.OCIDateTime.OCITimeSS = (ub1)dt.sec;
      memcpy(dst, &od, sizeof od);
      return iDone(t, sizeof od, 0, 0);
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_CFILEE: {
      Handle* h = pLookup(*(void**)dst);
      if (!h || (h->type != OCI_DTYPE_LOB && h->type != OCI_DTYPE_FILE)) vThrowOra(22275);
      Lob* lob = static_cast<Lob*>(h);
      lob->bInit = true;
      lob->bTemp = false;
      lob->bPolling = false;
      if (t.dty == SQLT_BFILEE || t.dty == SQLT_CFILEE || col.src == kSrcBfile) {
        lob->lobType = SQLT_BFILEE;
        std::string s(v.p ? v.p : "", v.p ? v.n : 0);
        size_t slash = s.find('/');
        lob->szDir = slash == std::string::npos ? std::string() : s.substr(0, slash);
        lob->szFile = slash == std::string::npos ? s : s.substr(slash + 1);
        lob->data.reset();
      } else {
        lob->lobType = t.dty == SQLT_BLOB ? SQLT_BLOB : SQLT_CLOB;
        lob->csform = col.csform ? col.csform : SQLCS_IMPLICIT;
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
          lob->data = std::make_shared<const std::string>(v.p, (size_t)v.n);
        } else {
          vCellText(ses, col, v, text);
          lob->data = std::make_shared<const std::string>(text);
        }
      }
      return iDone(t, sizeof(void*), 0, 0);
    }
    case SQLT_DATE:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
      Handle* h = pLookup(*(void**)dst);
      if (!h || h->type < OCI_DTYPE_DATE || h->type > OCI_DTYPE_TIMESTAMP_LTZ) vThrowOra(21560, "valuep");
      DateTimeD* d = static_cast<DateTimeD*>(h);
      if (!bCellDate(v, d->v)) vThrowOra(932, "expected TIMESTAMP");
      d->bSet = true;
      return iDone(t, sizeof(void*), 0, 0);
    }
    default:
      vThrowOra(932, "inconsistent datatypes: the external type " + std::to_string(t.dty) +
                         " is not supported by the stand-in");
  }
}

/*------------------------------------------------------------------------
** The fetch's conversions: chosen once per define and call, each takes the
** common case straight into the element and hands anything else (NULL, a
** value of another kind) to iPutValue.
*/
static size_t iRoom(const Target& t) {
  size_t cap = (size_t)(t.value_sz > 0 ? t.value_sz : 0);
  return t.dty == SQLT_STR ? (cap ? cap - 1 : 0) : cap;
}

static inline int iPutWritten(Target& t, size_t m) {
  if (t.dty == SQLT_STR) ((char*)t.valuep)[m] = 0;
  return iDone(t, (ub4)m, 0, (ub4)m);
}

// Numbers into a string define.
static int iPutNumberText(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  char* dst = (char*)t.valuep;
  if (dst && v.type == SQLITE_INTEGER) {
    if (size_t m = iIntText(dst, dst + iRoom(t), v.i)) return iPutWritten(t, m);
    // longer than the element: cut, with the truncation code
    char buf[24];
    return iPutChars(buf, iIntText(buf, buf + sizeof buf, v.i), t);
  }
  if (dst && v.type == SQLITE_FLOAT) {
    char buf[kTextBuf];
    return iPutChars(buf, iRealText(col, v.d, buf), t);
  }
  return iPutValue(ses, col, v, t);
}

// Datetimes into a string define: straight into the element when it has
// room for the format's longest text, else through a buffer of the stack.
static int iPutDatetimeText(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  char* dst = (char*)t.valuep;
  if (dst && v.type == SQLITE_TEXT) {
    const DateFormat& f = rDateFormat(ses, col);
    size_t room = iRoom(t);
    if (size_t m = iCopyStoredDate(f, v.p, (size_t)v.n, dst, room)) return iPutWritten(t, m);
    if (room >= iDateFormatRoom(f, v.p, (size_t)v.n)) {
      size_t m = iDatetimeText(ses, col, v, dst);
      if (m) return iPutWritten(t, m);
    } else {
      char buf[kTextBuf];
      size_t m = iDatetimeText(ses, col, v, buf);
      if (m) return iPutChars(buf, m, t);
    }
  }
  return iPutValue(ses, col, v, t);
}

// Character values into a string or CHAR define.
static int iPutPlainText(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  if (t.valuep && v.type == SQLITE_TEXT && v.n > 0) return iPutChars(v.p, (size_t)v.n, t);
  return iPutValue(ses, col, v, t);
}

// Integers into a VARNUM define.
static int iPutIntVarnum(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  char* dst = (char*)t.valuep;
  if (dst && v.type == SQLITE_INTEGER && t.value_sz >= 22) {
    ub1 num[22];
    int n = iEncodeInt(v.i, num);
    dst[0] = (char)n;
    memcpy(dst + 1, num, (size_t)n);
    return iDone(t, (ub4)(n + 1), 0, 0);
  }
  return iPutValue(ses, col, v, t);
}

PutFn pPutFor(Session* ses, const ColDesc& col, const Target& t) {
  if (t.dty == SQLT_VNU && col.src == kSrcNumber) return iPutIntVarnum;
  if (bUtf16Define(t)) return iPutValue;
  bool strLike = t.dty == SQLT_STR || t.dty == SQLT_CHR;
  if (strLike && col.src == kSrcNumber) return iPutNumberText;
  if (strLike && bIsDatetime(col.src) && ses && iDateFormatMax(rDateFormat(ses, col)) <= kTextBuf)
    return iPutDatetimeText;
  if ((strLike || t.dty == SQLT_AFC) && (col.src == kSrcText || col.src == kSrcClob))
    return iPutPlainText;
  return iPutValue;
}

/*------------------------------------------------------------------------
** Binds
*/
Target tgtBind(const Bind* b, ub4 iter) {
  Target t;
  ub4 vskip = b->bSkips ? b->pvskip : (ub4)(b->value_sz > 0 ? b->value_sz : 0);
  ub4 iskip = b->bSkips ? b->indskip : (ub4)sizeof(sb2);
  ub4 askip = b->bSkips ? b->alskip : (ub4)sizeof(ub2);
  ub4 rskip = b->bSkips ? b->rcskip : (ub4)sizeof(ub2);
  t.valuep = b->valuep ? (char*)b->valuep + (size_t)iter * vskip : nullptr;
  t.value_sz = b->value_sz;
  t.dty = b->dty;
  t.ind = b->indp ? (sb2*)((char*)b->indp + (size_t)iter * iskip) : nullptr;
  t.len = b->alenp ? (ub2*)((char*)b->alenp + (size_t)iter * askip) : nullptr;
  t.rcode = b->rcodep ? (ub2*)((char*)b->rcodep + (size_t)iter * rskip) : nullptr;
  t.csid = b->csid;
  t.csform = b->csform;
  return t;
}

Value valBind(const Bind* b, ub4 iter) {
  Target t = tgtBind(b, iter);
  if (t.ind && *t.ind == -1) return Value::null();
  const char* p = (const char*)t.valuep;
  if (!p) return Value::null();
  size_t sz = (size_t)(b->value_sz > 0 ? b->value_sz : 0);
  size_t alen = t.len ? *t.len : sz;
  if (alen > sz && b->dty != SQLT_CLOB && b->dty != SQLT_BLOB) alen = sz;
  switch (b->dty) {
    case SQLT_STR: {
      size_t n = strnlen(p, sz);
      if (n == 0) return Value::null();
      return Value::text(std::string(p, n));
    }
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_LNG: {
      size_t n = alen;
      if (b->dty == SQLT_AVC) n = strnlen(p, n);
      if (n == 0) return Value::null();
      return Value::text(std::string(p, n));
    }
    case SQLT_VCS: {
      ub2 l;
      memcpy(&l, p, 2);
      if (l == 0) return Value::null();
      return Value::text(std::string(p + 2, std::min<size_t>(l, sz >= 2 ? sz - 2 : 0)));
    }
    case SQLT_LVC:
    case SQLT_LVB: {
      sb4 l;
      memcpy(&l, p, 4);
      if (l <= 0) return Value::null();
      std::string s(p + 4, std::min<size_t>((size_t)l, sz >= 4 ? sz - 4 : 0));
      return b->dty == SQLT_LVC ? Value::text(s) : Value::blob(s);
    }
    case SQLT_BIN:
    case SQLT_LBI:
      if (alen == 0) return Value::null();
      return Value::blob(std::string(p, alen));
    case SQLT_INT:
      switch (sz) {
        case 1: return Value::of(*(const sb1*)p);
        case 2: { sb2 x; memcpy(&x, p, 2); return Value::of(x); }
        case 4: { sb4 x; memcpy(&x, p, 4); return Value::of(x); }
        case 8: { sb8 x; memcpy(&x, p, 8); return Value::of(x); }
      }
      vThrowOra(1460);
    case SQLT_UIN:
      switch (sz) {
        case 1: return Value::of(*(const ub1*)p);
        case 2: { ub2 x; memcpy(&x, p, 2); return Value::of(x); }
        case 4: { ub4 x; memcpy(&x, p, 4); return Value::of(x); }
        case 8: { ub8 x; memcpy(&x, p, 8); return Value::of((sb8)x); }
      }
      vThrowOra(1460);
    case SQLT_FLT:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE:
      if (sz == 4) { float f; memcpy(&f, p, 4); return Value::ofReal(f); }
      if (sz == 8) { double d; memcpy(&d, p, 8); return Value::ofReal(d); }
      vThrowOra(1460);
    case SQLT_NUM:
    case SQLT_VNU: {
      Decimal d;
      bool ok = b->dty == SQLT_VNU ? bDecodeNumber((const ub1*)p + 1, (ub1)p[0], d)
                                   : bDecodeNumber((const ub1*)p, (int)alen, d);
      if (!ok) vThrowOra(1722);
      return valOfDecimal(d);
    }
    case SQLT_DAT: {
      const ub1* u = (const ub1*)p;
      DateTime dt;
      dt.year = (u[0] - 100) * 100 + (u[1] - 100);
      dt.mon = u[2];
      dt.day = u[3];
      dt.hour = u[4] - 1;
      dt.min = u[5] - 1;
      dt.sec = u[6] - 1;
      return Value::text(szStoredDate(dt));
    }
    case SQLT_ODT: {
      OCIDate od;
      memcpy(&od, p, sizeof od);
      DateTime dt;
      dt.year = od.OCIDateYYYY;
      dt.mon = od.OCIDateMM;
      dt.day = od.OCIDateDD;
      dt.hour = od.OCIDateTime.OCITimeHH;
      dt.min = od.OCIDateTime.OCITimeMI;
      dt.sec = od.OCIDateTime.OCITimeSS;
      return Value::text(szStoredDate(dt));
    }
    case SQLT_CLOB:
    case SQLT_BLOB: {
      Lob* lob = static_cast<Lob*>(pLookup(*(void* const*)p));
      if (!lob || (lob->type != OCI_DTYPE_LOB)) vThrowOra(22275);
      if (!lob->bInit || !lob->data) return Value::null();
      return b->dty == SQLT_CLOB ? Value::text(*lob->data) : Value::blob(*lob->data);
    }
    case SQLT_DATE:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ: {
      Handle* h = pLookup(*(void* const*)p);
      if (!h || h->type < OCI_DTYPE_DATE || h->type > OCI_DTYPE_TIMESTAMP_LTZ) vThrowOra(21560, "valuep");
      DateTimeD* d = static_cast<DateTimeD*>(h);
      if (!d->bSet) return Value::null();
      return Value::text(szStoredDate(d->v, b->dty == SQLT_DATE ? -1 : 9));
    }
    default:
      vThrowOra(932, "inconsistent datatypes: the bind type " + std::to_string(b->dty) +
                         " is not supported by the stand-in");
  }
}

void vBindToSqlite(sqlite3_stmt* st, int idx, const Bind* b, ub4 iter) {
  // the common cases without building a value
  Target t = tgtBind(b, iter);
  if (t.ind && *t.ind == -1) {
    sqlite3_bind_null(st, idx);
    return;
  }
  if (b->dty == SQLT_INT && b->value_sz == 4 && t.valuep) {
    sb4 x;
    memcpy(&x, t.valuep, 4);
    sqlite3_bind_int64(st, idx, x);
    return;
  }
  Value v = valBind(b, iter);
  switch (v.kind) {
    case Value::kNull: sqlite3_bind_null(st, idx); break;
    case Value::kInt: sqlite3_bind_int64(st, idx, v.i); break;
    case Value::kReal: sqlite3_bind_double(st, idx, v.d); break;
    case Value::kText:
      sqlite3_bind_text(st, idx, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT);
      break;
    case Value::kBlob:
      sqlite3_bind_blob(st, idx, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT);
      break;
  }
}

}  // namespace os
