set linesize 250 pagesize 200 verify off feedback off trimspool on tab off echo on sqlprompt '' termout on
whenever oserror exit failure
whenever sqlerror exit sql.sqlcode
accept credential hide prompt 'Imput the connect string. [name/pwd@dbalias]: '
connect &credential
whenever sqlerror continue
