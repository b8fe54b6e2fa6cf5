# cmake -DSOURCE=dir -DARCHIVE=file.tar.gz -DPREFIX=name -DEPOCH=seconds
#       -P source_archive.cmake
# Writes ARCHIVE, the source: every file git tracks in SOURCE, as the checkout
# holds it, under PREFIX/. Made so that one source gives the same bytes
# wherever and whenever it is archived: the names in git's order, every entry
# dated EPOCH and owned by 0:0, modes 644 or 755 whatever the checkout's
# umask, and gzip storing no name or time.
foreach(tool git tar gzip)
  find_program(zarlo_${tool} ${tool})
  if(NOT zarlo_${tool})
    message(FATAL_ERROR "source archive: ${tool} not found")
  endif()
endforeach()
execute_process(COMMAND ${zarlo_git} -C ${SOURCE} rev-parse --is-inside-work-tree
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "source archive: ${SOURCE} is not a git checkout, whose tracked files it holds")
endif()
execute_process(COMMAND ${zarlo_git} -C ${SOURCE} status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changed)
if(NOT changed STREQUAL "")
  message(WARNING "source archive: files changed since the last commit go in as they are:\n${changed}")
endif()
set(partial ${ARCHIVE}.part)
execute_process(
  COMMAND ${zarlo_git} -C ${SOURCE} ls-files -z
  COMMAND ${zarlo_tar} -cf - -C ${SOURCE} --format=ustar --mtime=@${EPOCH} --owner=0 --group=0
          --numeric-owner --mode=u=rwX,go=rX --transform=s,^,${PREFIX}/,
          --no-recursion --null --verbatim-files-from -T -
  COMMAND ${zarlo_gzip} -9n
  OUTPUT_FILE ${partial}
  RESULTS_VARIABLE statuses)
if(NOT statuses MATCHES "^0;0;0$")
  file(REMOVE ${partial})
  message(FATAL_ERROR "source archive: git ls-files, tar and gzip ended with ${statuses}")
endif()
file(RENAME ${partial} ${ARCHIVE})
