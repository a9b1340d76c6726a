/*
 * Refs: 000001. RG'Q_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG''Q"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG''Q'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('40000101000000','YYYYMMDDHH24MISS')
  ,  interval             => null
  ,  implicit_destroy     => false
  ,  rollback_seg         => null
  );
end;
/
/*
 * Refs: 000002. RG_BROKEN_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_BROKEN"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_BROKEN'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := '"SCOTT"."MV_C"';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('20250304050607','YYYYMMDDHH24MISS')
  ,  interval             => 'NEXT_DAY(TRUNC(SYSDATE), ''MONDAY'')'
  ,  implicit_destroy     => false
  ,  rollback_seg         => '"RBS1"'
  );
  for rec in (
    select job from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_BROKEN'
  ) loop
	dbms_job.broken (rec.job, true);
  end loop;
end;
/
/*
 * Refs: 000003. RG_EMPTY_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_EMPTY"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_EMPTY'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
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
 * Refs: 000004. RG_LATE_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_LATE"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_LATE'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := '"SCOTT"."MV_V"';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('20250102000000','YYYYMMDDHH24MISS')
  ,  interval             => 'SYSDATE + 7'
  ,  implicit_destroy     => false
  ,  rollback_seg         => null
  );
end;
/
/*
 * Refs: 000005. RG_TWO_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"SCOTT"."RG_TWO"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'SCOTT'
    and rname = 'RG_TWO'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := '"SCOTT"."MV_A"';
  mviews(2) := '"SCOTT"."MV_B"';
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
