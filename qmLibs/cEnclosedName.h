/*
** cEnclosedName: puts an enclosing text (as a rule a double quote) on both
** sides of an object name, in a buffer sized once for the longest name the
** caller allows (31 for dictionary names of up to 30 bytes, 4001 for long
** texts). The script writers quote identifiers with it.
**
** Ownership: rcEnclosedName makes the record and its buffer; the enclosing
** text is referred to, not copied, and must outlive the record.
** vEnclosedName frees it. Thread-safety: none; each call overwrites the
** buffer of the previous one.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;

struct cEnclosedName {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  char* szBuf;            // 2 x strlen(szNmEncls) + iObjectNameLen + 1 bytes
  const char* szNmEncls;  // the enclosing text (not owned)
  uint32_t iObjectNameLen;  // names must be shorter than this
  size_t iBufSize;          // bytes of szBuf
};

// Makes the record; iObjectNameLen must be positive and szNmEncls present
// (asserted). No memory: 5.
rc_t rcEnclosedName(cEnclosedName** oNew, uint32_t iObjectNameLen, const char* szNmEncls);
// The record's buffer holding enclosing text, name, enclosing text. A name of
// iObjectNameLen bytes or more (or an enclosing text that grew since the
// record was made) does not fit: the overrun message is printed and the
// result is null (the name is never cut).
const char* szEncloseName(cEnclosedName* oObj, const char* szObjectName);
// Frees the buffer and the record and clears *oObj; a null *oObj is ignored.
void vEnclosedName(cEnclosedName** oObj);
