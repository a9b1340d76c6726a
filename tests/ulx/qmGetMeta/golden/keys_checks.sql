drop table DEPT cascade constraints;
create table DEPT
( ...
, constraint PK_DEPT                          primary key 
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
, /* constraint SYS_C0011000 */ unique 
  ( LOC
  , DNAME
  ) not deferrable initially immediate disable novalidate
, constraint UK_DEPT_A                        unique 
  ( LOC
  ) not deferrable initially immediate disable novalidate
, constraint UK_DEPT_DNAME                    unique 
  ( DNAME
  ) not deferrable initially immediate disable novalidate
, constraint CK_DEPT_LOC                      check 
  ( LOC IN ('A  B', 'C')
  ) not deferrable initially immediate enable validate
, /* constraint SYS_C0011001 */ check 
  ( DEPTNO > 0
  ) not deferrable initially immediate enable validate
) ;
drop table IOT1;
create table IOT1
( ...
, constraint PK_IOT1                          primary key 
  ( ID
  ) not deferrable initially immediate validate
, constraint UK_IOT1_CODE                     unique 
  ( CODE
  ) not deferrable initially immediate disable novalidate
) ;
drop table ITEMS;
create table ITEMS
( ...
, constraint PK_ITEMS                         primary key 
  ( ID
  ) not deferrable initially immediate disable novalidate
, constraint CK_ITEMS_DEFER                   check 
  ( REF IS NULL OR QTY IS NOT NULL
  ) deferrable initially deferred enable validate
, constraint CK_ITEMS_LINES                   check 
  ( 
 QTY < 1000
 AND REF <> 'x  y'
  ) not deferrable initially immediate enable validate
, constraint CK_ITEMS_OFF                     check 
  ( QTY < 10
  ) not deferrable initially immediate disable novalidate
, constraint CK_ITEMS_QTY_REF                 check 
  ( QTY > 0 OR REF IS NOT NULL
  ) not deferrable initially immediate enable validate
) ;
drop table LONELY;
create table LONELY
( ...
) ;
