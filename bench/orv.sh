#!/usr/bin/env bash
# orv against its peers, in one run over the same work: 2,000 jobs of
# "true" (per-job overhead) and 200 jobs that each print 1 MB (output
# collection), eight at a time, with "xargs -P 8 -n 1" and GNU parallel
# ("-j 8"). Prints each wall time beside its peers and the ratios.
# QM_BUILD names the build directory (scripts/bench sets it).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
ORV=${QM_BUILD:-$ROOT/build/release}/orv/orv
if [ ! -x "$ORV" ]; then
  echo "orv not built: $ORV" >&2
  exit 1
fi
if ! command -v parallel >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q parallel >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null && apt-get install -y -q parallel >/dev/null; }
  else
    echo "GNU parallel is missing (run as root to install it)" >&2
    exit 1
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall seconds of one command (its output to the named file).
wall() {
  local out=$1 t0 t1
  shift
  t0=$EPOCHREALTIME
  "$@" >"$out" 2>&1
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

report() {  # name jobs orv xargs parallel
  awk -v n="$1" -v j="$2" -v o="$3" -v x="$4" -v p="$5" 'BEGIN {
    printf "%-22s orv %8.3f s  xargs %8.3f s  parallel %8.3f s\n", n, o, x, p
    printf "%-22s per job: orv %.3f ms  xargs %.3f ms  parallel %.3f ms\n", "", o / j * 1000, x / j * 1000, p / j * 1000
    printf "%-22s ratio orv/xargs %.2f  orv/parallel %.2f\n", "", o / x, o / p }'
}

# 1. 2,000 jobs of "true".
lines() { awk -v n="$1" -v t="$2" 'BEGIN { for (i = 0; i < n; ++i) print t }'; }
lines 2000 true >true.cmd
lines 2000 x >items.txt
o=$(wall orv1.out "$ORV" /pa 8 /m true /cso orv1.log true.cmd)
grep -q "Completed successfully." orv1.out || { cat orv1.out; exit 1; }
x=$(wall xargs1.out xargs -P 8 -n 1 true <items.txt)
p=$(wall par1.out parallel --will-cite -j 8 -n 1 true <items.txt)
report "2000 x true" 2000 "$o" "$x" "$p"

# 2. 200 jobs that each print 1 MB (collected into one log or stream).
awk 'BEGIN { for (i = 0; i < 16384; ++i) printf "%063d\n", i }' >mb.txt
lines 200 "cat mb.txt" >cat.cmd
lines 200 mb.txt >files.txt
o=$(wall orv2.out "$ORV" /pa 8 /m cat /cso orv2.log cat.cmd)
grep -q "Completed successfully." orv2.out || { cat orv2.out; exit 1; }
x=$(wall xargs2.out xargs -P 8 -n 1 cat <files.txt)
p=$(wall par2.out parallel --will-cite -j 8 cat <files.txt)
[ "$(stat -c %s orv2.log)" -gt 209715200 ] || { echo "orv's log is short" >&2; exit 1; }
report "200 x 1 MB output" 200 "$o" "$x" "$p"
