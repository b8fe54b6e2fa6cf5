# zarlo_debian_copyright(licence template output): writes `output`, the
# package's copyright file, from `template` and `licence` (LICENSE: a line
# "Copyright YEAR HOLDER", an empty line, then the terms), so that the terms
# are written once. In the template @ZARLO_COPYRIGHT@ is "YEAR HOLDER" and
# @ZARLO_LICENSE_TERMS@ the terms as Debian's copyright format holds them:
# each line indented by one space, each empty line a lone ".".
function(zarlo_debian_copyright licence template output)
  file(READ ${licence} text)
  if(NOT text MATCHES "^Copyright ([^\n]+)\n\n([^\n].*[^\n]\n)$")
    message(FATAL_ERROR "${licence}: not a line \"Copyright YEAR HOLDER\", an empty line and the terms")
  endif()
  set(ZARLO_COPYRIGHT "${CMAKE_MATCH_1}")
  set(terms "${CMAKE_MATCH_2}")
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n$" "" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(ZARLO_LICENSE_TERMS " ${terms}")
  configure_file(${template} ${output} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence})
endfunction()
