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
alter table ORDER_ITEMS add
( constraint FK_ITEMS_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) on delete cascade deferrable initially deferred disable novalidate
);
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_DNAME 
  enable validate constraint FK_EMP_MGR 
;
alter table ORDER_ITEMS
  enable novalidate constraint FK_ITEMS_ORDER 
;
