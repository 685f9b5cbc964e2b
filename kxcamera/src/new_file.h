// new_file.h - writing bytes into a file that did not exist before, never through a link.
#ifndef KXCAMERA_NEW_FILE_H
#define KXCAMERA_NEW_FILE_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace kxcamera {

// Creates path (it must not exist: not as a file, a folder or a link, even
// one that points nowhere) and writes bytes into it. False with why set when
// it exists or cannot be created or written; a file it made but could not
// fill is removed.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes, std::string& why);

// This process's id, which keeps the new files of two processes apart.
uint32_t ProcessId();

}  // namespace kxcamera

#endif
