/*
** Records and fields of the stand-in loader (ldData.h). The field rules
** are the loader's documented ones:
**   - a field with a predetermined size (POSITION with an end, or a length
**     and no delimiter in force) loses its trailing blanks unless PRESERVE
**     BLANKS is in force; delimiters are ignored for it;
**   - a terminated field keeps its blanks and ends at the terminator or at
**     the end of the record;
**   - an enclosed field may be preceded by blanks; two closing enclosures in
**     a row stand for one; only blanks may stand between the closing
**     enclosure and the terminator; an optional enclosure that is absent
**     makes a terminated field without its leading blanks;
**   - a delimited field longer than its maximum (CHAR(n), 255 without n) is
**     an error, as is a field missing at the end of the record without
**     TRAILING NULLCOLS;
**   - a field of length 0 after trimming is NULL.
** Length-value fields (VARCHARC, LONG VARRAW) take the terminator in force
** after their value when one follows; fixed-size binary fields (packed and
** zoned decimals, RAW) take none.
*/
#include "ociserver/tools/ldData.h"

#include "ociserver/tools/toolText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sqlldr {

/*------------------------------------------------------------------------
** Data buffers
*/
DataBuffer::~DataBuffer() { vRelease(); }

void DataBuffer::vRelease() {
  if (map_) munmap(map_, mapLen_);
  map_ = nullptr;
  mapLen_ = 0;
  copy_.clear();
  p_ = nullptr;
  n_ = 0;
}

bool DataBuffer::open(const std::string& path, std::string& why) {
  vRelease();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) why = strerror(errno);
  else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ok = false;
  } else if (st.st_size > 0) {
    void* m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
      why = strerror(errno);
      ok = false;
    } else {
      map_ = m;
      mapLen_ = (size_t)st.st_size;
      p_ = (const char*)m;
      n_ = mapLen_;
    }
  }
  close(fd);
  return ok;
}

void DataBuffer::assign(const std::string& text, size_t offset) {
  vRelease();
  copy_ = offset < text.size() ? text.substr(offset) : std::string();
  p_ = copy_.data();
  n_ = copy_.size();
}

/*------------------------------------------------------------------------
** Physical records
*/
RecordReader::RecordReader(const DataBuffer& buf, const InFile& f, size_t start) : buf_(buf), f_(f), pos_(start) {}

RecordReader::Next RecordReader::next(Record& r, std::string& why) {
  const char* d = buf_.data();
  size_t n = buf_.size();
  if (pos_ >= n) return kEnd;
  r.raw = d + pos_;
  switch (f_.fmt) {
    case RecFormat::kFix: {
      size_t len = (size_t)f_.n;
      if (n - pos_ < len) {
        r.p = d + pos_;
        r.n = r.rawN = n - pos_;
        pos_ = n;
        return kShort;
      }
      r.p = d + pos_;
      r.n = r.rawN = len;
      pos_ += len;
      return kRecord;
    }
    case RecFormat::kVar: {
      size_t digits = (size_t)f_.n;
      if (n - pos_ < digits) {
        why = "the record length prefix at byte " + std::to_string(pos_) + " is cut off by the end of the file";
        return kError;
      }
      size_t len = 0;
      for (size_t i = 0; i < digits; i++) {
        char c = d[pos_ + i];
        if (c < '0' || c > '9') {
          why = "the record length prefix at byte " + std::to_string(pos_) + " (\"" + std::string(d + pos_, digits) +
                "\") is not a number";
          return kError;
        }
        len = len * 10 + (size_t)(c - '0');
      }
      r.p = d + pos_ + digits;
      if (n - pos_ - digits < len) {
        r.n = n - pos_ - digits;
        r.rawN = n - pos_;
        pos_ = n;
        return kShort;
      }
      r.n = len;
      r.rawN = digits + len;
      pos_ += digits + len;
      return kRecord;
    }
    case RecFormat::kStream: {
      const std::string& t = f_.str;
      const char* hit = (const char*)memmem(d + pos_, n - pos_, t.data(), t.size());
      r.p = d + pos_;
      if (!hit) {
        r.n = r.rawN = n - pos_;
        pos_ = n;
        return kRecord;  // the last record may lack its terminator
      }
      r.n = (size_t)(hit - (d + pos_));
      r.rawN = r.n + t.size();
      pos_ += r.rawN;
      return kRecord;
    }
  }
  return kEnd;
}

