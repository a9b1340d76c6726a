-- T_C
comment on table T_C is 'Orders of ''big'' customers';
comment on column T_C.Z_FIRST is 'the key';
comment on column T_C.A_SECOND is 'line one
line two';
comment on column T_C.M_THIRD is 'it''s a date';
comment on column T_C.NO_COMMENT is '';
-- T_NONE
comment on table T_NONE is '';
comment on column T_NONE.ID is '';
-- T_C
-- T_NONE
