# The distribution archives, one per host: the programs with that host's
# README.TXT (CP437, CR LF line ends) and FILE_ID.DIZ (the description a BBS
# shows for a file: at most 10 lines of at most 45 plain ASCII characters),
# from the templates in dist/dos or dist/win, and the licence as LICENSE.TXT
# (CR LF line ends). Built with Debian's zip.
find_program(ZARLO_ZIP zip)
# zip through a script that dates the files SOURCE_DATE_EPOCH's moment when
# the build has one, so that the archives are reproducible.
set(ZARLO_ZIP_COMMAND ${CMAKE_COMMAND} -DZIP=${ZARLO_ZIP} "-DMTIME=$ENV{SOURCE_DATE_EPOCH}"
    -P ${CMAKE_CURRENT_LIST_DIR}/zip_dated.cmake)

set(ZARLO_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})

# The programs each host's archive holds, by the names they have there.
set(ZARLO_DIST_PROGRAMS_dos ZARLO.COM ZARLOEN.COM)
set(ZARLO_DIST_PROGRAMS_win zarlo.exe zarlo-en.exe)

# zarlo_dist_zip(target archive host program...): `archive` holds the
# programs (files, stored under their own names, which must be those of
# ZARLO_DIST_PROGRAMS_<host>), the texts of `host` (dos or win), which must
# name those programs and no other host's, and LICENSE.TXT.
function(zarlo_dist_zip target archive host)
  if(NOT ZARLO_ZIP)
    message(STATUS "zip not found: ${archive} is not built")
    return()
  endif()
  set(output ${CMAKE_BINARY_DIR}/dist/${host})
  # The templates filled in (the version), then given DOS line ends.
  set(filled ${output}/filled)
  foreach(name README.TXT FILE_ID.DIZ)
    configure_file(${ZARLO_DIST_DIR}/${host}/${name}.in ${filled}/${name} @ONLY)
  endforeach()
  set(texts ${output}/README.TXT ${output}/FILE_ID.DIZ ${output}/LICENSE.TXT)
  set(licence ${ZARLO_DIST_DIR}/../LICENSE)
  set(foreign ${ZARLO_DIST_PROGRAMS_dos} ${ZARLO_DIST_PROGRAMS_win})
  list(REMOVE_ITEM foreign ${ZARLO_DIST_PROGRAMS_${host}})
  string(REPLACE ";" "\\;" programs "${ZARLO_DIST_PROGRAMS_${host}}")
  string(REPLACE ";" "\\;" foreign "${foreign}")
  add_custom_command(OUTPUT ${texts}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${filled} -DOUTPUT=${output}
            -DPROGRAMS=${programs} -DFOREIGN=${foreign} -DLICENSE=${licence}
            -P ${ZARLO_DIST_DIR}/dos_texts.cmake
    DEPENDS ${filled}/README.TXT ${filled}/FILE_ID.DIZ ${licence} ${ZARLO_DIST_DIR}/dos_texts.cmake
    VERBATIM)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${ZARLO_ZIP_COMMAND} -q -j -X ${archive} ${ARGN} ${texts}
    DEPENDS ${ARGN} ${texts} ${ZARLO_DIST_DIR}/zip_dated.cmake
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()
