// The schema of the constraint tests (tests/ulx/qmGetMeta and
// tests/ulx/qmGetFkrb): keys of every shape the constraint writers and
// getfkrb meet.
#pragma once
#include "ociserver/fxFixture.h"

namespace metatest {

// baseFixture() with, in SCOTT: DEPT (a primary and a unique key, both
// referenced); EMP (a primary key and a unique key the server named, a
// self-reference with "set null", keys to both keys of DEPT, a disabled
// self-reference); ORDERS and ORDER_ITEMS (a composite key referenced by a
// deferrable, cascading key that is not validated); PROJ (a key into HR's
// DEPT, whose key bears the name of our DEPT's). In HR: DEPT, and STAFF
// with a key to SCOTT's DEPT. Nobody references PROJ. IOT1 is index-
// organised: its primary key comes with its table.
ocifx::Fixture keysFixture();

// Reference partitioning in SCOTT: KEEP (a plain table with a primary
// key), ORDERS (range-partitioned) and ITEMS, partitioned by its key
// FK_ITEMS_ORDER to ORDERS, with a second key FK_ITEMS_KEEP to KEEP that
// does not partition it. ITEMS sorts before its parent.
void addRefPartitionedTables(ocifx::Fixture& fx);

}  // namespace metatest
