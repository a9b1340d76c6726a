/*
** LOB and BFILE locators of the stand-in: lengths, reads by polling and by
** callback (single and array reads), temporary LOBs, locator copies, and
** BFILEs resolved through the fixture's directory table (ALL_DIRECTORIES).
**
** A locator filled by a fetch carries the value itself, copied once out of
** SQLite and shared by locator copies; a read copies only the bytes asked
** for, straight from it into the caller's buffer (a UTF-16 read converts
** only its range). A BFILE locator carries its directory and file name, and
** each call reads the range asked for from the file as it is then. CLOB
** lengths, offsets and amounts count characters as the server stores CLOB
** text, in UTF-16 code units (a character beyond the Basic Multilingual
** Plane counts two), whatever character set a read delivers: the client's
** (UTF-8) or UTF-16 (big-endian for AL16UTF16, native for OCI_UTF16ID);
** BLOB and BFILE reads count bytes.
**
** Callback reads deliver pieces of at most the buffer length marked
** OCI_FIRST_PIECE, OCI_NEXT_PIECE ... OCI_LAST_PIECE; a value that fits one
** buffer comes as one OCI_LAST_PIECE, and an empty value calls nobody.
*/
#include "ociserver/osCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <cstring>

namespace os {

Lob* pLob(const void* p) {
  Handle* h = pLookup(p);
  if (!h || (h->type != OCI_DTYPE_LOB && h->type != OCI_DTYPE_FILE)) return nullptr;
  return static_cast<Lob*>(h);
}

// The path of a directory alias, from the fixture's dictionary.
static std::string szDirectoryPath(Session* ses, const std::string& alias) {
  if (!ses->bNamesLoaded) vLoadNames(ses);
  if (!ses->tables.count("ALL_DIRECTORIES")) return {};
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(ses->db, "SELECT directory_path FROM all_directories WHERE directory_name = ?1",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, alias.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = (const char*)sqlite3_column_text(st, 0);
  }
  sqlite3_finalize(st);
  return out;
}

static std::string szFilePath(Session* ses, const Lob* lob, const char* op) {
  std::string dir = szDirectoryPath(ses, lob->szDir);
  if (dir.empty()) vThrowOra(22285, op);
  return dir + "/" + lob->szFile;
}

bool bFileExists(Session* ses, Lob* lob) {
  if (!lob->bInit || lob->lobType != SQLT_BFILEE) vThrowOra(22275);
  std::string path = szFilePath(ses, lob, "FILEEXISTS");
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Bytes [from, from + amount) of a BFILE's file (amount 0: to the end), read
// as the file stands now: a file rewritten between two calls shows its new
// content (and length) to the second, as the server reads the
// operating-system file.
static std::shared_ptr<const std::string> pFileRange(Session* ses, Lob* lob, ub8 from, ub8 amount,
                                                     ub8* pSize) {
  std::string path = szFilePath(ses, lob, "FILEREAD");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) vThrowOra(22288, "FILEOPEN");
  auto out = std::make_shared<std::string>();
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  ub8 size = ok ? (ub8)st.st_size : 0;
  if (ok && from < size) {
    ub8 n = size - from;
    if (amount && n > amount) n = amount;
    out->resize((size_t)n);
    size_t got = 0;
    while (ok && got < n) {
      ssize_t r = pread(fd, &(*out)[got], (size_t)(n - got), (off_t)(from + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) ok = false;
      else got += (size_t)r;
    }
  }
  close(fd);
  if (!ok) vThrowOra(22288, "FILEREAD");
  if (pSize) *pSize = size;
  return out;
}

// Characters of n bytes of CLOB text (UTF-8) as the server counts them:
// UTF-16 code units.
static ub8 iClobChars(const char* p, size_t n) {
  ub8 k = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)p[i];
    if ((c & 0xC0) != 0x80) k += c >= 0xF0 ? 2 : 1;
  }
  return k;
}

