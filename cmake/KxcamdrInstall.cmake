# KxcamdrInstall.cmake - what `cmake --install` puts where, and the files that
# let other projects find the driver.
#
#   include/kxcamdr.h             the driver's public header
#   include/qmsim/control.h       the simulated camera's control API
#   include/kxcamera.h            the camera layer's public header
#   include/kxcamdr_codes.h       names for the driver's codes (KX_CMD_..., KX_INFO_..., ...)
#   lib/ (bin/ on Windows)        the driver and the simulated camera library
#   lib/libKXCAMDR.dll.a          Windows: the driver's import library (MinGW)
#   lib/KXCAMDR.lib, KXCAMDR.def  Windows: import library for MSVC, and the export table
#   bin/kxcam                     the tool
#   lib/cmake/kxcamdr/            find_package(kxcamdr) -> kxcamdr::kxcamdr
#   lib/pkgconfig/kxcamdr.pc      pkg-config --cflags --libs kxcamdr
#   lib/pkgconfig/kxcamera.pc     pkg-config --cflags --libs kxcamera (the layer)
#   (the layer: libkxcamera.so.1, or KXCAMERA.dll with KXCAMERA.lib and
#   KXCAMERA.def; find_package(kxcamdr) -> kxcamdr::kxcamera)
#
# The Windows tree installs into one folder to hand to a Windows user as it
# is: programs and DLLs side by side in bin/, so kxcam.exe finds
# KXCAMDR.dll and QMUSBBase.dll without any set-up.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KXCAMDR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kxcamdr)

# The installed driver finds the simulated camera library beside itself, and
# the installed programs find both in ../lib.
if(NOT WIN32)
  set_target_properties(kxcamdr kxcamera PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET kxcam)
    set_target_properties(kxcam PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
endif()

install(TARGETS kxcamdr EXPORT kxcamdrTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kxcamdr.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${KXCAMDR_MSVC_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/api/kxcamdr.def DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME KXCAMDR.def)
endif()

# The camera layer, in the same export set: find_package(kxcamdr) gives
# kxcamdr::kxcamera beside kxcamdr::kxcamdr.
install(TARGETS kxcamera EXPORT kxcamdrTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/kxcamera/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${KXCAMERA_MSVC_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/kxcamera/kxcamera.def DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME KXCAMERA.def)
endif()

# The simulated camera: the driver loads it in place of the camera maker's
# library. Its control API is plain C, for applications that script it.
install(TARGETS qmsim
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/include/qmsim DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET kxcam)
  install(TARGETS kxcam RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT kxcamdrTargets NAMESPACE kxcamdr:: DESTINATION ${KXCAMDR_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kxcamdrConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kxcamdrConfig.cmake INSTALL_DESTINATION ${KXCAMDR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kxcamdrConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kxcamdrConfig.cmake ${PROJECT_BINARY_DIR}/kxcamdrConfigVersion.cmake
  DESTINATION ${KXCAMDR_INSTALL_CMAKEDIR})

# pkg-config: paths relative to the .pc file, so the installed tree can be
# moved. Programs get a run path to the library folder.
if(WIN32)
  set(KXCAMDR_PC_LIBS "-L\${libdir} -lKXCAMDR")
else()
  set(KXCAMDR_PC_LIBS "-L\${libdir} -Wl,-rpath,\${libdir} -lkxcamdr")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxcamdr.pc.in ${PROJECT_BINARY_DIR}/kxcamdr.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kxcamdr.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  set(KXCAMERA_PC_LIBS "-L\${libdir} -lKXCAMERA")
else()
  set(KXCAMERA_PC_LIBS "-L\${libdir} -Wl,-rpath,\${libdir} -lkxcamera")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kxcamera.pc.in ${PROJECT_BINARY_DIR}/kxcamera.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kxcamera.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
