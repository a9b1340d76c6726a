/*
** The command-line matcher of orv; see cArgUtils.h.
*/
#include "nsCompo/cArgUtils.h"

#include <algorithm>

namespace nsCompo {

cVectorScope::~cVectorScope() = default;

std::string cVectorScope::argumentsText(const std::string& szPrefix) const {
  if (m_items.empty()) return std::string();
  std::string s = szPrefix + "[";
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (i) s += ", ";
    s += m_items[i];
  }
  return s + "].";
}

std::string cVectorScope::message(const std::string& szPrefix) const {
  return szPrefix + m_message + argumentsText("Specified ");
}

cArgStyleParser::~cArgStyleParser() = default;

bool cMsArgStyle::parse(const std::string& szArg, const std::set<std::string>& rAliases) const {
  return rAliases.count(szArg) != 0;
}

cArgUtils::cArgUtils(int argc, const char* const* argv) {
  if (argc > 0 && argv[0]) m_program = argv[0];
  for (int i = 1; i < argc; ++i) m_args.emplace_back(argv[i] ? argv[i] : "");
}

cArgUtils::~cArgUtils() = default;

void cArgUtils::declare(const std::string& szKey, const std::string& szAliasList) {
  std::set<std::string>& rSet = m_keys[szKey];
  size_t iStart = 0;
  for (;;) {
    size_t iComma = szAliasList.find(',', iStart);
    std::string szAlias = szAliasList.substr(iStart, iComma - iStart);
    if (!szAlias.empty()) {
      rSet.insert(szAlias);
      m_allAliases.insert(szAlias);
    }
    if (iComma == std::string::npos) break;
    iStart = iComma + 1;
  }
}

bool cArgUtils::match(const std::string& szKey, size_t iMaxValues, cVectorScope& rScope) {
  auto itKey = m_keys.find(szKey);
  if (itKey == m_keys.end()) return false;
  auto itArg = m_args.end();
  for (const std::string& szAlias : itKey->second) {
    itArg = std::find(m_args.begin(), m_args.end(), szAlias);
    if (itArg != m_args.end()) break;
  }
  if (itArg == m_args.end()) return false;

  auto itEnd = itArg + 1;
  size_t iValues = 0;
  while (itEnd != m_args.end() && iValues < iMaxValues && !isSwitch(*itEnd)) {
    ++itEnd;
    ++iValues;
  }
  if (iValues < 1) throw cVectorScope({*itArg}, "Too few parameters. ");
  rScope = cVectorScope(std::vector<std::string>(itArg, itEnd), std::string());
  m_args.erase(itArg, itEnd);
  return true;
}

}  // namespace nsCompo
