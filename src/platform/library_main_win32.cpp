// library_main_win32.cpp - process attach and detach of KXCAMDR.dll.
#include <windows.h>

#include "api/device_manager.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return kx::LibraryAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        kx::LibraryDetach();
        return TRUE;
    default:  // thread attach and detach: nothing to do
        return TRUE;
    }
}
