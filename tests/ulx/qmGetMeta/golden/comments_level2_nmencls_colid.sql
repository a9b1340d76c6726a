-- T_C
comment on table "T_C" is 'Orders of ''big'' customers';
/* 0001 */ comment on column "T_C"."Z_FIRST" is 'the key';
/* 0002 */ comment on column "T_C"."A_SECOND" is 'line one
line two';
/* 0003 */ comment on column "T_C"."M_THIRD" is 'it''s a date';
/* 0004 */ comment on column "T_C"."NO_COMMENT" is '';
-- T_NONE
comment on table "T_NONE" is '';
/* 0001 */ comment on column "T_NONE"."ID" is '';
-- T_C
-- T_NONE
