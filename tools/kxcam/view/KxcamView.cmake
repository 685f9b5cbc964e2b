# KxcamView.cmake - what kxcam view adds to the kxcam target: the page's
# files embedded as a C++ array, and cpp-httplib header-only, as Debian's
# source package holds it (scripts/fetch-httplib puts it in place; Debian's
# binary package has only a header for a Linux shared library), so both
# targets build the same server code.
set(_view_dir ${CMAKE_CURRENT_SOURCE_DIR}/view)
set(_view_page_files index.html viewer.css viewer.js frame_decode.js)
list(TRANSFORM _view_page_files PREPEND ${_view_dir}/page/ OUTPUT_VARIABLE _view_page_paths)
set(_view_generated ${CMAKE_CURRENT_BINARY_DIR}/view/page_files.cpp)
add_custom_command(OUTPUT ${_view_generated}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_view_generated} "-DFILES=${_view_page_files}" -DDIR=${_view_dir}/page
          -P ${_view_dir}/embed_page.cmake
  DEPENDS ${_view_page_paths} ${_view_dir}/embed_page.cmake
  COMMENT "Embedding the viewer page" VERBATIM)
target_sources(kxcam PRIVATE ${_view_generated})

# The header alone, in a directory of its own, so a cross build sees no
# other host header.
set(KXCAM_HTTPLIB_DIR /usr/local/share/kxcamdr/cpp-httplib CACHE PATH "folder of cpp-httplib's header-only httplib.h")
if(NOT EXISTS ${KXCAM_HTTPLIB_DIR}/httplib.h)
  message(FATAL_ERROR "kxcam view needs cpp-httplib's httplib.h in ${KXCAM_HTTPLIB_DIR}: run scripts/install-deps "
                      "(or scripts/fetch-httplib DIR and -DKXCAM_HTTPLIB_DIR=DIR)")
endif()
set(_view_httplib_root ${KXCAM_HTTPLIB_DIR})
set(_view_httplib_dir ${CMAKE_CURRENT_BINARY_DIR}/view/httplib)
file(MAKE_DIRECTORY ${_view_httplib_dir})
file(CREATE_LINK ${_view_httplib_root}/httplib.h ${_view_httplib_dir}/httplib.h SYMBOLIC)
target_include_directories(kxcam SYSTEM PRIVATE ${_view_httplib_dir})
if(WIN32)
  # cpp-httplib needs Windows Vista's socket functions (inet_pton, WSAPoll);
  # the token comes from RtlGenRandom (advapi32).
  target_compile_definitions(kxcam PRIVATE _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(kxcam PRIVATE ws2_32 advapi32)
endif()
