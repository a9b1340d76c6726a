-- drop table EXTT;
create table EXTT
(  ID                                   number(10)
,  C_VC                                 varchar2(20)
,  C_CH                                 char(5)
,  C_NUM                                number(10,2)
,  C_NEG                                number(7,-2)
,  C_PLAIN                              number
,  C_FLOAT                              float(126)
,  C_DATE                               date
,  C_TS                                 timestamp(6)
,  C_RAW                                raw(8)
,  C_BF                                 binary_float
,  C_BD                                 binary_double
,  C_IYM                                interval year(3) to month
,  C_IDS                                interval day(2) to second(3)
) ORGANIZATION EXTERNAL (
  TYPE ORACLE_LOADER 
  DEFAULT DIRECTORY EXT_DIR
  ACCESS PARAMETERS (
    RECORDS DELIMITED BY NEWLINE
    CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK 
    BADFILE EXTT
    LOGFILE EXTT
    FIELDS
    (  ID                                   POSITION(  1: 11) CHAR
    ,  C_VC                                 POSITION( 12: 31) CHAR
    ,  C_CH                                 POSITION( 32: 36) CHAR PRESERVE BLANKS NULLIF C_CH=BLANKS
    ,  C_NUM                                POSITION( 37: 48) CHAR
    ,  C_NEG                                POSITION( 49: 58) CHAR
    ,  C_PLAIN                              POSITION( 59:104) CHAR
    ,  C_FLOAT                              POSITION(105:149) CHAR
    ,  C_DATE                               POSITION(150:163) DATE "YYYYMMDDHH24MISS" NULLIF C_DATE=BLANKS
    ,  C_TS                                 POSITION(164:187) CHAR(24) DATE_FORMAT TIMESTAMP MASK "YYYYMMDDHH24MISSXFF" NULLIF C_TS=BLANKS
    ,  C_RAW                                POSITION(188:203) CHAR
    ,  C_BF                                 POSITION(204:218) CHAR
    ,  C_BD                                 POSITION(219:242) CHAR
    ,  C_IYM                                POSITION(243:249) CHAR(7) DATE_FORMAT INTERVAL YEAR TO MONTH NULLIF C_IYM=BLANKS
    ,  C_IDS                                POSITION(250:265) CHAR(16) DATE_FORMAT INTERVAL DAY TO SECOND NULLIF C_IDS=BLANKS
    )
  ) LOCATION ('EXTT.dat')
);
