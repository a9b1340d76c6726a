alter table "DEPT"
  enable validate constraint "PK_DEPT" 
  enable validate constraint "UK_DEPT_DNAME" 
;
-- No Effective FK constraints.
 constraint "FK_EMP_BUDDY"                   foreign key 
  ( /* 0007 */ "BUDDY"
  ) references "EMP"
  ( /* 0001 */ "EMPNO"
  ) not deferrable initially immediate disable novalidate
, constraint "FK_EMP_DEPT"                    foreign key 
  ( /* 0005 */ "DEPTNO"
  ) references "DEPT"
  ( /* 0001 */ "DEPTNO"
  ) not deferrable initially immediate disable novalidate
, constraint "FK_EMP_DNAME"                   foreign key 
  ( /* 0006 */ "DNAME"
  ) references "DEPT"
  ( /* 0002 */ "DNAME"
  ) not deferrable initially immediate disable novalidate
, constraint "FK_EMP_MGR"                     foreign key 
  ( /* 0004 */ "MGR"
  ) references "EMP"
  ( /* 0001 */ "EMPNO"
  ) on delete set null not deferrable initially immediate disable novalidate
alter table "EMP"
  enable validate primary key 
  enable validate unique ("BADGE", "ENAME") 
;
alter table "EMP"
  enable validate constraint "FK_EMP_DEPT" 
  enable validate constraint "FK_EMP_DNAME" 
  enable validate constraint "FK_EMP_MGR" 
;
alter table "ORDERS"
  enable validate constraint "PK_ORDERS" 
;
-- No Effective FK constraints.
 constraint "FK_ITEMS_ORDER"                 foreign key 
  ( /* 0001 */ "ORDER_ID"
  , /* 0002 */ "ORDERED"
  ) references "ORDERS"
  ( /* 0001 */ "ORDER_ID"
  , /* 0002 */ "ORDERED"
  ) on delete cascade deferrable initially deferred disable novalidate
alter table "ORDER_ITEMS"
  enable validate constraint "PK_ORDER_ITEMS" 
;
alter table "ORDER_ITEMS"
  enable novalidate constraint "FK_ITEMS_ORDER" 
;
 constraint "FK_PROJ_HRDEPT"                 foreign key 
  ( /* 0002 */ "HR_REGION"
  , /* 0003 */ "HR_DEPT"
  ) references "HR"."DEPT"
  ( /* 0002 */ "REGION"
  , /* 0001 */ "DEPT_CODE"
  ) not deferrable initially immediate disable novalidate
alter table "PROJ"
  enable validate constraint "PK_PROJ" 
;
alter table "PROJ"
  enable validate constraint "FK_PROJ_HRDEPT" 
;
