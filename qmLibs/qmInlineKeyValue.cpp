/*
** bIsInlineKeyValueText (see qmInlineKeyValue.h). Both characters are
** ASCII, so a byte search never matches inside a multi-byte UTF-8 sequence.
*/
#include "qmLibs/qmInlineKeyValue.h"

#include <cassert>
#include <cstring>

bool bIsInlineKeyValueText(const char* szText) {
  assert(szText != nullptr);
  const char* pColon = strchr(szText, ':');
  return pColon != nullptr && strchr(pColon + 1, '=') != nullptr;
}
