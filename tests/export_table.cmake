# export_table.cmake - what the checks of the exports and imports (cmake -P
# scripts) share: their -D arguments, the table of exports
# (windows/export_table.txt: ordinal, name, stdcall argument bytes) and the
# list of differences they report.
#
#   include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)

# Fails unless each variable named after script was given with -D.
function(require_arguments script)
  foreach(_var IN LISTS ARGN)
    if(NOT DEFINED ${_var})
      message(FATAL_ERROR "${script}: -D${_var}=... is required")
    endif()
  endforeach()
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

# Differences are collected, so that one run lists them all.
set(_failures "")
macro(fail text)
  list(APPEND _failures "${text}")
endmacro()

# Fails the script with every difference collected, under heading.
macro(report_failures heading)
  if(_failures)
    list(JOIN _failures "\n  " _failures_text)
    message(FATAL_ERROR "${heading}:\n  ${_failures_text}")
  endif()
endmacro()
