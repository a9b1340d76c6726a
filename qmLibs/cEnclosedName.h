/*
** Identifiers as statements and scripts write them: the one place that puts
** the name quote (the connection's szNmEncls: a double quote with NMENCLS,
** else nothing) around a name.
**
** sEnclosedName and sQualifiedName give the quoted name (owner.name, each
** part quoted) as a string, for the statements of the unload engine and
** its control files and scripts; a caller that writes it through a printf
** format passes it as one "%s". sDoubleQuotedName gives a name in double
** quotes whatever NMENCLS says.
** cEnclosedName puts the same around a name in a buffer sized once for the
** longest name the caller allows (31 for dictionary names of up to 30
** bytes, 4001 for long texts): the schema readers' writers quote column
** names with it.
**
** Ownership: rcEnclosedName makes the record and its buffer; the enclosing
** text is referred to, not copied, and must outlive the record.
** vEnclosedName frees it. Thread-safety: the string forms keep no state;
** a cEnclosedName record none: each call overwrites the buffer of the
** previous one.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;

// szName between szNmEncls on both sides: ("\"", "EMP") gives "EMP" in
// double quotes, ("", "EMP") EMP. Both texts are required (asserted).
std::string sEnclosedName(const char* szNmEncls, const char* szName);
// szOwner and szName, each enclosed, joined by a dot: ("\"", "SCOTT", "EMP")
// gives "SCOTT"."EMP" (each part in double quotes), ("", "SCOTT", "EMP")
// SCOTT.EMP. All three texts are required (asserted).
std::string sQualifiedName(const char* szNmEncls, const char* szOwner, const char* szName);
// szName in double quotes whatever the name quote is: for the places that
// always quote (the session's current_schema, the truncate script's
// statements). The text is required (asserted).
std::string sDoubleQuotedName(const char* szName);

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
