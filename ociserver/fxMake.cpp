/*
** ocifixture-make: writes the demo database of the stand-in client library
** (demoDatabase in fxFixture.h: users SCOTT/tiger and SYSTEM/manager, an
** order-entry schema with some thousands of rows) to a file, and
** optionally an alias file naming it, for scripts/demo and by-hand tries.
**
**   ocifixture-make [--worktab] <database file> [<alias file> <alias>]
**
** --worktab adds the objects of the work-table demo (fxWorkTab.h) and the
** EXCEPTIONS table to SCOTT's schema.
**
** Exit code 0 on success; 2 on bad arguments; 1 when the file cannot be
** written (the message names the file and the reason).
*/
#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
  const char* szProg = argv[0];
  bool bWorkTab = argc > 1 && strcmp(argv[1], "--worktab") == 0;
  if (bWorkTab) {
    argv++;
    argc--;
  }
  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: %s [--worktab] <database file> [<alias file> <alias>]\n", szProg);
    return 2;
  }
  try {
    ocifx::Fixture fx = ocifx::demoDatabase();
    if (bWorkTab) {
      ocifx::addWorkTabObjects(fx);
      ocifx::addExceptionsTable(fx);
    }
    fx.build(argv[1]);
    if (argc == 4) ocifx::writeAliasFile(argv[2], {{argv[3], argv[1]}});
  } catch (const std::exception& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
