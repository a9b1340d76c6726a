/*
** Command-line words with the quoting rules of the Microsoft C runtime. The
** programs build and read command lines as one text (a line of orv's command
** file, the credential tool's command line) and start them without a shell:
** this module turns such a text into the argument vector execvp wants.
**
** Rules (those of the C runtime's argv parser):
**   - words are separated by blanks and tabs (leading ones are skipped);
**   - the first word is the program: double quotes only group (a quoted part
**     may hold blanks), they are removed, and backslashes are plain;
**   - in the other words a double-quoted part may hold blanks; inside quotes
**     a pair of double quotes gives one literal quote;
**   - 2n backslashes before a double quote give n backslashes and the quote
**     opens or closes a quoted part; 2n+1 backslashes before a quote give n
**     backslashes and a literal quote; other backslashes are plain;
**   - an unclosed quote runs to the end of the text.
** Bytes are taken as they are, so UTF-8 text passes unchanged (no byte of a
** multi-byte sequence is a blank, a tab, a quote or a backslash).
**
** Thread-safety: reentrant; no state.
*/
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pf {

// Splits szLine into words; pWords is replaced (an empty or blank text
// gives no words). pWords must not be null. pQuoted (optional) is replaced
// by one flag per word: true when a double quote grouped some of the word
// (a literal quote after backslashes does not count), so a caller can tell
// a quoted '*' from a bare one.
void vSplitCommandLine(std::string_view szLine, std::vector<std::string>* pWords,
                       std::vector<bool>* pQuoted = nullptr);

}  // namespace pf
