-- table ORDERS
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("ORDERED")
( partition "P2024_01" values less than (to_date('2024-02-01','YYYY-MM-DD')) tablespace "ARCH" 
, partition "P2024_02" values less than (to_date('2024-03-01','YYYY-MM-DD')) compress for oltp 
, partition "P2024_03" values less than (
    TO_DATE(' 2024-04-01 12:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')
  ) 
, partition "PMAX" values less than (maxvalue) 
) 
-- index IX_ORDERS_CUST
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
global partition by RANGE ("CUST_ID")
( partition "GX_LOW" values less than (1000) tablespace "IDX"
, partition "GX_MAX" values less than (maxvalue) tablespace "IDX"
) 
-- index IX_ORDERS_ORDERED
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
( partition "P2024_01" tablespace "ARCH"
, partition "P2024_02" tablespace "IDX"
, partition "P2024_03" tablespace "USERS"
, partition "PMAX" tablespace "USERS"
) 
-- index IX_ORDERS_STATUS
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local


-- table ITEMS
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("ORDERED")
subpartition by LIST ("STATE")
subpartition template
( subpartition "SP_OPEN" values ('O') 
, subpartition "SP_SHIPPED" values ('S', 'D') tablespace "DATA2"
, subpartition "SP_OTHER" values (default) 
)
( partition "PI_H1" values less than (to_date('2024-07-01','YYYY-MM-DD')) 
, partition "PI_H2" values less than (to_date('2025-01-01','YYYY-MM-DD')) 
  ( subpartition "PI_H2_SP_OPEN" values ('O') 
  , subpartition "PI_H2_SP_SHIPPED" values ('S') tablespace "DATA2" 
  , subpartition "PI_H2_SP_OTHER" values (default) 
  )
, partition "PI_H3" values less than (to_date('2025-07-01','YYYY-MM-DD')) 
  ( subpartition "PI_H3_SP_OPEN" values ('O') 
  , subpartition "PI_H3_SP_SHIPPED" values ('S', 'D') 
  , subpartition "PI_H3_SP_OTHER" values (default) 
  )
, partition "PI_MAX" values less than (maxvalue) 
  ( subpartition "PI_MAX_OPEN" values ('O') 
  , subpartition "PI_MAX_REST" values (default) 
  )
) 
-- index IX_ITEMS_PROD
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local


-- table ITEMS_NT
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("ORDERED")
subpartition by LIST ("STATE")
( partition "P1" values less than (to_date('2024-07-01','YYYY-MM-DD')) 
  ( subpartition "P1_A" values ('A') 
  , subpartition "P1_B" values ('B') tablespace "DATA2" compress for query 
  )
, partition "P2" values less than (maxvalue) 
  ( subpartition "P2_ALL" values (default) 
  )
) 

-- table EVENTS
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by HASH ("EVENT_ID")
partitions 2 store in ("USERS", "DATA2")

-- index IX_EVENTS_ID
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
store in ("USERS", "IDX")

-- index IX_EVENTS_ORDER
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
global partition by HASH ("ORDER_ID")
( partition /* SYS_P2001 */ tablespace "IDX"
, partition /* SYS_P2002 */ tablespace "IDX"
) 

-- table MIXED_HASH
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by HASH ("ID")
( partition "P_ONE" 
, partition /* SYS_P1050 */ tablespace "DATA2" 
) 

-- table LOG
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("LOGGED")
interval (NUMTOYMINTERVAL(1,'MONTH')) store in ("DATA2")
( partition "P_START" values less than (to_date('2024-01-01','YYYY-MM-DD')) 
) 

-- table LOG2
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("ID")
interval (1000)
( partition "P_FIRST" values less than (1000) 
) 

-- table NOTES
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by REFERENCE ("FK_NOTES_ORDER")
( partition "P2024_01" tablespace "ARCH" 
, partition "P2024_02" 
, partition "P2024_03" 
, partition "PMAX" 
) 

-- table SHIPMENTS
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("SHIP_YEAR", "SHIP_MONTH")
( partition "P2024_H1" values less than (2024, 7) 
, partition "PMAX" values less than (maxvalue, maxvalue) 
) 

-- table DATED2
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("D", "N")
( partition "P1" values less than (
    to_date('2024-01-01','YYYY-MM-DD'), 100
  ) 
, partition "P2" values less than (
    to_date('2025-01-01','YYYY-MM-DD'), maxvalue
  ) 
) 

-- table REGIONS
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by LIST ("CODE")
( partition "P_NULL_A" values (null, 'A') 
, partition "P_EU" values (
    'DE', 'FR', 'IT', 'ES', 'PT', 'NL', 'BE', 'LU', 'AT'
  ) 
, partition "P_OTHER" values (default) 
) 

-- table T
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("A")
( partition "PT1" values less than (10) 
, partition "PT2" values less than (maxvalue) 
) 
-- index T
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
global partition by RANGE ("B")
( partition "PX1" values less than (50) tablespace "USERS"
, partition "PX2" values less than (maxvalue) tablespace "USERS"
) 

-- table SALES_RH
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("SOLD")
subpartition by HASH ("CUST_ID")
subpartitions 2 store in ("USERS", "DATA2")
( partition "P1" values less than (to_date('2024-01-01','YYYY-MM-DD')) 
, partition "P2" values less than (to_date('2025-01-01','YYYY-MM-DD')) 
, partition "P3" values less than (maxvalue) 
  ( subpartition "P3_S1" 
  , subpartition "P3_S2" tablespace "DATA2" 
  )
) 
-- index IX_SALES_CUST
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
store in ("USERS", "DATA2", "IDX")


