/*
 * Snps: 000001. MV_DEPT_COPY
 */
drop materialized view MV_DEPT_COPY;
create materialized view MV_DEPT_COPY
on prebuilt table 
using index /* PK_MV_DEPT_COPY */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS refresh COMPLETE on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT DEPTNO, DNAME FROM DEPT
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000002. MV_EMP_ROWID
 */
drop materialized view MV_EMP_ROWID;
create materialized view MV_EMP_ROWID
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
using index /* I_SNAP$_MV_EMP_ROWID */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS refresh FAST on DEMAND with ROWID 
disable query rewrite as
SELECT EMPNO, ENAME, SAL FROM EMP
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000003. MV_ORDER_TOTALS
 */
drop materialized view MV_ORDER_TOTALS;
create materialized view MV_ORDER_TOTALS
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
using index /* PK_ORDERS1 */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS refresh FAST on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT ORDER_ID, ORDERED, CUST_ID, TOTAL FROM ORDERS
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000004. MV_CUST_TOTALS
 */
drop materialized view MV_CUST_TOTALS;
create materialized view MV_CUST_TOTALS
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
refresh COMPLETE on DEMAND 
enable query rewrite as
SELECT CUST_ID, SUM(TOTAL) TOTAL FROM MV_ORDER_TOTALS GROUP BY CUST_ID
;
-- No Effective PK or AK constraints.
/*
 * Refs: 000001. RG_MANUAL_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_MANUAL"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_MANUAL'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := 'SCOTT.MV_EMP_ROWID';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('40000101000000','YYYYMMDDHH24MISS')
  ,  interval             => null
  ,  implicit_destroy     => true
  ,  rollback_seg         => null
  );
end;
/
/*
 * Refs: 000002. RG_ORDERS_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_ORDERS"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_ORDERS'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := 'SCOTT.MV_CUST_TOTALS';
  mviews(2) := 'SCOTT.MV_ORDER_TOTALS';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('20250102000000','YYYYMMDDHH24MISS')
  ,  interval             => 'SYSDATE + 1'
  ,  implicit_destroy     => false
  ,  rollback_seg         => null
  );
end;
/
-- views and synonyms
/*
 * Snps: 000005. MV_ACTIVE
 */
drop materialized view MV_ACTIVE;
create materialized view MV_ACTIVE
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT CUST_ID, NAME FROM V_ACTIVE_CUSTOMERS
;
-- No Effective PK or AK constraints.
