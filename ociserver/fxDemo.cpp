/*
** The demo database of the stand-in (ocifixture-make, scripts/demo): a small
** order-entry schema of user SCOTT that looks like what ulx meets in the
** field. Fourteen tables with primary, unique and foreign keys (one of them
** on itself, one with cascading delete), checks and indexes; a table
** partitioned by range of date; LOB (CLOB, BLOB) and LONG columns; views,
** sequences, a package with its body, a trigger, grants and a few thousand
** rows; beside them the objects of the work-table functions (fxWorkTab.h),
** and user OE's schema of every object kind the schema extractor writes
** (fxOrderEntry.h). The rows come from a fixed pseudo-random sequence, so
** every build writes the same database.
**
** Users: SCOTT/tiger, SYSTEM/manager (who may log on as SYSDBA) and OE/oe.
*/
#include <cstdint>
#include <string>

#include "ociserver/fxFixture.h"
#include "ociserver/fxOrderEntry.h"
#include "ociserver/fxWorkTab.h"

namespace ocifx {

namespace {

// A small linear congruential sequence: the same rows on every build.
struct tDraw {
  // The whole state of the sequence. The start is fixed, so the numbers repeat on each run, but
  // every draw depends on those before it: adding or removing one changes all values drawn later.
  uint64_t s = 20261212;
  // Advances the state and returns its upper 31 bits. The multiplication wraps modulo 2 to the
  // 64th, which is well defined for an unsigned type. The low bits of such a sequence repeat after
  // short periods, so they are shifted out.
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
  // Gives a number from 1 to n, both included; n must be at least 1, as the remainder by 0 is
  // undefined. Callers that need an index or start at zero subtract 1: upTo(24) - 1 is an hour
  // from 0 to 23.
  long long upTo(long long n) { return static_cast<long long>(next() % static_cast<uint64_t>(n)) + 1; }
};

// Both name lists have 16 entries, the bound used when customers are drawn. A list made shorter
// without changing that bound would be read past its end.
const char* const kFirst[] = {"Aiko", "Ben", "Chiara", "Dmitri", "Emma", "Farid", "Greta", "Hiro",
                              "Ines", "Jonas", "Kenji", "Lena", "Marco", "Nora", "Oskar", "Priya"};
const char* const kLast[] = {"Sato", "Miller", "Rossi", "Ivanov", "Schmidt", "Haddad", "Berg", "Tanaka",
                             "Silva", "Weber", "Kato", "Novak", "Bianchi", "Lind", "Moreau", "Rao"};
const char* const kRegions[] = {"NORTH", "SOUTH", "EAST", "WEST", "CENTRAL", "OVERSEAS"};

// Adds the tables with their rows, drawing from the caller's sequence. The keys of the rows are
// plain counters, so child rows can draw a parent's key from a known range, such as 1 to 500 for
// customers. ORDERS refers to EMP, which is not created here and must already be in the fixture.
void vOrderEntry(Fixture& fx, tDraw& d) {
  Table& reg = fx.table("SCOTT", "REGIONS")
                   .column("REGION_ID", "NUMBER(4)", false)
                   .column("NAME", "VARCHAR2(30)", false)
                   .primaryKey("PK_REGIONS", {"REGION_ID"})
                   .unique("UK_REGIONS_NAME", {"NAME"})
                   .comment("Sales regions");
  // The ids are 1 to 6; customers and sales draw their REGION_ID from exactly this range.
  for (long long i = 0; i < 6; i++) reg.row({i + 1, kRegions[i]});

  // Has a default on CREATED and CREDIT_LIMIT and an index on an expression, so the dictionary
  // gets a case of each.
  Table& cust = fx.table("SCOTT", "CUSTOMERS")
                    .column("CUST_ID", "NUMBER(10)", false)
                    .column("NAME", "VARCHAR2(60)", false)
                    .column("EMAIL", "VARCHAR2(120)")
                    .column("REGION_ID", "NUMBER(4)")
                    .column("CREATED", "DATE", false, "SYSDATE")
                    .column("CREDIT_LIMIT", "NUMBER(12,2)", true, "1000")
                    .primaryKey("PK_CUSTOMERS", {"CUST_ID"})
                    .unique("UK_CUSTOMERS_EMAIL", {"EMAIL"})
                    .foreignKey("FK_CUSTOMERS_REGION", {"REGION_ID"}, "REGIONS", {"REGION_ID"})
                    .check("CK_CUSTOMERS_CREDIT", "CREDIT_LIMIT >= 0")
                    .index("IX_CUSTOMERS_REGION", {"REGION_ID"})
                    .index("IX_CUSTOMERS_UPPER_NAME", {"UPPER(NAME)"})
                    .comment("Customers of the shop")
                    .columnComment("CREDIT_LIMIT", "in the customer's currency");
  for (long long i = 1; i <= 500; i++) {
    // Two separate declarators, so the first name is always drawn before the last name.
    std::string first = kFirst[d.upTo(16) - 1], last = kLast[d.upTo(16) - 1];
    // The counter in the address keeps EMAIL unique although only 256 name pairs exist for 500
    // customers. Years run from 2019 to 2024, and days stop at 28 so that the date is valid in
    // every month. Credit limits are multiples of 250 from 250 to 50000.
    cust.row({i, first + " " + last, first + "." + last + std::to_string(i) + "@example.com",
              d.upTo(6), date(2019 + static_cast<int>(d.upTo(6)) - 1, static_cast<int>(d.upTo(12)),
                               static_cast<int>(d.upTo(28))),
              static_cast<double>(d.upTo(200) * 250)});
  }

  // The foreign key points to the table itself, which makes the categories a tree.
  Table& cat = fx.table("SCOTT", "CATEGORIES")
                   .column("CAT_ID", "NUMBER(6)", false)
                   .column("NAME", "VARCHAR2(40)", false)
                   .column("PARENT_ID", "NUMBER(6)")
                   .primaryKey("PK_CATEGORIES", {"CAT_ID"})
                   .foreignKey("FK_CATEGORIES_PARENT", {"PARENT_ID"}, "CATEGORIES", {"CAT_ID"});
  const char* const kCats[] = {"Hardware", "Software", "Services", "Laptops", "Desktops", "Monitors",
                               "Office",   "Security", "Training", "Support",  "Cables",   "Storage"};
  // Runs parallel to kCats: entry i is the CAT_ID of the parent of category i + 1, and 0 marks a
  // root. Laptops, the fourth, has parent 1, Hardware. Parents have lower ids than their children,
  // so a parent's row is added first.
  const long long kParent[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 1, 1};
  // A root is written with a null PARENT_ID; a 0 would break the foreign key, since no category
  // has that id.
  for (long long i = 0; i < 12; i++)
    cat.row({i + 1, kCats[i], kParent[i] != 0 ? V{kParent[i]} : V{nullptr}});

  // The second column of IX_PRODUCTS_CAT is descending, so that index needs a hidden virtual
  // column, unlike a plain one.
  Table& prod = fx.table("SCOTT", "PRODUCTS")
                    .column("PROD_ID", "NUMBER(8)", false)
                    .column("NAME", "VARCHAR2(80)", false)
                    .column("CAT_ID", "NUMBER(6)", false)
                    .column("PRICE", "NUMBER(9,2)", false)
                    .column("SPEC", "CLOB")
                    .column("PHOTO", "BLOB")
                    .primaryKey("PK_PRODUCTS", {"PROD_ID"})
                    .foreignKey("FK_PRODUCTS_CAT", {"CAT_ID"}, "CATEGORIES", {"CAT_ID"})
                    .check("CK_PRODUCTS_PRICE", "PRICE >= 0")
                    .index("IX_PRODUCTS_CAT", {"CAT_ID", "PRICE DESC"});
  // Writes products 1 to 200, the range from which the order items draw PROD_ID.
  for (long long i = 1; i <= 200; i++) {
    long long c = d.upTo(12);
    // Every fourth product has no specification and is written with a null further down. The
    // length is drawn only for the others, so changing this condition also shifts the values drawn
    // afterwards.
    std::string spec = i % 4 == 0 ? std::string() : "Specification of product " + std::to_string(i) + ": " +
                                                         std::string(static_cast<size_t>(d.upTo(400)), 'x');
    // Every tenth product has a photo of 64 + i bytes, all with the value i: product 10 has 74
    // bytes of value 10. Differing lengths and contents make it visible when a BLOB is attached to
    // the wrong row.
    V photo = i % 10 == 0 ? V{Bytes{std::string(static_cast<size_t>(64 + i), static_cast<char>(i))}} : V{nullptr};
    // c counts from 1 like CAT_ID, hence c - 1 for the name. Prices are drawn in hundredths, from
    // 0.01 to 999.99, and so satisfy the check and fit NUMBER(9,2).
    prod.row({i, std::string(kCats[c - 1]) + " item " + std::to_string(i), c,
              static_cast<double>(d.upTo(99999)) / 100.0, spec.empty() ? V{nullptr} : V{spec}, photo});
  }

  // The LONG column has a table of its own, since Oracle allows only one LONG per table. Deleting
  // a product deletes its note.
  Table& notes = fx.table("SCOTT", "PRODUCT_NOTES")
                     .column("PROD_ID", "NUMBER(8)", false)
                     .column("NOTES", "LONG")
                     .primaryKey("PK_PRODUCT_NOTES", {"PROD_ID"})
                     .foreignKey("FK_PRODUCT_NOTES_PROD", {"PROD_ID"}, "PRODUCTS", {"PROD_ID"}, "CASCADE");
  // The notes go to products 4, 8 and so on up to 200, which are exactly the products without a
  // specification. The line break within the text gives a LONG value of more than one line.
  for (long long i = 1; i <= 50; i++)
    notes.row({i * 4, "Notes on product " + std::to_string(i * 4) + "\n" +
                          std::string(static_cast<size_t>(d.upTo(3000)), 'n')});

  Table& ord = fx.table("SCOTT", "ORDERS")
                   .column("ORDER_ID", "NUMBER(10)", false)
                   .column("CUST_ID", "NUMBER(10)", false)
                   .column("EMPNO", "NUMBER(4)")
                   .column("ORDERED", "DATE", false)
                   .column("STATUS", "CHAR(1)", false, "'N'")
                   .primaryKey("PK_ORDERS", {"ORDER_ID"})
                   .foreignKey("FK_ORDERS_CUST", {"CUST_ID"}, "CUSTOMERS", {"CUST_ID"})
                   .foreignKey("FK_ORDERS_EMP", {"EMPNO"}, "EMP", {"EMPNO"})
                   .check("CK_ORDERS_STATUS", "STATUS IN ('N', 'P', 'S', 'C')")
                   .index("IX_ORDERS_CUST", {"CUST_ID"})
                   .index("IX_ORDERS_ORDERED", {"ORDERED"});
  // These must be employee numbers present in EMP, or FK_ORDERS_EMP would not hold for the rows
  // below.
  const long long kSalesmen[] = {7499, 7521, 7654, 7844};
  // The same four letters as in CK_ORDERS_STATUS; a new status has to be added in both places.
  const char* const kStatus[] = {"N", "P", "S", "C"};
  // The loop below still adds rows through ord, so that reference must remain valid after this
  // table has been added to the fixture.
  Table& items = fx.table("SCOTT", "ORDER_ITEMS")
                     .column("ORDER_ID", "NUMBER(10)", false)
                     .column("LINE_NO", "NUMBER(4)", false)
                     .column("PROD_ID", "NUMBER(8)", false)
                     .column("QTY", "NUMBER(6)", false)
                     .column("AMOUNT", "NUMBER(12,2)", false)
                     .primaryKey("PK_ORDER_ITEMS", {"ORDER_ID", "LINE_NO"})
                     .foreignKey("FK_ORDER_ITEMS_ORDER", {"ORDER_ID"}, "ORDERS", {"ORDER_ID"}, "CASCADE")
                     .foreignKey("FK_ORDER_ITEMS_PROD", {"PROD_ID"}, "PRODUCTS", {"PROD_ID"})
                     .check("CK_ORDER_ITEMS_QTY", "QTY > 0")
                     .index("IX_ORDER_ITEMS_PROD", {"PROD_ID"});
  // An order and its lines are added together, so the lines always name an order that exists.
  for (long long i = 1; i <= 2000; i++) {
    // Every seventh order has no salesman, which gives outer joins to EMP something to show. The
    // dates lie in 2023 to 2025 and have a time of day down to the minute.
    ord.row({i, d.upTo(500), i % 7 == 0 ? V{nullptr} : V{kSalesmen[d.upTo(4) - 1]},
             date(2023 + static_cast<int>(d.upTo(3)) - 1, static_cast<int>(d.upTo(12)), static_cast<int>(d.upTo(28)),
                  static_cast<int>(d.upTo(24)) - 1, static_cast<int>(d.upTo(60)) - 1),
             kStatus[d.upTo(4) - 1]});
    // One to four lines per order, so the 2000 orders have between 2000 and 8000 items. LINE_NO
    // restarts at 1 for each order, which is enough because the key includes ORDER_ID.
    long long lines = d.upTo(4);
    for (long long l = 1; l <= lines; l++) {
      long long q = d.upTo(20);
      // The unit price is drawn in hundredths, and the quantity is multiplied in before the
      // division: 3 pieces at 1250 give 37.50. The same product may appear twice in one order,
      // since the key does not include it.
      items.row({i, l, d.upTo(200), q, static_cast<double>(q * d.upTo(50000)) / 100.0});
    }
  }

  // A range partition takes the values below its bound, so P2023 ends before 1 January 2024. The
  // bounds must ascend, and PMAX takes whatever lies past the last of them.
  Table& sales = fx.table("SCOTT", "SALES")
                     .column("SALE_ID", "NUMBER(10)", false)
                     .column("SOLD", "DATE", false)
                     .column("REGION_ID", "NUMBER(4)", false)
                     .column("AMOUNT", "NUMBER(12,2)", false)
                     .primaryKey("PK_SALES", {"SALE_ID", "SOLD"})
                     .foreignKey("FK_SALES_REGION", {"REGION_ID"}, "REGIONS", {"REGION_ID"})
                     .index("IX_SALES_REGION", {"REGION_ID"})
                     .partitionBy("RANGE", {"SOLD"})
                     .partition("P2023", "TO_DATE(' 2024-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')")
                     .partition("P2024", "TO_DATE(' 2025-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')")
                     .partition("P2025", "TO_DATE(' 2026-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')")
                     .partition("PMAX", "MAXVALUE")
                     .comment("Daily sales by region, one partition per year");
  // The years run from 2023 to 2026. There is no partition for 2026, so those sales go to PMAX and
  // that partition is not empty either. Amounts range from 0.01 to 100000.00.
  for (long long i = 1; i <= 3000; i++)
    sales.row({i, date(2023 + static_cast<int>(d.upTo(4)) - 1, static_cast<int>(d.upTo(12)), static_cast<int>(d.upTo(28))),
               d.upTo(6), static_cast<double>(d.upTo(10000000)) / 100.0});

  Table& audit = fx.table("SCOTT", "AUDIT_LOG")
                     .column("LOG_ID", "NUMBER(12)", false)
                     .column("LOGGED", "TIMESTAMP(6)", false)
                     .column("ACTION", "VARCHAR2(10)", false)
                     .column("DETAIL", "VARCHAR2(4000)")
                     .primaryKey("PK_AUDIT_LOG", {"LOG_ID"});
  const char* const kActions[] = {"INSERT", "UPDATE", "DELETE", "LOGON"};
  // The last part of the time is a multiple of 1000, up to 999999000. Every fifth entry has a null
  // DETAIL; the others name an order from 1 to 2000, though no foreign key enforces it.
  for (long long i = 1; i <= 300; i++)
    audit.row({i,
               timestamp(2025, static_cast<int>(d.upTo(12)), static_cast<int>(d.upTo(28)), static_cast<int>(d.upTo(24)) - 1,
                         static_cast<int>(d.upTo(60)) - 1, static_cast<int>(d.upTo(60)) - 1,
                         static_cast<long>(d.upTo(999999)) * 1000),
               kActions[d.upTo(4) - 1], i % 5 == 0 ? V{nullptr} : V{"order " + std::to_string(d.upTo(2000))}});
}

// Adds what holds code or refers to other objects: views, sequences, a package, a trigger, their
// dependencies and grants. It draws nothing, so changes here leave the rows of the tables alone.
// The objects name tables of vOrderEntry() and the classic tables EMP and DEPT.
void vCodeAndViews(Fixture& fx) {
  // The query is given twice, in two join styles. Both texts must return the same columns in the
  // order of the list between them, so a change to one has to be made in the other and in the
  // list.
  fx.view("SCOTT", "EMP_DEPT_V",
          "SELECT E.EMPNO, E.ENAME, E.JOB, D.DNAME, D.LOC FROM EMP E JOIN DEPT D ON D.DEPTNO = E.DEPTNO",
          {{"EMPNO", "NUMBER(4)"}, {"ENAME", "VARCHAR2(10)"}, {"JOB", "VARCHAR2(9)"}, {"DNAME", "VARCHAR2(14)"},
           {"LOC", "VARCHAR2(13)"}},
          "SELECT e.empno, e.ename, e.job, d.dname, d.loc FROM emp e, dept d WHERE d.deptno = e.deptno");
  // TOTAL is a sum and has no column to take its type from, so it is declared as NUMBER without a
  // precision. An order without items would be missing here because of the inner join, but each
  // order has at least one.
  fx.view("SCOTT", "ORDER_TOTALS_V",
          "SELECT O.ORDER_ID, O.CUST_ID, SUM(I.AMOUNT) AS TOTAL FROM ORDERS O JOIN ORDER_ITEMS I ON I.ORDER_ID = "
          "O.ORDER_ID GROUP BY O.ORDER_ID, O.CUST_ID",
          {{"ORDER_ID", "NUMBER(10)"}, {"CUST_ID", "NUMBER(10)"}, {"TOTAL", "NUMBER"}},
          "SELECT o.order_id, o.cust_id, SUM(i.amount) total FROM orders o, order_items i WHERE i.order_id = "
          "o.order_id GROUP BY o.order_id, o.cust_id");
  // The sequences go on after the rows written above: 2000 orders and 500 customers give 2001 and
  // 501. If the loops change, these numbers must follow, or new keys would collide with existing
  // ones.
  fx.sequence("SCOTT", "ORDER_SEQ", {{"LAST_NUMBER", 2001LL}, {"CACHE_SIZE", 20LL}});
  fx.sequence("SCOTT", "CUSTOMER_SEQ", {{"LAST_NUMBER", 501LL}, {"INCREMENT_BY", 1LL}});
  // The source is a list of lines, each with its own line break. The specification and the body
  // are separate objects of the same name, told apart by their type.
  fx.source("SCOTT", "ORDER_PKG", "PACKAGE",
            {"package order_pkg is\n", "  function total(p_order_id in number) return number;\n",
             "  procedure set_status(p_order_id in number, p_status in char);\n", "end order_pkg;\n"});
  fx.source("SCOTT", "ORDER_PKG", "PACKAGE BODY",
            {"package body order_pkg is\n", "  function total(p_order_id in number) return number is\n",
             "    l_total number;\n", "  begin\n",
             "    select sum(amount) into l_total from order_items where order_id = p_order_id;\n",
             "    return nvl(l_total, 0);\n", "  end total;\n",
             "  procedure set_status(p_order_id in number, p_status in char) is\n", "  begin\n",
             "    update orders set status = p_status where order_id = p_order_id;\n", "  end set_status;\n",
             "end order_pkg;\n"});
  // No type, event or body is given here, only the name, table and status.
  fx.trigger("SCOTT", "ORDERS_BIU", "ORDERS", "ENABLED");
  // Dependencies are listed by hand and not derived from the texts above, so a view or package
  // that starts using another table needs a new entry here.
  fx.dependency("SCOTT", "EMP_DEPT_V", "VIEW", "SCOTT", "EMP", "TABLE");
  fx.dependency("SCOTT", "EMP_DEPT_V", "VIEW", "SCOTT", "DEPT", "TABLE");
  fx.dependency("SCOTT", "ORDER_TOTALS_V", "VIEW", "SCOTT", "ORDERS", "TABLE");
  fx.dependency("SCOTT", "ORDER_TOTALS_V", "VIEW", "SCOTT", "ORDER_ITEMS", "TABLE");
  fx.dependency("SCOTT", "ORDER_PKG", "PACKAGE BODY", "SCOTT", "ORDER_PKG", "PACKAGE");
  fx.dependency("SCOTT", "ORDER_PKG", "PACKAGE BODY", "SCOTT", "ORDERS", "TABLE");
  fx.dependency("SCOTT", "ORDER_PKG", "PACKAGE BODY", "SCOTT", "ORDER_ITEMS", "TABLE");
  fx.dependency("SCOTT", "ORDERS_BIU", "TRIGGER", "SCOTT", "ORDERS", "TABLE");
  fx.dependency("SCOTT", "ORDERS_BIU", "TRIGGER", "SCOTT", "ORDER_SEQ", "SEQUENCE");
  // SYSTEM receives rights on tables, a view and the package, so a second user has something
  // granted by SCOTT to look at.
  fx.grant("SCOTT", "CUSTOMERS", "SYSTEM", "SELECT");
  fx.grant("SCOTT", "ORDERS", "SYSTEM", "SELECT");
  fx.grant("SCOTT", "ORDER_TOTALS_V", "SYSTEM", "SELECT", true);
  fx.grant("SCOTT", "ORDER_PKG", "SYSTEM", "EXECUTE");
}

}  // namespace

// Assembles the description in memory and returns it; no database file is written here. The order
// matters: the classic tables come first because ORDERS and EMP_DEPT_V refer to them, and the code
// and views follow the tables they name.
Fixture demoDatabase() {
  // The users and the classic tables (DEPT, EMP, BONUS, SALGRADE, DOCS)
  // of the stand-in's own small schema, then the order entry.
  Fixture fx = demoFixture();
  // One sequence serves the whole order entry. It is created anew on each call, so a second call
  // draws the same numbers from the start.
  tDraw d;
  vOrderEntry(fx, d);
  vCodeAndViews(fx);
  // The objects that the work-table functions (install, consdisable,
  // consenable, the reference reports) show best on.
  addWorkTabObjects(fx);
  addExceptionsTable(fx);
  // the schema of every object kind, for getmeta and getfkrb
  fx.user("OE", "oe");
  // Follows the creation of the user OE, who owns everything this call adds.
  addOrderEntrySchema(fx, "OE");
  return fx;
}

}  // namespace ocifx
