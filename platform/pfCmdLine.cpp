/*
** Command-line words with the quoting rules of the Microsoft C runtime; see
** pfCmdLine.h. Used by orv's external processes and the foundation's
** child-process files.
*/
#include "platform/pfCmdLine.h"

#include <cassert>

namespace pf {
namespace {

bool bIsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void vSplitCommandLine(std::string_view szLine, std::vector<std::string>* pWords, std::vector<bool>* pQuoted) {
  assert(pWords && "pWords");
  pWords->clear();
  if (pQuoted) pQuoted->clear();
  bool bGrouped = false;  // a quote grouped part of the current word
  auto push = [&](std::string&& szWord) {
    pWords->push_back(std::move(szWord));
    if (pQuoted) pQuoted->push_back(bGrouped);
    bGrouped = false;
  };
  size_t i = 0;
  const size_t n = szLine.size();
  while (i < n && bIsBlank(szLine[i])) ++i;
  if (i >= n) return;

  // The program: quotes only group, backslashes are plain.
  std::string szWord;
  bool bInQuotes = false;
  for (; i < n && (bInQuotes || !bIsBlank(szLine[i])); ++i) {
    if (szLine[i] == '"') {
      bInQuotes = !bInQuotes;
      bGrouped = true;
    } else {
      szWord += szLine[i];
    }
  }
  push(std::move(szWord));

  // The arguments.
  for (;;) {
    while (i < n && bIsBlank(szLine[i])) ++i;
    if (i >= n) return;
    szWord.clear();
    bInQuotes = false;
    while (i < n && (bInQuotes || !bIsBlank(szLine[i]))) {
      if (szLine[i] == '\\') {
        size_t iSlashes = 0;
        while (i < n && szLine[i] == '\\') {
          ++iSlashes;
          ++i;
        }
        if (i < n && szLine[i] == '"') {
          szWord.append(iSlashes / 2, '\\');
          if (iSlashes % 2 == 1) {
            szWord += '"';  // escaped quote
            ++i;
          }
          // An even count leaves the quote to the test below.
        } else {
          szWord.append(iSlashes, '\\');
        }
        continue;
      }
      if (szLine[i] == '"') {
        if (bInQuotes && i + 1 < n && szLine[i + 1] == '"') {
          szWord += '"';  // "" inside quotes: one literal quote, still quoted
          i += 2;
          continue;
        }
        bInQuotes = !bInQuotes;
        bGrouped = true;
        ++i;
        continue;
      }
      szWord += szLine[i++];
    }
    push(std::move(szWord));
  }
}

}  // namespace pf
