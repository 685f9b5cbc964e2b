// new_file_win32.cpp - a new file by CreateFileW(CREATE_NEW), which refuses an existing name and any link.
#include <windows.h>

#include "new_file.h"

namespace kxcamera {

// Writes the byte string in pieces through one handle, opened with share mode 0 so that nobody
// else can open the file until it is closed. Success needs both a full count and a clean close.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes, std::string& why) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "error " + std::to_string(GetLastError());
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit length, so pieces stop at 1 GiB: 2.5 GiB goes out as 1, 1 and
        // 0.5.
        const DWORD chunk = bytes.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size() - done);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
    const DWORD error = done < bytes.size() ? GetLastError() : 0;
    if (!CloseHandle(file) || done < bytes.size()) {
        why = "error " + std::to_string(error);
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

uint32_t ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace kxcamera
