# check_msvc_import_lib.cmake - KXCAMDR.lib, the import library for Microsoft's
# linker, lists every export of KXCAMDR.dll as MSVC links against it.
#
#   cmake -DREADOBJ=llvm-readobj -DNM=nm -DOBJDUMP=objdump -DLIB=KXCAMDR.lib -DDLL=KXCAMDR.dll
#         -DTABLE=export_table.txt -P check_msvc_import_lib.cmake
#
# MSVC compiles a call of `StatusCode __stdcall KXOpenSnap(DeviceHandle,
# SnapCallback, void *)` declared dllimport as a reference to
# __imp__KXOpenSnap@12 (and to _KXOpenSnap@12 without dllimport). For each
# row of the table the library must hold one import object of type code with
# exactly those two symbols, argument bytes as the table says, and name type
# "undecorate", so the loader looks up the plain name KXOpenSnap, which the
# DLL must export (objdump -p). No other import may be in the library. nm
# must list the same symbols (what the MinGW tools see).
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_msvc_import_lib READOBJ NM OBJDUMP LIB DLL TABLE)
read_export_table(check_msvc_import_lib ${TABLE})

# The DLL's plain export names.
read_dll_export_names(check_msvc_import_lib ${OBJDUMP} ${DLL} _exported)

# The import objects, one block each.
run_tool(check_msvc_import_lib _objects ${READOBJ} --coff-imports ${LIB})
string(REPLACE ";" "," _objects "${_objects}")
string(REPLACE "\nFile: " ";File: " _blocks "${_objects}")
set(_seen "")
foreach(_block IN LISTS _blocks)
  if(NOT _block MATCHES "Format: COFF-import-file")
    continue()  # the import descriptor and thunk terminators
  endif()
  if(NOT _block MATCHES "Symbol: __imp__([A-Za-z0-9_]+)@([0-9]+)\n")
    fail("an import object without a stdcall __imp__ symbol:\n${_block}")
    continue()
  endif()
  set(_name ${CMAKE_MATCH_1})
  set(_got ${CMAKE_MATCH_2})
  list(APPEND _seen ${_name})
  if(NOT DEFINED export_bytes_${_name})
    fail("${_name} is imported but is not an export of the table")
    continue()
  endif()
  if(NOT _got EQUAL export_bytes_${_name})
    fail("${_name} is imported as @${_got}, the table says @${export_bytes_${_name}}")
  endif()
  if(NOT _block MATCHES "Symbol: _${_name}@${_got}\n")
    fail("${_name} lacks the symbol _${_name}@${_got} of a call without dllimport")
  endif()
  if(NOT _block MATCHES "Type: code\n")
    fail("${_name} is not imported as code")
  endif()
  if(NOT _block MATCHES "Name type: undecorate\n")
    fail("${_name} would not be looked up by its plain name (name type is not undecorate)")
  endif()
endforeach()

run_tool(check_msvc_import_lib _symbols ${NM} ${LIB})
foreach(_name IN LISTS export_names)
  list(FIND _seen ${_name} _at)
  if(_at EQUAL -1)
    fail("${_name} has no import object")
  endif()
  list(FIND _exported ${_name} _at)
  if(_at EQUAL -1)
    fail("${_name} is not exported by ${DLL} under its plain name")
  endif()
  if(NOT _symbols MATCHES "__imp__${_name}@${export_bytes_${_name}}\n")
    fail("nm does not list __imp__${_name}@${export_bytes_${_name}}")
  endif()
endforeach()

list(LENGTH export_names _count)
report_failures("${LIB} does not import KXCAMDR.dll's exports as MSVC needs")
message(STATUS "${LIB}: the ${_count} exports as _Name@N and __imp__Name@N, bound to the plain names")
