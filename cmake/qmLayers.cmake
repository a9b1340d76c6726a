# Include roots per target, so that the build sees the layering.
#
# Sources include headers by folder ("platform/pfFile.h", "qmLibs/cFile.h").
# Giving every target the source root would let any file include any folder;
# instead each target gets an include root of its own in the build tree that
# holds symbolic links to exactly the folders (or single headers) it may
# use. A layer exports its own folder to the targets that link it, so
# platform sees only itself, qmLibs sees platform, and an #include of a
# folder a target does not link fails at compile time.
#
#   qm_layer_include(<target> <PUBLIC|PRIVATE|INTERFACE> <path>...)
#
# Each path is a folder or a header relative to the source root. The macro
# prefix map keeps __FILE__ of a header reached through a view the same as
# through the source root ("qmLibs/cFile.h").
function(qm_layer_include target scope)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  # Links of an earlier configure go first, so a path taken out of the list
  # is gone from the view. Only links are removed (never what they point
  # at), then the emptied folders that held single headers.
  file(GLOB old LIST_DIRECTORIES true ${view}/*)
  foreach(entry ${old})
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    elseif(IS_DIRECTORY ${entry})
      file(GLOB_RECURSE inner LIST_DIRECTORIES false ${entry}/*)
      foreach(link ${inner})
        if(IS_SYMLINK ${link})
          file(REMOVE ${link})
        endif()
      endforeach()
      file(GLOB_RECURSE left ${entry}/*)
      if(NOT left)
        file(REMOVE_RECURSE ${entry})
      endif()
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${view})
  foreach(path ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "qm_layer_include(${target}): ${path} is no part of the source tree")
    endif()
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${view})
  target_compile_options(${target} ${scope} "-fmacro-prefix-map=${view}/=")
endfunction()
