# check_reference.cmake - the built reference documents every export of the
# driver and of the camera layer, and has the generated table pages and the
# named codes.
#
#   cmake -DHTML=<build>/docs/reference/html -DTABLE=export_table.txt -DLAYER_DEF=kxcamera.def
#         -P check_reference.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/export_table.cmake)

require_arguments(check_reference HTML TABLE LAYER_DEF)
# The table pages are named for their Markdown files.
foreach(_page index kxcamdr_8h kxcamera_8h kxcamdr__codes_8h md_command_codes md_device_info_types md_device_control_types)
  if(NOT EXISTS ${HTML}/${_page}.html)
    fail("no ${_page}.html")
  endif()
endforeach()

# Each export has a documented entry (memname) in one of the pages.
file(GLOB _pages ${HTML}/*.html)
set(_all "")
foreach(_page IN LISTS _pages)
  file(READ ${_page} _text)
  string(APPEND _all "${_text}")
endforeach()
# The names as the export checks read them: the driver's table and the layer's .def.
function(fail_undocumented names what)
  foreach(_name IN LISTS ${names})
    if(NOT _all MATCHES "<td class=\"memname\">[^\n]*[ >]${_name} </td>")
      fail("${_name}${what} has no documented entry")
    endif()
  endforeach()
  keep_failures()
endfunction()
read_export_table(check_reference ${TABLE})
set(_driver_names ${export_names})
read_export_def(check_reference ${LAYER_DEF})
set(_layer_names ${export_names})
fail_undocumented(_driver_names "")
fail_undocumented(_layer_names " (layer)")
list(LENGTH _driver_names _count)
list(LENGTH _layer_names _layer_count)

# The generated tables end with their row counts.
foreach(_page md_command_codes md_device_info_types md_device_control_types)
  if(EXISTS ${HTML}/${_page}.html)
    file(READ ${HTML}/${_page}.html _text)
    if(NOT _text MATCHES "<table class=\"markdownTable\">" OR NOT _text MATCHES "[0-9]+ (codes|types)\\.")
      fail("${_page}.html lacks its generated table")
    endif()
  endif()
endforeach()

report_failures("The reference in ${HTML} is incomplete")
message(STATUS "Reference: all ${_count} exports and ${_layer_count} layer functions documented, the three generated tables present")
