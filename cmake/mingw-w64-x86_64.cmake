# Cross-compiles ZARLO for 64-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix). The posix thread model is wanted: GoogleTest
# does not build with the win32 one.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARLO_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ZARLO_MINGW_TRIPLET}-gcc-posix ${ZARLO_MINGW_TRIPLET}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${ZARLO_MINGW_TRIPLET}-g++-posix ${ZARLO_MINGW_TRIPLET}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${ZARLO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARLO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the .exe files under wine when it is installed. CI passes its own
# wrapper (tests/windows/wine-emulator), which makes wine dependable under ctest.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZARLO_WINE NAMES wine)
  if(ZARLO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARLO_WINE})
  endif()
endif()
