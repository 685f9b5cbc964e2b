# check_exports.cmake - the Linux shared library exports the same 42 names as
# KXCAMDR.dll and nothing else: every other symbol stays hidden, and KXReset
# is KXStopSnap under a second name.
#
#   cmake -DNM=nm -DLIBRARY=libkxcamdr.so -DTABLE=export_table.txt -P check_exports.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_exports NM LIBRARY TABLE)
read_export_table(check_exports ${TABLE})

read_elf_exports(check_exports ${NM} ${LIBRARY})
compare_names(elf_exports export_names "<name> is not exported" "<name> is exported but is not part of the interface")
if(NOT "${elf_address_KXReset}" STREQUAL "${elf_address_KXStopSnap}")
  fail("KXReset and KXStopSnap are not one function")
endif()

if(DEFINED SONAME)
  check_soname(check_exports ${OBJDUMP} ${LIBRARY} ${SONAME} "^libkxcamdr\\.so\\.[0-9]+$"
               "${SONAME} (libkxcamdr.so.<major>)" libkxcamdr.so)
endif()

list(LENGTH export_names _count)
report_failures("${LIBRARY} does not export its interface exactly")
message(STATUS "${LIBRARY}: exactly the ${_count} names of the interface")
