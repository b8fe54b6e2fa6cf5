# The DOS build (cmake/dos.cmake): ZARLO.COM (Spanish) and ZARLOEN.COM
# (English) from the core sources, the host files for DOS and the runtime in
# this folder; a test build of each that reports its stack and heap use; the
# screen reader the DOS tests use; and the distribution archive.
set(ZARLO_DOS_DIR ${CMAKE_SOURCE_DIR}/dos)

# The runtime. Its C functions are built freestanding: otherwise GCC turns
# the loops of memcpy and strlen back into calls to memcpy and strlen.
add_library(zarlo_dos_libc OBJECT ${ZARLO_DOS_DIR}/libc.cc ${ZARLO_DOS_DIR}/libgcc.cc)
target_compile_options(zarlo_dos_libc PRIVATE
  -ffreestanding -fno-builtin -fno-tree-loop-distribute-patterns)
add_library(zarlo_dos_runtime OBJECT ${ZARLO_DOS_DIR}/int.cc ${ZARLO_DOS_DIR}/libcxx.cc)
# Start-up twice: the test build reports the stack's high-water mark.
add_library(zarlo_dos_start OBJECT ${ZARLO_DOS_DIR}/start.cc)
add_library(zarlo_dos_start_report OBJECT ${ZARLO_DOS_DIR}/start.cc)
target_compile_definitions(zarlo_dos_start_report PRIVATE ZARLO_DOS_USAGE_REPORT)
foreach(lib zarlo_dos_libc zarlo_dos_runtime zarlo_dos_start zarlo_dos_start_report)
  target_include_directories(${lib} PRIVATE ${ZARLO_DOS_DIR} ${CMAKE_SOURCE_DIR}/src)
endforeach()

add_library(zarlo_dos_core OBJECT
  ${ZARLO_CORE_SOURCES}
  src/host/commit_steps-dos.cc
  src/host/console-dos.cc
  src/host/dos_host-dos.cc
  src/host/dos_path-dos.cc
  src/host/error_text-dos.cc
  src/host/file_io-dos.cc
  src/host/file_names-dos.cc
  src/host/interrupts-dos.cc
  src/host/process-dos.cc
)
# The host's block sizes (host/file_io.h) are the segment's.
target_compile_definitions(zarlo_dos_core PUBLIC ZARLO_HOST_DOS)
target_include_directories(zarlo_dos_core PUBLIC src ${ZARLO_GENERATED_DIR} ${ZARLO_DOS_DIR})
# The build stamp as on the other hosts: SOURCE_DATE_EPOCH when CMake runs.
add_library(zarlo_dos_stamp OBJECT src/build_stamp.cc)
target_include_directories(zarlo_dos_stamp PRIVATE src)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/build_stamp.cmake)
zarlo_stamp_from_epoch(zarlo_dos_stamp)

# Links `name`.elf from the objects given and turns it into `name`.COM.
function(zarlo_dos_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX .elf
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_link_options(${name} PRIVATE -Wl,-T,${ZARLO_DOS_DIR}/com.ld
                      -Wl,-Map,${CMAKE_BINARY_DIR}/${name}.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ZARLO_DOS_DIR}/com.ld)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.COM
    COMMAND ${CMAKE_COMMAND} -DCOM=${CMAKE_BINARY_DIR}/${name}.COM
            -DMAP=${CMAKE_BINARY_DIR}/${name}.map -P ${ZARLO_DOS_DIR}/image_size.cmake
    VERBATIM)
endfunction()

set(ZARLO_DOS_RUNTIME_OBJECTS
  $<TARGET_OBJECTS:zarlo_dos_libc> $<TARGET_OBJECTS:zarlo_dos_runtime>)
foreach(variant "ZARLO;es" "ZARLOEN;en" "ZARLOT;es;report" "ZARLOENT;en;report")
  list(GET variant 0 name)
  list(GET variant 1 language)
  list(LENGTH variant fields)
  if(fields EQUAL 3)
    set(start zarlo_dos_start_report)
  else()
    set(start zarlo_dos_start)
  endif()
  zarlo_dos_program(${name} src/main.cc src/texts/texts_${language}.cc
    src/texts/dos_${language}.cc
    $<TARGET_OBJECTS:zarlo_dos_core> $<TARGET_OBJECTS:zarlo_dos_stamp> $<TARGET_OBJECTS:${start}>
    ${ZARLO_DOS_RUNTIME_OBJECTS})
  target_include_directories(${name} PRIVATE src)
endforeach()

# The DOS tests' screen reader: copies the text screen to a file. It, the
# runtime's checks and FAULT.COM show the runtime's texts in English.
zarlo_dos_program(SCRDUMP tests/dos/scrdump.cc src/texts/dos_en.cc
  $<TARGET_OBJECTS:zarlo_dos_start> ${ZARLO_DOS_RUNTIME_OBJECTS})
target_include_directories(SCRDUMP PRIVATE ${ZARLO_DOS_DIR} src)

# Checks of the runtime itself, run by the DOS suite.
zarlo_dos_program(RTTEST tests/dos/rttest.cc src/host/console-dos.cc src/texts/dos_en.cc
  $<TARGET_OBJECTS:zarlo_dos_start> ${ZARLO_DOS_RUNTIME_OBJECTS})
target_include_directories(RTTEST PRIVATE ${ZARLO_DOS_DIR} src)

# Runs a program with one of its file calls failed or interrupted, for the
# DOS suite's walks over a run's file calls.
zarlo_dos_program(FAULT tests/dos/fault.cc tests/dos/fault_trace.cc src/texts/dos_en.cc
  $<TARGET_OBJECTS:zarlo_dos_start> ${ZARLO_DOS_RUNTIME_OBJECTS})
target_include_directories(FAULT PRIVATE ${ZARLO_DOS_DIR} src)

# The archive a sysop drops into a file area: the programs, README.TXT in
# CP437 with CR LF line ends, FILE_ID.DIZ and LICENSE.TXT.
include(${CMAKE_SOURCE_DIR}/dist/dist.cmake)
zarlo_dist_zip(zarlo-dos-zip ${CMAKE_BINARY_DIR}/zarlo-${PROJECT_VERSION}-dos.zip dos
  ${CMAKE_BINARY_DIR}/ZARLO.COM ${CMAKE_BINARY_DIR}/ZARLOEN.COM)
if(TARGET zarlo-dos-zip)
  add_dependencies(zarlo-dos-zip ZARLO ZARLOEN)
endif()
