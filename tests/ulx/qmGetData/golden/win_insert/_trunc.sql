spool _trunc.log
timing start
@@_conn
begin
  dbms_output.enable (1000000);
-- Truncating storage what used for additional extents.
  dbms_output.put_line ('truncate table "DEPT" drop storage');
  dbms_output.put_line ('truncate table "LONGTAB" drop storage');
-- Moving initial extent to the tablespace ahead.
  dbms_output.put_line ('alter table "DEPT" move');
  dbms_output.put_line ('alter table "LONGTAB" move');
end;
/
declare
  l$lines dbms_output.chararr;
  l$numlines integer := 100000;
  cursor c$quotas is select tablespace_name, blocks from user_ts_quotas;
  type t$quotas is table of c$quotas%rowtype index by binary_integer;
  l$quotas t$quotas;
  l$stmt varchar2(64);
  -- 権限が不足しています。
  insufficient_privilege exception;
  pragma exception_init(insufficient_privilege, -1031);
  -- LONGデータ型は使用できません。
  long_data_type_used exception;
  pragma exception_init(long_data_type_used, -997);
begin
  -- 切り捨て前のブロック割当量を記憶する
  open c$quotas;
  fetch c$quotas bulk collect into l$quotas;
  close c$quotas;
  -- 表の切捨ての実行
  dbms_output.get_lines (l$lines, l$numlines);
  for i in 1 .. l$numlines loop
    begin
      dbms_application_info.set_client_info (l$lines (i));
      dbms_utility.exec_ddl_statement (l$lines (i));
    exception
      -- LONG 型を含んでいると不可能な操作はスキップ
      when long_data_type_used then null;
    end;
  end loop;
  -- 追加エクステントの開放によって未使用
  -- ブロックが増えた表領域のみコアレスする
  for r in (select tablespace_name, blocks from user_ts_quotas) loop
    for j in 1 .. l$quotas.count loop
      if r.tablespace_name = l$quotas (j).tablespace_name and r.blocks < l$quotas (j).blocks then
        begin
          l$stmt := 'alter tablespace "' || r.tablespace_name || '" coalesce';
          dbms_application_info.set_client_info (l$stmt);
          dbms_utility.exec_ddl_statement (l$stmt);
        exception
          -- ALTER TABLESPACE システム権限が必要
          -- 権限がなければコアレスが出来ない
          when insufficient_privilege then null;
        end;
      end if;
    end loop;
  end loop;
  dbms_output.disable;
end;
/
timing stop
spool off
exit
