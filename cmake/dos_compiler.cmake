# The DOS build's compiler, its flags and the one check that they work, read
# by the DOS toolchain (cmake/dos.cmake) and by the main build, which builds
# the DOS programs for their tests only where the check passes. Sets:
#   ZARLO_DOS_CXX, ZARLO_DOS_OBJCOPY  the host's g++ and objcopy
#   ZARLO_DOS_CXX_FLAGS               flags of every DOS compilation
#   ZARLO_DOS_MISSING                 empty when g++ can build the DOS
#                                     programs, else what is missing
#
# g++ -m16 makes real-mode code. The C++ library's headers are the 32-bit
# ones (g++-multilib), over the runtime's own C headers in dos/include, which
# come before the library's configuration so that its thread layer is the
# runtime's single-thread one; no C library's headers are read. The
# directories are the ones g++ itself searches for -m32, with dos/include put
# in after the first (the library's own headers), and nothing after g++'s own
# include directory (the C library's).
find_program(ZARLO_DOS_CXX NAMES g++)
find_program(ZARLO_DOS_OBJCOPY NAMES objcopy)
set(ZARLO_DOS_MISSING "")
set(ZARLO_DOS_CXX_FLAGS "")
if(NOT ZARLO_DOS_CXX)
  set(ZARLO_DOS_MISSING "g++ not found")
elseif(NOT ZARLO_DOS_OBJCOPY)
  set(ZARLO_DOS_MISSING "objcopy not found: install binutils")
else()
  execute_process(COMMAND ${ZARLO_DOS_CXX} -m32 -print-file-name=include
                  OUTPUT_VARIABLE zarlo_dos_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  execute_process(COMMAND ${ZARLO_DOS_CXX} -m32 -E -v -x c++ /dev/null
                  OUTPUT_QUIET ERROR_VARIABLE zarlo_dos_search RESULT_VARIABLE zarlo_dos_status)
  get_filename_component(zarlo_dos_gcc_include_real "${zarlo_dos_gcc_include}" REALPATH)
  set(zarlo_dos_includes "")
  if(zarlo_dos_status EQUAL 0 AND zarlo_dos_search MATCHES
     "#include <\\.\\.\\.> search starts here:\n(.*)\nEnd of search list\\.")
    string(REPLACE "\n" ";" zarlo_dos_search "${CMAKE_MATCH_1}")
    foreach(directory IN LISTS zarlo_dos_search)
      string(STRIP "${directory}" directory)
      get_filename_component(real ${directory} REALPATH)
      if(real STREQUAL zarlo_dos_gcc_include_real)
        break()
      endif()
      list(APPEND zarlo_dos_includes "${directory}")
    endforeach()
  endif()
  get_filename_component(zarlo_dos_runtime_include ${CMAKE_CURRENT_LIST_DIR}/../dos/include ABSOLUTE)
  if(zarlo_dos_includes)
    list(INSERT zarlo_dos_includes 1 ${zarlo_dos_runtime_include})
  else()
    set(zarlo_dos_includes ${zarlo_dos_runtime_include})
  endif()
  list(APPEND zarlo_dos_includes ${zarlo_dos_gcc_include})
  set(ZARLO_DOS_CXX_FLAGS -m16 -march=i386 -nostdinc)
  foreach(directory IN LISTS zarlo_dos_includes)
    list(APPEND ZARLO_DOS_CXX_FLAGS -isystem ${directory})
  endforeach()
  # The check: a unit that reads the C++ library's configuration and the
  # runtime's C headers, compiled as every DOS unit is.
  execute_process(COMMAND ${ZARLO_DOS_CXX} ${ZARLO_DOS_CXX_FLAGS} -fsyntax-only -x c++
                          -include cstddef -include new /dev/null
                  RESULT_VARIABLE zarlo_dos_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT zarlo_dos_status EQUAL 0)
    set(ZARLO_DOS_MISSING "g++ cannot compile 16-bit code with the 32-bit C++ headers: install g++-multilib")
  endif()
  string(REPLACE ";" " " ZARLO_DOS_CXX_FLAGS "${ZARLO_DOS_CXX_FLAGS}")
endif()
