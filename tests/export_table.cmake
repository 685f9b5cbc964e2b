# export_table.cmake - what the checks of the exports and imports (cmake -P
# scripts) share: their -D arguments, the tools they run, the driver's table
# of exports (windows/export_table.txt: ordinal, name, stdcall argument bytes)
# or the camera layer's .def (kxcamera/kxcamera.def: name@argbytes), the
# exports a library or DLL holds, their comparison and the list of
# differences they report.
#
#   include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
#
# The functions below that find differences add them to the caller's list.

# Fails unless each variable named after script was given with -D.
function(require_arguments script)
  foreach(_var IN LISTS ARGN)
    if(NOT DEFINED ${_var})
      message(FATAL_ERROR "${script}: -D${_var}=... is required")
    endif()
  endforeach()
endfunction()

# Runs the command after out; its output goes to out, and a command that
# fails fails the script (no output to check is not a difference).
function(run_tool script out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _output RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    list(JOIN ARGN " " _command)
    message(FATAL_ERROR "${script}: ${_command} failed (${_rc})")
  endif()
  set(${out} "${_output}" PARENT_SCOPE)
endfunction()

# Reads table into the caller's scope: export_names (in the table's order),
# export_ordinal_<name>, export_bytes_<name> and export_last_ordinal. A row
# that is not ordinal, name and bytes fails the script.
macro(read_export_table script table)
  file(STRINGS ${table} _export_rows REGEX "^[0-9]")
  set(export_names "")
  set(export_last_ordinal 0)
  foreach(_export_row IN LISTS _export_rows)
    if(NOT _export_row MATCHES "^([0-9]+)[ \t]+([A-Za-z0-9_]+)[ \t]+([0-9]+)")
      message(FATAL_ERROR "${script}: unreadable row in ${table}: ${_export_row}")
    endif()
    list(APPEND export_names ${CMAKE_MATCH_2})
    set(export_ordinal_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
    set(export_bytes_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    if(CMAKE_MATCH_1 GREATER export_last_ordinal)
      set(export_last_ordinal ${CMAKE_MATCH_1})
    endif()
  endforeach()
endmacro()

# Reads the camera layer's .def into the caller's scope: export_names (in the
# .def's order) and export_bytes_<name>. A row that is not kxc_name@bytes
# fails the script.
macro(read_export_def script def)
  file(STRINGS ${def} _export_rows REGEX "^[ \t]+[A-Za-z_]")
  set(export_names "")
  foreach(_export_row IN LISTS _export_rows)
    if(NOT _export_row MATCHES "^[ \t]+(kxc_[a-z0-9_]+)@([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${script}: unreadable row in ${def}: '${_export_row}' (kxc_name@argbytes)")
    endif()
    list(APPEND export_names ${CMAKE_MATCH_1})
    set(export_bytes_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
endmacro()

# Differences are collected, so that one run lists them all.
set(_failures "")
macro(fail text)
  list(APPEND _failures "${text}")
endmacro()
# At the end of a function that called fail: its differences reach the caller.
macro(keep_failures)
  set(_failures "${_failures}" PARENT_SCOPE)
endmacro()

# Fails the script with every difference collected, under heading.
macro(report_failures heading)
  if(_failures)
    list(JOIN _failures "\n  " _failures_text)
    message(FATAL_ERROR "${heading}:\n  ${_failures_text}")
  endif()
endmacro()

# A difference for each name of the list from that the list in lacks (text,
# with <name> standing for the name); from and in are the lists' variable names.
function(fail_absent from in text)
  foreach(_name IN LISTS ${from})
    list(FIND ${in} "${_name}" _at)
    if(_at EQUAL -1)
      string(REPLACE "<name>" "${_name}" _text "${text}")
      fail("${_text}")
    endif()
  endforeach()
  keep_failures()
endfunction()

# A difference for each name of the list got that the list expected lacks
# (unexpected) and for each of expected that got lacks (missing).
macro(compare_names got expected missing unexpected)
  fail_absent(${got} ${expected} "${unexpected}")
  fail_absent(${expected} ${got} "${missing}")
endmacro()

# --- A Linux shared library ------------------------------------------------------

# Reads the symbols library defines in its dynamic table into the caller's
# scope: elf_exports, elf_type_<name> (nm's letter) and elf_address_<name>;
# a difference for each that is not a function.
function(read_elf_exports script nm library)
  run_tool(${script} _dump ${nm} -D --defined-only ${library})
  string(REGEX REPLACE "\r?\n" ";" _lines "${_dump}")
  set(_exported "")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "^([0-9a-fA-F]+) ([A-Za-z]) (.+)$")
      continue()
    endif()
    set(_name ${CMAKE_MATCH_3})
    list(APPEND _exported ${_name})
    set(elf_type_${_name} ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(elf_address_${_name} ${CMAKE_MATCH_1} PARENT_SCOPE)
    if(NOT CMAKE_MATCH_2 STREQUAL "T")
      fail("${_name} is exported as '${CMAKE_MATCH_2}', not as a function")
    endif()
  endforeach()
  set(elf_exports "${_exported}" PARENT_SCOPE)
  keep_failures()
endfunction()

# A difference unless library carries the SONAME soname, soname matches
# pattern (expected says what it should be), and soname and link (the
# unversioned name) beside library are links to it. Sets elf_soname, what
# the library carries.
function(check_soname script objdump library soname pattern expected link)
  run_tool(${script} _dynamic ${objdump} -p ${library})
  set(_soname "")
  if(_dynamic MATCHES "\n  SONAME +([^\n]+)\n")
    set(_soname ${CMAKE_MATCH_1})
  endif()
  if(NOT _soname STREQUAL soname OR NOT soname MATCHES "${pattern}")
    fail("SONAME is '${_soname}', expected ${expected}")
  endif()
  get_filename_component(_dir ${library} DIRECTORY)
  get_filename_component(_real ${library} REALPATH)
  foreach(_link ${soname} ${link})
    get_filename_component(_target ${_dir}/${_link} REALPATH)
    if(NOT IS_SYMLINK ${_dir}/${_link} OR NOT _target STREQUAL _real)
      fail("${_dir}/${_link} is not a link to ${library}")
    endif()
  endforeach()
  set(elf_soname "${_soname}" PARENT_SCOPE)
  keep_failures()
endfunction()

# --- A Windows DLL and its import libraries ---------------------------------------

# The names in dll's export directory ([Ordinal/Name Pointer] Table of
# objdump -p), as they are (decorated or not), into out.
function(read_dll_export_names script objdump dll out)
  run_tool(${script} _dump ${objdump} -p ${dll})
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" _table "${_dump}")
  string(REGEX MATCHALL "\\] [^\n]+" _exported "${CMAKE_MATCH_1}")
  string(REPLACE "] " "" _exported "${_exported}")
  set(${out} "${_exported}" PARENT_SCOPE)
endfunction()

# A difference unless the import library lib holds __imp__<name>@<bytes>
# for each of export_names with its export_bytes_<name> (the stdcall
# decoration a caller's compiler links against). Sets import_symbols, what
# nm lists of lib.
function(check_import_bytes script nm lib)
  get_filename_component(_lib_name ${lib} NAME)
  run_tool(${script} _symbols ${nm} ${lib})
  foreach(_name IN LISTS export_names)
    if(NOT _symbols MATCHES "__imp__${_name}@([0-9]+)\n")
      fail("${_lib_name} has no stdcall import symbol for ${_name}")
    elseif(NOT CMAKE_MATCH_1 EQUAL export_bytes_${_name})
      fail("${_lib_name}: ${_name} takes ${CMAKE_MATCH_1} argument bytes, not ${export_bytes_${_name}}")
    endif()
  endforeach()
  set(import_symbols "${_symbols}" PARENT_SCOPE)
  keep_failures()
endfunction()
