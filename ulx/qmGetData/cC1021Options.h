/*
** The option table of the unload controller: one row per environment
** variable of `unload` and `query`, in the order they are read, and one row
** per rule that ties options together, at the point of that order where the
** rule applies. rcReadC1021Options (cC1021.h) walks the table; the option
** tests walk it too, and so does the README's table of the unload
** variables, generated from it (scripts/readme-options; a test fails when
** the README's copy differs). A new option or check is a new row.
**
** Ownership: the table is static and read-only. Thread-safety: read-only
** data, safe from any thread.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "ulx/qmGetData/cC1021.h"

// How a row reads its variable. Every kind but kRule first applies the
// row's unset text: a row that has one refuses an unset variable with
// "Error - 環境変数 <name> から<unset text>が取得できませんでした。" and 4.
enum class tC1021OptKind : uint8_t {
  kFlag,    // presence: int32_t 1 or 0
  kText,    // the environment's text or null (szDefault when unset): const char*
  kCopy,    // text copied into a char[] of iMax + 1 bytes, szDefault when unset;
            // iMin 1: no path characters (60); longer than iMax: 26
  kSize,    // number with unit (the parser's code on failure), iDefault when
            // unset: uint64_t; below iMin: "値は <iMin / 1024> kB以上", 8
  kHex,     // hexadecimal ("0x" optional), 0 when unset; no hexadecimal
            // number: the range message and 8; above iMax: the warning that
            // it is taken as 0. uint32_t
  kClamp,   // decimal, iDefault when unset or below iMin, iMax when above it
            // (both with the corrected-value warning); no number: the range
            // message and 8. int32_t or uint32_t
  kRange,   // decimal within iMin..iMax, else the range message and 8: uint32_t
  kOneOf,   // decimal iDefault, iMin or iMax, else "値は <iMin> か <iMax> の
            // いずれか" and 8; iDefault when unset: uint32_t
  kOrDefault,  // decimal, iDefault when unset or outside iMin..iMax (with the
               // corrected-value warning); no number: the range message and 8.
               // uint32_t
  kWord,    // one of the row's words (szWord, exact case), szDefault when unset;
            // another word: the warning that szDefault is taken. const char*
  kCustom,  // the row's reader does it all
  kRule,    // no variable: the row's reader applies a rule across options
};

struct tC1021Option;
// A row's own reader (kCustom, kRule): szValue is the variable's text or
// null (always null for a rule). Returns the refusal's code or 0.
typedef rc_t (*tC1021OptRead)(cSingleton* oObj, const tC1021Option& rOpt, const char* szValue,
                              tC1021Settings* r);
// When a row is read at all; null: always.
typedef bool (*tC1021OptWhen)(const tC1021Settings& r);

struct tC1021Option {
  const char* szName;      // the variable, or the rule's label in parentheses
  tC1021OptKind iKind;
  tC1021OptWhen bWhen;     // null: always
  int64_t iMin, iMax, iDefault;  // limits and default, as the kind says
  const char* szDefault;   // kText, kCopy: the text when unset, or null
  size_t iField, iSize;    // offset and size of the field in tC1021Settings
  const char* szUnset;     // required: what the unset message names, or null
  tC1021OptRead rcRead;    // kCustom, kRule; else null
  const char* (*szWord)(size_t i);  // kWord: the i-th word, null past the last
  // kCustom: what the value may be and what unset means, as the README's
  // table of the unload variables shows them ({min}, {max}, {default}
  // stand for the row's limits and default). Other kinds are described
  // by their kind.
  const char* szDocValue;
  const char* szDocDefault;
};

// The rows, in the order rcReadC1021Options reads them.
extern const std::span<const tC1021Option> kC1021Options;
