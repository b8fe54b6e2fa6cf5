# Builds ZARLO.COM and ZARLOEN.COM for DOS (a 386 or later) with the host's
# g++ and g++-multilib: -m16 makes real-mode code, the runtime in dos/ stands
# in for a DOS C library, and objcopy turns the linked image into a .COM.
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
#   cmake --build build-dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(ZARLO_DOS ON)

find_program(CMAKE_CXX_COMPILER NAMES g++)
find_program(CMAKE_OBJCOPY NAMES objcopy)
# Nothing links before the runtime exists: check the compiler with a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The C++ library's headers for 32-bit x86 (g++-multilib) over the runtime's
# own C headers, which come before the library's configuration so that its
# thread layer is the runtime's single-thread one; no C library's headers
# are read.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
                OUTPUT_VARIABLE ZARLO_DOS_GCC_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=include
                OUTPUT_VARIABLE ZARLO_DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE ZARLO_DOS_HOST_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ZARLO_DOS_CXX_INCLUDE /usr/include/c++/${ZARLO_DOS_GCC_VERSION})
set(ZARLO_DOS_CXX_CONFIG /usr/include/${ZARLO_DOS_HOST_TRIPLET}/c++/${ZARLO_DOS_GCC_VERSION}/32)
if(NOT EXISTS ${ZARLO_DOS_CXX_CONFIG}/bits/c++config.h)
  message(FATAL_ERROR "The DOS build needs the 32-bit C++ headers: install g++-multilib")
endif()

set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -Os -fno-exceptions -fno-rtti -fno-pie -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables --param=max-completely-peel-times=1 -fno-threadsafe-statics -ffunction-sections -fdata-sections \
-nostdinc -isystem ${ZARLO_DOS_CXX_INCLUDE} -isystem ${CMAKE_CURRENT_LIST_DIR}/../dos/include \
-isystem ${ZARLO_DOS_CXX_CONFIG} -isystem ${ZARLO_DOS_GCC_INCLUDE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
# Release is -O3 by default; the segment wants small code.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-DNDEBUG")
