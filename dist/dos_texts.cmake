# cmake -DSOURCE=dir -DOUTPUT=dir -DPROGRAMS=a;b -DFOREIGN=c;d -DLICENSE=file
#       -P dos_texts.cmake
# Writes README.TXT and FILE_ID.DIZ with CR LF line ends from the filled-in
# templates in SOURCE, which are plain ASCII (so already CP437), and checks
# them: the FILE_ID.DIZ limits a BBS holds descriptions to, and that both
# texts speak of what the archive holds: each of PROGRAMS named, none of
# FOREIGN (the programs of the other hosts' archives). LICENSE, plain ASCII
# too, is written as LICENSE.TXT with CR LF line ends.

# The text of `file`, refused unless it is printable ASCII, tabs and line
# feeds.
function(read_ascii out file name)
  file(READ ${file} text)
  if(text MATCHES "[^\n\t -~]")
    message(FATAL_ERROR "${name}: only printable ASCII, tabs and line feeds")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `text` with DOS line ends, as OUTPUT/`name`.
function(write_dos_text name text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT}/${name} "${text}")
endfunction()

foreach(name README.TXT FILE_ID.DIZ)
  read_ascii(text ${SOURCE}/${name} ${name})
  foreach(program IN LISTS PROGRAMS)
    string(FIND "${text}" "${program}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${SOURCE}/${name} does not name ${program}, which the archive holds")
    endif()
  endforeach()
  foreach(program IN LISTS FOREIGN)
    string(FIND "${text}" "${program}" at)
    if(at GREATER_EQUAL 0)
      message(FATAL_ERROR "${SOURCE}/${name} names ${program}, which the archive does not hold")
    endif()
  endforeach()
  if(name STREQUAL "FILE_ID.DIZ")
    # Line by line without CMake's lists, which a ';' in the text would split.
    string(REGEX REPLACE "\n$" "" body "${text}")
    set(count 0)
    while(NOT body STREQUAL "")
      string(FIND "${body}" "\n" end)
      if(end LESS 0)
        set(line "${body}")
        set(body "")
      else()
        string(SUBSTRING "${body}" 0 ${end} line)
        math(EXPR next "${end} + 1")
        string(SUBSTRING "${body}" ${next} -1 body)
      endif()
      math(EXPR count "${count} + 1")
      string(LENGTH "${line}" length)
      if(length GREATER 45)
        message(FATAL_ERROR "FILE_ID.DIZ: line of ${length} characters, at most 45: ${line}")
      endif()
    endwhile()
    if(count GREATER 10)
      message(FATAL_ERROR "FILE_ID.DIZ: ${count} lines, at most 10")
    endif()
  endif()
  write_dos_text(${name} "${text}")
endforeach()

read_ascii(text ${LICENSE} LICENSE)
write_dos_text(LICENSE.TXT "${text}")
