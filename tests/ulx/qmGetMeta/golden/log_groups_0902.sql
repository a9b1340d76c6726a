-- G_USER
, supplemental log group Mixed lg (A, Mixed b) always
-- G_NONE
-- G_USER
