-- drop table LONGT;
create table LONGT
(  ID                                   number(10)
,  C_LONG                               long
) ORGANIZATION EXTERNAL (
  TYPE ORACLE_LOADER 
  DEFAULT DIRECTORY EXT_DIR
  ACCESS PARAMETERS (
    RECORDS DELIMITED BY NEWLINE
    CHARACTERSET AL32UTF8 BYTEORDERMARK CHECK 
    BADFILE LONGT
    LOGFILE LONGT
    FIELDS TERMINATED BY ','
    MISSING FIELD VALUES ARE NULL
    (  ID                                   CHAR(11)
    ,  C_LONG                               VARCHARC(10, 100000)
    )
  ) LOCATION ('LONGT.dat')
);
