// library_main_posix.cpp - process attach and detach of the shared library.
//
// A shared object cannot refuse to load: when the manager cannot be created
// every export answers STATUS_NOT_ENOUGH_SYSTEM_MEMORY instead.
#include "api/device_manager.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() { kx::LibraryAttach(); }

__attribute__((destructor)) void OnLibraryUnload() { kx::LibraryDetach(); }

}  // namespace
