/*
** Handler of the session-statistics block: ulx reads ten counters of its own
** session (V$MYSTAT by V$STATNAME) into ten OUT binds right after each logon
** and again before the session ends, and sums the growth over the run.
**
** The stand-in has no server statistics, so it derives the counters from
** what the session did: its executes (this block's own execute included) and
** its fetch calls. They only grow, like the real ones, and a test can work
** out what a session added:
**   CPU used by this session   5 x executes      parse time cpu   1 x executes
**   recursive cpu usage        2 x executes      recursive calls  3 x executes
**   SQL*Net roundtrips         executes + fetches
**   db block gets              4 x executes      consistent gets  10 x fetches
**   physical reads             fetches           redo entries     executes
**   redo size                  512 x executes (bytes)
** A fixture without the grants is the caller's business: the block itself
** always answers.
*/
#include "ociserver/osHandlers.h"

namespace os {

OS_HANDLER(kSesStats,
           "declare cursor c1 is select nam.name, stt.value from v$mystat stt , v$statname nam "
           "where stt.statistic# = nam.statistic# and nam.name in ( 'CPU used by this session' , "
           "'SQL*Net roundtrips to/from client' , 'consistent gets' , 'db block gets' , "
           "'physical reads' , 'parse time cpu' , 'recursive calls' , 'recursive cpu usage' , "
           "'redo entries' , 'redo size' ) order by 1 ; type t$stat_arr is table of c1%rowtype "
           "index by binary_integer; l$stat_arr t$stat_arr; begin for r1 in c1 loop l$stat_arr "
           "(c1%rowcount) := r1; end loop; :b_cpu_used        := l$stat_arr (1).value; "
           ":b_roundtrips      := l$stat_arr (2).value; :b_consistent_gets := l$stat_arr (3).value; "
           ":b_db_block_gets   := l$stat_arr (4).value; :b_parse_time      := l$stat_arr (5).value; "
           ":b_physical_reads  := l$stat_arr (6).value; :b_recursive_calls := l$stat_arr (7).value; "
           ":b_recursive_cpu   := l$stat_arr (8).value; :b_redo_entries    := l$stat_arr (9).value; "
           ":b_redo_size       := l$stat_arr (10).value; end; ") {
  const double e = static_cast<double>(call.ses->iExecutes);
  const double f = static_cast<double>(call.ses->iFetches);
  call.out(":b_cpu_used", Value::ofReal(5 * e));
  call.out(":b_parse_time", Value::ofReal(1 * e));
  call.out(":b_recursive_cpu", Value::ofReal(2 * e));
  call.out(":b_roundtrips", Value::ofReal(e + f));
  call.out(":b_recursive_calls", Value::ofReal(3 * e));
  call.out(":b_db_block_gets", Value::ofReal(4 * e));
  call.out(":b_consistent_gets", Value::ofReal(10 * f));
  call.out(":b_physical_reads", Value::ofReal(f));
  call.out(":b_redo_entries", Value::ofReal(e));
  call.out(":b_redo_size", Value::ofReal(512 * e));
}

}  // namespace os
