set linesize 250 pagesize 200 verify off feedback off trimspool on tab off echo on sqlprompt '' termout on
whenever oserror exit failure
whenever sqlerror exit sql.sqlcode
connect scott/tiger@dst
whenever sqlerror continue
alter session set current_schema = SCOTT;
