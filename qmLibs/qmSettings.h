/*
** qmSettings: the settings reader of ulx. Every module reads its
** environment variables through here, once, where the module starts (its
** creation or the start of its function), and keeps the values it needs.
**
**   szEnv        a text setting: its value, or null when unset or empty
**                (an empty value counts as unset everywhere);
**   rcEnvUint    a whole-number setting in a range, with a default; a value
**                that is no number or lies outside the range gets the range
**                message and 8;
**   bUnsignedText, bSignedText, bHexText
**                the strict decimal (and hexadecimal) parsers behind it,
**                for settings whose refusal has a message of its own.
**
** A number with a unit letter ("64K") goes through rcNumWithAuxUnitToUint64
** (qmGlobals.h); LONGTRANSIT through rcGetLongExchgPolicy (ulx/ulx.h).
**
** Thread-safety: reading is safe from any thread while nothing changes the
** environment (the programs never do; tests do it between cases).
** Failures print no abnormal-end line: the caller reports its own.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

// The value of the environment variable szName, or null when it is unset or
// empty. The text belongs to the environment (copy it to keep it).
const char* szEnv(const char* szName);

// Decimal digits with optional blanks or tabs around them and nothing else
// into *piValue; false for anything else (empty, a sign, another
// character, more than 2^64 - 1). *piValue is left alone on false.
bool bUnsignedText(const char* szText, uint64_t* piValue);
// The same with an optional '+' or '-' before the digits, within int64_t.
bool bSignedText(const char* szText, int64_t* piValue);

// Hexadecimal digits (an optional "0x" before them) with optional blanks or
// tabs around them into *piValue, within 32 bits; false for anything else.
bool bHexText(const char* szText, uint32_t* piValue);

// Reads a whole-number setting: unset (or empty) keeps iDefault; a value of
// iMin .. iMax (iMax at most UINT32_MAX) is taken; anything else prints
//   "Error - 環境変数 <name> へ指定可能な範囲は <min>以上 <max>以下です。現在値 <text>"
// through the console (oObj may be null) and returns 8, *piValue unchanged.
rc_t rcEnvUint(cSingleton* oObj, const char* szName, uint64_t iMin, uint64_t iMax,
               uint32_t iDefault, uint32_t* piValue);
// The range message alone, for a setting checked by other means (szValue
// is the value as the user gave it, or the number it stands for).
void vPrintEnvRange(cSingleton* oObj, const char* szName, uint64_t iMin, uint64_t iMax,
                    const char* szValue);
