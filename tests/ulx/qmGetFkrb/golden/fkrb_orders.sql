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
