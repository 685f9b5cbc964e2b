# check_codes_header.cmake - the committed kxcamdr_codes.h is what the driver's tables give now.
#
#   cmake -DGENERATOR=kxcamera_codes_header -DCOMMITTED=kxcamdr_codes.h -DOUTPUT=fresh.h -P check_codes_header.cmake
cmake_minimum_required(VERSION 3.20)
foreach(_arg GENERATOR COMMITTED OUTPUT)
  if(NOT DEFINED ${_arg})
    message(FATAL_ERROR "check_codes_header: -D${_arg}= is required")
  endif()
endforeach()
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_codes_header: the driver's tables give no header: ${_err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUTPUT} RESULT_VARIABLE _same)
if(NOT _same EQUAL 0)
  execute_process(COMMAND diff -u ${COMMITTED} ${OUTPUT} OUTPUT_VARIABLE _diff)
  message(FATAL_ERROR "check_codes_header: ${COMMITTED} differs from the driver's tables "
                      "(rebuild the target kxcamera_update_codes and commit the result):\n${_diff}")
endif()
message(STATUS "kxcamdr_codes.h matches the driver's tables")
