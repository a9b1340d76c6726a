set echo off;
accept PWD_002 char default 'ALICE' prompt -
  'Imput a password for connecting with "ALICE" to the "REMOTE_A".  [ALICE] : ' hide 
accept PWD_003 char default 'BOB' prompt -
  'Imput a password for connecting with "BOB" to the "REMOTE_B".  [BOB] : ' hide 
set echo on;
/*
 * Dlns: 000001. BARE
 */
drop database link BARE;
create database link BARE
;
/*
 * Dlns: 000002. REMOTE_A
 */
drop database link REMOTE_A;
create database link REMOTE_A
connect to "ALICE" identified by "&PWD_002"
using 'o''brien.example.com'
;
/*
 * Dlns: 000003. REMOTE_B
 */
drop database link REMOTE_B;
create database link REMOTE_B
connect to "BOB" identified by "&PWD_003"
using 'hostb'
;
/*
 * Dlns: 000004. REMOTE_C
 */
drop database link REMOTE_C;
create database link REMOTE_C
connect to CURRENT_USER
using '(DESCRIPTION=
  (ADDRESS=(PROTOCOL=TCP)(HOST=c)(PORT=1521))

  (CONNECT_DATA=(SID=C)))'
;
