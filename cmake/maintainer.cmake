# ZARLO_MAINTAINER, the Debian package's maintainer as "Name <address>": in
# its Maintainer field and at the end of its changelog entry. Unless it is
# given, it is whoever builds the package, named as Debian's own tools name
# them: DEBFULLNAME <DEBEMAIL> when both are set (dch reads them too),
# otherwise the login name and login@host. A made-up project address would
# ship in every package as if someone answered there.
if(NOT DEFINED CACHE{ZARLO_MAINTAINER})
  if(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(zarlo_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(zarlo_login "$ENV{LOGNAME}")
    if(zarlo_login STREQUAL "")
      execute_process(COMMAND id -un OUTPUT_VARIABLE zarlo_login OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
    endif()
    cmake_host_system_information(RESULT zarlo_host QUERY FQDN)
    set(zarlo_maintainer "${zarlo_login} <${zarlo_login}@${zarlo_host}>")
  endif()
endif()
set(ZARLO_MAINTAINER "${zarlo_maintainer}" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL>, else login <login@host>)")
if(NOT ZARLO_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "ZARLO_MAINTAINER is \"${ZARLO_MAINTAINER}\", not \"Name <address>\"")
endif()
