# cmake -DREASON=text -P build_outputs_missing.cmake
# A build-output check that cannot run here: reports itself skipped with the
# reason, or fails where ZARLO_BUILD_TOOLS_REQUIRED=1 says every tool is
# installed.
if("$ENV{ZARLO_BUILD_TOOLS_REQUIRED}" STREQUAL "1")
  message(FATAL_ERROR "cannot run: ${REASON}, and ZARLO_BUILD_TOOLS_REQUIRED=1")
endif()
message("build output check skipped: ${REASON}")
