alter table DEPT
  enable validate constraint PK_DEPT 
  enable validate constraint UK_DEPT_DNAME 
;
-- No Effective FK constraints.
 constraint FK_EMP_BUDDY                     foreign key 
  ( BUDDY
  ) references EMP
  ( EMPNO
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_DEPT                      foreign key 
  ( DEPTNO
  ) references DEPT
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_DNAME                     foreign key 
  ( DNAME
  ) references DEPT
  ( DNAME
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_MGR                       foreign key 
  ( MGR
  ) references EMP
  ( EMPNO
  ) on delete set null not deferrable initially immediate disable novalidate
alter table EMP
  enable validate primary key 
  enable validate unique (BADGE, ENAME) 
;
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_DNAME 
  enable validate constraint FK_EMP_MGR 
;
alter table ORDERS
  enable validate constraint PK_ORDERS 
;
-- No Effective FK constraints.
 constraint FK_ITEMS_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) on delete cascade deferrable initially deferred disable novalidate
alter table ORDER_ITEMS
  enable validate constraint PK_ORDER_ITEMS 
;
alter table ORDER_ITEMS
  enable novalidate constraint FK_ITEMS_ORDER 
;
 constraint FK_PROJ_HRDEPT                   foreign key 
  ( HR_REGION
  , HR_DEPT
  ) references HR.DEPT
  ( REGION
  , DEPT_CODE
  ) not deferrable initially immediate disable novalidate
alter table PROJ
  enable validate constraint PK_PROJ 
;
alter table PROJ
  enable validate constraint FK_PROJ_HRDEPT 
;
