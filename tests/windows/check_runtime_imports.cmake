# check_runtime_imports.cmake - every DLL and program of the Windows build
# runs on a bare Windows: it imports Windows system DLLs and our own DLLs
# only, never a runtime DLL of the compiler (libgcc_s, libstdc++,
# libwinpthread), which would mean the static runtime link was lost.
#
#   cmake -DOBJDUMP=... -DBIN_DIR=<build>/bin -P check_runtime_imports.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_runtime_imports OBJDUMP BIN_DIR)

# api-ms-win-core-synch-l1-2-0.dll is the API set of WaitOnAddress (Windows 8
# and later), which the camera layer's waits sleep on.
set(_allowed kernel32.dll msvcrt.dll ntdll.dll advapi32.dll user32.dll gdi32.dll shell32.dll ole32.dll
             oleaut32.dll ws2_32.dll mswsock.dll api-ms-win-core-synch-l1-2-0.dll qmusbbase.dll kxcamdr.dll
             kxcamera.dll)

file(GLOB _binaries ${BIN_DIR}/*.dll ${BIN_DIR}/*.exe)
if(NOT _binaries)
  message(FATAL_ERROR "check_runtime_imports: no DLL or program in ${BIN_DIR}")
endif()
# mscoree.dll, the .NET runtime's loader, is the one import of a .NET
# assembly (KxCamDr.Net.dll) and part of every Windows that runs .NET.
list(APPEND _allowed mscoree.dll)
foreach(_binary IN LISTS _binaries)
  execute_process(COMMAND ${OBJDUMP} -p ${_binary} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  get_filename_component(_file ${_binary} NAME)
  if(NOT _rc EQUAL 0)
    fail("${_file}: objdump failed")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" _names "${_dump}")
  foreach(_entry IN LISTS _names)
    string(REPLACE "DLL Name: " "" _dll "${_entry}")
    string(STRIP "${_dll}" _dll)
    string(TOLOWER "${_dll}" _dll_lower)
    list(FIND _allowed ${_dll_lower} _at)
    if(_at EQUAL -1)
      fail("${_file} imports ${_dll}")
    endif()
  endforeach()
endforeach()

list(LENGTH _binaries _count)
report_failures("Windows binaries import DLLs a bare Windows lacks")
message(STATUS "${_count} DLLs and programs import Windows system DLLs and our own DLLs only")
