# check_reference.cmake - the built reference documents every export of the
# driver and of the camera layer, and has the generated table pages and the
# named codes.
#
#   cmake -DHTML=<build>/docs/reference/html -DTABLE=export_table.txt -DLAYER_DEF=kxcamera.def
#         -P check_reference.cmake
cmake_minimum_required(VERSION 3.20)

foreach(_var HTML TABLE LAYER_DEF)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "check_reference: -D${_var}=... is required")
  endif()
endforeach()

set(_failures "")
# The table pages are named for their Markdown files.
foreach(_page index kxcamdr_8h kxcamera_8h kxcamdr__codes_8h md_command_codes md_device_info_types md_device_control_types)
  if(NOT EXISTS ${HTML}/${_page}.html)
    list(APPEND _failures "no ${_page}.html")
  endif()
endforeach()

# Each export has a documented entry (memname) in one of the pages.
file(GLOB _pages ${HTML}/*.html)
set(_all "")
foreach(_page IN LISTS _pages)
  file(READ ${_page} _text)
  string(APPEND _all "${_text}")
endforeach()
file(STRINGS ${TABLE} _rows REGEX "^[0-9]")
set(_count 0)
foreach(_row IN LISTS _rows)
  string(REGEX MATCH "^[0-9]+[ \t]+([A-Za-z0-9_]+)" _ok "${_row}")
  set(_name ${CMAKE_MATCH_1})
  math(EXPR _count "${_count} + 1")
  if(NOT _all MATCHES "<td class=\"memname\">[^\n]*[ >]${_name} </td>")
    list(APPEND _failures "${_name} has no documented entry")
  endif()
endforeach()

# So does each function of the layer (the names of its .def).
file(STRINGS ${LAYER_DEF} _layer_rows REGEX "^[ \t]+kxc_")
set(_layer_count 0)
foreach(_row IN LISTS _layer_rows)
  string(REGEX MATCH "(kxc_[A-Za-z0-9_]+)@" _ok "${_row}")
  set(_name ${CMAKE_MATCH_1})
  math(EXPR _layer_count "${_layer_count} + 1")
  if(NOT _all MATCHES "<td class=\"memname\">[^\n]*[ >]${_name} </td>")
    list(APPEND _failures "${_name} (layer) has no documented entry")
  endif()
endforeach()

# The generated tables end with their row counts.
foreach(_page md_command_codes md_device_info_types md_device_control_types)
  if(EXISTS ${HTML}/${_page}.html)
    file(READ ${HTML}/${_page}.html _text)
    if(NOT _text MATCHES "<table class=\"markdownTable\">" OR NOT _text MATCHES "[0-9]+ (codes|types)\\.")
      list(APPEND _failures "${_page}.html lacks its generated table")
    endif()
  endif()
endforeach()

if(_failures)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "The reference in ${HTML} is incomplete:\n  ${_text}")
endif()
message(STATUS "Reference: all ${_count} exports and ${_layer_count} layer functions documented, the three generated tables present")
