// Speed of the SQL formatter: a generated PL/SQL package body of more than
// 1 MB (procedures with parameter lists, queries with joins and subqueries,
// IF, LOOP, CASE, exception handlers, comments, literals and UTF-8 text) on
// one line, formatted with the statement call's style and with the getmeta
// style. Reported in MB/s of input (1 MB = 10^6 bytes); no peer to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qmLibs/rcFmtStmt.h"

namespace {

std::string sUnit(int k) {
  std::string n = std::to_string(k);
  return "procedure proc_" + n +
         "(p_id in number, p_name in varchar2, p_flag in char default 'N') is "
         "v_count number := 0; v_text varchar2(200); "
         "cursor c_" + n + " is select a.id, a.name, b.value from tab_a a inner join tab_b b "
         "on a.id = b.a_id where a.status = 'OPEN' and b.value between 1 and 100; "
         "begin "
         "/* 処理 " + n + ": 件数を数える */ "
         "select count(*) into v_count from tab_a where id = p_id and name like p_name || '%' "
         "and exists (select 1 from tab_c c where c.id = tab_a.id and c.flag = p_flag); "
         "if v_count > 0 then v_text := case when v_count = 1 then 'one' when v_count < 10 "
         "then 'few' else 'many' end; elsif v_count = 0 then v_text := 'none -- really'; "
         "else v_text := null; end if; "
         "for r in c_" + n + " loop "
         "update tab_b set value = value + 1, changed = sysdate where a_id = r.id and value < 1e+6; "
         "insert into tab_log (id, name, value, text, created) values (r.id, r.name, r.value, "
         "'日本語のテキスト', sysdate); "
         "end loop; "
         "exception when no_data_found then null; when others then "
         "raise_application_error(-20001, 'proc_" + n + " failed: ' || sqlerrm); "
         "end proc_" + n + "; ";
}

const std::string& sPackageBody() {
  static const std::string s = [] {
    std::string t = "create or replace package body bench_pkg is ";
    for (int k = 0; t.size() < 1100000; k++) t += sUnit(k);
    t += "end bench_pkg;";
    return t;
  }();
  return s;
}

void vFormat(benchmark::State& state, const char* szIndent, int32_t iMaxWidth) {
  const std::string& sIn = sPackageBody();
  FILE* fpNull = fopen("/dev/null", "w");
  FILE* fpOld = gOut;
  gOut = fpNull;  // a failure's message would not be part of the figure
  tStmtStyle rStyle{};
  strcpy(rStyle.szIndent, szIndent);
  rStyle.iMaxCommas = 14;
  rStyle.iMaxWidth = iMaxWidth;
  int64_t iOut = 0;
  for (auto _ : state) {
    char* szOut = nullptr;
    if (rcFmtStmt(sIn.c_str(), &szOut, &rStyle) != kRcOk) {
      state.SkipWithError("the formatter refused the package body");
      break;
    }
    iOut = rStyle.iDstLen;
    benchmark::DoNotOptimize(szOut);
    free(szOut);
  }
  gOut = fpOld;
  fclose(fpNull);
  state.counters["in_MB"] = static_cast<double>(sIn.size()) / 1e6;
  state.counters["out_MB"] = static_cast<double>(iOut) / 1e6;
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(sIn.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FmtStmtStyle(benchmark::State& state) { vFormat(state, "  ", 50); }
void BM_FmtGetmetaStyle(benchmark::State& state) { vFormat(state, "\t", 120); }

BENCHMARK(BM_FmtStmtStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FmtGetmetaStyle)->Unit(benchmark::kMillisecond);

}  // namespace
