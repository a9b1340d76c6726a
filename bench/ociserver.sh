#!/usr/bin/env bash
# The stand-in client library against SQLite itself: a 1,000,000-row,
# 10-column table read by stepping the query with SQLite's C API and through
# the call interface in arrays of 500 rows, in the same run, then by 8
# sessions at once. Prints the rates and their ratios (goals: at least 0.8
# of SQLite's rate; 8 sessions at least 5 times one session's rate). A third
# argument mmap=<bytes> has both read the file through a memory map.
set -euo pipefail
: "${QM_BUILD:?QM_BUILD names the release build directory}"
exec "$QM_BUILD/ociserver/ociserver-bench" "${1:-1000000}" "${2:-8}" "${@:3}"
