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
  enable validate constraint FK_ITEMS_ORDER 
;
alter table ORDER_NOTES
  enable validate constraint FK_NOTES_ORDER 
;
