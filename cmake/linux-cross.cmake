# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# What every Linux cross toolchain file shares: Debian's cross compilers for the
# multiarch triplet ZAVOTRIN_CROSS_TRIPLET, against the target's multiarch
# libraries (libasound2-dev:ARCH, libgtest-dev:ARCH, ...), which live beside the
# host's under /usr/lib/TRIPLET; test programs run under ZAVOTRIN_QEMU_USER_NAME.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ZAVOTRIN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZAVOTRIN_CROSS_TRIPLET}-g++)

# Multiarch: the target's libraries and CMake packages are found under
# lib/TRIPLET of the usual prefixes, not the host's.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZAVOTRIN_CROSS_TRIPLET})

# pkg-config reads the target's .pc files only; the host's would hand us
# amd64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ZAVOTRIN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs run under qemu-user (qemu-user-static), which a plain build
# does not need. No -L: the multiarch libc and its loader are at the paths the
# programs name, and mixing in /usr/TRIPLET's loader makes forked children hang.
find_program(ZAVOTRIN_QEMU_USER ${ZAVOTRIN_QEMU_USER_NAME}-static)
if(ZAVOTRIN_QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAVOTRIN_QEMU_USER})
endif()
