# Build outputs as a user gets them, checked by ctest: each archive's headers
# and texts read back from the ZIP (.ci/check-archive), the gzip headers of
# the manual pages and changelog (no file name, no time), the dated archive
# step giving one archive for files of different times, the installed tree,
# the changelog's date form worked out from the release date, the manual
# pages' lint, the version and release date in every output
# (build_outputs_check.sh), the Debian package, the run-example target, the
# release target in a build of its own, and every release output built twice
# from two copies of the source (.ci/reproducible). An entry whose tool is missing reports itself skipped
# with the reason; with ZARLO_BUILD_TOOLS_REQUIRED=1 in the environment
# (.ci/run) it fails instead. Included from tests/CMakeLists.txt.
find_program(ZARLO_BASH bash)
find_program(ZARLO_TEST_ZIP zip)
find_program(ZARLO_GZIP gzip)
set(zarlo_archive_check ${ZARLO_BASH} ${PROJECT_SOURCE_DIR}/.ci/check-archive)
set(zarlo_outputs_check ${ZARLO_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/build_outputs_check.sh)
# An archive configured with SOURCE_DATE_EPOCH set carries it as every
# entry's time.
set(zarlo_archive_epoch)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(zarlo_archive_epoch --epoch $ENV{SOURCE_DATE_EPOCH})
endif()

# An entry that cannot run here: skipped with the reason; where a tool is
# missing (KIND tool), failed instead when ZARLO_BUILD_TOOLS_REQUIRED=1 says
# every tool is there; a build that makes no such output (KIND build) skips
# it always.
function(zarlo_output_test_skipped name kind reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DREASON=${reason} -DKIND=${kind}
           -P ${CMAKE_CURRENT_SOURCE_DIR}/build_outputs_missing.cmake)
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "build output check skipped")
endfunction()

if(ZARLO_BASH AND ZARLO_TEST_ZIP AND ZARLO_DOS_PROGRAMS_DIR)
  # Not dated here: the DOS build is configured when it is first built, with
  # the environment of that moment (the reproducible builds check its date).
  add_test(NAME BuildOutputs.DosArchive
    COMMAND ${zarlo_archive_check}
            ${ZARLO_DOS_PROGRAMS_DIR}/zarlo-${PROJECT_VERSION}-dos.zip
            ${ZARLO_DOS_PROGRAMS_DIR}/ZARLO.COM ${ZARLO_DOS_PROGRAMS_DIR}/ZARLOEN.COM)
elseif(NOT WIN32 AND ZARLO_DOS_PROGRAMS_DIR)
  zarlo_output_test_skipped(BuildOutputs.DosArchive tool "the DOS archive needs bash and zip")
elseif(NOT WIN32)
  zarlo_output_test_skipped(BuildOutputs.DosArchive build "no DOS programs: ${ZARLO_DOS_SKIPPED}")
endif()
if(ZARLO_BASH AND ZARLO_TEST_ZIP AND WIN32 AND CMAKE_HOST_UNIX)
  add_test(NAME BuildOutputs.WindowsArchive
    COMMAND ${zarlo_archive_check} ${zarlo_archive_epoch}
            ${CMAKE_BINARY_DIR}/zarlo-${PROJECT_VERSION}-win64.zip
            $<TARGET_FILE:zarlo> $<TARGET_FILE:zarlo-en>)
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
add_test(NAME BuildOutputs.ArchiveTextLimits
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/dist/dos_texts.cmake
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/dist-texts
          -P ${CMAKE_CURRENT_SOURCE_DIR}/dist_texts_check.cmake)
add_test(NAME BuildOutputs.ReleaseDateForms
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_SOURCE_DIR}/release_date_check.cmake)

# A sanitizer or fuzzing build makes no release outputs: its programs need
# their runtime, and the reproducible builds would only repeat the plain
# build's.
if(NOT WIN32 AND (ZARLO_SANITIZE OR ZARLO_FUZZ))
  foreach(name ManualPagesLint ReleaseVersionAndDate DebianPackage RunExample ReleaseTarget
               Reproducible.package Reproducible.dos Reproducible.win Reproducible.source)
    zarlo_output_test_skipped(BuildOutputs.${name} build "a sanitizer or fuzzing build")
  endforeach()
elseif(NOT WIN32)
  if(ZARLO_BASH)
    add_test(NAME BuildOutputs.ManualPagesLint
      COMMAND ${zarlo_outputs_check} lint ${CMAKE_BINARY_DIR})
    add_test(NAME BuildOutputs.ReleaseVersionAndDate
      COMMAND ${zarlo_outputs_check} release ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/release)
    add_test(NAME BuildOutputs.DebianPackage
      COMMAND ${zarlo_outputs_check} package ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/package)
    add_test(NAME BuildOutputs.RunExample COMMAND ${zarlo_outputs_check} example ${CMAKE_BINARY_DIR})
    # A build of its own, its sub-builds two jobs at a time.
    add_test(NAME BuildOutputs.ReleaseTarget
      COMMAND ${zarlo_outputs_check} release-target ${PROJECT_SOURCE_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/release-target)
    set_tests_properties(BuildOutputs.ReleaseTarget PROPERTIES TIMEOUT 300 PROCESSORS 2
                         ENVIRONMENT CMAKE_BUILD_PARALLEL_LEVEL=2)
    set_tests_properties(BuildOutputs.ManualPagesLint BuildOutputs.ReleaseVersionAndDate
                         BuildOutputs.DebianPackage BuildOutputs.RunExample BuildOutputs.ReleaseTarget
                         PROPERTIES SKIP_RETURN_CODE 77)
    # Both run the build tool in the build tree (cpack its preinstall step).
    set_tests_properties(BuildOutputs.DebianPackage BuildOutputs.RunExample
                         PROPERTIES RESOURCE_LOCK zarlo_build_tree)
    # Each part builds two copies of the source, two jobs at a time.
    foreach(part package dos win source)
      set(name BuildOutputs.Reproducible.${part})
      add_test(NAME ${name}
        COMMAND ${ZARLO_BASH} ${PROJECT_SOURCE_DIR}/.ci/reproducible
                --work ${CMAKE_CURRENT_BINARY_DIR}/reproducible-${part} ${part})
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 PROCESSORS 2
                           ENVIRONMENT ZARLO_REPRODUCIBLE_JOBS=2)
    endforeach()
  else()
    foreach(name ManualPagesLint ReleaseVersionAndDate DebianPackage RunExample ReleaseTarget
                 Reproducible.package Reproducible.dos Reproducible.win Reproducible.source)
      zarlo_output_test_skipped(BuildOutputs.${name} tool "bash not found")
    endforeach()
  endif()
endif()
