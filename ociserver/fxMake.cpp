/*
** ocifixture-make: writes a database of the stand-in client library to a
** file, and optionally an alias file naming it, for scripts/demo, tests and
** by-hand tries:
**
**   ocifixture-make <database file> [<alias file> <alias>]
**       the demo database (demoDatabase in fxFixture.h: users SCOTT/tiger
**       and SYSTEM/manager, an order-entry schema with some thousands of
**       rows, user OE/oe with every kind of object)
**   ocifixture-make --empty <database file> <user>/<password>... [<alias file> <alias>]
**       an empty database holding only the users named (a script of the
**       schema extractor replays into it: sqlplus -S scott/tiger@alias @meta.sql)
**
** An alias holds no "/", a user/password exactly one: the last two
** arguments are the alias file and the alias when the last holds none.
** Exit code 0 on success; 2 on bad arguments; 1 when the file cannot be
** written (the message names the file and the reason).
*/
#include "ociserver/fxFixture.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int iUsage(const char* self) {
  fprintf(stderr,
          "usage: %s <database file> [<alias file> <alias>]\n"
          "       %s --empty <database file> <user>/<password>... [<alias file> <alias>]\n",
          self, self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool empty = argc > 1 && strcmp(argv[1], "--empty") == 0;
  int first = empty ? 2 : 1;  // the database file
  int last = argc;            // one past the users
  const char* aliasFile = nullptr;
  const char* alias = nullptr;
  if (argc - first >= 3 && !strchr(argv[argc - 1], '/')) {
    aliasFile = argv[argc - 2];
    alias = argv[argc - 1];
    last = argc - 2;
  }
  if (argc <= first || (!empty && last != first + 1) || (empty && last < first + 2)) return iUsage(argv[0]);
  try {
    if (empty) {
      ocifx::Fixture fx;
      for (int i = first + 1; i < last; i++) {
        std::string spec = argv[i];
        size_t slash = spec.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == spec.size() ||
            spec.find('/', slash + 1) != std::string::npos) {
          fprintf(stderr, "ocifixture-make: \"%s\" is not <user>/<password>\n", argv[i]);
          return iUsage(argv[0]);
        }
        std::string name = spec.substr(0, slash);
        for (char& c : name)
          if (c >= 'a' && c <= 'z') c = (char)(c - 32);
        fx.user(name, spec.substr(slash + 1));
      }
      fx.build(argv[first]);
    } else {
      ocifx::demoDatabase().build(argv[first]);
    }
    if (aliasFile) ocifx::writeAliasFile(aliasFile, {{alias, argv[first]}});
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
