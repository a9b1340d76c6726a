/*
** qmGlobals: the small process-wide helpers of ulx. Character search that
** never splits a multi-byte character, the start-up banner, the location of
** the program's own file, numbers with unit suffixes, number texts for
** progress lines, guarded opening, writing, deleting and renaming of
** diagnostic files, the FILELOG redirection of the console output, open-mode
** words at the end of a file path, and a few text and buffer conversions.
**
** Texts are UTF-8: a multi-byte character is matched only as a whole and an
** ASCII byte is never matched inside one (pfUtf8.h). Paths use '/'.
**
** Thread-safety: szNumWithComma and szHumanSize return a per-thread buffer
** that the next call on the same thread overwrites (one call per printed
** line). The banner texts, the program's location and the FILELOG
** redirection of gOut are set once at start-up, before any worker thread.
** Everything else keeps no shared state but gOut and gErrLine.
**
** Failures print their message to gOut (to the standard error stream where
** noted), then the abnormal-end line, and return the code: 5 no memory, 6
** open failure, 7 write failure, 10 delete failure, 15 name too long, 17
** read-only file, 18 file or path not found, 19 rename failure, 25 own path
** too long, 26 overrun, 44 failed system call, 60 invalid character in
** FILELOG.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qmLibs/qmBase.h"

struct cSingleton;

// Character search.
// The first character of szStr that is also a character of szSet (a
// multi-byte character matches only the same multi-byte character), or null.
char* lpStrPbrkSjis(const char* szStr, const char* szSet);
// The last occurrence of the one-byte character c in szStr, or null; bytes of
// multi-byte characters are never taken for it.
char* lpStrRChrSjis(const char* szStr, int c);

// Banner and own location.
// Prints "<product> version <version>\n<notice>\n" to gOut in one write and
// keeps the three texts (product below 512, version below 32, notice below
// 200 bytes, the whole text below 256 bytes; longer ones: 26). szUnused is
// not read.
rc_t rcShowBanner(const char* szProductName, const char* szVer, const char* szUnused,
                  const char* szNotice);
const char* szGetBannerProductName();
const char* szGetBannerVersion();
const char* szGetBannerNotice();
// Splits the path of the program's file at its last '/' into the directory
// (empty when there is none) and the base name without its extension (the
// whole name when it has no point). Either part of kMaxPath bytes or more:
// the message and 25.
rc_t rcGetExeLoc(const char* szExeCmd);
const char* szGetExeDir();
const char* szGetExeBaseName();

// Numbers.
// A decimal number with an optional unit letter K, M, G, T or P (either
// case; times 1024 to the power 1 .. 5); anything after the letter is
// ignored. The product is truncated toward zero. A text that is not such a
// number, a negative number or a product of 2^64 or more: message and 8.
rc_t rcNumWithAuxUnitToUint64(const char* szStr, uint64_t* iValue);
// Optional '-', then "0x"/"0X" for base 16, else base 10; every following
// decimal digit or letter a-f/A-F adds its value as the next digit (in
// either base), any other character is skipped.
int64_t iStrToInt64(const char* szStr);
// Decimal digits with a comma between groups of three ("-1,000").
const char* szNumWithComma(int64_t iValue);
// "%d%c": the value shifted right by 10u bits for the smallest u (0 .. 5)
// that brings its absolute value below 10000, and the u-th of ".kMGTP".
const char* szHumanSize(int64_t iBytes);
// Microseconds since *iLast on the high-resolution counter of frequency
// iFreq; stores the counter's current value in *iLast.
int64_t iElapsedUsec(int64_t* iLast, int64_t iFreq);

// Files. Paths of kMaxPath bytes or more are refused with 15.
// Cuts an open-mode word ("replace"/"REPLACE", "append"/"APPEND",
// "create"/"CREATE", after a blank in the file-name part) off szPath in place
// and yields the C-library mode: "w", "a", or "wx" for create (the open then
// refuses a file that appeared meanwhile). Returns 1 when create was asked
// for and the file exists, else 0. An unknown word is warned about on the
// standard error stream and taken as replace.
rc_t rcGetOpenModeFromPath(char* szPath, const char** szMode);
// Opens a diagnostic or log file with a C-library mode ("r", "w", "a", "wx",
// optional "+" and "b"). New files get the permission bits iPerm less the
// umask (0600 for a file that may hold a secret, the trace; 0666 for one
// that follows the user's umask); every descriptor is close-on-exec. With
// "w" an existing regular file is deleted first (a fresh file, not an old
// one truncated); anything else there is never deleted: a character device
// or a FIFO is written where it is (a log to /dev/null; a FIFO waits for
// its reader), a symbolic link is written through. "wx" refuses an
// existing file with 6.
rc_t rcOpenDiag(FILE** pFp, const char* szPath, const char* pszMode, uint32_t iPerm = 0600);
// Writes the bytes to a new file (mode "w" through rcOpenDiag) in one write.
rc_t rcWriteStr(const char* szPath, const void* pBuf, size_t iSize);
// Deletes a file: 17 access denied, 18 no such file, 10 any other failure.
rc_t rcUnlink(const char* szPath);
// Renames a file; an existing file of the new name is replaced atomically
// (it is kept when the rename fails). A new name that is neither a regular
// file nor a link (a device, a FIFO, a socket, a directory) is never
// replaced: the rename is refused with 19. Paths must be non-empty.
rc_t rcReNameDiag(const char* szOldPath, const char* szNewPath);
// Reads a whole existing file into a new terminated heap text (malloc; the
// caller frees it) and its length.
rc_t rcReadRawFromFile(const char* szPath, char** szData, uint32_t* iData);
// Characters that may not stand in a file name, and anywhere in a path ('/'
// is the path separator, so '/' and the backslash swap their Windows roles).
// Why no file is written over a device, a FIFO or a socket (the text of
// the refusals' messages).
extern const char kszNotRegularFile[];
extern const char kszNameBadChars[];  // backslash / : * ? " < > |
extern const char kszPathBadChars[];  // backslash * ? " < > |
// The message of the environment variable szVar whose text szText holds a
// character of szSet, through iPrintSafeConsole (oObj may be null).
void vPrintInvalidChars(cSingleton* oObj, const char* szVar, const char* szSet, const char* szText);

// Applies FILELOG: unset, empty or "CON"/"con" keeps the console; a value with a '/'
// is the path, a bare name goes into szOutputDir. The value is copied, never
// changed in the environment. On success gOut is the log file.
rc_t rcSetLogDest(const char* szOutputDir);

// Texts and buffers.
// szText with each single quote doubled: what a script writes between the
// quotes of a '...' literal (a name, a file name, a value), so that a quote
// in it never ends the literal. Every writer of such a literal uses it.
std::string sQuotesDoubled(const char* szText);
// Exchanges the adjacent ranges [a, b) and [b, c) in place.
rc_t rcStrSwap(char* a, char* b, char* c);
// A new heap text (malloc) in which each LF without a CR before it and each
// CR without an LF after it become CR LF; *iNewLen (optional) its length.
rc_t rcLfOnly_To_CrLf(const char* szOrgStr, char** szNewStr, uint32_t* iNewLen);
// An address aligned to iAlignmentSize (a power of two) inside a zero-filled
// block of iAllocateSize + iAlignmentSize bytes; *oNew receives the block,
// which the caller frees. Null (and *oNew null) when memory runs out.
void* pvAlignedCalloc(void** oNew, size_t iAllocateSize, size_t iAlignmentSize);
