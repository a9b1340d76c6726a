grant EXECUTE on PK to HR with grant option;
noaudit all on PK;
audit execute on PK by session whenever successful;
audit execute on PK by session whenever not successful;
/*
The audit trails of the target actions.
2024-03-15 07:00:00, 30004, 1, EXECUTE PROCEDURE, PK, oracle, dbhost, SCOTT, 0, 
*/
grant SELECT on S1 to HR;
grant INSERT on T1 to HR;
grant SELECT on T1 to HR with grant option;
grant UPDATE on T1 to PUBLIC;
noaudit all on T1;
audit insert on T1 by access whenever successful;
audit insert on T1 by access whenever not successful;
audit select on T1 by session whenever successful;
audit update on T1 by session whenever not successful;
/*
The audit trails of the target actions.
2024-03-13 08:30:00, 30002, 1, INSERT, T1, oracle, , SCOTT, 1031, INSERT ANY TABLE
2024-03-14 09:00:00, 30001, 1, SELECT, T1, alice* / drop table T1; /*, ws1 ws2, SCOTT, 0, 
*/
noaudit all on T2;
audit references on T2 by session whenever successful;
-- audit create on T2 by session whenever successful;
-- audit create on T2 by session whenever not successful;
audit read on T2 by access whenever successful;
audit write on T2 by access whenever not successful;
