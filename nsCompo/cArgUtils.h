/*
** The command-line matcher of orv. Switches are declared under keys, each
** key with a list of aliases ("/pa,/PA,-pa,-PA,--parallelism"); match() takes
** one switch with its values out of the argument list and hands them over as
** a cVectorScope. An argument is a switch exactly when it equals a declared
** alias, case included (cMsArgStyle).
**
** A cVectorScope is also the error object of the matcher: a switch without
** its value is thrown as the scope "Too few parameters. " with the switch as
** its item.
**
** Thread-safety: none; used by the main thread during start-up.
*/
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nsCompo {

// A view of consecutive arguments (item 0 the switch, then its values) with
// a message text.
class cVectorScope {
 public:
  cVectorScope() = default;
  cVectorScope(std::vector<std::string> vItems, std::string szMessage)
      : m_items(std::move(vItems)), m_message(std::move(szMessage)) {}
  virtual ~cVectorScope();
  // The prefix, the message text, then argumentsText("Specified ").
  virtual std::string message(const std::string& szPrefix) const;
  virtual size_t count() const { return m_items.size(); }
  virtual const std::string& item(size_t i) const { return m_items.at(i); }
  // The prefix, "[", the items joined by ", " and "]."; "" without items.
  virtual std::string argumentsText(const std::string& szPrefix) const;

 private:
  std::vector<std::string> m_items;
  std::string m_message;
};

class cArgStyleParser {
 public:
  // Whether the argument is a switch among the declared aliases.
  virtual bool parse(const std::string& szArg, const std::set<std::string>& rAliases) const = 0;
  virtual ~cArgStyleParser();
};

// The only syntax: a switch is an argument equal to a declared alias.
class cMsArgStyle : public cArgStyleParser {
 public:
  bool parse(const std::string& szArg, const std::set<std::string>& rAliases) const override;
};

class cArgUtils {
 public:
  // The arguments after the program's own path (argv[0], kept apart).
  cArgUtils(int argc, const char* const* argv);
  virtual ~cArgUtils();

  // Declares a key with its comma-separated alias list.
  void declare(const std::string& szKey, const std::string& szAliasList);

  // Looks for the key's switch (its aliases tried in set order; the first
  // alias found decides), counts its values (the arguments after it up to
  // the next declared alias, at most iMaxValues), removes switch and values
  // from the list and returns them in rScope. False when the switch is
  // absent. A switch without a value throws cVectorScope "Too few
  // parameters. ".
  bool match(const std::string& szKey, size_t iMaxValues, cVectorScope& rScope);

  std::vector<std::string>& arguments() { return m_args; }
  const std::string& programPath() const { return m_program; }
  bool isSwitch(const std::string& szArg) const { return m_style.parse(szArg, m_allAliases); }

 private:
  std::string m_program;
  std::vector<std::string> m_args;
  std::set<std::string> m_allAliases;
  std::map<std::string, std::set<std::string>> m_keys;
  cMsArgStyle m_style;
};

}  // namespace nsCompo
