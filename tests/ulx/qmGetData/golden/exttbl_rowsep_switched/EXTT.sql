-- drop table "EXTT";
create table "EXTT"
(  "ID"                                 number(10)
,  "C_VC"                               varchar2(20)
,  "C_CH"                               char(5)
,  "C_NUM"                              number(10,2)
,  "C_NEG"                              number(7,-2)
,  "C_PLAIN"                            number
,  "C_FLOAT"                            float(126)
,  "C_DATE"                             date
,  "C_TS"                               timestamp(6)
,  "C_RAW"                              raw(8)
,  "C_BF"                               binary_float
,  "C_BD"                               binary_double
,  "C_IYM"                              interval year(3) to month
,  "C_IDS"                              interval day(2) to second(3)
) ORGANIZATION EXTERNAL (
  TYPE ORACLE_LOADER 
  DEFAULT DIRECTORY "EXT_DIR"
  ACCESS PARAMETERS (
    RECORDS DELIMITED BY X'7C0A'
    CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK 
    BADFILE "EXTT"
    LOGFILE "EXTT"
    FIELDS TERMINATED BY ','
    MISSING FIELD VALUES ARE NULL
    (  "ID"                                 CHAR(11)
    ,  "C_VC"                               CHAR(20) ENCLOSED BY '"'
    ,  "C_CH"                               CHAR(5) ENCLOSED BY '"'
    ,  "C_NUM"                              CHAR(12)
    ,  "C_NEG"                              CHAR(10)
    ,  "C_PLAIN"                            CHAR(46)
    ,  "C_FLOAT"                            CHAR(45)
    ,  "C_DATE"                             DATE(14) "YYYYMMDDHH24MISS" ENCLOSED BY '"'
    ,  "C_TS"                               CHAR(24) ENCLOSED BY '"' DATE_FORMAT TIMESTAMP MASK "YYYYMMDDHH24MISSXFF"
    ,  "C_RAW"                              CHAR(16) ENCLOSED BY '"'
    ,  "C_BF"                               CHAR(15)
    ,  "C_BD"                               CHAR(24)
    ,  "C_IYM"                              CHAR(9) ENCLOSED BY '"' DATE_FORMAT INTERVAL YEAR TO MONTH
    ,  "C_IDS"                              CHAR(18) ENCLOSED BY '"' DATE_FORMAT INTERVAL DAY TO SECOND
    )
  ) LOCATION
  (  'EXTT_000001.dat'
  ,  'EXTT_000002.dat'
  ,  'EXTT_000003.dat'
  ,  'EXTT_000004.dat'
  ,  'EXTT_000005.dat'
  ,  'EXTT_000006.dat'
  ,  'EXTT_000007.dat'
  ,  'EXTT_000008.dat'
  )
);
