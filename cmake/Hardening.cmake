# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# The protections every program of this build is compiled and linked with, on
# every Linux and Windows target: on Linux at least what Debian builds its own
# packages with (dpkg-buildflags with hardening=+all), and what its next release
# adds, chosen by what the compiler accepts for its target.
#
# They go before the flags from the environment, so that a distribution's
# CXXFLAGS and LDFLAGS (which CMake takes at the first configure) and CPPFLAGS
# (which CMake does not read; kept here the same way) still apply on top.

set(ZAVOTRIN_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
  "Preprocessor flags, from the environment's CPPFLAGS at the first configure")

if(WIN32)
  # The stack protector that Microsoft's compiler has on by default (/GS),
  # linked statically like the rest of the run time; its canary's random seed
  # adds an import of ADVAPI32, a system DLL.
  set(compile_hardening "-fstack-protector-strong")
  # ASLR and DEP, stated rather than left to the linker's defaults.
  set(link_hardening "-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat")
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    string(APPEND link_hardening " -Wl,--high-entropy-va")
  endif()
else()
  set(compile_hardening
    "-fPIE -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security -Wdate-time")
  # Control-flow protection where the target has it: indirect branch tracking
  # and the shadow stack on x86-64, branch targets and signed return addresses
  # on 64-bit ARM; 32-bit ARM has neither. Chosen by what the compiler accepts
  # for its own target, not by CMAKE_SYSTEM_PROCESSOR, which in a native build
  # is the kernel's: a 64-bit ARM kernel under a 32-bit system (a Raspberry Pi
  # 4 or 5 on 32-bit Raspberry Pi OS) says aarch64 to an armhf compiler.
  # With -Werror: clang takes a flag for another target with only a warning
  # that it is unused, which our presets' -Werror would then stop on.
  include(CheckCXXCompilerFlag)
  set(CMAKE_REQUIRED_FLAGS -Werror)
  foreach(flag -fcf-protection -mbranch-protection=standard)
    string(MAKE_C_IDENTIFIER "ZAVOTRIN_ACCEPTS${flag}" accepted)
    check_cxx_compiler_flag(${flag} ${accepted})
    if(${accepted})
      string(APPEND compile_hardening " ${flag}")
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  set(link_hardening "-pie -Wl,-z,relro -Wl,-z,now")

  # The checked variants of the string and stdio calls, at level 3, which also
  # checks buffers whose size is known only at run time (GCC 12, glibc 2.34);
  # undefined first, since a compiler may define a level of its own (Ubuntu's
  # GCC defines 3, and would warn of a redefinition). Fortifying needs the
  # optimizer, so not in Debug builds (the sanitizer build is one); the
  # sanitizers check those calls themselves, through the plain variants, so
  # not with them either (the fuzz build). A _FORTIFY_SOURCE of the
  # environment's own wins. As options, not definitions, so that -U comes first.
  if(NOT "${CMAKE_CXX_FLAGS} ${ZAVOTRIN_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE|-fsanitize"
     AND NOT ZAVOTRIN_FUZZ)
    add_compile_options(
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  endif()
endif()

foreach(language C CXX)
  set(CMAKE_${language}_FLAGS "${compile_hardening} ${CMAKE_${language}_FLAGS} ${ZAVOTRIN_CPPFLAGS}")
endforeach()
foreach(kind EXE SHARED)
  set(CMAKE_${kind}_LINKER_FLAGS "${link_hardening} ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()
