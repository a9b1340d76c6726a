/*
 * Plps: 000001. PKG_B
 */
create or replace package PKG_B is
  subtype t is number;
  y PKG_A.t2;
end;
/
show errors package PKG_B;
/*
 * Plps: 000002. PKG_RATES
 */
create or replace package PKG_RATES is
  function rate return number;
end;
/
show errors package PKG_RATES;
grant EXECUTE on PKG_RATES to HR;
/*
 * Plps: 000003. T_NAME
 */
create or replace type T_NAME as object (
  first varchar2(20),
  last varchar2(20));
/
show errors type T_NAME;
/*
 * Plps: 000004. F_TAX
 */
create or replace function F_TAX(a number) return number is
begin
  return a * PKG_RATES.rate;
end;
/
show errors function F_TAX;
noaudit all on F_TAX;
audit execute on F_TAX by session whenever successful;
audit execute on F_TAX by session whenever not successful;
/*
 * Plps: 000005. PKG_A
 */
create or replace package PKG_A is
  procedure go;
  x PKG_B.t;
end;
/
show errors package PKG_A;
/*
 * Plps: 000006. T_ADDR
 */
create or replace type T_ADDR as object (
  who T_NAME,
  city varchar2(30));
/
show errors type T_ADDR;
/*
 * Plps: 000007. P_AUDIT
 */
create or replace procedure P_AUDIT is
begin
  PKG_A.go;
end;
/
show errors procedure P_AUDIT;
/*
 * Plps: 000008. F_GONE
 */
-- No PL/SQL source codes.
-- the tables, views ... here
/*
 * Plss: 000001. F_LEAF
 */
create or replace function F_LEAF return number is begin return 1; end;
/
show errors function F_LEAF;
/*
 * Plss: 000002. F_VIEW
 */
create or replace function F_VIEW return number is begin return 2; end;
/
show errors function F_VIEW;
/*
 * Plss: 000003. PKG_UTIL
 */
create or replace package PKG_UTIL is
  procedure log(s varchar2);
end;
/
show errors package PKG_UTIL;
/*
 * Plss: 000004. PKG_Y
 */
create or replace package PKG_Y is
  b number;
end;
/
show errors package PKG_Y;
/*
 * Plss: 000005. P_NOSRC
 */
-- No PL/SQL source codes.
/*
 * Plss: 000006. P_SLASH
 */
create or replace procedure P_SLASH is
begin
  null;
end;
/
show errors procedure P_SLASH;
/*
 * Plss: 000007. PKG_C
 */
create or replace package PKG_C is
  z PKG_B.t;
end;
/
show errors package PKG_C;
/*
 * Plss: 000008. PKG_RATES_BODY
 */
create or replace package body PKG_RATES is

  function rate return number is
  begin


    PKG_UTIL.log('rate  asked');
    return 0.19;
  end;
end;
/
show errors package body PKG_RATES;
/*
 * Plss: 000009. PKG_X
 */
create or replace package PKG_X is
  a number := F_LEAF;
end;
/
show errors package PKG_X;
