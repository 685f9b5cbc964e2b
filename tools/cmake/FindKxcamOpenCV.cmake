# FindKxcamOpenCV.cmake - OpenCV's core and imgproc without OpenCV's own package files.
#
# Debian's libopencv-imgproc-dev ships headers and libraries but not
# OpenCVConfig.cmake (that comes with the full libopencv-dev). Defines
# KxcamOpenCV_FOUND and the imported target KxcamOpenCV::imgproc.
find_path(KxcamOpenCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
find_library(KxcamOpenCV_CORE_LIBRARY opencv_core)
find_library(KxcamOpenCV_IMGPROC_LIBRARY opencv_imgproc)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(KxcamOpenCV
  REQUIRED_VARS KxcamOpenCV_IMGPROC_LIBRARY KxcamOpenCV_CORE_LIBRARY KxcamOpenCV_INCLUDE_DIR)

if(KxcamOpenCV_FOUND AND NOT TARGET KxcamOpenCV::imgproc)
  add_library(KxcamOpenCV::imgproc INTERFACE IMPORTED)
  set_target_properties(KxcamOpenCV::imgproc PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KxcamOpenCV_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${KxcamOpenCV_IMGPROC_LIBRARY};${KxcamOpenCV_CORE_LIBRARY}")
endif()
