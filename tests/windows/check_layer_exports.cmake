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

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_layer_exports OBJDUMP NM DLL IMPORT_LIB MSVC_LIB DEF HEADER_REFS)
read_export_def(check_layer_exports ${DEF})

# --- The header, as the compiler sees it -----------------------------------------
run_tool(check_layer_exports _refs ${NM} -u ${HEADER_REFS})
string(REGEX MATCHALL "_kxc_[a-z0-9_]+@[0-9]+" _declared "${_refs}")
set(_header_names "")
foreach(_symbol IN LISTS _declared)
  string(REGEX MATCH "^_(kxc_[a-z0-9_]+)@([0-9]+)$" _ok "${_symbol}")
  list(APPEND _header_names ${CMAKE_MATCH_1})
  if(DEFINED export_bytes_${CMAKE_MATCH_1} AND NOT export_bytes_${CMAKE_MATCH_1} EQUAL CMAKE_MATCH_2)
    fail("${CMAKE_MATCH_1} takes ${CMAKE_MATCH_2} argument bytes by the header, ${export_bytes_${CMAKE_MATCH_1}} by the .def")
  endif()
endforeach()
compare_names(_header_names export_names "<name> is in the .def but not declared in kxcamera.h"
              "<name> is declared in kxcamera.h but missing from the .def")

# --- The DLL's export directory ------------------------------------------------------
read_dll_export_names(check_layer_exports ${OBJDUMP} ${DLL} _exported)
compare_names(_exported export_names "KXCAMERA.dll does not export <name>"
              "KXCAMERA.dll exports '<name>', which is not in the .def (or is decorated)")

# --- The import libraries ---------------------------------------------------------------
foreach(_lib ${IMPORT_LIB} ${MSVC_LIB})
  check_import_bytes(check_layer_exports ${NM} ${_lib})
  get_filename_component(_lib_name ${_lib} NAME)
  string(REGEX MATCHALL "__imp__[A-Za-z0-9_]+@[0-9]+" _imports "${import_symbols}")
  foreach(_import IN LISTS _imports)
    string(REGEX MATCH "^__imp__([A-Za-z0-9_]+)@" _ok "${_import}")
    if(NOT DEFINED export_bytes_${CMAKE_MATCH_1})
      fail("${_lib_name} imports ${CMAKE_MATCH_1}, which is not in the .def")
    endif()
  endforeach()
endforeach()

list(LENGTH export_names _count)
report_failures("KXCAMERA.dll, kxcamera.def and kxcamera.h do not agree")
message(STATUS "KXCAMERA.dll: the ${_count} functions of kxcamera.h, as the .def and both import libraries name them")
