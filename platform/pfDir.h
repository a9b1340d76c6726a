/*
** Directory searches: the stand-in for FindFirstFile/FindNextFile. Used by
** the directory entries of qmLibs (cDirEntries).
**
** A search lists the entries of one directory whose names match a shell
** pattern ('*', '?', '[...]'; case-sensitive, as Linux names are), "." and
** ".." left out, sorted by name in byte order so that the order shows the
** same on every file system.
**
** Thread-safety: reentrant.
*/
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pf {

// Names in szDir that match szPattern, sorted. False with the last error set
// (2 missing directory, 3 not a directory, 5 access denied, ...).
bool bListDirectory(const char* szDir, const char* szPattern, std::vector<std::string>* pNames);
// Whether szPath names an existing file or directory. False with the last
// error set (2 when it does not exist).
bool bPathExists(const char* szPath);
// The current directory into szBuf (iSize bytes with the terminator). False
// with the last error set (122 when it does not fit).
bool bGetCurrentDirectory(char* szBuf, size_t iSize);
// Makes szDir the current directory. False with the last error set.
bool bSetCurrentDirectory(const char* szDir);

}  // namespace pf
