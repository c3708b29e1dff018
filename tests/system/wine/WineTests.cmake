# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Tests of the Windows build, run for real under Wine in a prefix of this build's own.

# Wine's loader for this build's architecture, called directly (see wine-run.in).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(wine_loader_name wine)
else()
  set(wine_loader_name wine64)
endif()
find_program(WINE_LOADER ${wine_loader_name} PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
find_program(WINESERVER_EXE wineserver REQUIRED)
find_program(TMUX_EXE tmux REQUIRED)
# Every test that runs a program under Wine goes through this: where the loader
# cannot run at all, they are reported as skipped, with the reason.
set(wine_available ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine-available ${WINE_LOADER})

set(ZAVOTRIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_run ${CMAKE_CURRENT_BINARY_DIR}/wine-run)
configure_file(system/wine/wine-run.in ${wine_run} @ONLY FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A winmm.dll of our own, serving device sets for the real executable from the
# prefix's system folder; and the same, built to say that it has been loaded,
# planted where it must not be loaded from.
foreach(library test_winmm planted_winmm)
  add_library(${library} SHARED doubles/test_winmm/test_winmm.c doubles/test_winmm/test_winmm.def)
  set_target_properties(${library} PROPERTIES PREFIX "" OUTPUT_NAME winmm
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${library})
  target_compile_definitions(${library} PRIVATE _WINMM_)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    # The .def file exports winmm's plain names; the linker finds the stdcall
    # functions behind them (midiInGetNumDevs@0 and so on), as intended.
    target_link_options(${library} PRIVATE LINKER:--enable-stdcall-fixup)
  endif()
endforeach()
target_compile_definitions(planted_winmm PRIVATE PLANTED)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(system_folder_bits 32)
else()
  set(system_folder_bits 64)
endif()
add_test(NAME wine_prefix_start
  COMMAND ${wine_available} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine-prefix start ${ZAVOTRIN_WINEPREFIX} ${wine_run}
    $<TARGET_FILE:test_winmm> ${system_folder_bits})
add_test(NAME wine_prefix_stop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine-prefix stop ${ZAVOTRIN_WINEPREFIX} ${wine_run})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine LABELS wine)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine)

# The unit tests, built for Windows.
add_test(NAME unit_tests_under_wine COMMAND ${wine_available} ${wine_run} $<TARGET_FILE:zavotrin_unit_tests>)
set_tests_properties(unit_tests_under_wine PROPERTIES LABELS "unit;wine")

# The executable as Windows 7 without KB2533623 runs it, which has no
# system-folder-only search: built with a loader of the tests' own in place of
# the system's.
add_executable(zavotrin_windows7 ${CMAKE_SOURCE_DIR}/src/main.cpp ${ZAVOTRIN_PLATFORM_SOURCES})
target_link_libraries(zavotrin_windows7 PRIVATE zavotrin_logic zavotrin_framework zavotrin_platform_names)
target_compile_definitions(zavotrin_windows7 PRIVATE
  ZAVOTRIN_TEST_LOADER="${CMAKE_CURRENT_SOURCE_DIR}/doubles/windows7_loader/windows7_loader.h")
target_link_options(zavotrin_windows7 PRIVATE -mconsole)

add_test(NAME executable_under_wine
  COMMAND ${wine_available} ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine_test.py
    --wine-run ${wine_run} --exe $<TARGET_FILE:zavotrin> --planted-winmm $<TARGET_FILE:planted_winmm>
    --test-winmm $<TARGET_FILE:test_winmm> --windows7-exe $<TARGET_FILE:zavotrin_windows7>
    --work-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-work)
add_test(NAME executable_resources
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/resources_test.py
    --exe $<TARGET_FILE:zavotrin> --version ${PROJECT_VERSION})
set_tests_properties(executable_resources PROPERTIES LABELS release)

add_test(NAME executable_in_a_terminal
  COMMAND ${wine_available} ${SYSTEM_PYTHON}
    ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/terminal_test.py
    --wine-run ${wine_run} --tmux ${TMUX_EXE} --exe $<TARGET_FILE:zavotrin>
    --work-dir ${CMAKE_CURRENT_BINARY_DIR}/terminal-work)

# Where this kernel runs no 32-bit programs, the tests above are skipped for the
# 32-bit build; its loader then runs under qemu-i386 for the cases that differ.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  find_program(WINE64_LOADER wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  find_program(QEMU_I386_EXE qemu-i386-static REQUIRED)
  add_test(NAME executable_under_emulated_wine32
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/emulated_wine32_test.py
      --loader ${WINE_LOADER} --wine64 ${WINE64_LOADER} --wineserver ${WINESERVER_EXE}
      --qemu ${QEMU_I386_EXE} --exe $<TARGET_FILE:zavotrin> --test-winmm $<TARGET_FILE:test_winmm>
      --unit-tests $<TARGET_FILE:zavotrin_unit_tests> --work-dir ${CMAKE_CURRENT_BINARY_DIR}/emulated-wine32-work)
  set_tests_properties(executable_under_emulated_wine32 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800
    LABELS wine)
endif()

set(wine_tests unit_tests_under_wine executable_under_wine executable_in_a_terminal)
set_tests_properties(${wine_tests} PROPERTIES FIXTURES_REQUIRED wine)
set_tests_properties(executable_under_wine executable_in_a_terminal PROPERTIES LABELS wine)
set_tests_properties(wine_prefix_start ${wine_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
