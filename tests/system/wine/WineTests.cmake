# Tests of the Windows build, run for real under Wine in a prefix of this build's own.

find_program(WINE_EXE wine REQUIRED)
find_program(WINESERVER_EXE wineserver REQUIRED)

set(ZAVOTRIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_run ${CMAKE_CURRENT_BINARY_DIR}/wine-run)
configure_file(system/wine/wine-run.in ${wine_run} @ONLY FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_test(NAME wine_prefix_start
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine-prefix start ${ZAVOTRIN_WINEPREFIX} ${wine_run})
add_test(NAME wine_prefix_stop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine-prefix stop ${ZAVOTRIN_WINEPREFIX} ${wine_run})
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

# The unit tests, built for Windows.
add_test(NAME unit_tests_under_wine COMMAND ${wine_run} $<TARGET_FILE:zavotrin_unit_tests>)

# A winmm.dll of our own, serving device sets for the real executable.
add_library(test_winmm SHARED doubles/test_winmm/test_winmm.c doubles/test_winmm/test_winmm.def)
set_target_properties(test_winmm PROPERTIES PREFIX "" OUTPUT_NAME winmm)
target_compile_definitions(test_winmm PRIVATE _WINMM_)

add_test(NAME executable_under_wine
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/wine_test.py
    --wine-run ${wine_run} --exe $<TARGET_FILE:zavotrin> --test-winmm $<TARGET_FILE:test_winmm>
    --work-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-work)
add_test(NAME executable_resources
  COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/wine/resources_test.py
    --exe $<TARGET_FILE:zavotrin> --version ${PROJECT_VERSION})

set_tests_properties(unit_tests_under_wine executable_under_wine PROPERTIES FIXTURES_REQUIRED wine)
