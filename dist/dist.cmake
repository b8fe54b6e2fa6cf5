# The distribution archives: the programs with README.TXT (CP437, CR LF line
# ends, for DOS and Windows users alike) and FILE_ID.DIZ (the description a
# BBS shows for a file: at most 10 lines of at most 45 plain ASCII
# characters). Built with Debian's zip.
find_program(ZARLO_ZIP zip)
# zip through a script that dates the files SOURCE_DATE_EPOCH's moment when
# the build has one, so that the archives are reproducible.
set(ZARLO_ZIP_COMMAND ${CMAKE_COMMAND} -DZIP=${ZARLO_ZIP} "-DMTIME=$ENV{SOURCE_DATE_EPOCH}"
    -P ${CMAKE_CURRENT_LIST_DIR}/zip_dated.cmake)

set(ZARLO_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})
# The texts' templates filled in (the version), then given DOS line ends.
set(ZARLO_DIST_FILLED ${CMAKE_BINARY_DIR}/dist/filled)
foreach(name README.TXT FILE_ID.DIZ)
  configure_file(${ZARLO_DIST_DIR}/${name}.in ${ZARLO_DIST_FILLED}/${name} @ONLY)
endforeach()
set(ZARLO_DIST_TEXTS ${CMAKE_BINARY_DIR}/dist/README.TXT ${CMAKE_BINARY_DIR}/dist/FILE_ID.DIZ)
add_custom_command(OUTPUT ${ZARLO_DIST_TEXTS}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${ZARLO_DIST_FILLED} -DOUTPUT=${CMAKE_BINARY_DIR}/dist
          -P ${ZARLO_DIST_DIR}/dos_texts.cmake
  DEPENDS ${ZARLO_DIST_FILLED}/README.TXT ${ZARLO_DIST_FILLED}/FILE_ID.DIZ
          ${ZARLO_DIST_DIR}/dos_texts.cmake
  VERBATIM)

# zarlo_dist_zip(target archive program...): `archive` holds the programs
# (files, stored under their own names) and the two texts.
function(zarlo_dist_zip target archive)
  if(NOT ZARLO_ZIP)
    message(STATUS "zip not found: ${archive} is not built")
    return()
  endif()
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${ZARLO_ZIP_COMMAND} -q -j -X ${archive} ${ARGN} ${ZARLO_DIST_TEXTS}
    DEPENDS ${ARGN} ${ZARLO_DIST_TEXTS} ${ZARLO_DIST_DIR}/zip_dated.cmake
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${archive})
endfunction()
