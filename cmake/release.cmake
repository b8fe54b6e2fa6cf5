# cmake -DSOURCE=dir -DWORK=dir -DOUTPUT=dir -DVERSION=x.y -DMAINTAINER=text
#       -P release.cmake
# Makes every release file in OUTPUT, and nothing else there: the Debian
# package, the DOS archive, the Windows archive, the source archive and
# SHA256SUMS, their checksums (sha256sum -c reads it). Each is built in a
# build of its own under WORK with no tests, all dated one moment:
# SOURCE_DATE_EPOCH when it is set, else the last commit's time, so that one
# commit gives the same files wherever it is built. SOURCE is a git checkout:
# the source archive holds its tracked files. The builds are kept, so a
# second run rebuilds only what changed. Parallel jobs:
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core.
set(dir ${CMAKE_CURRENT_LIST_DIR})

# Every tool first, so that a missing one is named before anything is built.
set(missing "")
foreach(pair "git;git" "tar;tar" "gzip;gzip" "zip;zip" "dpkg-deb;dpkg"
             "dpkg-shlibdeps;dpkg-dev" "x86_64-w64-mingw32-g++-posix;g++-mingw-w64-x86-64-posix")
  list(GET pair 0 tool)
  list(GET pair 1 package)
  find_program(path_of_${tool} ${tool})
  if(NOT path_of_${tool})
    string(APPEND missing "\n  ${tool} (install ${package})")
  endif()
endforeach()
include(${dir}/dos_compiler.cmake)
if(ZARLO_DOS_MISSING)
  string(APPEND missing "\n  the DOS compiler: ${ZARLO_DOS_MISSING}")
endif()
if(missing)
  message(FATAL_ERROR "release: cannot be made here, missing:${missing}")
endif()
get_filename_component(cmake_dir ${CMAKE_COMMAND} DIRECTORY)
set(cpack ${cmake_dir}/cpack)

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "release: ${SOURCE} has no commit to date the release by, and SOURCE_DATE_EPOCH is not set")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
# The sub-builds are started by this script, not by the make that runs it.
unset(ENV{MAKEFLAGS})
unset(ENV{MFLAGS})
unset(ENV{MAKELEVEL})
set(parallel "")
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  set(parallel --parallel ${cores})
endif()

# Runs one step, its output in WORK/`name`.log; on failure shows its end.
function(step name)
  set(log ${WORK}/${name}.log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(STRINGS ${log} lines)
    list(LENGTH lines count)
    math(EXPR first "${count} - 30")
    if(first LESS 0)
      set(first 0)
    endif()
    list(SUBLIST lines ${first} -1 tail)
    string(REPLACE ";" "\n" tail "${tail}")
    message(FATAL_ERROR "release: ${name} failed (${log}):\n${tail}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
message(STATUS "release ${VERSION}: dated ${epoch}, maintainer ${MAINTAINER}")

message(STATUS "release: the Debian package (Linux programs, no tests)")
step(linux-configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/linux -DCMAKE_BUILD_TYPE=Release
     -DZARLO_BUILD_TESTS=OFF -DZARLO_DOS=OFF -DZARLO_WINDOWS=OFF "-DZARLO_MAINTAINER=${MAINTAINER}")
step(linux-build ${CMAKE_COMMAND} --build ${WORK}/linux ${parallel})
# umask 022 as dpkg-buildpackage sets it: the package's members carry the
# modes its files were made with.
file(REMOVE_RECURSE ${WORK}/linux/package)
step(linux-package sh -c "umask 022 && exec \"$@\"" sh ${cpack} --config ${WORK}/linux/CPackConfig.cmake
     -G DEB -B ${WORK}/linux/package)
file(GLOB deb ${WORK}/linux/package/zarlo_${VERSION}_*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "release: cpack made ${count} packages named zarlo_${VERSION}_*.deb: ${deb}")
endif()

message(STATUS "release: the DOS archive")
step(dos-configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/dos -DCMAKE_TOOLCHAIN_FILE=${dir}/dos.cmake)
step(dos-build ${CMAKE_COMMAND} --build ${WORK}/dos --target zarlo-dos-zip ${parallel})

message(STATUS "release: the Windows archive")
step(win64-configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/win64
     -DCMAKE_TOOLCHAIN_FILE=${dir}/mingw-w64-x86_64.cmake -DZARLO_BUILD_TESTS=OFF)
step(win64-build ${CMAKE_COMMAND} --build ${WORK}/win64 --target zarlo-win-zip ${parallel})

message(STATUS "release: the source archive")
set(source_archive ${WORK}/zarlo-${VERSION}.tar.gz)
# On the terminal: it warns of files changed since the last commit.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DARCHIVE=${source_archive}
                -DPREFIX=zarlo-${VERSION} -DEPOCH=${epoch} -P ${dir}/source_archive.cmake
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "release: the source archive failed")
endif()

# The folder holds this release's files alone.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(files ${deb} ${WORK}/dos/zarlo-${VERSION}-dos.zip ${WORK}/win64/zarlo-${VERSION}-win64.zip
    ${source_archive})
file(COPY ${files} DESTINATION ${OUTPUT})
# SHA256SUMS in sha256sum's own form, by name.
file(GLOB names RELATIVE ${OUTPUT} ${OUTPUT}/*)
list(SORT names)
set(sums "")
set(listing "")
foreach(name IN LISTS names)
  file(SHA256 ${OUTPUT}/${name} sum)
  file(SIZE ${OUTPUT}/${name} size)
  string(APPEND sums "${sum}  ${name}\n")
  string(APPEND listing "\n  ${sum}  ${size}  ${name}")
endforeach()
file(WRITE ${OUTPUT}/SHA256SUMS "${sums}")
message(STATUS "release: in ${OUTPUT}, with SHA256SUMS (sha256sum, bytes, name):${listing}")
