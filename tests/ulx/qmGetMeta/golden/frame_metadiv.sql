/*
 * Test: 000001. A B/C
 */
@@A_B_C.sql;
/*
 * Test: 000002. Mixed Case
 */
@@Mixed_Case.sql;
/*
 * Test: 000003. T
 */
@@T.sql;
/*
 * Test: 000004. T_FK
 */
@@T_FK.sql;
