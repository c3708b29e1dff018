# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# The same sources give the same bytes, wherever and whenever they are built.
#
# SOURCE_DATE_EPOCH is the one time that may go into an artifact (the packages'
# file times): the environment's if set (a Debian build sets it to its
# changelog's date), else the date of the newest release in CHANGELOG.md
# (cmake/UpstreamRelease.cmake), which every form of the upstream sources
# carries (a clone, a tarball, a tree git will not read); a commit's date would
# differ between them, and between a branch and its merge.

set(ZAVOTRIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ZAVOTRIN_SOURCE_DATE_EPOCH ${ZAVOTRIN_RELEASE_EPOCH})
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
