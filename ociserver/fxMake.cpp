/*
** ocifixture-make: writes the demo database of the stand-in client library
** (demoDatabase in fxFixture.h: users SCOTT/tiger and SYSTEM/manager, an
** order-entry schema with some thousands of rows) to a file, and
** optionally an alias file naming it, for scripts/demo and by-hand tries.
**
**   ocifixture-make <database file> [<alias file> <alias>]
**
** Exit code 0 on success; 2 on bad arguments; 1 when the file cannot be
** written (the message names the file and the reason).
*/
#include "ociserver/fxFixture.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: %s <database file> [<alias file> <alias>]\n", argv[0]);
    return 2;
  }
  try {
    ocifx::demoDatabase().build(argv[1]);
    if (argc == 4) ocifx::writeAliasFile(argv[2], {{argv[3], argv[1]}});
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
