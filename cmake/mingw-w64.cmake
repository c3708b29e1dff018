# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# What both MinGW-w64 toolchain files share: Debian's win32-threads compilers for
# the triplet ZAVOTRIN_MINGW_TRIPLET, and libraries and headers from its own root.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZAVOTRIN_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZAVOTRIN_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${ZAVOTRIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAVOTRIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
