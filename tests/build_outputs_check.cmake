# cmake -DMODE=gzip -P build_outputs_check.cmake FILE.gz...
#   Each file's gzip header holds no file name and no time (gzip -n): flags
#   (byte 3) and time (bytes 4 to 7) all zero, so the bytes depend only on
#   what was compressed; and it was compressed best (-9), as Debian wants.
# cmake -DMODE=zip -DZIP=zip -DSCRIPT=zip_dated.cmake -DWORK=dir -P build_outputs_check.cmake
#   Two sets of the same files, one dated years back and one now, under
#   other directories, zipped through SCRIPT with one MTIME: the archives are
#   the same bytes, and each entry carries MTIME as its DOS date and time.
# cmake -DMODE=install -DBUILD=dir -DWORK=dir -P build_outputs_check.cmake
#   `cmake --install` of the build into WORK puts both programs, the three
#   manual pages, the copyright and the changelog where they belong, and
#   nothing else.
if(MODE STREQUAL "gzip")
  # The files come after "-P" and this script's name.
  set(files)
  set(first 0)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE ${last})
    if(first EQUAL 0 AND "${CMAKE_ARGV${i}}" STREQUAL "-P")
      math(EXPR first "${i} + 2")
    elseif(first GREATER 0 AND NOT i LESS first)
      list(APPEND files "${CMAKE_ARGV${i}}")
    endif()
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "no files named")
  endif()
  foreach(file IN LISTS files)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${file}: not built")
    endif()
    file(READ "${file}" header LIMIT 10 HEX)
    string(SUBSTRING "${header}" 0 6 magic)
    string(SUBSTRING "${header}" 6 10 flags_and_time)
    if(NOT magic STREQUAL "1f8b08")
      message(FATAL_ERROR "${file}: not gzip (${header})")
    endif()
    if(NOT flags_and_time STREQUAL "0000000000")
      message(FATAL_ERROR "${file}: gzip stored a file name or time (flags and time: ${flags_and_time})")
    endif()
    # Byte 8: 02 for the best compression (-9); byte 9: 03, made on Unix.
    string(SUBSTRING "${header}" 16 4 level_and_system)
    if(NOT level_and_system STREQUAL "0203")
      message(FATAL_ERROR "${file}: not compressed with -9 on Unix (extra flags and system: ${level_and_system})")
    endif()
  endforeach()
elseif(MODE STREQUAL "zip")
  # 2025-12-22 12:00:00 UTC: DOS time 6000h, date 5B96h.
  set(mtime 1766404800)
  file(REMOVE_RECURSE "${WORK}")
  foreach(set old new)
    file(MAKE_DIRECTORY "${WORK}/${set}/in")
    file(WRITE "${WORK}/${set}/in/ZARLO.COM" "MZ program bytes")
    file(WRITE "${WORK}/${set}/in/README.TXT" "A text\r\n")
  endforeach()
  execute_process(COMMAND touch -d "2003-04-05 06:07:08" "${WORK}/old/in/ZARLO.COM" "${WORK}/old/in/README.TXT"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot date the files")
  endif()
  foreach(set old new)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DZIP=${ZIP} -DMTIME=${mtime} -P ${SCRIPT}
              -q -j -X "${WORK}/${set}/out.zip" "${WORK}/${set}/in/ZARLO.COM" "${WORK}/${set}/in/README.TXT"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${SCRIPT} failed")
    endif()
    file(SHA256 "${WORK}/${set}/out.zip" sum_${set})
  endforeach()
  if(NOT sum_old STREQUAL sum_new)
    message(FATAL_ERROR "two archives of the same files of other times differ")
  endif()
  file(READ "${WORK}/new/out.zip" header LIMIT 14 HEX)
  string(SUBSTRING "${header}" 20 8 dos_time_and_date)
  if(NOT dos_time_and_date STREQUAL "0060965b")
    message(FATAL_ERROR "the first entry is dated ${dos_time_and_date} (time, date; little-endian), not 0060965b")
  endif()
elseif(MODE STREQUAL "install")
  file(REMOVE_RECURSE "${WORK}")
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
  endif()
  file(GLOB_RECURSE installed RELATIVE "${WORK}" "${WORK}/*")
  list(SORT installed)
  set(expected bin/zarlo bin/zarlo-en share/doc/zarlo/changelog.gz share/doc/zarlo/copyright
      share/man/es/man1/zarlo.1.gz share/man/man1/zarlo-en.1.gz share/man/man1/zarlo.1.gz)
  if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
  endif()
else()
  message(FATAL_ERROR "MODE is gzip, zip or install")
endif()
