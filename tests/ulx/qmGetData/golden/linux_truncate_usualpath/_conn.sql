set linesize 250 pagesize 200 verify off feedback off trimspool on tab off echo on sqlprompt '' termout on
whenever oserror exit failure
whenever sqlerror exit sql.sqlcode
set echo off
connect scott/tiger@dst
set echo on
whenever sqlerror continue
