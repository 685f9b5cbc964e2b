# Adds the test that installs the build into a scratch prefix and builds the
# enumerate example against it twice: with find_package and with pkg-config.
# Sanitizer builds are skipped: their library needs the sanitizer runtime
# that a plain application does not link.
if(NOT KXCAMDR_SANITIZE)
  add_test(NAME installed_tree
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/examples
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/installed_tree
      -DC_COMPILER=${CMAKE_C_COMPILER}
      -DGENERATOR=${CMAKE_GENERATOR}
      -P ${PROJECT_SOURCE_DIR}/examples/installed/run_installed_tree.cmake)
  set_tests_properties(installed_tree PROPERTIES TIMEOUT 300)
endif()
