# check_layer_exports.cmake - libkxcamera.so exports the layer's functions and
# nothing else, and carries the SONAME libkxcamera.so.1.
#
#   cmake -DNM=nm -DOBJDUMP=objdump -DLIBRARY=libkxcamera.so -DSONAME=libkxcamera.so.1
#         -DDEF=kxcamera.def -P check_layer_exports.cmake
#
# The names are those of the Windows .def (which a test of the Windows build
# checks against the header), so both targets offer one interface; the
# driver's names and the layer's C++ inside stay hidden.
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/../export_table.cmake)
require_arguments(check_layer_exports NM OBJDUMP LIBRARY SONAME DEF)
read_export_def(check_layer_exports ${DEF})

read_elf_exports(check_layer_exports ${NM} ${LIBRARY})
compare_names(elf_exports export_names "<name> is not exported"
              "<name> is exported but is not a function of the layer's interface (only its kxc_ functions may be)")
check_soname(check_layer_exports ${OBJDUMP} ${LIBRARY} ${SONAME} "^libkxcamera\\.so\\.1$" libkxcamera.so.1
             libkxcamera.so)

list(LENGTH export_names _count)
report_failures("${LIBRARY} does not export the layer's interface exactly")
message(STATUS "${LIBRARY}: exactly the ${_count} functions of the layer, SONAME ${elf_soname}")
