# Build outputs as a user gets them, checked by ctest: each archive's texts
# read back from the ZIP (.ci/check-archive: CR LF line ends, widths, plain
# ASCII in FILE_ID.DIZ), the gzip headers of the manual pages and changelog
# (no file name, no time), the dated archive step giving one archive for
# files of different times, the installed tree, and the changelog's date
# form worked out from the release date. Included from
# tests/CMakeLists.txt.
find_program(ZARLO_BASH bash)
find_program(ZARLO_TEST_ZIP zip)
find_program(ZARLO_GZIP gzip)
set(zarlo_archive_check ${ZARLO_BASH} ${PROJECT_SOURCE_DIR}/.ci/check-archive)

if(ZARLO_BASH AND ZARLO_TEST_ZIP AND ZARLO_DOS_PROGRAMS_DIR)
  add_test(NAME BuildOutputs.DosArchive
    COMMAND ${zarlo_archive_check} ${ZARLO_DOS_PROGRAMS_DIR}/zarlo-${PROJECT_VERSION}-dos.zip
            ZARLO.COM ZARLOEN.COM)
endif()
if(ZARLO_BASH AND ZARLO_TEST_ZIP AND WIN32 AND CMAKE_HOST_UNIX)
  add_test(NAME BuildOutputs.WindowsArchive
    COMMAND ${zarlo_archive_check} ${CMAKE_BINARY_DIR}/zarlo-${PROJECT_VERSION}-win64.zip
            zarlo.exe zarlo-en.exe)
endif()
if(ZARLO_GZIP)
  add_test(NAME BuildOutputs.CompressedPagesStoreNoNameOrTime
    COMMAND ${CMAKE_COMMAND} -DMODE=gzip -P ${CMAKE_CURRENT_SOURCE_DIR}/build_outputs_check.cmake
            ${CMAKE_BINARY_DIR}/man/man1/zarlo-en.1.gz ${CMAKE_BINARY_DIR}/man/man1/zarlo.1.gz
            ${CMAKE_BINARY_DIR}/man/es/man1/zarlo.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
endif()
if(ZARLO_TEST_ZIP AND CMAKE_HOST_UNIX)
  add_test(NAME BuildOutputs.ArchiveDatedBySourceDateEpoch
    COMMAND ${CMAKE_COMMAND} -DMODE=zip -DZIP=${ZARLO_TEST_ZIP}
            -DSCRIPT=${PROJECT_SOURCE_DIR}/dist/zip_dated.cmake
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zip-dated
            -P ${CMAKE_CURRENT_SOURCE_DIR}/build_outputs_check.cmake)
endif()
if(NOT WIN32 AND ZARLO_GZIP)
  add_test(NAME BuildOutputs.InstalledTree
    COMMAND ${CMAKE_COMMAND} -DMODE=install -DBUILD=${CMAKE_BINARY_DIR}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/installed
            -P ${CMAKE_CURRENT_SOURCE_DIR}/build_outputs_check.cmake)
endif()
# The programs' headers, in the optimised builds that are shipped.
string(TOUPPER "${CMAKE_BUILD_TYPE}" zarlo_build_type)
if(NOT zarlo_build_type STREQUAL "DEBUG" AND NOT ZARLO_SANITIZE AND NOT ZARLO_FUZZ)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_READELF)
    add_test(NAME BuildOutputs.ProgramsAreHardenedAndSelfContained
      COMMAND ${CMAKE_COMMAND} -DMODE=elf -DREADELF=${CMAKE_READELF}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/program_check.cmake
              $<TARGET_FILE:zarlo> $<TARGET_FILE:zarlo-en>)
  elseif(MINGW AND CMAKE_OBJDUMP)
    add_test(NAME BuildOutputs.ProgramsNeedOnlySystemDlls
      COMMAND ${CMAKE_COMMAND} -DMODE=pe -DOBJDUMP=${CMAKE_OBJDUMP}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/program_check.cmake
              $<TARGET_FILE:zarlo> $<TARGET_FILE:zarlo-en>)
  endif()
endif()
add_test(NAME BuildOutputs.ReleaseDateForms
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_SOURCE_DIR}/release_date_check.cmake)
