# run_installed_tree.cmake - cmake -P script behind the installed_tree test.
#   -DBUILD_DIR  the build tree to install   -DSOURCE_DIR  examples/
#   -DWORK_DIR   scratch folder              -DC_COMPILER, -DGENERATOR
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/kxcamdr.h lib/cmake/kxcamdr/kxcamdrConfig.cmake lib/pkgconfig/kxcamdr.pc bin/kxcam)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# find_package: a fresh project that knows nothing of the source tree.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/installed -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/enumerate)
message(STATUS "find_package build runs:\n${run_output}")

# pkg-config: the compiler line an application's Makefile would use.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs kxcamdr)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} ${SOURCE_DIR}/enumerate.c -o ${WORK_DIR}/enumerate-pkg-config ${flags})
run(${WORK_DIR}/enumerate-pkg-config)
message(STATUS "pkg-config build runs:\n${run_output}")

# The installed tool runs from the installed tree alone.
run(${prefix}/bin/kxcam list)
