# The same sources give the same bytes, wherever and whenever they are built.
#
# SOURCE_DATE_EPOCH is the one time that may go into an artifact (the packages'
# file times): the environment's if set, else the last commit's, else, in a
# tree without git, that of the changelog's latest entry.

set(ZAVOTRIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE ZAVOTRIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT ZAVOTRIN_SOURCE_DATE_EPOCH)
    # git is missing, or refuses a tree of another user's: say so, since the
    # packages' times then differ from those of a build that has the commit.
    message(STATUS "No last commit's date; SOURCE_DATE_EPOCH from docs/changelog")
    # The trailer line: " -- Name <address>  Tue, 15 Dec 2026 09:00:00 +0000".
    file(STRINGS docs/changelog trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^.*>  " "" changelog_date "${trailer}")
    execute_process(COMMAND date --date=${changelog_date} +%s
      OUTPUT_VARIABLE ZAVOTRIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
if(NOT ZAVOTRIN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "No SOURCE_DATE_EPOCH: \"${ZAVOTRIN_SOURCE_DATE_EPOCH}\"")
endif()

# No build folder in any byte: file names in the debug information, in
# assertions and in __FILE__ are relative. The build folder is inside the
# source tree, and GCC tries the last map given first.
set(prefix_maps "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS "${prefix_maps} ${CMAKE_${language}_FLAGS}")
endforeach()

if(WIN32)
  # A PE header's time stamp is the link time unless told otherwise; none, then.
  foreach(kind EXE SHARED)
    set(CMAKE_${kind}_LINKER_FLAGS "-Wl,--no-insert-timestamp ${CMAKE_${kind}_LINKER_FLAGS}")
  endforeach()
endif()
