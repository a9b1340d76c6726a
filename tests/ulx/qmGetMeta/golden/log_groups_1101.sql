-- G_ORD
, supplemental log data (all, primary key) columns
, supplemental log group LG_COND (C)
, supplemental log group LG_ORD (B, A) always
-- G_USER
, supplemental log group Mixed lg (A, Mixed b no log) always
-- G_UNKNOWN
, supplemental log data (unique index, foreign key) columns
-- G_ONLY_UNKNOWN
-- G_NONE
-- G_ORD
