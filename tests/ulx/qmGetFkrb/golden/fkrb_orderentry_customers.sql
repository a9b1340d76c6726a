alter table "CUSTOMER_PROFILES" add
( constraint "FK_PROFILES_CUSTOMER"           foreign key 
  ( "CUST_ID"
  ) references "CUSTOMERS"
  ( "CUST_ID"
  ) on delete cascade not deferrable initially immediate disable novalidate
);
alter table "ORDERS" add
( constraint "FK_ORDERS_CUSTOMER"             foreign key 
  ( "CUST_ID"
  ) references "CUSTOMERS"
  ( "CUST_ID"
  ) not deferrable initially immediate disable novalidate
);
alter table "CUSTOMER_PROFILES"
  enable validate constraint "FK_PROFILES_CUSTOMER" 
;
alter table "ORDERS"
  enable validate constraint "FK_ORDERS_CUSTOMER" 
;
