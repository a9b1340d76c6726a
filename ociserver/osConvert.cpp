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
** reals (or numeric text); RAW values are blobs.
**
** Called by the fetch, the execute (binds) and the PL/SQL handlers (OUT
** binds); thread-safe (scratch buffers are per thread).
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

Cell cellOf(sqlite3_stmt* st, int col) {
  // one look-up of the column's value, then the value's accessors: the
  // fetch path calls this for every value
  Cell c;
  sqlite3_value* v = sqlite3_column_value(st, col);
  c.type = sqlite3_value_type(v);
  switch (c.type) {
    case SQLITE_INTEGER: c.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: c.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      c.p = (const char*)sqlite3_value_text(v);
      c.n = sqlite3_value_bytes(v);
      break;
    case SQLITE_BLOB:
      c.p = (const char*)sqlite3_value_blob(v);
      c.n = sqlite3_value_bytes(v);
      if (!c.p) c.p = "";
      break;
    default: c.type = SQLITE_NULL; break;
  }
  return c;
}

SrcClass srcGuess(const Value& v) {
  if (v.kind == Value::kInt || v.kind == Value::kReal) return kSrcNumber;
  if (v.kind == Value::kBlob) return kSrcRaw;
  return kSrcText;
}

std::string szRowid(ub4 objId, sb8 rowid) {
  static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto put = [&](std::string& s, ub8 v, int chars) {
    for (int k = chars - 1; k >= 0; k--) s += b64[(v >> (6 * k)) & 63];
  };
  std::string s;
  ub8 r = (ub8)rowid;
  put(s, objId, 6);
  put(s, 4, 3);
  put(s, 128 + (r >> 8), 6);
  put(s, r & 0xFF, 3);
  return s;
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

static bool bUnhex(const char* p, int n, std::string& out) {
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

void vCellText(Session* ses, const ColDesc& col, const Cell& v, std::string& out) {
  out.clear();
  switch (col.src) {
    case kSrcNumber:
    case kSrcBinFloat:
      if (v.type == SQLITE_INTEGER) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v.i);
        out.assign(buf, r.ptr);
        return;
      }
      if (v.type == SQLITE_FLOAT) {
        vDoubleText(v.d, out);
        return;
      }
      if (v.type == SQLITE_TEXT) {
        Decimal d;
        if (bDecimalFromText(std::string(v.p, v.n), d)) {
          out = szDecimalText(d);
          return;
        }
      }
      break;
    case kSrcDate:
    case kSrcTimestamp:
    case kSrcTimestampLtz:
    case kSrcTimestampTz:
      if (v.type == SQLITE_TEXT) {
        DateTime dt;
        if (bParseStoredDate(v.p, (size_t)v.n, dt)) {
          if (!ses->dfDate) vCompileNls(ses);
          const DateFormat& f = col.src == kSrcDate ? *ses->dfDate
                                : col.src == kSrcTimestampTz ? *ses->dfTsTz
                                                             : *ses->dfTs;
          if (col.src == kSrcTimestampTz && !dt.hasTz) dt.hasTz = true;
          // FF without digits shows the column's fractional precision
          vFormatDate(f, dt, out, col.src == kSrcDate ? 0 : col.scale);
          return;
        }
      }
      break;
    case kSrcRaw:
    case kSrcBlob:
      if (v.type == SQLITE_BLOB) {
        vHex(v.p, v.n, out);
        return;
      }
      if (v.type == SQLITE_TEXT) {
        out = szUpper(std::string(v.p, v.n));
        return;
      }
      break;
    case kSrcRowid:
      if (v.type == SQLITE_INTEGER) {
        out = szRowid(col.objId, v.i);
        return;
      }
      break;
    default: break;
  }
  switch (v.type) {
    case SQLITE_INTEGER: out = std::to_string(v.i); break;
    case SQLITE_FLOAT: vDoubleText(v.d, out); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: out.assign(v.p, v.n); break;
    default: break;
  }
}

static bool bCellDecimal(const Cell& v, Decimal& d) {
  switch (v.type) {
    case SQLITE_INTEGER: d = decFromInt(v.i); return true;
    case SQLITE_FLOAT: d = decFromDouble(v.d); return std::isfinite(v.d);
    case SQLITE_TEXT: return bDecimalFromText(std::string(v.p, v.n), d);
    default: return false;
  }
}

static bool bCellDouble(const Cell& v, double& d) {
  switch (v.type) {
    case SQLITE_INTEGER: d = (double)v.i; return true;
    case SQLITE_FLOAT: d = v.d; return true;
    case SQLITE_TEXT: {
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

// Fills the element for a value that arrived; code is 0 or 1406.
static int iDone(Target& t, ub4 len, int code, ub4 fullLen) {
  if (t.len) *t.len = (ub2)(len > 65535 ? 65535 : len);
  if (t.ind) *t.ind = code == 1406 ? (sb2)(fullLen > 32767 ? -2 : (sb2)fullLen) : 0;
  if (t.rcode) *t.rcode = (ub2)code;
  return code == 1406 && !t.ind ? 1406 : code;
}

int iPutValue(Session* ses, const ColDesc& col, const Cell& v, Target& t) {
  char* dst = (char*)t.valuep;
  if (v.type == SQLITE_NULL) {
    if (t.dty == SQLT_CLOB || t.dty == SQLT_BLOB || t.dty == SQLT_BFILEE || t.dty == SQLT_CFILEE) {
      Lob* lob = dst ? static_cast<Lob*>(pLookup(*(void**)dst)) : nullptr;
      if (lob && (lob->type == OCI_DTYPE_LOB || lob->type == OCI_DTYPE_FILE)) {
        lob->bInit = false;
        lob->data.reset();
      }
    }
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
  static thread_local std::string spareText, spareAux;
  std::string& text = ses ? ses->scratch : spareText;
  std::string& aux = ses ? ses->scratch2 : spareAux;
  switch (t.dty) {
    case SQLT_STR:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_LNG:
    case SQLT_VCS:
    case SQLT_LVC: {
      const char* p;
      size_t n;
      if (v.type == SQLITE_TEXT && (col.src == kSrcText || col.src == kSrcClob ||
                                    col.src == kSrcIntervalDs || col.src == kSrcIntervalYm)) {
        p = v.p;
        n = (size_t)v.n;
      } else {
        vCellText(ses, col, v, text);
        p = text.data();
        n = text.size();
      }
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
        if (hdr == 2) {
          ub2 l = (ub2)m;
          memcpy(dst, &l, 2);
        } else {
          sb4 l = (sb4)m;
          memcpy(dst, &l, 4);
        }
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
      if (hdr == 2) {
        ub2 l = (ub2)m;
        memcpy(dst, &l, 2);
      } else if (hdr == 4) {
        sb4 l = (sb4)m;
        memcpy(dst, &l, 4);
      }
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
        if (!bCellDecimal(v, d)) vThrowOra(1722);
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
        if (!bCellDecimal(v, d)) vThrowOra(1722);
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
      if (!bCellDecimal(v, d)) vThrowOra(1722);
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
      if (d.isZero()) return Value::of(0);
      sb8 i;
      if ((int)d.digits.size() <= d.exp && bDecimalToInt(d, i)) return Value::of(i);
      return Value::ofReal(dDecimal(d));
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
