// The demo database (ocifixture-make, scripts/demo): the schema it promises
// is there, consistent between the user tables and the dictionary.
#include "ociClient.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

// Checks a ready-made database through a client connection. The database is built once for the
// suite and held in the static db, while gtest makes a new fixture object, and so a new connection
// c, for each test. Both tests only read, so their order does not matter; one that wrote rows
// would change the counts the other expects.
class Demo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(ocifx::demoDatabase(), "ULXDEMO"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // A fatal failure here makes gtest skip the test body, so no query runs without a session.
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* Demo::db = nullptr;

TEST_F(Demo, SchemaObjects) {
  EXPECT_EQ(c.scalar("select count(*) from user_tables where table_name not like 'WT%' and table_name <> 'EXCEPTIONS'"),
            "14");
  EXPECT_EQ(c.query("select table_name from user_tables where partitioned = 'YES' and table_name = 'SALES'"),
            (std::vector<std::vector<std::string>>{{"SALES"}}));
  EXPECT_EQ(c.scalar("select count(*) from user_tab_partitions where table_name = 'SALES'"), "4");
  EXPECT_EQ(c.query("select data_type, count(*) from user_tab_columns where data_type in ('CLOB', 'BLOB', 'LONG') "
                    "and table_name not like 'WT%' group by data_type order by 1"),
            (std::vector<std::vector<std::string>>{{"BLOB", "2"}, {"CLOB", "2"}, {"LONG", "2"}}));
  EXPECT_EQ(c.scalar("select count(*) from user_constraints where constraint_type = 'R' and table_name not like 'WT%'"),
            "10");
  // Six names yield seven objects, because ORDER_PKG counts once as PACKAGE and once as PACKAGE
  // BODY. The order by fixes the row order, on which the vector comparison depends.
  EXPECT_EQ(c.query("select object_type, count(*) from user_objects where object_name in ('EMP_DEPT_V', "
                    "'ORDER_TOTALS_V', 'ORDER_SEQ', 'CUSTOMER_SEQ', 'ORDER_PKG', 'ORDERS_BIU') group by object_type "
                    "order by 1"),
            (std::vector<std::vector<std::string>>{
                {"PACKAGE", "1"}, {"PACKAGE BODY", "1"}, {"SEQUENCE", "2"}, {"TRIGGER", "1"}, {"VIEW", "2"}}));
  EXPECT_EQ(c.scalar("select count(*) from all_tab_privs where grantee = 'SYSTEM' and table_schema = 'SCOTT'"), "4");
}

TEST_F(Demo, RowsAgreeWithTheirKeys) {
  EXPECT_EQ(c.scalar("select count(*) from customers"), "500");
  EXPECT_EQ(c.scalar("select count(*) from orders"), "2000");
  EXPECT_EQ(c.scalar("select count(*) from sales"), "3000");
  // Every foreign key of the order tables finds its parent.
  EXPECT_EQ(c.scalar("select count(*) from orders o where not exists (select 1 from customers c where c.cust_id = "
                     "o.cust_id)"),
            "0");
  // A row whose prod_id is null would be counted too, since the comparison is then true for no
  // product.
  EXPECT_EQ(c.scalar("select count(*) from order_items i where not exists (select 1 from products p where "
                     "p.prod_id = i.prod_id)"),
            "0");
  EXPECT_EQ(c.scalar("select count(*) from emp_dept_v"), "12");
}
}  // namespace
