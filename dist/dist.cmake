# The distribution archives, one per host: the programs with that host's
# README.TXT (CP437, CR LF line ends) and FILE_ID.DIZ (the description a BBS
# shows for a file: at most 10 lines of at most 45 plain ASCII characters),
# from dist/dos or dist/win. Built with Debian's zip.
find_program(ZARLO_ZIP zip)

set(ZARLO_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})

# zarlo_dist_zip(target archive host program...): `archive` holds the
# programs (files, stored under their own names) and the texts of `host`
# (dos or win).
function(zarlo_dist_zip target archive host)
  if(NOT ZARLO_ZIP)
    message(STATUS "zip not found: ${archive} is not built")
    return()
  endif()
  set(source ${ZARLO_DIST_DIR}/${host})
  set(output ${CMAKE_BINARY_DIR}/dist/${host})
  set(texts ${output}/README.TXT ${output}/FILE_ID.DIZ)
  add_custom_command(OUTPUT ${texts}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output}
            -P ${ZARLO_DIST_DIR}/dos_texts.cmake
    DEPENDS ${source}/README.TXT.in ${source}/FILE_ID.DIZ.in ${ZARLO_DIST_DIR}/dos_texts.cmake
    VERBATIM)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${ZARLO_ZIP} -q -j -X ${archive} ${ARGN} ${texts}
    DEPENDS ${ARGN} ${texts}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()
