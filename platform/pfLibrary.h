/*
** Shared libraries loaded at run time: the Linux stand-ins for LoadLibrary,
** GetProcAddress, FreeLibrary and the module file name of a loaded library.
** The database layer of ulx binds the vendor's client library through them;
** the version reader, the module lists of the traces and the crash trace
** ask which module holds an address and what is loaded.
**
** A failure records the calling thread's last error (pfError.h) with the
** dynamic loader's own text as its message: 126 a library that cannot be
** loaded, 127 a name the library does not export.
**
** Thread-safety: every function may run on any thread; the handle of a
** library stays valid until bFreeLibrary.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// Loads a library by name (searched along LD_LIBRARY_PATH, the run path and
// the system directories, as the dynamic loader does) or by path, with every
// symbol bound at once and none of them made global. Null on failure.
void* pvLoadLibrary(const char* szName);
// The address of an exported name, or null when the library does not export
// it.
void* pvGetProcAddress(void* hModule, const char* szName);
// Unloads a library; false on failure.
bool bFreeLibrary(void* hModule);
// The full path of a loaded library (made absolute against the current
// directory when the loader found it through a relative search entry).
// Writes at most iSize bytes with a NUL; returns the length, or 0 when it
// cannot be read or does not fit (last error 122 for a short buffer).
size_t iGetLibraryFileName(void* hModule, char* szBuf, size_t iSize);
// An address inside the loaded library (its dynamic section), for readers
// that identify a module by an address in it; null on failure.
const void* pvLibraryAddress(void* hModule);

// The module that holds an address and the dynamic symbol at or before it
// (dladdr). False when no module holds it; szSymbol is null when no
// exported symbol is known there.
struct tAddressInfo {
  const char* szModule;      // the module's file as the loader names it
  const char* szSymbol;
  uintptr_t uSymbolAddress;
};
bool bAddressInfo(const void* pAddress, tAddressInfo* pOut);

// The files of the modules loaded into the process, in load order, as the
// loader names them; the program itself comes first, with an empty name
// (pfSystem.h's iGetModuleFileName gives its file).
void vListLoadedModules(std::vector<std::string>* pNames);

}  // namespace pf
