/*
 * View: 000001. V_BLANK
 */
create or replace force view V_BLANK
( ID
, AB
) as
select ID,  'A  B' as AB

  from T_BASE


  where ID > 0
;
show errors view V_BLANK;
noaudit all on V_BLANK;
audit select on V_BLANK by access whenever successful;
audit select on V_BLANK by access whenever not successful;
/*
 * View: 000002. V_ONE
 */
create or replace force view V_ONE
( ID
, NAME
) as
select ID, NAME from T_BASE where ID > 0
;
show errors view V_ONE;
comment on table V_ONE is 'names of T_BASE';
comment on column V_ONE.ID is 'the key';
create or replace trigger TRG_V_ONE
instead of insert on V_ONE
for each row
begin
  null;
end;
/
show errors trigger TRG_V_ONE;
grant SELECT on V_ONE to HR;
