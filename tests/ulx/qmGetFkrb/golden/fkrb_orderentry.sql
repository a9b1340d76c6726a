alter table A add
( constraint FK_A_B                           foreign key 
  ( B_ID
  ) references B
  ( B_ID
  ) not deferrable initially immediate disable novalidate
);
alter table B add
( constraint FK_B_A                           foreign key 
  ( A_ID
  ) references A
  ( A_ID
  ) not deferrable initially immediate disable novalidate
);
alter table CUSTOMER_PROFILES add
( constraint FK_PROFILES_CUSTOMER             foreign key 
  ( CUST_ID
  ) references CUSTOMERS
  ( CUST_ID
  ) on delete cascade not deferrable initially immediate disable novalidate
);
alter table EMP add
( constraint FK_EMP_DEPT                      foreign key 
  ( DEPTNO
  ) references DEPT
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_MGR                       foreign key 
  ( MGR
  ) references EMP
  ( EMPNO
  ) on delete set null not deferrable initially immediate disable novalidate
);
alter table ORDERS add
( constraint FK_ORDERS_CUSTOMER               foreign key 
  ( CUST_ID
  ) references CUSTOMERS
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
);
alter table ORDER_ITEMS add
( constraint FK_ITEMS_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) on delete cascade deferrable initially deferred disable novalidate
, constraint FK_ITEMS_PRODUCT                 foreign key 
  ( PROD_ID
  ) references PRODUCTS
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
);
alter table A
  enable validate constraint FK_A_B 
;
alter table B
  enable validate constraint FK_B_A 
;
alter table CUSTOMER_PROFILES
  enable validate constraint FK_PROFILES_CUSTOMER 
;
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_MGR 
;
alter table ORDERS
  enable validate constraint FK_ORDERS_CUSTOMER 
;
alter table ORDER_ITEMS
  enable validate constraint FK_ITEMS_ORDER 
  enable validate constraint FK_ITEMS_PRODUCT 
;
alter table ORDER_NOTES
  enable validate constraint FK_NOTES_ORDER 
;
