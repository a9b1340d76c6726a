/*
** qmConsWriter: the pieces that the key and check constraint writers of
** getmeta share (cConsOfAKey, cConsOfCheck): the name clause and the state
** words that close a constraint.
**
** Thread-safety: none needed (main thread); no state.
*/
#pragma once
#include <cstddef>

#include "qmLibs/qmBase.h"

struct cFile;
struct cOciSvc;

// The name clause of a constraint: "constraint <name padded to 32> " for a
// name a user gave (generated "USER NAME"), else the name in a comment,
// "/ * constraint <name> * / " (without the inner blanks), so that the target
// makes a name of its own. 7 on a failed write.
rc_t rcWriteConsName(cFile* oFile, cOciSvc* oOciSvc, const char* szName, const char* szGenerated);

// The words after a constraint's column list or condition, joined by one
// blank: "not deferrable" or "deferrable", "initially immediate" or
// "initially deferred" (each left out when the dictionary holds null),
// then, when bStatusText, "enable" or "disable", then "validate" or
// "novalidate". A disabled constraint is always "novalidate": disabled and
// validated, it would forbid every change of its table's rows. szOut gets
// the words: kConsStateWords bytes hold the longest joining whole.
constexpr size_t kConsStateWords = 64;
void vConsStateWords(const char* szDeferrable, const char* szDeferred, bool bEnabled, bool bStatusText,
                     const char* szValidated, char (&szOut)[kConsStateWords]);
