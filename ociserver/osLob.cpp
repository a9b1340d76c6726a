/*
** LOB and BFILE locators of the stand-in: lengths, reads by polling and by
** callback (single and array reads), temporary LOBs, locator copies, and
** BFILEs resolved through the fixture's directory table (ALL_DIRECTORIES).
**
** A locator filled by a fetch carries the value itself (shared, not
** copied); a BFILE locator carries its directory and file name, and each
** call reads the file as it is then. CLOB reads count offsets and amounts in characters and deliver
** the client character set (UTF-8) or UTF-16 (big-endian for AL16UTF16,
** native for OCI_UTF16ID); BLOB and BFILE reads count bytes.
**
** Callback reads deliver pieces of at most the buffer length marked
** OCI_FIRST_PIECE, OCI_NEXT_PIECE ... OCI_LAST_PIECE; a value that fits one
** buffer comes as one OCI_LAST_PIECE, and an empty value calls nobody.
*/
#include "ociserver/osCommon.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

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

// The value of a BFILE, read from its file.
static std::shared_ptr<const std::string> pFileData(Session* ses, Lob* lob) {
  std::string path = szFilePath(ses, lob, "FILEREAD");
  std::ifstream in(path, std::ios::binary);
  if (!in) vThrowOra(22288, "FILEOPEN");
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::make_shared<const std::string>(ss.str());
}

// The value of a locator. A BFILE is read from its file at each call, as a
// server reads the operating-system file as it stands: a file rewritten
// between two calls shows its new content (and length) to the second.
static const std::string& rData(Session* ses, Lob* lob) {
  if (!lob->bInit) vThrowOra(22275);
  if (lob->lobType == SQLT_BFILEE) lob->data = pFileData(ses, lob);
  static const std::string empty;
  return lob->data ? *lob->data : empty;
}

ub8 iLobLength(Session* ses, Lob* lob) {
  const std::string& d = rData(ses, lob);
  return lob->lobType == SQLT_CLOB ? iUtf8Chars(d) : d.size();
}

// The bytes a read delivers: the value from the offset on, in the
// requested character set, at most the requested amount.
static std::string szReadData(Session* ses, Lob* lob, ub8 offset, ub8 byteAmt, ub8 charAmt,
                              ub2 csid, ub1 csfrm, ub8* pChars) {
  const std::string& d = rData(ses, lob);
  if (offset < 1) vThrowOra(21560, "offset");
  if (lob->lobType != SQLT_CLOB) {
    std::string out = offset - 1 < d.size() ? d.substr(offset - 1) : std::string();
    if (byteAmt && out.size() > byteAmt) out.resize(byteAmt);
    if (pChars) *pChars = 0;
    return out;
  }
  size_t from = iUtf8Offset(d, offset - 1);
  size_t to = charAmt ? iUtf8Offset(d, offset - 1 + charAmt) : d.size();
  std::string text = d.substr(from, to - from);
  if (csid == 0) csid = csfrm == SQLCS_NCHAR ? kOciCsidAl16Utf16 : kOciCsidAl32Utf8;
  std::string out;
  if (csid == kOciCsidAl16Utf16 || csid == OCI_UTF16ID) {
    bUtf8ToUtf16Be(text, out);
    if (csid == OCI_UTF16ID)
      for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    if (!charAmt && byteAmt && out.size() > byteAmt) out.resize(byteAmt & ~(ub8)1);
  } else {
    out = text;
    if (!charAmt && byteAmt && out.size() > byteAmt) {
      size_t cut = byteAmt;
      while (cut > 0 && ((unsigned char)out[cut] & 0xC0) == 0x80) cut--;
      out.resize(cut);
    }
  }
  if (pChars) {
    if (csid == kOciCsidAl16Utf16 || csid == OCI_UTF16ID) {
      ub8 n = 0;
      for (size_t i = 0; i + 1 < out.size(); i += 2) {
        unsigned u = csid == OCI_UTF16ID ? ((ub1)out[i + 1] << 8 | (ub1)out[i]) : ((ub1)out[i] << 8 | (ub1)out[i + 1]);
        if (u < 0xDC00 || u > 0xDFFF) n++;
      }
      *pChars = n;
    } else {
      *pChars = iUtf8Chars(out);
    }
  }
  return out;
}

// Length of the next piece: at most bufl bytes, never splitting a character.
static size_t iPieceLen(const std::string& s, size_t pos, size_t bufl, bool utf16, bool utf8) {
  size_t left = s.size() - pos;
  if (left <= bufl) return left;
  size_t n = bufl;
  if (utf16) n &= ~(size_t)1;
  else if (utf8)
    while (n > 0 && ((unsigned char)s[pos + n] & 0xC0) == 0x80) n--;
  if (n == 0) vThrowOra(21560, "bufl");
  return n;
}

