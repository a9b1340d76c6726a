// The LOB, external-table, log-group and log filter-column modules on the
// order-entry demo schema, in this process: every table's clauses in the
// order of the per-table block (log groups inside the column list, the
// external organisation, the LOB clauses, then the filter columns of its
// materialized view log), compared with one golden fragment, once more
// with shuffled rows.
#include <gtest/gtest.h>

#include <string>

#include "metaShape.h"
#include "metaTest.h"
#include "ociserver/fxOrderEntry.h"
#include "ulx/qmGetMeta/cAllExternalLocations.h"
#include "ulx/qmGetMeta/cAllExternalTables.h"
#include "ulx/qmGetMeta/cAllLobs.h"
#include "ulx/qmGetMeta/cAllLogGroupColumns.h"
#include "ulx/qmGetMeta/cAllLogGroups.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace orderEntryClausesTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

const char* const kTables[] = {
    "A",          "A/B",        "B",           "CART_TMP",     "COUNTRIES",     "CUSTOMERS",
    "CUSTOMER_PROFILES",        "DEPT",        "EMP",          "EXT_RATES",     "Mixed Case",
    "ORDERS",     "ORDER_EVENTS", "ORDER_ITEMS", "ORDER_LOG",  "ORDER_NOTES",   "PRODUCTS",
    "REGION_CODES", "SHIPMENTS",
};

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::addOrderEntrySchema(fx, "SCOTT");
  return fx;
}

TEST(OrderEntryClauses, GoldenInAnyOrder) {
  tStandin db(schema());
  metatest::expectGoldenInAnyOrder(db, {"FEEDBACK=0"}, "1101", "order_entry_clauses.sql", [](tSession& ses) {
    tScript out(ses.dir / "oe.sql");
    metatest::tShape shape(ses.svc, &out.fp);
    EXPECT_EQ(shape.rc, 0);
    cAllLobs* oLobs = nullptr;
    cAllExternalLocations* oLoc = nullptr;
    cAllExternalTables* oExt = nullptr;
    cAllLogGroupColumns* oGroupCols = nullptr;
    cAllLogGroups* oGroups = nullptr;
    cDbaMviewLogFilterCols* oFilter = nullptr;
    EXPECT_EQ(rcAllLobs(&oLobs, ses.svc, &out.fp, shape.oSegs), 0);
    EXPECT_EQ(rcAllExternalLocations(&oLoc, ses.svc, &out.fp), 0);
    EXPECT_EQ(rcAllExternalTables(&oExt, ses.svc, &out.fp, oLoc), 0);
    EXPECT_EQ(rcAllLogGroupColumns(&oGroupCols, ses.svc, &out.fp), 0);
    EXPECT_EQ(rcAllLogGroups(&oGroups, ses.svc, &out.fp, oGroupCols), 0);
    EXPECT_EQ(rcDbaMviewLogFilterCols(&oFilter, ses.svc, &out.fp, shape.oCols), 0);
    for (const char* szName : kTables) {
      EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
      EXPECT_EQ(rcRptAllLogGroups(oGroups, szName, 0), 0) << szName;
      EXPECT_EQ(rcRptAllLogGroups(oGroups, szName, 1), 0) << szName;
      if (iIsExternalTable(oExt, szName) == 0) {
        EXPECT_EQ(rcRptAllExternalTables(oExt, szName), 0) << szName;
      }
      EXPECT_EQ(rcRptAllLobs(oLobs, szName), 0) << szName;
      EXPECT_EQ(rcRptDbaMviewLogFilterCols(oFilter, szName), 0) << szName;
    }
    vDbaMviewLogFilterCols(&oFilter);
    vAllLogGroups(&oGroups);
    vAllLogGroupColumns(&oGroupCols);
    vAllExternalTables(&oExt);
    vAllExternalLocations(&oLoc);
    vAllLobs(&oLobs);
    return out.text();
  });
}

}  // namespace orderEntryClausesTest
