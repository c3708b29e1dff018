# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Installation and packages: a zip on Windows; on Linux what the Debian
# package installs.

if(WIN32)
  # Everything side by side in the zip: the executable and, for someone who
  # unzipped it on Windows, its documents as plain text with CR LF line ends.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    set(ZAVOTRIN_WINDOWS_KIND 32-bit)
    set(CPACK_PACKAGE_FILE_NAME "Zavotrin-${PROJECT_VERSION}-win32")
  else()
    set(ZAVOTRIN_WINDOWS_KIND 64-bit)
    set(CPACK_PACKAGE_FILE_NAME "Zavotrin-${PROJECT_VERSION}-win64")
  endif()
  configure_file(resources/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # The statically linked executable holds code of others: their notices, as
  # its link map says which (cmake/third-party-notices), and the same for
  # the release's bill of materials in third-party.json.
  find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_custom_command(OUTPUT THIRD-PARTY-NOTICES.txt third-party.json
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/third-party-notices
      --map ${ZAVOTRIN_LINK_MAP} --objdump ${CMAKE_OBJDUMP}
      --executable $<TARGET_FILE_NAME:zavotrin>
      --notices THIRD-PARTY-NOTICES.txt --json third-party.json
    DEPENDS zavotrin ${CMAKE_SOURCE_DIR}/cmake/third-party-notices VERBATIM)
  add_custom_target(third_party_notices ALL DEPENDS THIRD-PARTY-NOTICES.txt third-party.json)
  set(executable_folder .)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
    ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  # CPack's own zip writer records the builder's user ID with each file; Info-ZIP's
  # zip -X records none, so the zip is made by cmake/ZipPackage.cmake from the
  # files CPack has staged.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/ZipPackage.cmake)
  # The zip's executable without its symbol table; the build tree's keeps it,
  # for debugging. Stripping writes the PE time stamp anew (SOURCE_DATE_EPOCH,
  # else the current time): written once more with 0, the linker's, by objcopy,
  # which also drops the COFF string table that only long section names
  # (.eh_frame, in 32-bit builds) kept after the sections. Without it the file
  # ends at its last section, a multiple of the 512-byte file alignment, as
  # Authenticode wants: osslsigncode pads a file to 8 bytes before its
  # signature and leaves the padding on removal, so only then does removing a
  # release's signature give back the unsigned bytes (release/sign-release).
  set(CPACK_STRIP_FILES ON)
  set(after_strip env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY} --long-section-names disable)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(ZAVOTRIN_PACKAGE_FILE ${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  # What the Debian package (debian/, built by dpkg-buildpackage) installs, and
  # make install too: debhelper compresses the manual page and CHANGELOG.md,
  # the upstream changelog (dh_installchangelogs names it changelog), and adds
  # the copyright file and the Debian changelog.
  include(GNUInstallDirs)
  configure_file(docs/zavotrin.1.in zavotrin.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/zavotrin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavotrin)
  set(executable_folder ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS zavotrin RUNTIME DESTINATION ${executable_folder})
if(WIN32)
  # What the zipped executable needs once CMake's strip is done with it.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${after_strip}
      \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${executable_folder}/$<TARGET_FILE_NAME:zavotrin>
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

  # What the zip holds, built without the rest of the build (the tests).
  add_custom_target(package_files)
  add_dependencies(package_files zavotrin third_party_notices)

  set(CPACK_PACKAGE_NAME zavotrin)
  set(CPACK_PACKAGE_VENDOR "The Zavotrin developers")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
  set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
  # The same files give the same zip: every time in it is SOURCE_DATE_EPOCH
  # (cmake/Reproducible.cmake), unless cpack's environment names another.
  set(CPACK_ZAVOTRIN_SOURCE_DATE_EPOCH ${ZAVOTRIN_SOURCE_DATE_EPOCH})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
  include(CPack)
endif()