sword iLobRead(Session* ses, Lob* lob, ub8* byteAmtp, ub8* charAmtp, ub8 offset, void* bufp, ub8 bufl,
               ub1 piece, void* ctxp, OCICallbackLobRead2 cb2, OCICallbackLobRead cb1, ub2 csid,
               ub1 csfrm) {
  InCall ic(ses);
  ic.vCheckBreak();
  bool clob = lob->lobType == SQLT_CLOB;
  ub2 effCs = csid ? csid : (csfrm == SQLCS_NCHAR ? kOciCsidAl16Utf16 : kOciCsidAl32Utf8);
  bool utf16 = clob && (effCs == kOciCsidAl16Utf16 || effCs == OCI_UTF16ID);
  bool utf8 = clob && !utf16;
  if (!bufp || bufl == 0) vThrowOra(21560, "bufp");
  // polling: a read already in progress goes on
  if (!cb1 && !cb2 && piece == OCI_NEXT_PIECE) {
    if (!lob->bPolling) vThrowOra(22288, "READ");
    size_t n = iPieceLen(lob->pollData, lob->pollPos, bufl, utf16, utf8);
    memcpy(bufp, lob->pollData.data() + lob->pollPos, n);
    lob->pollPos += n;
    if (byteAmtp) *byteAmtp = n;
    if (charAmtp) *charAmtp = clob ? (utf16 ? n / 2 : iUtf8Chars(std::string((const char*)bufp, n))) : 0;
    if (lob->pollPos < lob->pollData.size()) return OCI_NEED_DATA;
    lob->bPolling = false;
    lob->pollData.clear();
    return OCI_SUCCESS;
  }
  ub8 byteAmt = byteAmtp ? *byteAmtp : 0;
  ub8 charAmt = charAmtp ? *charAmtp : 0;
  if (!clob) charAmt = 0;
  ub8 chars = 0;
  std::string data = szReadData(ses, lob, offset, byteAmt, charAmt, csid, csfrm, &chars);
  if (cb1 || cb2) {
    size_t pos = 0;
    void* buf = bufp;
    ub8 cap = bufl;
    while (pos < data.size()) {
      if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
      size_t n = iPieceLen(data, pos, cap, utf16, utf8);
      memcpy(buf, data.data() + pos, n);
      bool first = pos == 0;
      pos += n;
      bool last = pos >= data.size();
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
    if (byteAmtp) *byteAmtp = data.size();
    if (charAmtp) *charAmtp = clob ? chars : 0;
    return OCI_SUCCESS;
  }
  size_t n = iPieceLen(data, 0, bufl, utf16, utf8);
  memcpy(bufp, data.data(), n);
  if (byteAmtp) *byteAmtp = n;
  if (charAmtp) *charAmtp = clob ? (utf16 ? n / 2 : iUtf8Chars(std::string((const char*)bufp, n))) : 0;
  if (n < data.size() && piece == OCI_FIRST_PIECE) {
    lob->bPolling = true;
    lob->pollData = std::move(data);
    lob->pollPos = n;
    return OCI_NEED_DATA;
  }
  lob->bPolling = false;
  return OCI_SUCCESS;
}

sword iLobArrayRead(Session* ses, ub4* arrayIter, OCILobLocator** locs, ub8* byteAmts, ub8* charAmts,
                    ub8* offsets, void** bufs, ub8* bufls, ub1 piece, void* ctxp,
                    OCICallbackLobArrayRead cb, ub2 csid, ub1 csfrm) {
  InCall ic(ses);
  ic.vCheckBreak();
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
    ub8 chars = 0;
    std::string data = szReadData(ses, lob, offsets ? offsets[i] : 1, byteAmt, charAmt, csid, csfrm, &chars);
    void* buf = bufs ? bufs[i] : nullptr;
    ub8 cap = bufls ? bufls[i] : 0;
    if (!buf || cap == 0) vThrowOra(21560, "bufp_arr");
    size_t pos = 0;
    while (pos < data.size()) {
      if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
      size_t m = iPieceLen(data, pos, cap, utf16, clob && !utf16);
      memcpy(buf, data.data() + pos, m);
      bool first = pos == 0;
      pos += m;
      bool last = pos >= data.size();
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
    if (byteAmts) byteAmts[i] = data.size();
    if (charAmts) charAmts[i] = clob ? chars : 0;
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
}

}  // namespace os
