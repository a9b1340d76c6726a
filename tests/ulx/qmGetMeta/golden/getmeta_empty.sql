set feedback off linesize 250 trimspool on tab off echo on verify off;
set concat off define on pagesize 1000;
set sqlblanklines on;
column ERROR format a80
spool meta.log;
/*
 * Date and time                   = <masked>
 * Global_name                     = TESTDB.EXAMPLE                                                  
 * Release identifier              = 1101000700
 * Target schema                   = SCOTT                         
 * Produced by                     = SCOTT                         
 * Number of db links       (Dlns) =             0
 * Number of sequences      (Seqs) =             0
 * Number of named PL/SQLs  (Plps) =             0
 * Number of clusters       (Clus) =             0
 * Number of all tables     (Tabs) =             0
 * Number of snapshots      (Snps) =             0
 * Number of child tables   (Chds) =             0
 * Number of refresh groups (Refs) =             0
 * Number of views          (View) =             0
 * Number of named PL/SQLs  (Plss) =             0
 * Number of synonyms       (Syns) =             0
 * Number of job queues     (Jobs) =             0
 *
 * This script file was described by <masked>
 * <masked>
 *
 */
timing start;
set define off;
timing stop;
spool off;
exit;
