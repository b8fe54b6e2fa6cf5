# cmake -DCOM=file -DMAP=file -P image_size.cmake
# Reports how the program fills its 64 KB segment, from the linker's map.
file(SIZE ${COM} image)
file(STRINGS ${MAP} lines REGEX "^ +0x[0-9a-f]+ +(__heap_start|__stack_limit|__stack_top) = ")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^ +(0x[0-9a-f]+) +([_a-z]+)" ignored "${line}")
  math(EXPR value "${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
  set(${CMAKE_MATCH_2} ${value})
endforeach()
math(EXPR data_end "${__heap_start} - 256")
math(EXPR heap "${__stack_limit} - ${__heap_start}")
math(EXPR stack "${__stack_top} - ${__stack_limit}")
get_filename_component(name ${COM} NAME)
message(STATUS "${name}: image ${image} bytes, image + data ${data_end}, heap ${heap}, stack ${stack}")