ub8 iLobLength(Session* ses, Lob* lob) {
  if (!lob->bInit) vThrowOra(22275);
  if (lob->lobType == SQLT_BFILEE) {
    struct stat st;
    std::string path = szFilePath(ses, lob, "FILEREAD");
    if (stat(path.c_str(), &st) != 0) vThrowOra(22288, "FILEOPEN");
    return (ub8)st.st_size;
  }
  if (!lob->data) return 0;
  return lob->lobType == SQLT_CLOB ? iClobChars(lob->data->data(), lob->data->size()) : lob->data->size();
}

// Characters in n bytes of a piece.
static ub8 iPieceChars(const char* p, size_t n, bool utf16) {
  return utf16 ? n / 2 : iClobChars(p, n);
}

// The byte offset chars characters (UTF-16 code units) after from, in
// UTF-8 text; a character that the count would split is not passed.
static size_t iUtf8Advance(const std::string& s, size_t from, ub8 chars) {
  ub8 seen = 0;
  for (size_t i = from; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    if ((c & 0xC0) == 0x80) continue;
    ub8 w = c >= 0xF0 ? 2 : 1;
    if (seen + w > chars) return i;
    seen += w;
  }
  return s.size();
}

// What a read delivers: the value from the offset on, in the requested
// character set, at most the requested amount. A view of the value itself
// where no conversion is asked (no copy), else of the converted range only.
struct ReadSpan {
  std::shared_ptr<const std::string> hold;  // keeps the bytes alive
  const char* p = "";
  size_t n = 0;
  ub8 chars = 0;  // characters of a CLOB read
};

static ReadSpan spanRead(Session* ses, Lob* lob, ub8 offset, ub8 byteAmt, ub8 charAmt, ub2 csid,
                         ub1 csfrm) {
  if (!lob->bInit) vThrowOra(22275);
  if (offset < 1) vThrowOra(21560, "offset");
  ReadSpan s;
  if (lob->lobType == SQLT_BFILEE) {
    s.hold = pFileRange(ses, lob, offset - 1, byteAmt, nullptr);
    s.p = s.hold->data();
    s.n = s.hold->size();
    return s;
  }
  static const std::shared_ptr<const std::string> empty = std::make_shared<const std::string>();
  s.hold = lob->data ? lob->data : empty;
  const std::string& d = *s.hold;
  if (lob->lobType != SQLT_CLOB) {
    size_t from = offset - 1 < d.size() ? (size_t)(offset - 1) : d.size();
    s.p = d.data() + from;
    s.n = d.size() - from;
    if (byteAmt && s.n > byteAmt) s.n = (size_t)byteAmt;
    return s;
  }
  size_t from = iUtf8Advance(d, 0, offset - 1);
  size_t to = d.size();
  if (charAmt) to = iUtf8Advance(d, from, charAmt);
  if (csid == 0) csid = csfrm == SQLCS_NCHAR ? kOciCsidAl16Utf16 : kOciCsidAl32Utf8;
  if (csid == kOciCsidAl16Utf16 || csid == OCI_UTF16ID) {
    auto conv = std::make_shared<std::string>();
    bUtf8ToUtf16Be(d.substr(from, to - from), *conv);
    if (csid == OCI_UTF16ID)
      for (size_t i = 0; i + 1 < conv->size(); i += 2) std::swap((*conv)[i], (*conv)[i + 1]);
    if (!charAmt && byteAmt && conv->size() > byteAmt) conv->resize((size_t)(byteAmt & ~(ub8)1));
    s.chars = conv->size() / 2;
    s.hold = conv;
    s.p = conv->data();
    s.n = conv->size();
    return s;
  }
  s.p = d.data() + from;
  s.n = to - from;
  if (!charAmt && byteAmt && s.n > byteAmt) {
    size_t cut = (size_t)byteAmt;
    while (cut > 0 && ((unsigned char)s.p[cut] & 0xC0) == 0x80) cut--;
    s.n = cut;
  }
  s.chars = iPieceChars(s.p, s.n, false);
  return s;
}

// Length of the next piece: at most bufl bytes, never splitting a character.
static size_t iPieceLen(const char* s, size_t size, size_t pos, size_t bufl, bool utf16, bool utf8) {
  size_t left = size - pos;
  if (left <= bufl) return left;
  size_t n = bufl;
  if (utf16) n &= ~(size_t)1;
  else if (utf8)
    while (n > 0 && ((unsigned char)s[pos + n] & 0xC0) == 0x80) n--;
  if (n == 0) vThrowOra(21560, "bufl");
  return n;
}

