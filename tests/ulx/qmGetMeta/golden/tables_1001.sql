-- BARE
nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  ) 
-- IN_CLUSTER
pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
-- IOT1
  overflow /* segment_name = SYS_IOT_OVER_70006 */
  pctfree 10 pctused 40 initrans 1 maxtrans 255 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS -- MV1
pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
-- PARTED
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (ID)
( partition P1 values less than (100) 
, partition P2 values less than (maxvalue) 
) -- PLAIN
pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
-- QHIGH
pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS compress 
-- TUNED
pctfree 10 pctused 40 initrans 1 maxtrans 255 nologging cache parallel (degree 4 instances 1) enable row movement 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  pctincrease 0 freelists 2 freelist groups 1 buffer_pool KEEP) tablespace USERS compress 
