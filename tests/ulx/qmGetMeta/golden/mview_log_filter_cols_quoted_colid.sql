-- M_ORD
( /* 0003 */ "A"
, /* 0002 */ "B"
, /* 0004 */ "Mixed c"
) 
-- M_KEY2
( /* 0003 */ "V"
) 
-- M_NOPK
( /* 0001 */ "X"
, /* 0002 */ "Y"
) 
-- M_NOFILTER

-- M_ORD

