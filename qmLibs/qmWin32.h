/*
** Failure reports of system calls and the guarded wrappers that several
** modules need. Every failed system call of ulx ends here: rcChkWin32Api
** prints "Error - Win32API の実行に失敗しました。Code=0x%x (%05d), Msg=%s"
** with the thread's last error (a Windows error number mapped from errno by
** the platform layer) and its system text, then "Error - 失敗した呼び出し：
** <name>" naming the platform call that failed, and the caller gets 44.
**
** Thread-safety: every function may run on any thread; they keep no state but
** gOut and gErrLine. Preconditions: pointer arguments are non-null
** (asserted). Buffers are filled with bounded writes; a value that does not
** fit is refused with 26 (overrun) or 15 (file name too long).
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

// With bFailed false: 0. Otherwise reports the thread's last error and
// returns 44; the end-of-file error (38) counts as success.
rc_t rcChkWin32Api(bool bFailed);
// The same, except that the codes in aiIgnore (iNumIgnore of them) count as
// success instead of end-of-file.
rc_t rcChkWin32ApiEx(bool bFailed, const uint32_t* aiIgnore, int iNumIgnore);

// Today's date / the current time formatted with a Windows picture
// ("yyyy/MM/dd", "HH:mm:ss", ...) into szOut of iSize bytes. 26 when the
// result does not fit.
rc_t rcGetDataFormat(const char* szPicture, size_t iSize, char* szOut);
rc_t rcGetTimeFormat(const char* szPicture, size_t iSize, char* szOut);
// The value of an environment variable into szOut of iSize bytes; a missing
// or empty variable is a failed call (44); a value that does not fit: 26.
rc_t rcGetEnvirValue(const char* szName, size_t iSize, char* szOut);
// The path must exist; otherwise the report, "Error - ファイルの名前：<path>"
// and 44.
rc_t rcChkFileExists(const char* szPath);
// The directory part of a path into szDir (kMaxPath bytes, zero-filled
// first): everything before the last '/' (a path of two leading slashes keeps
// its last slash); "." for a bare name, "/" for a file in the root. UTF-8
// aware. A directory of kMaxPath bytes or more: 15 (szDir empty).
rc_t rcGetPathDirectory(const char* szPath, char* szDir);
// Free bytes available to the caller and total bytes of the directory's
// file system (pfDisk.h; tests replace its table).
rc_t rcGetDiskFreeSpaceEx(const char* szDir, uint64_t* iBytesAvailable,
                          uint64_t* iNumberOfBytes);
// The attributes of a path; *bIsDir non-zero for a directory. puAttr may be
// null (receives the platform's mode bits).
rc_t rcGetFileAttributes(const char* szPath, uint32_t* puAttr, int* bIsDir);
// A directory that a variable names (szLabel, e.g. "環境変数 OUTPUT "): a
// path that cannot be read gets the report, "Error - <label>に無効な値が指定
// されました。<path>" and, when it names nothing, a line that says to create
// the directory or name another one (44); a path that is no directory gets
// "Error - <label>には有効なディレクトリ名を指定してください。<path>" (8).
rc_t rcCheckDirectory(cSingleton* o, const char* szLabel, const char* szDir);
// Converts iSrc bytes (all of szSrc when 0) from code page iCpSrc to iCpDst
// (0 = the process code page, UTF-8 here; 932 Shift-JIS; 65001 UTF-8) into
// a new NUL-terminated heap text (free()) of *iDst bytes. Invalid
// characters: 44.
rc_t rcConvertMbsEncode(uint32_t iCpSrc, uint32_t iCpDst, const char* szSrc, size_t iSrc,
                        char** szDst, size_t* iDst);
// Makes the iLen bytes of szText fit the database character set (bUtf8: a
// UTF-8 one) in place; iCap is the buffer's capacity, and a result that
// does not fit is refused with 26, the text unchanged. No terminator added.
rc_t rcAjustEncodeToCsid(bool bUtf8, char* szText, size_t iCap, int32_t* iLen);
// A new heap text (free()) in the process code page; null on failure.
char* lpWideToMbs(const wchar_t* wszText);
// Traces the modules loaded in the process (tag "DLLs"), '*' before those
// outside the system's own tree; the program's own file is skipped.
rc_t rcEnumNonMsCrtDlls(void* pvUnused, cSingleton* oObj);
// The base name of the program's own file, cut at its first point, into
// szOut (kMaxPath bytes); and "%s_%05d" with the process id.
rc_t rcGetJustProcessBase(char* szOut);
rc_t rcGetProcessBasedName(char* szOut);
