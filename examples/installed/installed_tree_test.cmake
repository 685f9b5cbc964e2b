# Adds the tests of the installed tree.
#   installed_tree          (Linux) installs into a scratch prefix and builds
#                           the enumerate example (the driver) and the
#                           set_parameters example (the camera layer) against
#                           it twice: with find_package and with pkg-config,
#                           and runs them.
#   kxcam_windows_install   (Windows) installs the folder handed to Windows
#                           users, checks its files and runs the installed
#                           kxcam.exe and a find_package build of the two
#                           examples from it under Wine.
# Sanitizer builds are skipped: their library needs the sanitizer runtime
# that a plain application does not link.
if(KXCAMDR_SANITIZE)
  return()
endif()
if(WIN32)
  set(_kx_install_test kxcam_windows_install)
else()
  set(_kx_install_test installed_tree)
endif()
add_test(NAME ${_kx_install_test}
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/examples
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${_kx_install_test}
    -DC_COMPILER=${CMAKE_C_COMPILER}
    -DGENERATOR=${CMAKE_GENERATOR}
    -DWINDOWS=${WIN32}
    "-DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    -P ${PROJECT_SOURCE_DIR}/examples/installed/run_installed_tree.cmake)
set_tests_properties(${_kx_install_test} PROPERTIES TIMEOUT 300)
