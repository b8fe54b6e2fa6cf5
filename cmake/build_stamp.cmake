# The build stamp from SOURCE_DATE_EPOCH when CMake runs (as Debian's package
# builds set it): `target` compiles src/build_stamp.cc with that moment, so
# every build of one source shows the same stamp; without it the compiler's
# local date and time are used.
function(zarlo_stamp_from_epoch target)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\", not a number of seconds")
    endif()
    target_compile_definitions(${target} PRIVATE ZARLO_SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})
  endif()
endfunction()
