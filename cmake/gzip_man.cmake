# cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P gzip_man.cmake
# Compresses one file the way Debian wants manual pages and changelogs:
# best compression, no name or time stamp in the header (-9n).
execute_process(COMMAND ${GZIP} -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
