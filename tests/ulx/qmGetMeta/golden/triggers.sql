-- T_ORD
create or replace trigger co
before delete on t_ord
for each row
begin null; end;
/
show errors trigger CO;
create or replace trigger TRG_BI
before insert on T_ORD
for each row
begin
    :new.id := 1;

    -- blanks  inside   stay
  end;
/
show errors trigger TRG_BI;
create or replace trigger TRG_OFF
after update on T_ORD
for each row
begin null; end;
/
show errors trigger TRG_OFF;
alter trigger TRG_OFF disable;
create or replace trigger "TRG_Q"
after insert on t_ord
begin null; end;
/
show errors trigger TRG_Q;
create or replace trigger TRG_WHEN
before insert on T_ORD
for each row
when (new.qty > 0)
begin
  :new.qty := :new.qty * 2;
end;
/
show errors trigger TRG_WHEN;
-- T_PLAIN
-- V_ORD
create or replace trigger TRG_V
instead of insert on V_ORD
for each row
begin null; end;
/
show errors trigger TRG_V;
-- T_ORD
-- V_ORD
