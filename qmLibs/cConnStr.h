/*
** cConnStr: the connect-string parser and its login prompt. Turns the
** connect string that the service object receives (the first argument of
** ulx, or what the credential reader produced) into user name, password,
** database alias and logon privilege:
**
**   user/password@alias [AS SYSDBA|AS SYSOPER]    every part optional
**
** An empty string, or a password that begins with '*', asks the user on the
** terminal instead (the login prompt: user name, then password without
** echo; no terminal, Escape, Ctrl-C or an empty answer cancel it).
**
** Passwords never leave this module in a message: every message that shows
** the connect string shows it with the password replaced by asterisks
** (szMaskedConnStr).
**
** Users: the service object (cOciSvc), once while it opens.
** Ownership: rcConnStr makes the record (also on failure, for the caller to
** free); vConnStr wipes the password and frees it.
** Thread-safety: runs on the main thread before any worker exists; messages
** go out under the console lock.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

// Field sizes (terminator included).
enum {
  kConnStrSize = 193,  // the compacted connect string: 192 characters
  kUserNameSize = 31,
  kPassWordSize = 31,
  kDbAliasSize = 129,
};

// Logon privileges: the client library's logon modes.
enum { kPrivNormal = 0, kPrivSysDba = 2, kPrivSysOper = 4 };

struct cConnStr {
  cSingleton* oSingleton;
  char szConnStr[kConnStrSize];    // after whitespace compaction
  char szUserName[kUserNameSize];
  char szPassWord[kPassWordSize];
  char szDbAlias[kDbAliasSize];
  int32_t iPrivilege;              // kPrivNormal, kPrivSysDba, kPrivSysOper
  int32_t bFromDialog;             // 1: the login prompt ended with OK
};

// Parses szParamBuffer (NUL-terminated, possibly empty) into a new record.
// 0; 5 no memory; 26 the compacted string or a part too long; 43 a
// privilege word other than SYSDBA or SYSOPER; 49 the login prompt was
// cancelled or could not be shown. On failure the record (when it could be
// allocated) is still handed back through *oNew.
rc_t rcConnStr(cConnStr** oNew, const char* szParamBuffer);
// Wipes the password, releases the process object, frees the record and
// clears *oObj; null does nothing.
void vConnStr(cConnStr** oObj);

// The login prompt, started with the record's values: 0 OK (the values
// were written back), 1 cancelled, -1 no record or no terminal.
int iConnDlg(cConnStr* oObj);

// A copy of szConnStr into szOut (iOut bytes) in which the password (the
// characters that the parser takes as the password) is replaced by
// asterisks; always terminated, cut to fit. For messages and traces.
void vMaskedConnStr(const char* szConnStr, char* szOut, size_t iOut);
// Masks, in place and keeping the length, every character of a connect
// string argument that the parser could read as its password, whatever the
// argument begins with ("/tiger@db", "-scott/tiger@db"): from after the
// first '/' (a user name ends at '/' or '@') to the last '@', or without an
// alias to the end, less a trailing " AS SYSDBA" or " AS SYSOPER". An "@file"
// argument and a string without '/' are left alone. For the process list.
void vMaskConnStrArg(char* szArg);
// Masks, in place, the passwords of the connect strings in a text (an
// environment variable's value): the whole text when it has the shape of a
// connect string ("user/password@alias", "user/password", "/password@alias"
// with a user of name characters; a password without an alias holds no
// '/'), else each blank-separated word of that shape, also after a "key=".
void vMaskConnStrsInText(char* szText);
