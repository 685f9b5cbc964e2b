# KxcamdrStdcallDll.cmake - the Windows side of a stdcall DLL of this project
# (the driver's KXCAMDR.dll, the layer's KXCAMERA.dll), from its .def.
#
#   kxcamdr_stdcall_dll(TARGET DEF DLL_NAME MSVC_LIB_VAR)
#
# The .def fixes names (and ordinals, where it gives them); --kill-at drops
# the stdcall decoration from the exported names. The linker's own import
# library would drop it too, so callers could not link against their stdcall
# declarations: it is replaced by one that dlltool makes from the same .def.
# The import library for Microsoft's linker (<DLL base name>.lib, its path in
# the cache variable MSVC_LIB_VAR, built by the target <TARGET>_msvc_import_lib)
# comes from the same .def: llvm-dlltool writes the short import objects
# lib.exe writes. Each maps the symbols an MSVC caller of the stdcall
# declarations references, _Name@N and __imp__Name@N, to the DLL's plain
# export Name (name type "undecorate").
function(kxcamdr_stdcall_dll target def dll_name msvc_lib_var)
  get_filename_component(_base ${dll_name} NAME_WE)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${_base} PREFIX "" LINK_DEPENDS ${def})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def} -D ${dll_name} -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
  find_program(KXCAMDR_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(_lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${_base}.lib)
  set(${msvc_lib_var} ${_lib} CACHE INTERNAL "")
  add_custom_command(OUTPUT ${_lib}
    COMMAND ${KXCAMDR_LLVM_DLLTOOL} -m i386 -k -d ${def} -D ${dll_name} -l ${_lib}
    DEPENDS ${def}
    COMMENT "Making ${_base}.lib, the import library for MSVC"
    VERBATIM)
  add_custom_target(${target}_msvc_import_lib ALL DEPENDS ${_lib})
endfunction()
