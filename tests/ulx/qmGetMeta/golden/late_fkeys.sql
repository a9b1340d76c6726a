/*
 * Chds: 000001. EMP_FK
 */
alter table EMP add
( constraint FK_EMP_BUDDY                     foreign key 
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
);
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_DNAME 
  enable validate constraint FK_EMP_MGR 
;
/*
 * Chds: 000002. ORDER_ITEMS_FK
 */
alter table ORDER_ITEMS add
( constraint FK_ITEMS_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) on delete cascade deferrable initially deferred disable novalidate
);
alter table ORDER_ITEMS
  enable novalidate constraint FK_ITEMS_ORDER 
;
/*
 * Chds: 000003. PROJ_FK
 */
alter table PROJ add
( constraint FK_PROJ_HRDEPT                   foreign key 
  ( HR_REGION
  , HR_DEPT
  ) references HR.DEPT
  ( REGION
  , DEPT_CODE
  ) not deferrable initially immediate disable novalidate
);
alter table PROJ
  enable validate constraint FK_PROJ_HRDEPT 
;
