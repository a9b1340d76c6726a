-- A
-- A/B
-- B
-- CART_TMP
-- COUNTRIES
-- CUSTOMERS
lob (PROFILE_TEXT) store as (
  disable storage in row chunk 16384 pctversion 10 cache tablespace OE_DATA2
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070003C00010$$ index_name = SYS_IL0000070003C00010$$ */
-- CUSTOMER_PROFILES
-- DEPT
-- EMP
-- EXT_RATES
organization external (
  type ORACLE_LOADER
  default directory OE_DATA
  access parameters (
    records delimited by newline
  fields terminated by ','

  missing field values are null) location
  (  OE_DATA:'rates1.csv'
  ,  OE_ARCHIVE:'rates2.csv'
  )
) reject limit UNLIMITED
-- Mixed Case
-- ORDERS
, supplemental log data (primary key) columns
, supplemental log group LG_ORDERS_STATUS (ORDER_ID, STATUS) always
( CUST_ID
, STATUS
) -- ORDER_EVENTS
-- ORDER_ITEMS
-- ORDER_LOG
-- ORDER_NOTES
-- PRODUCTS
-- REGION_CODES
-- SHIPMENTS
