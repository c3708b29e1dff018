# Run by cpack before it packs, whatever the package: every staged folder 0755,
# as in Debian's packages. CMake's install makes folders with the modes the
# umask of whoever packs allows (0700 under umask 077), while install() gives
# each file its own.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
set(folders ${CPACK_TEMPORARY_DIRECTORY})
foreach(path IN LISTS staged)
  if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
    list(APPEND folders ${path})
  endif()
endforeach()
file(CHMOD ${folders} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
