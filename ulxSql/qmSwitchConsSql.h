/*
** The PL/SQL blocks of consdisable and consenable. One block each switches
** the triggers and constraints of the source schema (:b_src_user) on the
** server, counts what it switched and reports the counts and the
** constraints that cannot be enabled through dbms_output.
**
** Kept apart from qmSwitchCons.cpp so the tests can check that a server
** answers exactly these texts. The enable block is a printf format ("%%type"
** is "%type"); the disable block is sent as it stands.
*/
#pragma once

namespace ulx {

// The local procedure of both blocks that runs one DDL text.
#define ULX_EXEC_STMT_PROC \
  "  procedure exec_stmt(p_text in varchar2) is\n" \
  "    l_cur integer;\n" \
  "    l_rows integer;\n" \
  "  begin\n" \
  "    l_cur := dbms_sql.open_cursor;\n" \
  "    begin\n" \
  "      dbms_sql.parse(l_cur, p_text, dbms_sql.native);\n" \
  "      l_rows := dbms_sql.execute(l_cur);\n" \
  "    exception when others then\n" \
  "      dbms_sql.close_cursor(l_cur);\n" \
  "      raise;\n" \
  "    end;\n" \
  "    dbms_sql.close_cursor(l_cur);\n" \
  "  end;\n"

// Order matters: foreign keys (c3) go before primary and unique keys (c4), since Oracle refuses to
// disable a key that an enabled foreign key still references. Constraints and their status come
// from the rows in APLDDT03, which this block never updates, while triggers come from the live
// dictionary. The t2.iot_type is null test leaves out index-organized tables, whose primary key
// cannot be disabled. A check whose text contains IS NOT NULL is skipped: for "C1" IS NOT NULL,
// instr gives 6, not 0. Nothing is caught here, so the first failing DDL ends the block before the
// counts print, yet earlier switches stay, because DDL commits.
inline constexpr const char kszConsDisableBlock[] =
    "declare\n"
    "  n_trg number := 0;\n"
    "  n_chk number := 0;\n"
    "  n_ref number := 0;\n"
    "  n_key number := 0;\n"
    "  cursor c1 is select trigger_name from all_triggers where owner = :b_src_user and status = 'ENABLED' ;\n"
    "  cursor c2 is select table_name, constraint_name, search_condition from APLDDT03 where owner = :b_src_user "
    "and constraint_type = 'C' and status = 'ENABLED' ;\n"
    "  cursor c3 is select table_name, constraint_name, r_constraint_name from APLDDT03 where owner = :b_src_user "
    "and constraint_type = 'R' and status = 'ENABLED' ;\n"
    "  cursor c4 is select t1.table_name, t1.constraint_name from APLDDT03 t1 , all_tables t2 where t1.owner = "
    ":b_src_user and t1.constraint_type in ('P','U') and t1.status = 'ENABLED' and t2.owner = t1.owner and "
    "t2.table_name = t1.table_name and t2.iot_type is null ;\n"
    ULX_EXEC_STMT_PROC
    "begin\n"
    "  for r in c1 loop\n"
    "    exec_stmt('alter trigger \"' || :b_src_user || '\".\"' || r.trigger_name || '\" disable');\n"
    "    n_trg := n_trg + 1;\n"
    "  end loop;\n"
    "  for r in c2 loop\n"
    "    if instr(r.search_condition, 'IS NOT NULL') = 0 then\n"
    "      exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" disable constraint \"' || "
    "r.constraint_name || '\"');\n"
    "      n_chk := n_chk + 1;\n"
    "    end if;\n"
    "  end loop;\n"
    "  for r in c3 loop\n"
    "    exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" disable constraint \"' || "
    "r.constraint_name || '\"');\n"
    "    n_ref := n_ref + 1;\n"
    "  end loop;\n"
    "  for r in c4 loop\n"
    "    exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" disable constraint \"' || "
    "r.constraint_name || '\"');\n"
    "    n_key := n_key + 1;\n"
    "  end loop;\n"
    "  dbms_output.put_line(to_char(n_trg,'999,999') || ' 個のデータベーストリガーを無効化しました。');\n"
    "  dbms_output.put_line(to_char(n_chk,'999,999') || ' 個の検査制約を無効化しました。');\n"
    "  dbms_output.put_line(to_char(n_ref,'999,999') || ' 個の参照制約を無効化しました。');\n"
    "  dbms_output.put_line(to_char(n_key,'999,999') || ' 個の主キー／一意性制約を無効化しました。');\n"
    "end;\n";

// Runs in the reverse direction: keys come first because a foreign key can only be enabled against
// an enabled key, and triggers come last. Old rows of the schema are deleted from exceptions
// first, so what the enable statements log there belongs to this run. Data that breaks a
// constraint gives a warning and the loop goes on without counting it; any other error is raised
// again and ends the block. In the warning, to_char(-2437,'fm00000') yields -02437, which prints
// as (ORA-02437). For a foreign key, the referenced table and key type are looked up in APLDDT03
// under the same owner. A literal percent sign added here must be doubled.
inline constexpr const char kszConsEnableBlockFmt[] =
    "declare\n"
    "  n_key number := 0;\n"
    "  n_ref number := 0;\n"
    "  n_chk number := 0;\n"
    "  n_trg number := 0;\n"
    "  l_r_table APLDDT03.table_name%%type;\n"
    "  l_r_type APLDDT03.constraint_type%%type;\n"
    "  cursor c1 is select t1.table_name, t1.constraint_name from APLDDT03 t1 , all_tables t2 where t1.owner = "
    ":b_src_user and t1.constraint_type in ('P','U') and t1.status = 'DISABLED' and t2.owner = t1.owner and "
    "t2.table_name = t1.table_name and t2.iot_type is null ;\n"
    "  cursor c2 is select table_name, constraint_name, r_constraint_name from APLDDT03 where owner = :b_src_user "
    "and constraint_type = 'R' and status = 'DISABLED' ;\n"
    "  cursor c3 is select table_name, constraint_name, search_condition from APLDDT03 where owner = :b_src_user "
    "and constraint_type = 'C' and status = 'DISABLED' ;\n"
    "  cursor c4 is select trigger_name from all_triggers where owner = :b_src_user and status = 'DISABLED' ;\n"
    ULX_EXEC_STMT_PROC
    "begin\n"
    "  delete from exceptions where owner = :b_src_user;\n"
    "  for r in c1 loop\n"
    "    begin\n"
    "      exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" enable constraint \"' || "
    "r.constraint_name || '\" exceptions into exceptions');\n"
    "      n_key := n_key + 1;\n"
    "    exception when others then\n"
    "      if sqlcode = -2437 then\n"
    "        dbms_output.put_line('Warning - 有効化できません。' || '(ORA' || to_char(sqlcode,'fm00000') || ') ' "
    "|| r.constraint_name);\n"
    "      else\n"
    "        raise;\n"
    "      end if;\n"
    "    end;\n"
    "  end loop;\n"
    "  for r in c2 loop\n"
    "    begin\n"
    "      exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" enable constraint \"' || "
    "r.constraint_name || '\" exceptions into exceptions');\n"
    "      n_ref := n_ref + 1;\n"
    "    exception when others then\n"
    "      if sqlcode in (-2298, -2270) then\n"
    "        select table_name, constraint_type into l_r_table, l_r_type from APLDDT03 where owner = :b_src_user "
    "and constraint_name = r.r_constraint_name;\n"
    "        dbms_output.put_line('Warning - 有効化できません。' || '(ORA' || to_char(sqlcode,'fm00000') || ') ' "
    "|| r.constraint_name || ' : ' || l_r_table || ' : ' || r.r_constraint_name || ' : ' || l_r_type);\n"
    "      else\n"
    "        raise;\n"
    "      end if;\n"
    "    end;\n"
    "  end loop;\n"
    "  for r in c3 loop\n"
    "    if instr(r.search_condition, 'IS NOT NULL') = 0 then\n"
    "      begin\n"
    "        exec_stmt('alter table \"' || :b_src_user || '\".\"' || r.table_name || '\" enable constraint \"' || "
    "r.constraint_name || '\" exceptions into exceptions');\n"
    "        n_chk := n_chk + 1;\n"
    "      exception when others then\n"
    "        if sqlcode = -2293 then\n"
    "          dbms_output.put_line('Warning - 有効化できません。' || '(ORA' || to_char(sqlcode,'fm00000') || ') ' "
    "|| r.constraint_name || '検査内容：' || r.search_condition);\n"
    "        else\n"
    "          raise;\n"
    "        end if;\n"
    "      end;\n"
    "    end if;\n"
    "  end loop;\n"
    "  for r in c4 loop\n"
    "    exec_stmt('alter trigger \"' || :b_src_user || '\".\"' || r.trigger_name || '\" enable');\n"
    "    n_trg := n_trg + 1;\n"
    "  end loop;\n"
    "  dbms_output.put_line(to_char(n_key,'999,999') || ' 個の主キー／一意性制約を有効化しました。');\n"
    "  dbms_output.put_line(to_char(n_ref,'999,999') || ' 個の参照制約を有効化しました。');\n"
    "  dbms_output.put_line(to_char(n_chk,'999,999') || ' 個の検査制約を有効化しました。');\n"
    "  dbms_output.put_line(to_char(n_trg,'999,999') || ' 個のデータベーストリガーを有効化しました。');\n"
    "end;\n";

}  // namespace ulx
