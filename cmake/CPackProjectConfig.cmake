# Read by cpack before it packs.

# A build configured where dpkg is missing cannot make a Debian package: say so
# plainly, before CPack stops on dpkg-shlibdeps with a message of its own.
if(CPACK_ZAVOTRIN_CANNOT_PACKAGE)
  message(FATAL_ERROR "${CPACK_ZAVOTRIN_CANNOT_PACKAGE}")
endif()

# The package's file times, which CPack takes from SOURCE_DATE_EPOCH, are those
# of the sources this build was configured from.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZAVOTRIN_SOURCE_DATE_EPOCH})
endif()
