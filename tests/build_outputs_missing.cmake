# cmake -DREASON=text -DKIND=tool|build -P build_outputs_missing.cmake
# A build-output check that cannot run here reports itself skipped with the
# reason; one that lacks a tool (KIND tool) fails instead where
# ZARLO_BUILD_TOOLS_REQUIRED=1 says every tool is installed.
if(KIND STREQUAL "tool" AND "$ENV{ZARLO_BUILD_TOOLS_REQUIRED}" STREQUAL "1")
  message(FATAL_ERROR "cannot run: ${REASON}, and ZARLO_BUILD_TOOLS_REQUIRED=1")
endif()
message("build output check skipped: ${REASON}")
