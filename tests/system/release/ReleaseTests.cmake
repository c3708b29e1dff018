# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# What is released: the executable's protections, read from the file itself, and
# that two builds of the same sources give the same artifacts.

if(WIN32)
  # The executable as built, and as its zip ships it (the package fixture).
  add_test(NAME executable_hardening
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/pe_hardening_test.py
      --exe $<TARGET_FILE:zavotrin> --zip ${CPACK_OUTPUT_FILE_PREFIX}/${ZAVOTRIN_PACKAGE_FILE}
      --objdump ${CMAKE_OBJDUMP})
  set_tests_properties(executable_hardening PROPERTIES FIXTURES_REQUIRED package)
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
set_tests_properties(executable_hardening PROPERTIES LABELS release)

# Every release artifact built twice from this source tree's commit, as two
# clones, the second with another compiler and flags left about, the second
# by another user where this runs as root, as a maintainer without root
# releases; between them, a release whose package fails, and after them one
# whose copy into its folder fails, each leaving its folder as it was; the
# first's .changes as unstable's lintian checks an upload. This
# build's own toolchains make them all, so once, from the native Linux build.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME release_reproducible
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/reproducible-release
      ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/reproducible-release)
  # Its Windows build compiles two at once (release/release).
  set_tests_properties(release_reproducible PROPERTIES TIMEOUT 3600 LABELS release PROCESSORS 2)
  # A release is of a commit: a checkout with changes is refused at once.
  add_test(NAME release_of_a_commit
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/release-of-a-commit ${CMAKE_SOURCE_DIR})
  set_tests_properties(release_of_a_commit PROPERTIES LABELS release)
  # A file tar cannot read fails the upstream tarball.
  add_test(NAME release_unreadable_source
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/unreadable-source ${CMAKE_SOURCE_DIR})
  set_tests_properties(release_unreadable_source PROPERTIES LABELS release)
  # A later Debian revision over the upstream tarball of the first, byte for byte.
  add_test(NAME release_debian_revision
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/debian-revision ${CMAKE_SOURCE_DIR})
  set_tests_properties(release_debian_revision PROPERTIES LABELS release)
  # A stopped clean build stops at once, whatever it is doing, and leaves
  # nothing; one that ends gives back what it made, without the network or
  # the caller's environment.
  add_test(NAME clean_build
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/clean-build-runs
      ${CMAKE_SOURCE_DIR}/release ${CMAKE_CURRENT_BINARY_DIR}/clean-build-runs)
  set_tests_properties(clean_build PROPERTIES TIMEOUT 2400 LABELS release)
  # A stopped release stops its build and leaves nothing.
  add_test(NAME release_stop
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/release-stop
      ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/release-stop)
  set_tests_properties(release_stop PROPERTIES TIMEOUT 3600 LABELS release PROCESSORS 2)
endif()

# CHANGELOG.md's newest release is CMake's project version and the upstream
# part of debian/changelog's.
if(NOT WIN32)
  add_test(NAME release_versions_agree
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/system/release/versions-agree ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(release_versions_agree PROPERTIES LABELS release)
endif()

# The URL check of a published release (release/check-release-urls), against
# a HTTPS server of the test's own on the loopback address that serves a small
# release made for it.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME release_urls
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/release_urls_test.py
      --script ${CMAKE_SOURCE_DIR}/release/check-release-urls --manifests ${CMAKE_SOURCE_DIR}/release/manifests
      --latest-version ${CMAKE_SOURCE_DIR}/release/latest-version)
  # Every script that reads release/public-home takes the same home from it,
  # or refuses it with the same line; and LATEST, which Scoop's checkver
  # reads, names the newest version released, as dpkg orders them.
  add_test(NAME release_public_home
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/public_home_test.py
      --source ${CMAKE_SOURCE_DIR})
  add_test(NAME release_latest_version
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/release/latest_version_test.py
      --script ${CMAKE_SOURCE_DIR}/release/latest-version)
  set_tests_properties(release_urls release_public_home release_latest_version PROPERTIES LABELS release)
endif()
