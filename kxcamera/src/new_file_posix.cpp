// new_file_posix.cpp - a new file by open(O_CREAT | O_EXCL), which refuses an existing name and any link.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "new_file.h"

namespace kxcamera {

// Writes the whole byte string through one descriptor, looping because a write may take only part
// of it; success needs both a full count and a clean close.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes, std::string& why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write stored nothing, so done is unchanged and the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Saved before close and unlink, which may overwrite errno.
    const int writeErrno = done < bytes.size() ? errno : 0;
    if (::close(fd) != 0 || done < bytes.size()) {
        why = std::strerror(writeErrno != 0 ? writeErrno : EIO);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace kxcamera
