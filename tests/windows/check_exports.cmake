# check_exports.cmake - compares the built KXCAMDR.dll with its export table.
#
#   cmake -DOBJDUMP=... -DNM=... -DDLL=KXCAMDR.dll -DIMPORT_LIB=libKXCAMDR.dll.a
#         -DTABLE=export_table.txt -P check_exports.cmake
#
# Checks, from the DLL's own export and import directories (objdump -p):
#   - ordinal base 1 and as many slots as the last ordinal of the table;
#   - exactly the table's names at the table's ordinals, every other slot
#     empty, plain names without stdcall decoration;
#   - KXReset and KXStopSnap at one address, every other export at its own;
#   - QMUSBBase.dll imported by ordinal only, ordinals 1 to 7;
#   - no DLL imported but QMUSBBase.dll and Windows system DLLs (a runtime
#     DLL of the compiler here means it was not linked statically).
# and, from the import library, that each name carries the table's argument
# bytes in its stdcall decoration (what a caller's compiler uses to link).
# Every difference is listed; the script fails if there is any.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_exports OBJDUMP NM DLL IMPORT_LIB TABLE)

# Windows' own DLLs that the driver may import besides QMUSBBase.dll.
set(_system_dlls kernel32.dll msvcrt.dll ntdll.dll advapi32.dll user32.dll)
set(_usb_dll qmusbbase.dll)
set(_usb_ordinals 1 2 3 4 5 6 7)
set(_alias_name KXReset)
set(_alias_target KXStopSnap)

# --- The expected table -------------------------------------------------------
read_export_table(check_exports ${TABLE})

# --- The DLL's directories ------------------------------------------------------
run_tool(check_exports _dump ${OBJDUMP} -p ${DLL})
string(REPLACE ";" "\\;" _dump "${_dump}")
string(REGEX REPLACE "\r?\n" ";" _lines "${_dump}")

set(_section "")
set(_base "")
set(_slots "")
set(_seen_names "")
set(_import_dll "")
set(_imported_dlls "")
set(_usb_seen "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    set(_base ${CMAKE_MATCH_1})
  elseif(_line MATCHES "^[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)$" AND _slots STREQUAL "")
    math(EXPR _slots "0x${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^Export Address Table -- ")
    set(_section eat)
  elseif(_line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(_section names)
  elseif(_line MATCHES "^[ \t]+DLL Name: (.+)$")
    set(_section imports)
    string(STRIP "${CMAKE_MATCH_1}" _import_dll)
    string(TOLOWER "${_import_dll}" _import_dll)
    list(APPEND _imported_dlls ${_import_dll})
  elseif(_line STREQUAL "" OR _line MATCHES "^[A-Z]")
    set(_section "")
  elseif(_section STREQUAL "eat" AND _line MATCHES "^[ \t]+\\[ *([0-9]+)\\] \\+base\\[ *([0-9]+)\\] +([0-9a-fA-F]+) +(.*)$")
    set(_rva_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    if(NOT CMAKE_MATCH_4 STREQUAL "Export RVA")
      fail("ordinal ${CMAKE_MATCH_2} is not a plain export (${CMAKE_MATCH_4})")
    endif()
  elseif(_section STREQUAL "names" AND _line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    string(STRIP "${CMAKE_MATCH_2}" _name)
    math(EXPR _ordinal "${CMAKE_MATCH_1} + ${_base}")
    set(_got_ordinal_${_name} ${_ordinal})
    list(APPEND _seen_names ${_name})
  elseif(_section STREQUAL "imports" AND _import_dll STREQUAL _usb_dll
         AND _line MATCHES "^[ \t]+([0-9a-fA-F]+)[ \t]+([0-9]+)[ \t]+(.+)$")
    math(EXPR _thunk "0x${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_3}" _member)
    if(_thunk LESS 2147483648 OR NOT _member STREQUAL "<none>")
      fail("QMUSBBase.dll import ${CMAKE_MATCH_2} '${_member}' is by name, not by ordinal")
    endif()
    list(APPEND _usb_seen ${CMAKE_MATCH_2})
  endif()
endforeach()

# --- Exports ------------------------------------------------------------------------
if(NOT _base STREQUAL "1")
  fail("ordinal base is '${_base}', not 1")
endif()
if(NOT _slots STREQUAL "${export_last_ordinal}")
  fail("export address table has '${_slots}' slots, not ${export_last_ordinal}")
endif()
foreach(_name IN LISTS export_names)
  if(NOT DEFINED _got_ordinal_${_name})
    fail("${_name} is not exported by name")
  elseif(NOT _got_ordinal_${_name} EQUAL export_ordinal_${_name})
    fail("${_name} is at ordinal ${_got_ordinal_${_name}}, not ${export_ordinal_${_name}}")
  endif()
endforeach()
foreach(_name IN LISTS _seen_names)
  if(NOT DEFINED export_ordinal_${_name})
    fail("unexpected export '${_name}' (decorated or not in the table)")
  endif()
endforeach()
set(_used_ordinals "")
foreach(_name IN LISTS export_names)
  list(APPEND _used_ordinals ${export_ordinal_${_name}})
endforeach()
foreach(_ord RANGE 1 ${export_last_ordinal})
  list(FIND _used_ordinals ${_ord} _at)
  if(_at EQUAL -1 AND DEFINED _rva_${_ord})
    fail("ordinal ${_ord} should be empty but holds RVA ${_rva_${_ord}}")
  elseif(NOT _at EQUAL -1 AND NOT DEFINED _rva_${_ord})
    fail("ordinal ${_ord} is empty")
  endif()
endforeach()
# One function under two names; every other name its own function.
foreach(_name IN LISTS export_names)
  set(_rva "${_rva_${export_ordinal_${_name}}}")
  if(_rva STREQUAL "")
    continue()
  endif()
  if(DEFINED _owner_${_rva})
    set(_pair "${_owner_${_rva}} ${_name}")
    if(NOT _pair STREQUAL "${_alias_target} ${_alias_name}" AND NOT _pair STREQUAL "${_alias_name} ${_alias_target}")
      fail("${_owner_${_rva}} and ${_name} share the address ${_rva}")
    endif()
  else()
    set(_owner_${_rva} ${_name})
  endif()
endforeach()
if(NOT "${_rva_${export_ordinal_${_alias_name}}}" STREQUAL "${_rva_${export_ordinal_${_alias_target}}}")
  fail("${_alias_name} and ${_alias_target} are not one function")
endif()

# --- Imports ------------------------------------------------------------------------
foreach(_dll IN LISTS _imported_dlls)
  list(FIND _system_dlls ${_dll} _at)
  if(_at EQUAL -1 AND NOT _dll STREQUAL _usb_dll)
    fail("imports ${_dll}: neither QMUSBBase.dll nor a Windows system DLL")
  endif()
endforeach()
list(SORT _usb_seen COMPARE NATURAL)
list(REMOVE_DUPLICATES _usb_seen)
if(NOT _usb_seen STREQUAL "${_usb_ordinals}")
  string(REPLACE ";" " " _got "${_usb_seen}")
  fail("QMUSBBase.dll ordinals imported: '${_got}', expected 1 2 3 4 5 6 7")
endif()

# --- Argument bytes, from the import library's stdcall symbols ----------------------
check_import_bytes(check_exports ${NM} ${IMPORT_LIB})

list(LENGTH export_names _count)
report_failures("KXCAMDR.dll does not match its export table")
message(STATUS "KXCAMDR.dll: ${_count} names in ${_slots} ordinal slots, imports as expected")
