# KxcamView.cmake - what kxcam view adds to the kxcam target: the page's
# files embedded as a C++ array, and cpp-httplib (Debian's header-only
# libcpp-httplib-dev, which also serves the MinGW build).
set(_view_dir ${CMAKE_CURRENT_SOURCE_DIR}/view)
set(_view_page_files index.html viewer.css viewer.js frame_decode.js)
list(TRANSFORM _view_page_files PREPEND ${_view_dir}/page/ OUTPUT_VARIABLE _view_page_paths)
set(_view_generated ${CMAKE_CURRENT_BINARY_DIR}/view/page_files.cpp)
add_custom_command(OUTPUT ${_view_generated}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_view_generated} "-DFILES=${_view_page_files}" -DDIR=${_view_dir}/page
          -P ${_view_dir}/embed_page.cmake
  DEPENDS ${_view_page_paths} ${_view_dir}/embed_page.cmake
  COMMENT "Embedding the viewer page")
target_sources(kxcam PRIVATE ${_view_generated})

# The header alone, in a directory of its own, so a cross build sees no
# other host header.
find_path(_view_httplib_root httplib.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT _view_httplib_root)
  message(FATAL_ERROR "kxcam view needs cpp-httplib (Debian: libcpp-httplib-dev)")
endif()
set(_view_httplib_dir ${CMAKE_CURRENT_BINARY_DIR}/view/httplib)
file(MAKE_DIRECTORY ${_view_httplib_dir})
file(CREATE_LINK ${_view_httplib_root}/httplib.h ${_view_httplib_dir}/httplib.h SYMBOLIC)
target_include_directories(kxcam SYSTEM PRIVATE ${_view_httplib_dir})
if(WIN32)
  # cpp-httplib needs Windows Vista's socket functions (inet_pton, WSAPoll);
  # the token comes from BCryptGenRandom.
  target_compile_definitions(kxcam PRIVATE _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(kxcam PRIVATE ws2_32 bcrypt)
endif()
