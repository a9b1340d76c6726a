# Writes the CTest entries of one test program, run (cmake -P) after the
# program is linked: tests/CMakeLists.txt (qm_add_test_program) calls it.
#
# The program lists its test cases (--gtest_list_tests); by default each
# GoogleTest suite becomes one entry that runs the suite's cases in one
# process ("ulx:Cases/ExpEdge.*"): starting a test program (the sanitizers'
# runtime above all) costs far more than most cases, so a process per case
# doubled what the sanitizer passes spent. The cases that match a pattern of
# NO_TSAN become entries of their own ("platform:PfProcess.NiceValue", or
# one for the suite when it has no other case), labelled no_tsan as well,
# and their suite's entry leaves them out. With
# EACH_CASE on, every case is an entry of its own (one case, one process).
#
# Inputs (-D): PROGRAM, CTEST_FILE (written), FOLDER (the label and the
# entries' prefix), WORKDIR, ENV (one NAME=value or empty), NO_TSAN
# (patterns joined by ":", "*" and "?" as wildcards), EACH_CASE (ON/OFF),
# TIMEOUT (seconds the listing may take), COSTS (tests/qmTestCosts.txt) and
# PASS (its column: plain, asan or tsan).
#
# An entry whose cases were skipped, none failing, is reported as skipped:
# the program then ends its output with the line that
# SKIP_REGULAR_EXPRESSION matches (tests/common/qmTestMain.cpp, whose
# kSkippedLine is the same text).

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc
                TIMEOUT ${TIMEOUT})
if(NOT rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# The patterns as regular expressions, matched against "Suite.Case".
set(no_tsan_res)
if(NO_TSAN)
  string(REPLACE ":" ";" patterns "${NO_TSAN}")
  foreach(p IN LISTS patterns)
    string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" re "${p}")
    string(REPLACE "*" ".*" re "${re}")
    string(REPLACE "?" "." re "${re}")
    list(APPEND no_tsan_res "^${re}$")
  endforeach()
endif()

# Suites in the order listed; per suite the cases run together and those
# left to entries of their own. A line "Suite." (or "Inst/Suite/0.  # ...")
# opens a suite, an indented line names a case ("Case/2  # GetParam() = ..").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(n_${suite} 0)
      set(alone_${suite})
    endif()
  elseif(suite AND line MATCHES "^  ([^ #]+)")
    set(case "${CMAKE_MATCH_1}")
    if(case MATCHES "^DISABLED_")
      continue()
    endif()
    math(EXPR n_${suite} "${n_${suite}} + 1")
    set(kept_alone OFF)
    foreach(re IN LISTS no_tsan_res)
      if("${suite}.${case}" MATCHES "${re}")
        set(kept_alone ON)
      endif()
    endforeach()
    if(kept_alone)
      list(APPEND alone_${suite} "${suite}.${case}")
    elseif(EACH_CASE)
      list(APPEND each_${suite} "${suite}.${case}")
    endif()
  endif()
endforeach()

# The measured cost of this folder's costly entries in this pass (seconds),
# by entry name: CTest starts the longest first in a tree without times of
# an earlier run. Other entries are taken to cost a tenth of a second per
# case.
set(column 1)
if(PASS STREQUAL "asan")
  set(column 2)
elseif(PASS STREQUAL "tsan")
  set(column 3)
endif()
set(cost_names)
set(cost_secs)
if(COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines REGEX "^${FOLDER}:")
  foreach(line IN LISTS cost_lines)
    string(REGEX REPLACE " +" ";" fields "${line}")
    list(LENGTH fields n)
    if(n EQUAL 4)
      list(GET fields 0 name)
      list(GET fields ${column} secs)
      list(APPEND cost_names "${name}")
      list(APPEND cost_secs ${secs})
    endif()
  endforeach()
endif()

set(out "# Written by tests/qmDiscoverTests.cmake from ${PROGRAM}\n")
set(props "")
if(ENV)
  set(props " ENVIRONMENT [==[${ENV}]==]")
endif()
# One entry: NAME, gtest filter, labels, cases it runs; its cost is its
# measured seconds, or a tenth of a second per case.
macro(add_entry name filter labels cases)
  math(EXPR cost "${cases} / 10")
  math(EXPR tenths "${cases} % 10")
  set(cost "${cost}.${tenths}")
  list(FIND cost_names "${FOLDER}:${name}" at)
  if(at GREATER -1)
    list(GET cost_secs ${at} cost)
  endif()
  string(APPEND out
    "add_test([==[${FOLDER}:${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${FOLDER}:${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " LABELS [==[${labels}]==] COST ${cost}"
    " SKIP_REGULAR_EXPRESSION [==[qmtest: cases were skipped]==]${props})\n")
endmacro()
set(entries 0)
foreach(suite IN LISTS suites)
  list(LENGTH alone_${suite} n_alone)
  math(EXPR n_rest "${n_${suite}} - ${n_alone}")
  if(EACH_CASE)
    foreach(t IN LISTS each_${suite})
      add_entry("${t}" "${t}" "${FOLDER}" 1)
      math(EXPR entries "${entries} + 1")
    endforeach()
  elseif(n_rest GREATER 0)
    set(filter "${suite}.*")
    if(n_alone GREATER 0)
      list(JOIN alone_${suite} ":" minus)
      set(filter "${filter}:-${minus}")
    endif()
    add_entry("${suite}.*" "${filter}" "${FOLDER}" ${n_rest})
    math(EXPR entries "${entries} + 1")
  endif()
  if(n_rest EQUAL 0 AND n_alone GREATER 1 AND NOT EACH_CASE)
    # Every case of the suite is left out under the thread sanitizer.
    add_entry("${suite}.*" "${suite}.*" "${FOLDER};no_tsan" ${n_alone})
    math(EXPR entries "${entries} + 1")
  else()
    foreach(t IN LISTS alone_${suite})
      add_entry("${t}" "${t}" "${FOLDER};no_tsan" 1)
      math(EXPR entries "${entries} + 1")
    endforeach()
  endif()
endforeach()
if(entries EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test case")
endif()
file(WRITE "${CTEST_FILE}" "${out}")
