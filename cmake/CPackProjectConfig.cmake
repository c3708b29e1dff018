# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Read by cpack before it packs.

# The zip's file times, which CPack takes from SOURCE_DATE_EPOCH, are those
# of the sources this build was configured from.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ZAVOTRIN_SOURCE_DATE_EPOCH})
endif()
