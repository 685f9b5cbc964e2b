# check_layer_exports.cmake - KXCAMERA.dll, its .def, its header and its two
# import libraries agree.
#
#   cmake -DOBJDUMP=... -DNM=... -DDLL=KXCAMERA.dll -DIMPORT_LIB=libKXCAMERA.dll.a
#         -DMSVC_LIB=KXCAMERA.lib -DDEF=kxcamera.def -DHEADER_REFS=<object> -P check_layer_exports.cmake
#
# HEADER_REFS is an object file the cross compiler built from a reference to
# every function kxcamera.h declares; its undefined symbols (_name@bytes) are
# the stdcall names a caller of the header links against, with the argument
# bytes the compiler itself counted. Checked:
#   - the .def lists exactly the header's functions, each with the bytes the
#     compiler counted;
#   - the DLL exports exactly the .def's names, plain (no decoration);
#   - both import libraries hold __imp__name@bytes for each, and nothing else.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../layer_exports.cmake)
require_arguments(check_layer_exports OBJDUMP NM DLL IMPORT_LIB MSVC_LIB DEF HEADER_REFS)
read_layer_def(check_layer_exports ${DEF})

# --- The header, as the compiler sees it -----------------------------------------
execute_process(COMMAND ${NM} -u ${HEADER_REFS} OUTPUT_VARIABLE _refs RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_layer_exports: ${NM} -u ${HEADER_REFS} failed (${_rc})")
endif()
string(REGEX MATCHALL "_kxc_[a-z0-9_]+@[0-9]+" _declared "${_refs}")
set(_header_names "")
foreach(_symbol IN LISTS _declared)
  string(REGEX MATCH "^_(kxc_[a-z0-9_]+)@([0-9]+)$" _ok "${_symbol}")
  list(APPEND _header_names ${CMAKE_MATCH_1})
  if(NOT DEFINED layer_bytes_${CMAKE_MATCH_1})
    fail("${CMAKE_MATCH_1} is declared in kxcamera.h but missing from the .def")
  elseif(NOT layer_bytes_${CMAKE_MATCH_1} EQUAL CMAKE_MATCH_2)
    fail("${CMAKE_MATCH_1} takes ${CMAKE_MATCH_2} argument bytes by the header, ${layer_bytes_${CMAKE_MATCH_1}} by the .def")
  endif()
endforeach()
foreach(_name IN LISTS layer_names)
  list(FIND _header_names ${_name} _at)
  if(_at EQUAL -1)
    fail("${_name} is in the .def but not declared in kxcamera.h")
  endif()
endforeach()

# --- The DLL's export directory ------------------------------------------------------
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_layer_exports: ${OBJDUMP} -p ${DLL} failed (${_rc})")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" _table "${_dump}")
string(REGEX MATCHALL "\\] [^\n]+" _exported "${CMAKE_MATCH_1}")
string(REPLACE "] " "" _exported "${_exported}")
foreach(_name IN LISTS _exported)
  if(NOT DEFINED layer_bytes_${_name})
    fail("KXCAMERA.dll exports '${_name}', which is not in the .def (or is decorated)")
  endif()
endforeach()
foreach(_name IN LISTS layer_names)
  list(FIND _exported ${_name} _at)
  if(_at EQUAL -1)
    fail("KXCAMERA.dll does not export ${_name}")
  endif()
endforeach()

# --- The import libraries ---------------------------------------------------------------
foreach(_lib ${IMPORT_LIB} ${MSVC_LIB})
  get_filename_component(_lib_name ${_lib} NAME)
  execute_process(COMMAND ${NM} ${_lib} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "check_layer_exports: ${NM} ${_lib} failed (${_rc})")
  endif()
  foreach(_name IN LISTS layer_names)
    if(NOT _symbols MATCHES "__imp__${_name}@([0-9]+)\n")
      fail("${_lib_name} has no stdcall import symbol for ${_name}")
    elseif(NOT CMAKE_MATCH_1 EQUAL layer_bytes_${_name})
      fail("${_lib_name}: ${_name} takes ${CMAKE_MATCH_1} argument bytes, not ${layer_bytes_${_name}}")
    endif()
  endforeach()
  string(REGEX MATCHALL "__imp__[A-Za-z0-9_]+@[0-9]+" _imports "${_symbols}")
  foreach(_import IN LISTS _imports)
    string(REGEX MATCH "^__imp__([A-Za-z0-9_]+)@" _ok "${_import}")
    if(NOT DEFINED layer_bytes_${CMAKE_MATCH_1})
      fail("${_lib_name} imports ${CMAKE_MATCH_1}, which is not in the .def")
    endif()
  endforeach()
endforeach()

list(LENGTH layer_names _count)
report_failures("KXCAMERA.dll, kxcamera.def and kxcamera.h do not agree")
message(STATUS "KXCAMERA.dll: the ${_count} functions of kxcamera.h, as the .def and both import libraries name them")
