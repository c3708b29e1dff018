# What is released: the executable's protections, read from the file itself, and
# that two builds of the same sources give the same artifacts.

if(WIN32)
  add_test(NAME executable_hardening
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/pe_hardening_test.py
      --exe $<TARGET_FILE:zavotrin> --objdump ${CMAKE_OBJDUMP})
else()
  # Our own objects, which carry the control-flow protection marks.
  set(own_objects)
  foreach(target zavotrin zavotrin_logic zavotrin_framework zavotrin_platform)
    list(APPEND own_objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  add_test(NAME executable_hardening
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/elf_hardening_test.py
      --exe $<TARGET_FILE:zavotrin> --compiler ${CMAKE_CXX_COMPILER} --objects ${own_objects})
endif()

# Every release artifact built twice from copies of this source tree; this
# build's own toolchains make them all, so once, from the native Linux build.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME release_reproducible
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/reproducible-release
      ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/reproducible-release)
  set_tests_properties(release_reproducible PROPERTIES TIMEOUT 3600)
endif()
