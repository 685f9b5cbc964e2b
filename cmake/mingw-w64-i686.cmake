# mingw-w64-i686.cmake - cross toolchain for the 32-bit Windows build.
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The -posix compiler variant is the one whose libstdc++ has std::thread and
# std::mutex. libgcc, libstdc++ and winpthread are linked statically, so the
# DLLs and programs import nothing but Windows system DLLs and QMUSBBase.dll
# and can be copied to a Windows machine as they are. Test programs run under
# Wine through cmake/wine-run (the cross-compiling emulator ctest uses).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KXCAMDR_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KXCAMDR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KXCAMDR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KXCAMDR_MINGW_PREFIX}-windres)
set(CMAKE_AR ${KXCAMDR_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KXCAMDR_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${KXCAMDR_MINGW_PREFIX}-dlltool CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KXCAMDR_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KXCAMDR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the driver pick the archives of libgcc, libstdc++ and
# winpthread; the Windows system libraries are import libraries either way.
set(_kx_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kx_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kx_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kx_static_runtime}")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
