# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# The newest release that CHANGELOG.md names, read before project() takes its
# version from it: ZAVOTRIN_RELEASE_VERSION, ZAVOTRIN_RELEASE_DATE
# (YYYY-MM-DD, the manual page's) and ZAVOTRIN_RELEASE_EPOCH (that day's start
# in UTC, the source date: cmake/Reproducible.cmake). release/upstream-release
# reads the file, for the release's scripts too.

execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../release/upstream-release ${CMAKE_CURRENT_LIST_DIR}/..
  OUTPUT_VARIABLE upstream_release OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE " " ";" upstream_release "${upstream_release}")
list(GET upstream_release 0 ZAVOTRIN_RELEASE_VERSION)
list(GET upstream_release 1 ZAVOTRIN_RELEASE_DATE)
list(GET upstream_release 2 ZAVOTRIN_RELEASE_EPOCH)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md)
