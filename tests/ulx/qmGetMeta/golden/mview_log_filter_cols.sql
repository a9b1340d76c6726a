-- M_ORD
( A
, B
, Mixed c
) 
-- M_KEY2
( V
) 
-- M_NOPK
( X
, Y
) 
-- M_NOFILTER

-- M_ORD

