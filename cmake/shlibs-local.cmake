# Run by CPack before it builds the Debian package: tells dpkg-shlibdeps, which
# CPack runs in the staging folder, what libasound's dependency is on this
# architecture (CPACK_ZAVOTRIN_LIBASOUND), through the debian/shlibs.local
# that dpkg-shlibdeps reads before the library's own shlibs and symbols.
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}/debian/shlibs.local"
  "libasound 2 ${CPACK_ZAVOTRIN_LIBASOUND}\n")
