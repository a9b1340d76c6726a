/*
** The connect-string parser and its login prompt (see cConnStr.h). The
** string is first compacted (runs of whitespace shrink to their last
** character, trailing whitespace goes), then read left to right: user name
** up to '/' or '@', password up to '@' or " AS ", alias up to " AS ", and
** the privilege word after " AS ". The login prompt stands in for the
** dialog of a windowed system: it asks on the terminal (platform/pfTty.h).
*/
#include "qmLibs/cConnStr.h"

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/pfTty.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cSingleton.h"

namespace {

bool bIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// " AS " (blank, A, S, blank) without regard to case, at p.
bool bIsAs(const char* p) {
  return p[0] == ' ' && (p[1] == 'A' || p[1] == 'a') && (p[2] == 'S' || p[2] == 's') &&
         p[3] == ' ';
}

// A privilege word the parser takes (it compares the word's own characters
// only).
bool bIsPrivWord(const char* w) {
  return pf::iCompareNoCase(w, "SYSDBA", 6) == 0 || pf::iCompareNoCase(w, "SYSOPER", 7) == 0;
}

// The password's span [*pBgn, *pEnd) in a compacted connect string, as the
// parser takes it; an empty span when there is none. A password the parser
// ends at " AS " followed by no privilege word may well go on ("ti as ger"):
// the span then runs on to the alias, so that no tail of it is shown.
void vPasswordSpan(const char* s, size_t* pBgn, size_t* pEnd) {
  size_t i = 0;
  if (s[i] != '/')
    while (s[i] != '\0' && s[i] != '/' && s[i] != '@') i++;
  if (s[i] == '/') i++;
  *pBgn = *pEnd = i;
  if (s[i] == '@') return;
  while (s[i] != '\0' && s[i] != '@' && !bIsAs(s + i)) i++;
  if (bIsAs(s + i) && !bIsPrivWord(s + i + 4))
    while (s[i] != '\0' && s[i] != '@') i++;
  *pEnd = i;
}

bool bIsUserChar(char c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '"' ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

// Whether sz[0, iLen) has the shape of a connect string with a password:
// "user/password[@alias]" with a user of name characters, or
// "/password@alias". A password that is not followed by an alias holds no
// '/' (a relative path such as "usr/local/bin" is no connect string).
// *piBgn, *piEnd receive the span to mask: from after the '/' to the last
// '@' (or the end).
bool bConnStrShape(const char* sz, size_t iLen, size_t* piBgn, size_t* piEnd) {
  size_t i = 0;
  while (i < iLen && bIsUserChar(sz[i])) i++;
  if (i >= iLen || sz[i] != '/') return false;
  size_t b = i + 1, e = iLen;
  while (e > b && sz[e - 1] != '@') e--;
  bool bAlias = e > b;
  if (bAlias) e--;
  else e = iLen;
  if (e <= b || (i == 0 && !bAlias)) return false;
  if (!bAlias && memchr(sz + b, '/', e - b) != nullptr) return false;
  *piBgn = b;
  *piEnd = e;
  return true;
}

// Prints the too-long message of one part (the connect string masked):
// 'U' user name, 'P' password, 'A' alias. Each message is its own literal
// format.
void vTooLong(cSingleton* o, char cPart, const char* szConnStr) {
  char szMasked[kConnStrSize + 16];
  vMaskedConnStr(szConnStr, szMasked, sizeof szMasked);
  switch (cPart) {
    case 'U':
      iPrintSafeConsole(o, "%s 過剰な長さ(%u文字以上)のユーザ名が入力されました。:%s\n",
                        "Error -", unsigned{kUserNameSize}, szMasked);
      break;
    case 'P':
      iPrintSafeConsole(o, "%s 過剰な長さ(%u文字以上)のパスワードが入力されました。:%s\n",
                        "Error -", unsigned{kPassWordSize}, szMasked);
      break;
    default:
      iPrintSafeConsole(o,
                        "%s 過剰な長さ(%u文字以上)のデータベース別名が入力されました。:%s\n",
                        "Error -", unsigned{kDbAliasSize}, szMasked);
      break;
  }
}

// Copies characters of *pp into szDst (iCap bytes) while bMore(*pp) holds.
// False when the part does not fit (nothing more is read).
template <typename tMore>
bool bCopyPart(const char** pp, char* szDst, size_t iCap, tMore bMore) {
  size_t n = 0;
  const char* p = *pp;
  while (*p != '\0' && bMore(p)) {
    if (n + 1 >= iCap) return false;
    szDst[n++] = *p++;
  }
  szDst[n] = '\0';
  *pp = p;
  return true;
}

}  // namespace

void vMaskedConnStr(const char* szConnStr, char* szOut, size_t iOut) {
  if (iOut == 0) return;
  size_t b, e;
  vPasswordSpan(szConnStr, &b, &e);
  // A fixed mask: the length of the password is not shown either.
  static const char kMask[] = "********";
  size_t n = 0;
  auto put = [&](const char* p, size_t l) {
    for (size_t i = 0; i < l && n + 1 < iOut; i++) szOut[n++] = p[i];
  };
  put(szConnStr, b);
  if (e > b) put(kMask, sizeof kMask - 1);
  put(szConnStr + e, strlen(szConnStr + e));
  szOut[n] = '\0';
}

void vMaskConnStrArg(char* szArg) {
  assert(szArg != nullptr && "szArg");
  if (szArg[0] == '\0' || szArg[0] == '@') return;
  size_t iLen = strlen(szArg), b = 0;
  if (szArg[0] != '/') {
    size_t n = strcspn(szArg, "/@");
    if (szArg[n] != '/') return;  // no password: "user", "user@alias"
    b = n + 1;
  } else {
    b = 1;
  }
  // To the last '@' (an alias may not hold one, a password may); without an
  // alias to the end, less a trailing privilege clause the parser takes.
  size_t e = iLen;
  while (e > b && szArg[e - 1] != '@') e--;
  if (e > b) {
    e--;
  } else {
    e = iLen;
    size_t w = iLen;  // the last word, then the word before it
    while (w > b && !bIsSpace(szArg[w - 1])) w--;
    size_t a = w;
    while (a > b && bIsSpace(szArg[a - 1])) a--;
    if (a >= b + 2 && a < w && bIsPrivWord(szArg + w) && pf::iCompareNoCase(szArg + a - 2, "AS", 2) == 0) {
      size_t c = a - 2;
      if (c > b && bIsSpace(szArg[c - 1])) {
        while (c > b && bIsSpace(szArg[c - 1])) c--;
        e = c;
      }
    }
  }
  for (size_t i = b; i < e; i++) szArg[i] = '*';
}

void vMaskConnStrsInText(char* szText) {
  assert(szText != nullptr && "szText");
  size_t iLen = strlen(szText), b = 0, e = 0;
  // The whole text first ("scott/ti as ger@db" is one connect string), then
  // every word of a longer text, after a "key=" of its own.
  if (bConnStrShape(szText, iLen, &b, &e)) {
    for (size_t i = b; i < e; i++) szText[i] = '*';
    return;
  }
  for (char* p = szText; *p != '\0';) {
    while (bIsSpace(*p)) p++;
    char* w = p;
    while (*p != '\0' && !bIsSpace(*p)) p++;
    char* q = w;
    while (q < p && bIsUserChar(*q)) q++;
    if (q < p && *q == '=') w = q + 1;
    if (bConnStrShape(w, static_cast<size_t>(p - w), &b, &e))
      for (size_t i = b; i < e; i++) w[i] = '*';
  }
}

int iConnDlg(cConnStr* oObj) {
  if (oObj == nullptr) return -1;
  pf::tTty t;
  if (!pf::bOpenTty(&t)) return -1;
  char szUser[kUserNameSize] = "";
  char szPass[kPassWordSize] = "";
  int iEnd = 1;
  pf::vTtyWrite(&t, "\nデータベース接続情報の入力 (Esc: 取消)\n");
  if (oObj->szDbAlias[0] != '\0') {
    pf::vTtyWrite(&t, "ホスト文字列: ");
    pf::vTtyWrite(&t, oObj->szDbAlias);
    pf::vTtyWrite(&t, "\n");
  }
  if (oObj->szUserName[0] != '\0') {
    // The user name given with the string stands, as in a filled-in field.
    pf::vTtyWrite(&t, "ユーザ名: ");
    pf::vTtyWrite(&t, oObj->szUserName);
    pf::vTtyWrite(&t, "\n");
    memcpy(szUser, oObj->szUserName, sizeof szUser);
  } else {
    pf::vTtyWrite(&t, "ユーザ名: ");
    if (pf::iTtyReadField(&t, true, szUser, sizeof szUser) != pf::kTtyEntered ||
        szUser[0] == '\0')
      goto done;
  }
  pf::vTtyWrite(&t, "パスワード: ");
  if (pf::iTtyReadField(&t, false, szPass, sizeof szPass) != pf::kTtyEntered ||
      szPass[0] == '\0')
    goto done;
  memcpy(oObj->szUserName, szUser, sizeof szUser);
  memcpy(oObj->szPassWord, szPass, sizeof szPass);
  iEnd = 0;
done:
  memset(szPass, 0, sizeof szPass);
  pf::vCloseTty(&t);
  return iEnd;
}

rc_t rcConnStr(cConnStr** oNew, const char* szParamBuffer) {
  assert(oNew != nullptr && "oNew");
  assert(szParamBuffer != nullptr && "szParamBuffer");
  rc_t rc = kRcOk;
  *oNew = static_cast<cConnStr*>(calloc(1, sizeof(cConnStr)));
  cConnStr* o = *oNew;
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  if ((rc = rcSingleton(&o->oSingleton)) != kRcOk) {
    QM_ABEND();
    return rc;
  }

  // An empty string: the login prompt with empty fields.
  if (szParamBuffer[0] == '\0') {
    if (iConnDlg(o) == 0) {
      o->bFromDialog = 1;
      return kRcOk;
    }
    iPrintSafeConsole(o->oSingleton, "%s ＤＢ接続情報を指定してください。\n", "Error -");
    QM_ABEND();
    return kRcDialogCancelled;
  }

  // Compaction: a run of whitespace becomes its last character; whitespace
  // at the end goes. The end is found first, so that trailing blanks never
  // count against the buffer.
  {
    size_t iEnd = strlen(szParamBuffer);
    while (iEnd > 0 && bIsSpace(szParamBuffer[iEnd - 1])) iEnd--;
    size_t n = 0;
    for (size_t i = 0; i < iEnd; i++) {
      if (bIsSpace(szParamBuffer[i]) && i + 1 < iEnd && bIsSpace(szParamBuffer[i + 1])) continue;
      if (n + 1 >= sizeof o->szConnStr) {
        memset(o->szConnStr, 0, sizeof o->szConnStr);
        rcOverrun(o->oSingleton);
        QM_ABEND();
        return kRcOverrun;
      }
      o->szConnStr[n++] = szParamBuffer[i];
    }
    o->szConnStr[n] = '\0';
  }

  const char* p = o->szConnStr;
  bool bAs = false;
  // User name, up to '/', '@' or the end; a '/' after it (or at the start)
  // is skipped.
  if (*p != '/' &&
      !bCopyPart(&p, o->szUserName, sizeof o->szUserName,
                 [](const char* q) { return *q != '/' && *q != '@'; })) {
    vTooLong(o->oSingleton, 'U', o->szConnStr);
    memset(o->szUserName, 0, sizeof o->szUserName);
    QM_ABEND();
    return kRcOverrun;
  }
  if (*p == '/') p++;
  // Password, up to '@', the end or " AS "; it may hold '/'.
  if (*p != '@') {
    if (!bCopyPart(&p, o->szPassWord, sizeof o->szPassWord,
                   [](const char* q) { return *q != '@' && !bIsAs(q); })) {
      memset(o->szPassWord, 0, sizeof o->szPassWord);
      vTooLong(o->oSingleton, 'P', o->szConnStr);
      QM_ABEND();
      return kRcOverrun;
    }
    bAs = bIsAs(p);
  }
  // Alias, after '@' up to the end or " AS "; it may hold '/' and '@'.
  if (!bAs && *p == '@') {
    p++;
    if (!bCopyPart(&p, o->szDbAlias, sizeof o->szDbAlias,
                   [](const char* q) { return !bIsAs(q); })) {
      vTooLong(o->oSingleton, 'A', o->szConnStr);
      memset(o->szDbAlias, 0, sizeof o->szDbAlias);
      QM_ABEND();
      return kRcOverrun;
    }
    bAs = bIsAs(p);
  }
  // Privilege word: only its own characters are compared.
  if (bAs) {
    const char* w = p + 4;
    if (pf::iCompareNoCase(w, "SYSDBA", 6) == 0) {
      o->iPrivilege = kPrivSysDba;
      return kRcOk;
    }
    if (pf::iCompareNoCase(w, "SYSOPER", 7) == 0) {
      o->iPrivilege = kPrivSysOper;
      return kRcOk;
    }
    // A word straight after the password may be the rest of it ("scott/ti
    // as ger@db"): it is shown masked. After an alias it is shown as given.
    bool bAfterPassword = o->szPassWord[0] != '\0' && o->szDbAlias[0] == '\0';
    iPrintSafeConsole(o->oSingleton, "%s 特権ユーザのロール名 %s が正しくありません。\n", "Error -",
                      bAfterPassword ? "********" : w);
    QM_ABEND();
    return kRcBadPrivWord;
  }
  o->iPrivilege = kPrivNormal;
  // A password that begins with '*' asks for the real one.
  if (o->szPassWord[0] == '*') {
    if (iConnDlg(o) == 0) {
      o->bFromDialog = 1;
      return kRcOk;
    }
    iPrintSafeConsole(o->oSingleton, "%s パスワードを正しく指定してください。\n", "Error -");
    QM_ABEND();
    return kRcDialogCancelled;
  }
  return kRcOk;
}

void vConnStr(cConnStr** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cConnStr* o = *oObj;
  vSingleton(&o->oSingleton);
  // The record held a password: wipe it before the memory goes back.
  volatile char* v = reinterpret_cast<volatile char*>(o);
  for (size_t i = 0; i < sizeof *o; i++) v[i] = 0;
  free(o);
  *oObj = nullptr;
}