// OCISERVER_LOB_GATE=<path>: the first LOB read (one value, or an array
// of values) announces itself by creating "<path>.waiting" and reads only
// once <path> exists (at most a minute), so that a test can act (send
// Ctrl-C) while a program reads a LOB. A break while it waits ends the read
// with ORA-01013. Once "<path>.waiting" exists the gate holds no other read.
static void vLobGate(Session* ses) {
  const char* gate = getenv("OCISERVER_LOB_GATE");
  if (gate == nullptr || *gate == '\0') return;
  struct stat st;
  std::string waiting = std::string(gate) + ".waiting";
  if (stat(gate, &st) == 0 || stat(waiting.c_str(), &st) == 0) return;
  if (FILE* f = fopen(waiting.c_str(), "w")) fclose(f);
  for (int i = 0; i < 6000 && stat(gate, &st) != 0; i++) {
    if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
    usleep(10000);
  }
}

sword iLobRead(Session* ses, Lob* lob, ub8* byteAmtp, ub8* charAmtp, ub8 offset, void* bufp, ub8 bufl,
               ub1 piece, void* ctxp, OCICallbackLobRead2 cb2, OCICallbackLobRead cb1, ub2 csid,
               ub1 csfrm) {
  InCall ic(ses);
  ic.vCheckBreak();
  vLobGate(ses);
  bool clob = lob->lobType == SQLT_CLOB;
  ub2 effCs = csid ? csid : (csfrm == SQLCS_NCHAR ? kOciCsidAl16Utf16 : kOciCsidAl32Utf8);
  bool utf16 = clob && (effCs == kOciCsidAl16Utf16 || effCs == OCI_UTF16ID);
  bool utf8 = clob && !utf16;
  if (!bufp || bufl == 0) vThrowOra(21560, "bufp");
  // polling: a read already in progress goes on
  if (!cb1 && !cb2 && piece == OCI_NEXT_PIECE) {
    if (!lob->bPolling) vThrowOra(22288, "READ");
    size_t n = iPieceLen(lob->pollP, lob->pollN, lob->pollPos, bufl, utf16, utf8);
    memcpy(bufp, lob->pollP + lob->pollPos, n);
    lob->pollPos += n;
    if (byteAmtp) *byteAmtp = n;
    if (charAmtp) *charAmtp = clob ? iPieceChars((const char*)bufp, n, utf16) : 0;
    if (lob->pollPos < lob->pollN) return OCI_NEED_DATA;
    lob->bPolling = false;
    lob->pollHold.reset();
    return OCI_SUCCESS;
  }
  ub8 byteAmt = byteAmtp ? *byteAmtp : 0;
  ub8 charAmt = charAmtp ? *charAmtp : 0;
  if (!clob) charAmt = 0;
  ReadSpan data = spanRead(ses, lob, offset, byteAmt, charAmt, csid, csfrm);
  if (cb1 || cb2) {
    size_t pos = 0;
    void* buf = bufp;
    ub8 cap = bufl;
    while (pos < data.n) {
      if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
      size_t n = iPieceLen(data.p, data.n, pos, cap, utf16, utf8);
      memcpy(buf, data.p + pos, n);
      bool first = pos == 0;
      pos += n;
      bool last = pos >= data.n;
      ub1 kind = last ? OCI_LAST_PIECE : first ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
      sb4 rc;
      if (cb2) {
        void* changed = nullptr;
        ub8 changedLen = 0;
        rc = cb2(ctxp, buf, n, kind, &changed, &changedLen);
        if (changed && changedLen) {
          buf = changed;
          cap = changedLen;
        }
      } else {
        rc = cb1(ctxp, buf, (ub4)n, kind);
      }
      if (rc != OCI_CONTINUE) vThrowOra(24343, "user defined callback error");
    }
    if (byteAmtp) *byteAmtp = data.n;
    if (charAmtp) *charAmtp = clob ? data.chars : 0;
    return OCI_SUCCESS;
  }
  size_t n = iPieceLen(data.p, data.n, 0, bufl, utf16, utf8);
  memcpy(bufp, data.p, n);
  if (byteAmtp) *byteAmtp = n;
  if (charAmtp) *charAmtp = clob ? iPieceChars((const char*)bufp, n, utf16) : 0;
  if (n < data.n && piece == OCI_FIRST_PIECE) {
    lob->bPolling = true;
    lob->pollHold = data.hold;
    lob->pollP = data.p;
    lob->pollN = data.n;
    lob->pollPos = n;
    return OCI_NEED_DATA;
  }
  lob->bPolling = false;
  lob->pollHold.reset();
  return OCI_SUCCESS;
}

