# KxcamView.cmake - what kxcam view adds to the kxcam target: the page's
# files embedded as a C++ array, and Boost's header-only Asio and Beast
# (Debian's libboost-dev) for the server, so both targets build the same
# server code.
set(_view_dir ${CMAKE_CURRENT_SOURCE_DIR}/view)
set(_view_page_files index.html viewer.css viewer.js frame_decode.js png_encode.js favicon.svg)
list(TRANSFORM _view_page_files PREPEND ${_view_dir}/page/ OUTPUT_VARIABLE _view_page_paths)
set(_view_generated ${CMAKE_CURRENT_BINARY_DIR}/view/page_files.cpp)
add_custom_command(OUTPUT ${_view_generated}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_view_generated} "-DFILES=${_view_page_files}" -DDIR=${_view_dir}/page
          -P ${_view_dir}/embed_page.cmake
  DEPENDS ${_view_page_paths} ${_view_dir}/embed_page.cmake
  COMMENT "Embedding the viewer page" VERBATIM)
target_sources(kxcam PRIVATE ${_view_generated})

# Boost's headers alone, in a directory of their own, so a cross build sees
# no other host header. Asio, Beast and Boost.System need no compiled library.
find_path(KXCAM_BOOST_ROOT boost/beast.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KXCAM_BOOST_ROOT)
  message(FATAL_ERROR "kxcam view needs Boost's headers with Beast (Debian: libboost-dev): run scripts/install-deps")
endif()
set(_view_boost_dir ${CMAKE_CURRENT_BINARY_DIR}/view/boost_headers)
file(MAKE_DIRECTORY ${_view_boost_dir})
file(CREATE_LINK ${KXCAM_BOOST_ROOT}/boost ${_view_boost_dir}/boost SYMBOLIC)
target_include_directories(kxcam SYSTEM PRIVATE ${_view_boost_dir})
# The server uses none of Asio's deprecated names, so none can creep in.
target_compile_definitions(kxcam PRIVATE BOOST_ASIO_NO_DEPRECATED)
if(WIN32)
  # Asio needs Windows 7's socket functions, AcceptEx among them from
  # mswsock (Winsock's own provider DLL); the token comes from RtlGenRandom
  # (advapi32).
  target_compile_definitions(kxcam PRIVATE _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(kxcam PRIVATE ws2_32 mswsock advapi32)
endif()
