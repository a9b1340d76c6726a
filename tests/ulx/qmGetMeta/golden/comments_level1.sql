-- T_C
comment on table T_C is 'Orders of ''big'' customers';
comment on column T_C.Z_FIRST is 'the key';
comment on column T_C.A_SECOND is 'line one
line two';
comment on column T_C.M_THIRD is 'it''s a date';
-- T_NONE
-- T_C
-- T_NONE