/*------------------------------------------------------------------------
** Fields
*/
bool bBlanks(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

unsigned long ulBinaryLength(const unsigned char* p, int byteOrder) {
  if (byteOrder == 1) return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
  return (unsigned long)p[3] << 24 | (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0];
}

namespace {

bool bStartsAt(const char* p, size_t n, size_t at, const std::string& s) {
  return at <= n && n - at >= s.size() && memcmp(p + at, s.data(), s.size()) == 0;
}

// The position of s in [from, n), or npos.
size_t iFind(const char* p, size_t n, size_t from, const std::string& s) {
  if (from >= n) return std::string::npos;
  const void* hit = memmem(p + from, n - from, s.data(), s.size());
  return hit ? (size_t)((const char*)hit - p) : std::string::npos;
}

bool bWs(char c) { return sqltool::bSpace((unsigned char)c); }

// The size a predetermined field takes when its datatype gives none.
long iDefaultSize(const Field& f) {
  if (f.hasMask) return (long)f.mask.size();
  return f.type == FieldType::kChar ? 1 : 255;
}

}  // namespace

bool bSplitRecord(const Control& c, const char* p, size_t n, std::vector<FieldValue>& out, std::string& why,
                  std::string& column) {
  out.assign(c.fields.size(), FieldValue());
  size_t pos = 0;
  bool afterTerminator = false;  // the previous field ended with its terminator
  for (size_t fi = 0; fi < c.fields.size(); fi++) {
    const Field& f = c.fields[fi];
    FieldValue& v = out[fi];
    column = f.name;
    if (f.lobfile || f.type == FieldType::kBfile) {  // not in the record: the caller fills it
      v.null = false;
      continue;
    }
    bool relative = !f.pos.given || f.pos.star;
    size_t start = pos;
    if (f.pos.given) {
      if (f.pos.star) {
        long s = (long)pos + f.pos.offset;
        start = s < 0 ? 0 : (size_t)s;
      } else {
        start = (size_t)(f.pos.start - 1);
      }
    }
    const Delim& term = f.term.set() ? f.term : c.fieldsTerm;
    const Enclosure& encl = f.encl.set ? f.encl : c.fieldsEncl;
    bool preserve = f.preserve == 1 || (f.preserve == -1 && c.preserveBlanks);
    bool delimited = bCharLike(f.type) && (term.set() || encl.set) && !(f.pos.given && f.pos.end);

    // a field after the end of the record
    bool emptyAfterTerm = relative && afterTerminator && start == n && delimited;
    if (start >= n && !emptyAfterTerm) {
      if (!c.trailingNullcols) {
        why = "Column not found before end of logical record (use TRAILING NULLCOLS)";
        return false;
      }
      pos = start;
      afterTerminator = false;
      continue;  // null
    }
    afterTerminator = false;

    std::string val;
    if (bCharLike(f.type) && !delimited) {
      // predetermined size: the datatype's length wins over the position's
      long size = f.length >= 0                  ? f.length
                  : !(f.pos.given && f.pos.end) ? iDefaultSize(f)
                  : f.pos.star                  ? f.pos.end - (long)start
                                                : f.pos.end - f.pos.start + 1;
      size_t end = start + (size_t)(size > 0 ? size : 0);
      val.assign(p + start, (end > n ? n : end) - start);
      pos = end;
      if (!preserve) val = sqltool::szRTrimBlanks(val);
    } else if (bCharLike(f.type)) {
      long maxLen = f.length >= 0 ? f.length : 255;
      size_t i = start;
      bool enclosed = false;
      // a blank that is the terminator (a tab) ends the field, never skipped
      auto blankAt = [&](size_t at) {
        return at < n && bWs(p[at]) && !(term.kind == Delim::kBytes && bStartsAt(p, n, at, term.bytes));
      };
      if (encl.set) {
        size_t j = i;
        while (blankAt(j)) j++;
        if (bStartsAt(p, n, j, encl.open)) {
          enclosed = true;
          j += encl.open.size();
          for (;;) {
            size_t k = iFind(p, n, j, encl.close);
            if (k == std::string::npos) {
              why = "Second enclosure string not present";
              return false;
            }
            val.append(p + j, k - j);
            j = k + encl.close.size();
            if (bStartsAt(p, n, j, encl.close)) {  // doubled: one closing enclosure in the value
              val += encl.close;
              j += encl.close.size();
              continue;
            }
            break;
          }
          size_t k = j;
          while (blankAt(k)) k++;
          if (k >= n) {
            pos = n;
          } else if (term.kind == Delim::kBytes && bStartsAt(p, n, k, term.bytes)) {
            pos = k + term.bytes.size();
            afterTerminator = true;
          } else if (term.kind == Delim::kWhitespace && k > j) {
            pos = k;
            afterTerminator = true;
          } else if (!term.set()) {
            pos = j;
          } else {
            why = "no terminator found after TERMINATED and ENCLOSED field";
            return false;
          }
        } else if (!encl.optional) {
          if (j >= n) {  // nothing but blanks left: the field is missing
            if (!c.trailingNullcols) {
              why = "Column not found before end of logical record (use TRAILING NULLCOLS)";
              return false;
            }
            pos = n;
            continue;
          }
          why = "Initial enclosing character not found";
          return false;
        } else {
          i = j;  // an absent optional enclosure: leading blanks go
        }
      }
      if (!enclosed) {
        if (term.kind == Delim::kWhitespace) {
          while (i < n && bWs(p[i])) i++;
          size_t k = i;
          while (k < n && !bWs(p[k])) k++;
          val.assign(p + i, k - i);
          size_t e = k;
          while (e < n && bWs(p[e])) e++;
          afterTerminator = e > k;
          pos = e;
        } else {
          size_t k = iFind(p, n, i, term.bytes);
          if (k == std::string::npos) {
            val.assign(p + i, n - i);
            pos = n;
          } else {
            val.assign(p + i, k - i);
            pos = k + term.bytes.size();
            afterTerminator = true;
          }
        }
      }
      if ((long)val.size() > maxLen) {
        why = "Field in data file exceeds maximum length";
        return false;
      }
    } else {
      switch (f.type) {
        case FieldType::kPacked:
        case FieldType::kZoned:
        case FieldType::kRaw: {
          long size = f.type == FieldType::kPacked ? (f.prec + 2) / 2
                      : f.type == FieldType::kZoned ? f.prec
                      : f.length >= 0 ? f.length
                      : (f.pos.given && f.pos.end) ? f.pos.end - f.pos.start + 1
                                                   : 1;
          if (n - start < (size_t)size) {
            why = "the field extends beyond the end of the record";
            return false;
          }
          val.assign(p + start, (size_t)size);
          pos = start + (size_t)size;
          if (f.type != FieldType::kRaw) {
            std::string text;
            bool ok = f.type == FieldType::kPacked
                          ? sqltool::bPackedToText((const unsigned char*)val.data(), val.size(), f.scale, text)
                          : sqltool::bZonedToText((const unsigned char*)val.data(), val.size(), f.scale, text);
            if (!ok) {
              why = std::string("invalid ") + (f.type == FieldType::kPacked ? "packed" : "zoned") + " decimal data";
              return false;
            }
            val = text;
          }
          break;
        }
        case FieldType::kVarcharc:
        case FieldType::kLongVarraw: {
          size_t lol = f.type == FieldType::kVarcharc ? (size_t)f.lenOfLen : 4;
          if (n - start < lol) {
            why = "the length of the field extends beyond the end of the record";
            return false;
          }
          unsigned long len = 0;
          if (f.type == FieldType::kVarcharc) {
            for (size_t k = 0; k < lol; k++) {
              char ch = p[start + k];
              if (ch < '0' || ch > '9') {
                why = "the length of the field (\"" + std::string(p + start, lol) + "\") is not a number";
                return false;
              }
              len = len * 10 + (unsigned long)(ch - '0');
              if (len > kMaxValueLength) {
                why = "the length of the field (\"" + std::string(p + start, lol) + "\") is out of range";
                return false;
              }
            }
          } else {
            len = ulBinaryLength((const unsigned char*)p + start, c.byteOrder);
          }
          if (f.maxLen >= 0 && len > (unsigned long)f.maxLen) {
            why = "Field in data file exceeds maximum length";
            return false;
          }
          if (n - start - lol < len) {
            why = "the field's value extends beyond the end of the record";
            return false;
          }
          val.assign(p + start + lol, len);
          pos = start + lol + len;
          const Delim& t = f.term.set() ? f.term : c.fieldsTerm;
          if (t.kind == Delim::kBytes && pos < n) {
            if (!bStartsAt(p, n, pos, t.bytes)) {
              why = "no terminator found after the length-value field";
              return false;
            }
            pos += t.bytes.size();
            afterTerminator = true;
          }
          break;
        }
        default:
          why = std::string("the field type ") + szTypeName(f.type) + " cannot be read from a record";
          return false;
      }
    }
    v.bytes = std::move(val);
    v.null = v.bytes.empty();
    v.empty = v.bytes.empty();
  }
  column.clear();
  return true;
}

void vApplyNullif(const Control& c, std::vector<FieldValue>& vals) {
  for (size_t fi = 0; fi < c.fields.size(); fi++) {
    const Field& f = c.fields[fi];
    if (f.nullif.empty()) continue;
    bool all = true;
    for (const Condition& cond : f.nullif) {
      size_t ri = 0;
      while (ri < c.fields.size() && c.fields[ri].name != cond.field) ri++;
      const FieldValue& r = vals[ri];
      bool eq;
      if (cond.blanks) {
        eq = r.null || bBlanks(r.bytes);
      } else {
        // the shorter side is taken as padded with blanks
        eq = !r.null && sqltool::szRTrimBlanks(r.bytes) == sqltool::szRTrimBlanks(cond.value);
      }
      if (eq == cond.notEqual) {
        all = false;
        break;
      }
    }
    if (all) {
      vals[fi].null = true;
      vals[fi].empty = false;
      vals[fi].bytes.clear();
    }
  }
}

}  // namespace sqlldr