sword iLobArrayRead(Session* ses, ub4* arrayIter, OCILobLocator** locs, ub8* byteAmts, ub8* charAmts,
                    ub8* offsets, void** bufs, ub8* bufls, ub1 piece, void* ctxp,
                    OCICallbackLobArrayRead cb, ub2 csid, ub1 csfrm) {
  InCall ic(ses);
  ic.vCheckBreak();
  vLobGate(ses);
  if (!arrayIter || !locs) vThrowOra(21560, "array_iter");
  if (!cb) vThrowOra(22288, "LOBARRAYREAD without a callback");
  (void)piece;
  ub4 n = *arrayIter;
  for (ub4 i = 0; i < n; i++) {
    Lob* lob = pLob(locs[i]);
    if (!lob) vThrowOra(22275);
    bool clob = lob->lobType == SQLT_CLOB;
    ub2 effCs = csid ? csid : (csfrm == SQLCS_NCHAR ? kOciCsidAl16Utf16 : kOciCsidAl32Utf8);
    bool utf16 = clob && (effCs == kOciCsidAl16Utf16 || effCs == OCI_UTF16ID);
    ub8 byteAmt = byteAmts ? byteAmts[i] : 0;
    ub8 charAmt = charAmts && clob ? charAmts[i] : 0;
    ReadSpan data = spanRead(ses, lob, offsets ? offsets[i] : 1, byteAmt, charAmt, csid, csfrm);
    void* buf = bufs ? bufs[i] : nullptr;
    ub8 cap = bufls ? bufls[i] : 0;
    if (!buf || cap == 0) vThrowOra(21560, "bufp_arr");
    size_t pos = 0;
    while (pos < data.n) {
      if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
      size_t m = iPieceLen(data.p, data.n, pos, cap, utf16, clob && !utf16);
      memcpy(buf, data.p + pos, m);
      bool first = pos == 0;
      pos += m;
      bool last = pos >= data.n;
      ub1 kind = last ? OCI_LAST_PIECE : first ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
      void* changed = nullptr;
      ub8 changedLen = 0;
      sb4 rc = cb(ctxp, i + 1, buf, m, kind, &changed, &changedLen);
      if (changed && changedLen) {
        buf = changed;
        cap = changedLen;
      }
      if (rc != OCI_CONTINUE) vThrowOra(24343, "user defined callback error");
    }
    if (byteAmts) byteAmts[i] = data.n;
    if (charAmts) charAmts[i] = clob ? data.chars : 0;
  }
  return OCI_SUCCESS;
}

void vLobCreateTemporary(Lob* lob, ub1 csfrm, ub1 lobtype) {
  lob->bInit = true;
  lob->bTemp = true;
  lob->bPolling = false;
  lob->lobType = lobtype == OCI_TEMP_BLOB ? SQLT_BLOB : SQLT_CLOB;
  lob->csform = csfrm ? csfrm : SQLCS_IMPLICIT;
  lob->data = std::make_shared<const std::string>();
}

void vLobFreeTemporary(Lob* lob) {
  if (!lob->bInit || !lob->bTemp) vThrowOra(22275);
  lob->bTemp = false;
  lob->bInit = false;
  lob->data.reset();
}

void vLobAssign(Lob* dst, const Lob* src) {
  if (!src->bInit) vThrowOra(22275);
  dst->bInit = true;
  dst->bTemp = src->bTemp;
  dst->lobType = src->lobType;
  dst->csform = src->csform;
  dst->data = src->data;
  dst->szDir = src->szDir;
  dst->szFile = src->szFile;
  dst->bPolling = false;
  dst->pollHold.reset();
}

}  // namespace os
