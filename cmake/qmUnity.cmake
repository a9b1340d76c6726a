# Unity batches of the product libraries and programs.
#
# A library's sources are compiled a few files at a time as one unit: the
# headers they share (the standard library's above all) are parsed once per
# batch instead of once per file, and the compiler starts a quarter as often.
# Each batch includes its files by their full path, so __FILE__ (under the
# macro prefix map) and __LINE__ stay those of the file itself.
#
#   qm_unity(<target> [ALONE <file>...] [ALONE_IF <regex>])
#
# ALONE names files (relative to the calling folder) compiled on their own:
# a file whose names of file scope (an anonymous namespace's helper, a static
# function, a macro) meet another file's in a batch. ALONE_IF does the same
# for every source of the target with a line matching the expression: files
# built on one pattern (the dictionary modules' kCols, kSpec, rcComputeRow)
# share their helpers' names, a new one included. QM_UNITY=OFF compiles
# every file alone, as a developer may want while editing one file.
option(QM_UNITY "Compile the product libraries' sources in batches (unity build)" ON)
set(QM_UNITY_BATCH 8 CACHE STRING "Files per unity batch of a product library")

function(qm_unity target)
  cmake_parse_arguments(A "" "ALONE_IF" "ALONE" ${ARGN})
  if(NOT QM_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH})
  foreach(file ${A_ALONE})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(A_ALONE_IF)
    get_target_property(sources ${target} SOURCES)
    foreach(file ${sources})
      file(STRINGS ${file} hit REGEX "${A_ALONE_IF}" LIMIT_COUNT 1)
      if(hit)
        set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()
