# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Run by cpack (its External generator) over the files it has staged: the
# Windows zip, the same bytes for the same files. Names in sorted order, every
# time SOURCE_DATE_EPOCH (zip keeps local time, so in UTC), no owners or extra
# time fields (-X), no folder entries (-D).
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
  ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT files)
execute_process(COMMAND touch --date=@$ENV{SOURCE_DATE_EPOCH} ${files}
  WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
file(REMOVE ${zip})
execute_process(COMMAND env TZ=UTC0 zip -X -D -9 --quiet ${zip} ${files}
  WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip})
