# Builds ZARLO.COM and ZARLOEN.COM for DOS (a 386 or later) with the host's
# g++ and g++-multilib: -m16 makes real-mode code, the runtime in dos/ stands
# in for a DOS C library, and objcopy turns the linked image into a .COM.
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
#   cmake --build build-dos
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(ZARLO_FOR_DOS ON)

include(${CMAKE_CURRENT_LIST_DIR}/dos_compiler.cmake)
if(ZARLO_DOS_MISSING)
  message(FATAL_ERROR "The DOS build cannot be made: ${ZARLO_DOS_MISSING}")
endif()
set(CMAKE_CXX_COMPILER ${ZARLO_DOS_CXX})
set(CMAKE_OBJCOPY ${ZARLO_DOS_OBJCOPY})
# Nothing links before the runtime exists: check the compiler with a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_CXX_FLAGS_INIT
    "${ZARLO_DOS_CXX_FLAGS} -Os -fno-exceptions -fno-rtti -fno-pie -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables --param=max-completely-peel-times=1 -fno-threadsafe-statics \
-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
# Release is -O3 by default, and CMake adds that to any _INIT value given
# here, after the -Os above; the segment wants small code, so Release's
# flags are set whole.
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG" CACHE STRING "Release flags of the DOS build (-Os is in CMAKE_CXX_FLAGS)")
