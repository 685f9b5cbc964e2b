# check_layer_exports.cmake - libkxcamera.so exports the layer's functions and
# nothing else, and carries the SONAME libkxcamera.so.1.
#
#   cmake -DNM=nm -DOBJDUMP=objdump -DLIBRARY=libkxcamera.so -DSONAME=libkxcamera.so.1
#         -DDEF=kxcamera.def -P check_layer_exports.cmake
#
# The names are those of the Windows .def (which a test of the Windows build
# checks against the header), so both targets offer one interface; the
# driver's names and the layer's C++ inside stay hidden.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../layer_exports.cmake)
require_arguments(check_layer_exports NM OBJDUMP LIBRARY SONAME DEF)
read_layer_def(check_layer_exports ${DEF})

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_layer_exports: ${NM} -D ${LIBRARY} failed (${_rc})")
endif()
string(REGEX REPLACE "\r?\n" ";" _lines "${_dump}")
set(_exported "")
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(_type ${CMAKE_MATCH_1})
  set(_name ${CMAKE_MATCH_2})
  list(APPEND _exported ${_name})
  if(NOT _name MATCHES "^kxc_")
    fail("${_name} is exported: only kxc_ functions may be")
  elseif(NOT DEFINED layer_bytes_${_name})
    fail("${_name} is exported but is not a function of the layer's interface")
  elseif(NOT _type STREQUAL "T")
    fail("${_name} is exported as '${_type}', not as a function")
  endif()
endforeach()
foreach(_name IN LISTS layer_names)
  list(FIND _exported ${_name} _at)
  if(_at EQUAL -1)
    fail("${_name} is not exported")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_layer_exports: ${OBJDUMP} -p ${LIBRARY} failed (${_rc})")
endif()
set(_soname "")
if(_dynamic MATCHES "\n  SONAME +([^\n]+)\n")
  set(_soname ${CMAKE_MATCH_1})
endif()
if(NOT _soname STREQUAL SONAME OR NOT SONAME STREQUAL "libkxcamera.so.1")
  fail("SONAME is '${_soname}', expected libkxcamera.so.1")
endif()
get_filename_component(_dir ${LIBRARY} DIRECTORY)
get_filename_component(_real ${LIBRARY} REALPATH)
foreach(_link ${SONAME} libkxcamera.so)
  get_filename_component(_target ${_dir}/${_link} REALPATH)
  if(NOT IS_SYMLINK ${_dir}/${_link} OR NOT _target STREQUAL _real)
    fail("${_dir}/${_link} is not a link to ${LIBRARY}")
  endif()
endforeach()

list(LENGTH layer_names _count)
report_failures("${LIBRARY} does not export the layer's interface exactly")
message(STATUS "${LIBRARY}: exactly the ${_count} functions of the layer, SONAME ${_soname}")
