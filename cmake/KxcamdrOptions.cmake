# Warnings and sanitizers shared by every target of the build.
add_library(kxcamdr_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(kxcamdr_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
endif()

if(KXCAMDR_SANITIZE)
  string(REPLACE ";" "," _kx_sanitizers "${KXCAMDR_SANITIZE}")
  add_compile_options(-fsanitize=${_kx_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${_kx_sanitizers})
  if(_kx_sanitizers MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
