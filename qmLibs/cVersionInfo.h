/*
** cVersionInfo: the version texts of a module for banners and the trace. The
** program's own texts come from build-time constants (qmVersion.h, made by
** CMake); another loaded library gets its path, its name and the version
** numbers of its file name ("libclntsh.so.19.1" gives 19.1.0.0). Used by
** ulx (banner, trace of the client library) and by orv (its banner).
**
** A program names itself by defining the two weak texts below, e.g.
**   extern "C" const char gszQmProductName[] = "ulx";
** without them the product name is the program file's base name.
**
** Ownership: rcVersionInfo makes the record, vVersionInfo frees it.
** Thread-safety: the functions are reentrant; a record is read-only.
*/
#pragma once
#include <climits>
#include <cstddef>

#include "qmLibs/qmBase.h"

struct cSingleton;

extern "C" {
extern const char gszQmProductName[] __attribute__((weak));
extern const char gszQmFileDescription[] __attribute__((weak));
}

// The text part of a version record (what vCopyVersionInfo copies). Each
// text is NUL-terminated, with its length without the terminator.
struct tVersionTexts {
  char szLegalCopyright[256];   size_t iLegalCopyright;
  char szCompanyName[256];      size_t iCompanyName;
  char szFileDescription[256];  size_t iFileDescription;
  char szProductName[256];      size_t iProductName;
  char szProductVersion[64];    size_t iProductVersion;  // string-table text
  char szFileVersion[64];       size_t iFileVersion;     // string-table text
  char szProductVer[30];        size_t iProductVer;      // "%d.%d.%d.%d"
  char szFileVer[30];           size_t iFileVer;         // "%d.%d.%d.%d"
};

struct cVersionInfo {
  char szModule[PATH_MAX];  // the module's file
  size_t iModule;
  tVersionTexts rTexts;
};

// Reads the version texts of the module that holds the address hModule
// (the Linux form of a module handle: any address inside the library, such
// as one of its functions found with dlsym); null = the program itself.
// An address in no loaded module: the report and 44. No memory: 5.
rc_t rcVersionInfo(cVersionInfo** oNew, const void* hModule);
void vVersionInfo(cVersionInfo** oObj);

// Five trace lines "[tag] <label> <text>": "File name", "Description",
// "Version" (the string-table file version), "Product version" and "File
// version" (the number texts).
void vVersionInfoToTrace(const cVersionInfo* oVerInfo, const char* szTag, void* pvUnused,
                         cSingleton* oObj);
// Copies the text part into a record of the caller.
void vCopyVersionInfo(const cVersionInfo* oSrc, tVersionTexts* oDst);
