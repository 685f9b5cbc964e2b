# layer_exports.cmake - what the checks of the camera layer's exports share:
# its .def (kxcamera/kxcamera.def: decorated names name@argbytes) read into
# layer_names and layer_bytes_<name>.
#
#   include(${CMAKE_CURRENT_LIST_DIR}/../layer_exports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/export_table.cmake)

macro(read_layer_def script def)
  file(STRINGS ${def} _layer_rows REGEX "^[ \t]+[A-Za-z_]")
  set(layer_names "")
  foreach(_layer_row IN LISTS _layer_rows)
    if(NOT _layer_row MATCHES "^[ \t]+(kxc_[a-z0-9_]+)@([0-9]+)[ \t]*$")
      message(FATAL_ERROR "${script}: unreadable row in ${def}: '${_layer_row}' (kxc_name@argbytes)")
    endif()
    list(APPEND layer_names ${CMAKE_MATCH_1})
    set(layer_bytes_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
endmacro()
