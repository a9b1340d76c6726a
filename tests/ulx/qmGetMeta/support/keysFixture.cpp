// The schema of the constraint tests; see keysFixture.h.
#include "keysFixture.h"

#include <string>

#include "metaTest.h"

namespace metatest {

ocifx::Fixture keysFixture() {
  ocifx::Fixture fx = baseFixture();
  fx.user("HR", "hr");
  fx.table("HR", "DEPT")
      .column("DEPT_CODE", "VARCHAR2(4)", false)
      .column("REGION", "NUMBER(4)", false)
      .primaryKey("PK_DEPT", {"REGION", "DEPT_CODE"});
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .unique("UK_DEPT_DNAME", {"DNAME"});
  fx.table("HR", "STAFF")
      .column("STAFF_ID", "NUMBER(6)", false)
      .column("DEPTNO", "NUMBER(2)")
      .primaryKey("PK_STAFF", {"STAFF_ID"})
      .foreignKey("FK_STAFF_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"}, "NO ACTION", "SCOTT");
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("ENAME", "VARCHAR2(10)")
      .column("BADGE", "VARCHAR2(8)")
      .column("MGR", "NUMBER(4)")
      .column("DEPTNO", "NUMBER(2)")
      .column("DNAME", "VARCHAR2(14)")
      .column("BUDDY", "NUMBER(4)")
      .primaryKey("", {"EMPNO"})
      .unique("", {"BADGE", "ENAME"})
      .foreignKey("FK_EMP_MGR", {"MGR"}, "EMP", {"EMPNO"}, "SET NULL")
      .foreignKey("FK_EMP_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .foreignKey("FK_EMP_DNAME", {"DNAME"}, "DEPT", {"DNAME"})
      .foreignKey("FK_EMP_BUDDY", {"BUDDY"}, "EMP", {"EMPNO"})
      .disable("FK_EMP_BUDDY");
  fx.table("SCOTT", "ORDERS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .primaryKey("PK_ORDERS", {"ORDER_ID", "ORDERED"});
  fx.table("SCOTT", "ORDER_ITEMS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("LINE_NO", "NUMBER(4)", false)
      .primaryKey("PK_ORDER_ITEMS", {"ORDER_ID", "ORDERED", "LINE_NO"})
      .foreignKey("FK_ITEMS_ORDER", {"ORDER_ID", "ORDERED"}, "ORDERS", {"ORDER_ID", "ORDERED"}, "CASCADE")
      .deferrable("FK_ITEMS_ORDER", true)
      .constraintAttrs("FK_ITEMS_ORDER", {{"VALIDATED", std::string("NOT VALIDATED")}});
  fx.table("SCOTT", "PROJ")
      .column("PROJ_ID", "NUMBER(6)", false)
      .column("HR_REGION", "NUMBER(4)")
      .column("HR_DEPT", "VARCHAR2(4)")
      .primaryKey("PK_PROJ", {"PROJ_ID"})
      .foreignKey("FK_PROJ_HRDEPT", {"HR_REGION", "HR_DEPT"}, "DEPT", {"REGION", "DEPT_CODE"}, "NO ACTION", "HR");
  fx.table("SCOTT", "IOT1")
      .column("ID", "NUMBER", false)
      .column("CODE", "VARCHAR2(8)")
      .primaryKey("PK_IOT1", {"ID"})
      .unique("UK_IOT1_CODE", {"CODE"})
      .organizationIndex();
  return fx;
}

void addRefPartitionedTables(ocifx::Fixture& fx) {
  fx.table("SCOTT", "KEEP").column("K_ID", "NUMBER(4)", false).primaryKey("PK_KEEP", {"K_ID"});
  fx.table("SCOTT", "ORDERS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("REGION", "NUMBER(4)", false)
      .primaryKey("PK_ORDERS", {"ORDER_ID"})
      .partitionBy("RANGE", {"REGION"})
      .partition("P_LOW", "100")
      .partition("P_MAX", "MAXVALUE");
  fx.table("SCOTT", "ITEMS")
      .column("ITEM_ID", "NUMBER(10)", false)
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("K_ID", "NUMBER(4)")
      .primaryKey("PK_ITEMS", {"ITEM_ID"})
      .foreignKey("FK_ITEMS_ORDER", {"ORDER_ID"}, "ORDERS", {"ORDER_ID"})
      .foreignKey("FK_ITEMS_KEEP", {"K_ID"}, "KEEP", {"K_ID"})
      .referencePartitioned("FK_ITEMS_ORDER");
}

}  // namespace metatest
