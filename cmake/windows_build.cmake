# The Windows sub-build for the tests (see CMakeLists.txt). Sets
# ZARLO_WINDOWS_BUILD_DIR (the sub-build, empty when there is none) and
# ZARLO_WINDOWS_SKIPPED (why there is none).
set(ZARLO_WINDOWS AUTO CACHE STRING "Build the Windows programs and test them under wine: AUTO, ON or OFF")
set_property(CACHE ZARLO_WINDOWS PROPERTY STRINGS AUTO ON OFF)
set(ZARLO_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH
    "GoogleTest sources for the Windows sub-build's tests")
string(TOUPPER "${ZARLO_WINDOWS}" zarlo_windows_choice)
if(zarlo_windows_choice MATCHES "^(ON|YES|TRUE|Y|1)$")
  set(zarlo_windows_choice ON)
elseif(zarlo_windows_choice MATCHES "^(OFF|NO|FALSE|N|0)$")
  set(zarlo_windows_choice OFF)
elseif(NOT zarlo_windows_choice STREQUAL "AUTO")
  message(FATAL_ERROR "ZARLO_WINDOWS is \"${ZARLO_WINDOWS}\": AUTO, ON or OFF")
endif()

set(ZARLO_WINDOWS_BUILD_DIR "")
set(ZARLO_WINDOWS_SKIPPED "")
if(zarlo_windows_choice STREQUAL "OFF")
  set(ZARLO_WINDOWS_SKIPPED "ZARLO_WINDOWS is OFF")
elseif(WIN32 OR CMAKE_CROSSCOMPILING)
  set(ZARLO_WINDOWS_SKIPPED "a Windows or cross build")
elseif(ZARLO_SANITIZE OR ZARLO_FUZZ)
  set(ZARLO_WINDOWS_SKIPPED "a sanitizer or fuzzing build")
elseif(NOT ZARLO_BUILD_TESTS)
  set(ZARLO_WINDOWS_SKIPPED "the tests are off")
else()
  find_program(ZARLO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
  find_program(ZARLO_WINE_PROGRAM NAMES wine)
  find_program(ZARLO_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ZARLO_WINESERVER NAMES wineserver)
  find_program(ZARLO_SETARCH NAMES setarch)
  if(NOT ZARLO_MINGW_CXX)
    set(ZARLO_WINDOWS_SKIPPED "x86_64-w64-mingw32-g++-posix not found: install g++-mingw-w64-x86-64-posix")
  elseif(NOT EXISTS ${ZARLO_GOOGLETEST_SOURCES}/CMakeLists.txt)
    set(ZARLO_WINDOWS_SKIPPED "no GoogleTest sources in ${ZARLO_GOOGLETEST_SOURCES}: install googletest")
  elseif(NOT ZARLO_WINE_PROGRAM OR NOT ZARLO_WINESERVER)
    set(ZARLO_WINDOWS_SKIPPED "wine not found: install wine wine64")
  elseif(NOT ZARLO_SETARCH)
    set(ZARLO_WINDOWS_SKIPPED "setarch not found: install util-linux")
  endif()
endif()

if(ZARLO_WINDOWS_SKIPPED AND zarlo_windows_choice STREQUAL "ON")
  message(FATAL_ERROR "ZARLO_WINDOWS is ON, but the Windows programs or their tests cannot be made: ${ZARLO_WINDOWS_SKIPPED}")
elseif(WIN32 OR CMAKE_CROSSCOMPILING)
  # A Windows build builds the Windows programs and their tests itself.
  message(STATUS "No Windows sub-build in a Windows build: it builds the Windows programs itself")
elseif(ZARLO_WINDOWS_SKIPPED)
  message(STATUS "Windows programs and their tests skipped: ${ZARLO_WINDOWS_SKIPPED}")
else()
  include(ExternalProject)
  ExternalProject_Add(zarlo_windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/win64
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_CROSSCOMPILING_EMULATOR=${CMAKE_SOURCE_DIR}/tests/windows/wine-emulator
               -DZARLO_GOOGLETEST_SOURCE_DIR=${ZARLO_GOOGLETEST_SOURCES}
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  # As for the DOS programs: the sub-build's own make decides what to
  # recompile; it is started only when a file it is made from is newer.
  file(GLOB_RECURSE zarlo_windows_inputs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/* ${CMAKE_SOURCE_DIR}/tests/* ${CMAKE_SOURCE_DIR}/dist/*
       ${CMAKE_SOURCE_DIR}/cmake/*)
  ExternalProject_Add_StepDependencies(zarlo_windows build ${zarlo_windows_inputs}
    ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/LICENSE)
  set(ZARLO_WINDOWS_BUILD_DIR ${CMAKE_BINARY_DIR}/win64)
endif()
