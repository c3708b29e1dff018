# Installation and packages: a Debian package on Linux, a zip on Windows.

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
  set(executable_folder .)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  # CPack's own zip writer records the builder's user ID with each file; Info-ZIP's
  # zip -X records none, so the zip is made by cmake/ZipPackage.cmake from the
  # files CPack has staged.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/ZipPackage.cmake)
  # The zip's executable without its symbol table; the build tree's keeps it,
  # for debugging. Stripping writes the PE time stamp anew (SOURCE_DATE_EPOCH,
  # else the current time): written once more with 0, the linker's.
  set(CPACK_STRIP_FILES ON)
  set(after_strip env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(ZAVOTRIN_PACKAGE_FILE ${CPACK_PACKAGE_FILE_NAME}.zip)
else()
  include(GNUInstallDirs)
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zavotrin)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Zavotrin developers <developers@zavotrin.invalid>")

  # The copyright file in Debian's machine-readable format, from LICENSE: its
  # "Copyright (c)" line names the holders, the text after it is the licence,
  # each line indented by a space and a blank line written as " .".
  file(READ LICENSE license)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)")
    message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line followed by the licence")
  endif()
  set(ZAVOTRIN_COPYRIGHT ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" license_text)
  string(REPLACE "\n" "\n " license_text " ${license_text}")
  string(REPLACE "\n \n" "\n .\n" ZAVOTRIN_LICENSE_TEXT "${license_text}")
  configure_file(docs/copyright.in copyright @ONLY)

  # Debian compresses the manual page and the changelog with gzip -9n: no name
  # or time stamp inside, so the same sources give the same package.
  configure_file(docs/zavotrin.1.in zavotrin.1 @ONLY)
  configure_file(docs/changelog changelog COPYONLY)
  set(compressed_documents)
  foreach(document zavotrin.1 changelog)
    add_custom_command(OUTPUT ${document}.gz
      COMMAND gzip -9n --force --keep ${document}
      DEPENDS ${CMAKE_BINARY_DIR}/${document}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
    list(APPEND compressed_documents ${CMAKE_BINARY_DIR}/${document}.gz)
  endforeach()
  add_custom_target(zavotrin_documents ALL DEPENDS ${compressed_documents})

  set(executable_folder ${CMAKE_INSTALL_BINDIR})
  # Stripped for the package, it loses the compilers' version strings as well,
  # as Debian's own packages do (dh_strip).
  set(after_strip ${CMAKE_OBJCOPY} --remove-section=.comment)
  install(FILES ${CMAKE_BINARY_DIR}/zavotrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The licence is in the copyright file, where Debian looks for it.
  install(FILES README.md ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME zavotrin)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZAVOTRIN_DEB_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # The lines after the summary in the package's Description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Zavotrin prints every MIDI input device of the computer, then every MIDI
output device, one line each with the device number and the product name.
The devices are the ALSA sequencer's ports that other programs can
connect to: USB keyboards, synthesizers, MIDI interfaces, software ports.

It is for musicians who want to see whether a keyboard or interface has
been found, and for scripts and support staff who need a short, plain
list of what is plugged in.]])
  # Dependencies from the shared libraries the executable loads (libasound2, libc6, ...).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Where libasound's package has two names. Debian 13 moved armhf to a 64-bit
  # time_t and renamed libasound2 libasound2t64, which there does not provide the
  # old name; the soname stayed, and none of the libasound calls we make has a
  # time_t in its arguments or structures, so either library serves.
  set(ZAVOTRIN_LIBASOUND_armhf "libasound2 (>= 1.0.16) | libasound2t64 (>= 1.2.10-3.1)")
  if(DEFINED ZAVOTRIN_LIBASOUND_${ZAVOTRIN_DEB_ARCHITECTURE})
    set(CPACK_ZAVOTRIN_LIBASOUND "${ZAVOTRIN_LIBASOUND_${ZAVOTRIN_DEB_ARCHITECTURE}}")
    list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/shlibs-local.cmake)
  endif()
  set(CPACK_STRIP_FILES ON)
  set(ZAVOTRIN_PACKAGE_FILE zavotrin_${PROJECT_VERSION}_${ZAVOTRIN_DEB_ARCHITECTURE}.deb)
endif()

install(TARGETS zavotrin RUNTIME DESTINATION ${executable_folder})
# What the packaged executable needs once CMake's strip is done with it.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND ${after_strip}
    \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${executable_folder}/$<TARGET_FILE_NAME:zavotrin>
    COMMAND_ERROR_IS_FATAL ANY)
endif()")

# What the package holds, built without the rest of the build (the tests).
add_custom_target(package_files)
add_dependencies(package_files zavotrin)
if(TARGET zavotrin_documents)
  add_dependencies(package_files zavotrin_documents)
endif()

set(CPACK_PACKAGE_NAME zavotrin)
set(CPACK_PACKAGE_VENDOR "The Zavotrin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# The same files give the same package: every time in it is SOURCE_DATE_EPOCH
# (cmake/Reproducible.cmake), unless cpack's environment names another.
set(CPACK_ZAVOTRIN_SOURCE_DATE_EPOCH ${ZAVOTRIN_SOURCE_DATE_EPOCH})
# The same modes from every packaging command, whatever the umask.
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFolderModes.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
include(CPack)
