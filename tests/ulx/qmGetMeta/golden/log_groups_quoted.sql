-- G_ORD
, supplemental log data (all, primary key) columns
, supplemental log group "LG_COND" ("C")
, supplemental log group "LG_ORD" ("B", "A") always
-- G_USER
, supplemental log group "Mixed lg" ("A", "Mixed b" no log) always
-- G_NONE
