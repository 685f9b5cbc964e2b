# run_installed_tree.cmake - cmake -P script behind the installed-tree tests.
#   -DBUILD_DIR  the build tree to install   -DSOURCE_DIR  examples/
#   -DWORK_DIR   scratch folder              -DC_COMPILER, -DGENERATOR
#   -DWINDOWS    true for the Windows tree   -DTOOLCHAIN_FILE, -DEMULATOR (Windows)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_files)
  foreach(f ${ARGN})
    if(NOT EXISTS ${prefix}/${f})
      file(GLOB_RECURSE present RELATIVE ${prefix} ${prefix}/*)
      message(FATAL_ERROR "not installed: ${f}\ninstalled: ${present}")
    endif()
  endforeach()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(WINDOWS)
  # The folder a Windows user gets: programs and DLLs side by side.
  expect_files(bin/KXCAMDR.dll bin/QMUSBBase.dll bin/kxcam.exe lib/libKXCAMDR.dll.a include/kxcamdr.h
               lib/cmake/kxcamdr/kxcamdrConfig.cmake lib/KXCAMDR.lib lib/KXCAMDR.def
               bin/KXCAMERA.dll lib/libKXCAMERA.dll.a lib/KXCAMERA.lib lib/KXCAMERA.def
               include/kxcamera.h include/kxcamdr_codes.h)
  run(${EMULATOR} ${prefix}/bin/kxcam.exe list)
  message(STATUS "installed kxcam.exe runs:\n${run_output}")
  # An application's own CMake project, cross-built against the folder.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/installed -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Dkxcamdr_DIR=${prefix}/lib/cmake/kxcamdr
      -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
  run(${EMULATOR} ${prefix}/bin/enumerate.exe)
  message(STATUS "find_package build runs:\n${run_output}")
  run(${EMULATOR} ${prefix}/bin/set_parameters.exe)
  message(STATUS "find_package build with the layer runs:\n${run_output}")
  return()
endif()

expect_files(include/kxcamdr.h include/qmsim/control.h lib/cmake/kxcamdr/kxcamdrConfig.cmake
             lib/pkgconfig/kxcamdr.pc bin/kxcam lib/libkxcamdr.so lib/libkxcamdr.so.1
             include/kxcamera.h include/kxcamdr_codes.h lib/pkgconfig/kxcamera.pc
             lib/libkxcamera.so lib/libkxcamera.so.1)
# The versioned libraries: the file, the SONAME link and the development link.
foreach(library kxcamdr kxcamera)
  file(GLOB versioned ${prefix}/lib/lib${library}.so.1.*)
  foreach(link lib/lib${library}.so lib/lib${library}.so.1)
    if(NOT IS_SYMLINK ${prefix}/${link} OR NOT versioned)
      message(FATAL_ERROR "${link} is not a link to the versioned library (${versioned})")
    endif()
  endforeach()
endforeach()

# An application records the SONAME, so a later 1.x library replaces it.
function(expect_needs_soname program)
  execute_process(COMMAND objdump -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  foreach(library ${ARGN})
    if(NOT rc EQUAL 0 OR NOT dump MATCHES "NEEDED +lib${library}\\.so\\.1\n")
      message(FATAL_ERROR "${program} does not need lib${library}.so.1:\n${dump}")
    endif()
  endforeach()
endfunction()

# find_package: a fresh project that knows nothing of the source tree.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/installed -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/enumerate)
expect_needs_soname(${WORK_DIR}/cmake-build/enumerate kxcamdr)
message(STATUS "find_package build runs:\n${run_output}")
run(${WORK_DIR}/cmake-build/set_parameters)
expect_needs_soname(${WORK_DIR}/cmake-build/set_parameters kxcamera kxcamdr)
message(STATUS "find_package build with the layer runs:\n${run_output}")

# pkg-config: the compiler line an application's Makefile would use.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs kxcamdr)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} ${SOURCE_DIR}/enumerate.c -o ${WORK_DIR}/enumerate-pkg-config ${flags})
run(${WORK_DIR}/enumerate-pkg-config)
expect_needs_soname(${WORK_DIR}/enumerate-pkg-config kxcamdr)
message(STATUS "pkg-config build runs:\n${run_output}")
run(pkg-config --cflags --libs kxcamera)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} ${SOURCE_DIR}/set_parameters.c -o ${WORK_DIR}/set_parameters-pkg-config ${flags})
run(${WORK_DIR}/set_parameters-pkg-config)
expect_needs_soname(${WORK_DIR}/set_parameters-pkg-config kxcamera kxcamdr)
message(STATUS "pkg-config build with the layer runs:\n${run_output}")

# The installed tool runs from the installed tree alone.
run(${prefix}/bin/kxcam list)
