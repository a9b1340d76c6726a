/*
** cPrivsGiven: the privilege probe. Before a function reads or changes
** objects of the schema or of the data dictionary, it lists the (owner,
** object, privilege) triples it needs, marks which are required, and runs
** one PL/SQL block as an array execution over all of them. Each entry then
** holds how often the privilege is held (0: not held). A required entry that
** is not held stops the caller with a message naming the object (42);
** optional entries let the caller choose another way.
**
** Rule the block applies per entry: an object of the connected user counts
** as held when it exists (any privilege); an object of another owner counts
** its matching grants in ALL_TAB_PRIVS; when none is found and the object is
** visible in ALL_OBJECTS (owner not SYS), the system privilege "<privilege>
** ANY TABLE" (INSERT, SELECT, UPDATE, DELETE) or "EXECUTE ANY PROCEDURE"
** counts instead. Names are compared exactly as they stand in the entries.
**
** Ownership: rcPrivsGiven makes the list, vPrivsGiven frees it. The
** connection is not owned and must outlive the list.
** Thread-safety: a list belongs to one thread.
** Preconditions: object arguments are non-null (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cVector;
struct cSingleton;

// Field sizes (terminators included).
enum {
  kPrivsSchemaSize = 31,
  kPrivsNameSize = 31,
  kPrivsPrivilegeSize = 41,
  kPrivsMaxBulk = 1100,  // the largest array execution of one probe
};

// One entry; also the row of the bind arrays (112 bytes apart).
struct tPrivsGivenItem {
  char szTableSchema[kPrivsSchemaSize];
  char szTableName[kPrivsNameSize];
  char szPrivilege[kPrivsPrivilegeSize];
  uint32_t iRequired;     // non-zero: the caller cannot go on without it
  int32_t iPrivsGiven;    // filled by the probe; 0 not held
};
static_assert(sizeof(tPrivsGivenItem) == 112, "the bind arrays step 112 bytes");

struct cPrivsGiven {
  cVector* oItems;   // tPrivsGivenItem rows
  cOciSvc* oOciSvc;  // not owned
  cSingleton* oSingleton;  // a reference
};

// An empty list; its bulk is the connection's iBulkSize (at most 1100),
// its feedback the connection's. No memory: the message and 5.
rc_t rcPrivsGiven(cPrivsGiven** oNew, cOciSvc* oOciSvc);
// Appends one entry (granted count 0). A name longer than its field (30,
// 30 and 40 bytes): the too-long message and 26, the list unchanged.
rc_t rcAddPrivsGiven(cPrivsGiven* oObj, const char* szTableSchema, const char* szTableName,
                     const char* szPrivilege, uint32_t iRequired);
// Runs the probe over all entries; szStmtTag is the progress label (may be
// null). The first required entry not held: the message and 42. On success
// *bAllGiven (when given) is 1 when every entry is held, else 0.
rc_t rcCheckPrivsGiven(cPrivsGiven* oObj, const char* szStmtTag, int32_t* bAllGiven);
// The granted count of entry i (0-based) from the last probe.
int32_t iGetPrivsGiven(const cPrivsGiven* oObj, uint32_t i);
// Frees the entries and the record and clears *oObj; null does nothing.
void vPrivsGiven(cPrivsGiven** oObj);
