/*
** The connect-string parser and its login prompt (see cConnStr.h). The
** string is first compacted (runs of whitespace shrink to their last
** character, trailing whitespace goes), then read left to right: user name
** up to '/' or '@', password up to '@' or " AS ", alias up to " AS ", and
** the privilege word after " AS ". The login prompt stands in for the
** dialog of a windowed system: it asks on the terminal (platform/pfTty.h).
*/
#include "qmLibs/cConnStr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/pfTty.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

namespace {

bool bIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// " AS " (blank, A, S, blank) without regard to case, at p.
bool bIsAs(const char* p) {
  return p[0] == ' ' && (p[1] == 'A' || p[1] == 'a') && (p[2] == 'S' || p[2] == 's') &&
         p[3] == ' ';
}

// The password's span [*pBgn, *pEnd) in a compacted connect string, as the
// parser takes it; an empty span when there is none.
void vPasswordSpan(const char* s, size_t* pBgn, size_t* pEnd) {
  size_t i = 0;
  if (s[i] != '/')
    while (s[i] != '\0' && s[i] != '/' && s[i] != '@') i++;
  if (s[i] == '/') i++;
  *pBgn = *pEnd = i;
  if (s[i] == '@') return;
  while (s[i] != '\0' && s[i] != '@' && !bIsAs(s + i)) i++;
  *pEnd = i;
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
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cConnStr* o = *oNew;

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
    iPrintSafeConsole(o->oSingleton, "%s 特権ユーザのロール名 %s が正しくありません。\n", "Error -",
                      w);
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
  // The record held a password: wipe it before the memory goes back (the
  // reference survives the wipe, to be dropped with the block).
  cSingleton* oSingleton = o->oSingleton;
  volatile char* v = reinterpret_cast<volatile char*>(o);
  for (size_t i = 0; i < sizeof *o; i++) v[i] = 0;
  o->oSingleton = oSingleton;
  vFreeRecord(oObj);
}
