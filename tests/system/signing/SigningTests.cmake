# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# The release's signatures (release/sign-release), each with throwaway keys
# that the test makes, over a small unsigned release as release/release lays
# one out: Authenticode on this build's own zip, with a PKCS#12 file and a
# PKCS#11 token (SoftHSM2), and under strace, which must find the password in
# no program it runs; OpenPGP on a tiny source and binary build's .dsc,
# .changes and .buildinfo files and on SHA256SUMS, and a signal while the
# signed files are put in place, which must leave a whole release; the
# password given one way only, to the release too; and the winget and Scoop
# manifests that the release and the signing write, over two small zips, each
# fault in them refused. No build of ours needs these, so once, from the
# native Linux build.

if(WIN32)
  find_program(OSSLSIGNCODE_EXE osslsigncode REQUIRED)
  find_program(SOFTHSM2_UTIL_EXE softhsm2-util REQUIRED)
  find_program(STRACE_EXE strace REQUIRED)
  find_program(GPG_EXE gpg REQUIRED)
  # The host's module, which the cross build's target folders would hide.
  find_file(SOFTHSM2_MODULE libsofthsm2.so PATHS /usr/lib/softhsm NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
  add_test(NAME signing_authenticode
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/signing/authenticode_test.py
      --script ${CMAKE_SOURCE_DIR}/release/sign-release --softhsm-module ${SOFTHSM2_MODULE}
      --zip ${CPACK_OUTPUT_FILE_PREFIX}/${ZAVOTRIN_PACKAGE_FILE} --linked ${CMAKE_BINARY_DIR}/third-party.json)
  set_tests_properties(signing_authenticode PROPERTIES FIXTURES_REQUIRED package LABELS release
    TIMEOUT 300)
elseif(NOT CMAKE_CROSSCOMPILING)
  find_program(GPG_EXE gpg REQUIRED)
  find_program(GPGV_EXE gpgv REQUIRED)
  find_program(DEBSIGN_EXE debsign REQUIRED)
  find_program(CC_EXE cc REQUIRED)
  add_test(NAME signing_openpgp
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/signing/openpgp_test.py
      --script ${CMAKE_SOURCE_DIR}/release/sign-release)
  add_test(NAME signing_stopped_publish
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/signing/stopped_publish_test.py
      --script ${CMAKE_SOURCE_DIR}/release/sign-release --cc ${CC_EXE})
  add_test(NAME signing_password
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/signing/password_test.py
      --scripts ${CMAKE_SOURCE_DIR}/release)
  add_test(NAME release_manifests
    COMMAND ${SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/system/signing/release_manifests_test.py)
  set_tests_properties(signing_openpgp signing_stopped_publish signing_password release_manifests PROPERTIES
    LABELS release TIMEOUT 300)
endif()
