# Cross-compiling for 64-bit ARM Linux (the Raspberry Pi class of boards) with
# Debian's g++-aarch64-linux-gnu against the arm64 multiarch libraries
# (libasound2-dev:arm64, libgtest-dev:arm64, ...), which live beside the
# host's under /usr/lib/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch: the target's libraries and CMake packages are found under
# lib/aarch64-linux-gnu of the usual prefixes, not the host's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads the target's .pc files only; the host's would hand us
# amd64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs run under qemu-user (qemu-user-static), which a plain build
# does not need. No -L: the multiarch libc and its loader are at the paths the
# programs name, and mixing in /usr/aarch64-linux-gnu's loader makes forked
# children hang.
find_program(ZAVOTRIN_QEMU_AARCH64 qemu-aarch64-static)
if(ZAVOTRIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAVOTRIN_QEMU_AARCH64})
endif()
