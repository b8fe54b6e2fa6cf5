# The archive texts' step (dist/dos_texts.cmake) on texts made here, each
# at or just past a limit it holds: FILE_ID.DIZ's 45 characters a line and
# 10 lines, plain ASCII (the licence too), the archive's own programs named
# and no other host's; and the texts it writes, byte for byte (CR LF).
#
#   cmake -DSCRIPT=<dist/dos_texts.cmake> -DWORK=<dir> -P dist_texts_check.cmake
string(REPEAT "x" 44 x44)
string(REPEAT "y" 45 y45)
string(REPEAT "z" 46 z46)
set(nine_lines "")
foreach(i RANGE 1 9)
  string(APPEND nine_lines "line ${i}\n")
endforeach()
set(readme_ok "ZARLO.COM and ZARLOEN.COM\n\tthe two programs; a semicolon too\n")
set(licence_ok "Copyright 2026 someone\n\nTerms; with a semicolon.\n")

string(ASCII 225 high_byte)
string(ASCII 7 bell)

# Runs the step on a README.TXT, a FILE_ID.DIZ and a licence (licence_ok
# unless a fifth argument gives one); `expected` is "ok" or the text the step
# must fail with.
set(failures "")
function(check name expected readme diz)
  set(licence "${licence_ok}")
  if(ARGC GREATER 4)
    set(licence "${ARGV4}")
  endif()
  set(in ${WORK}/${name}/in)
  set(out ${WORK}/${name}/out)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${in} ${out})
  file(WRITE ${in}/README.TXT "${readme}")
  file(WRITE ${in}/FILE_ID.DIZ "${diz}")
  file(WRITE ${in}/LICENSE.TXT "${licence}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${in} -DOUTPUT=${out}
                          "-DPROGRAMS=ZARLO.COM;ZARLOEN.COM" "-DFOREIGN=zarlo.exe;zarlo-en.exe"
                          -DLICENSE=${in}/LICENSE.TXT -P ${SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages at a width, wherever the paths in them end.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      set(failures "${failures}\n${name}: refused: ${output}" PARENT_SCOPE)
      return()
    endif()
    foreach(text README.TXT FILE_ID.DIZ LICENSE.TXT)
      file(READ ${in}/${text} given HEX)
      file(READ ${out}/${text} written HEX)
      # Every LF (0a) as CR LF (0d0a), nothing else changed.
      string(REGEX REPLACE "(..)" "\\1 " given "${given}")
      string(REPLACE "0a " "0d 0a " want "${given}")
      string(REGEX REPLACE "(..)" "\\1 " written "${written}")
      if(NOT written STREQUAL want)
        set(failures "${failures}\n${name}: ${text} written as ${written}, not ${want}" PARENT_SCOPE)
      endif()
    endforeach()
  elseif(status EQUAL 0)
    set(failures "${failures}\n${name}: passed, but should fail with \"${expected}\"" PARENT_SCOPE)
  elseif(NOT output MATCHES "${expected}")
    set(failures "${failures}\n${name}: failed without \"${expected}\": ${output}" PARENT_SCOPE)
  endif()
endfunction()

check(widest-line ok "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${y45}\n")
check(line-too-wide "line of 46 characters" "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${z46}\n")
check(last-line-without-newline ok "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${x44}x")
check(last-line-too-wide "line of 46 characters" "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${y45}y")
check(ten-lines ok "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${nine_lines}")
check(eleven-lines "11 lines" "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n${nine_lines}one more\n")
check(byte-above-7Fh "only printable ASCII" "${readme_ok}" "ZARLO.COM ZARLOEN.COM ${high_byte}\n")
check(control-byte "only printable ASCII" "${readme_ok}" "ZARLO.COM ZARLOEN.COM ${bell}\n")
check(program-not-named "does not name ZARLOEN.COM" "ZARLO.COM only\n" "ZARLO.COM ZARLOEN.COM\n")
check(other-host-named "names zarlo.exe" "${readme_ok}zarlo.exe\n" "ZARLO.COM ZARLOEN.COM\n")
check(other-host-named-first "names zarlo-en.exe" "zarlo-en.exe ${readme_ok}" "ZARLO.COM ZARLOEN.COM\n")
check(licence-byte-above-7Fh "LICENSE: only printable ASCII" "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n"
      "Copyright 2026 ${high_byte}\n")
check(licence-control-byte "LICENSE: only printable ASCII" "${readme_ok}" "ZARLO.COM ZARLOEN.COM\n"
      "Terms${bell}\n")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
