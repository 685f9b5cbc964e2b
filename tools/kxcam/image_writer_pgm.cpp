// image_writer_pgm.cpp - binary PGM and raw files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image_writer.h"
#include "status.h"

namespace kxcam {
namespace {

// Writes grey images as binary PGM and raw bytes as they stand. Both writers open the file through
// OpenForWriting, carry the write's outcome in a flag and hand the file to Finish, which closes it
// and turns a failure into a ToolError. Until then the unique_ptr with this deleter closes the
// file if something throws on the way.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw ToolError("cannot create " + path + ": " + std::strerror(errno));
    return file;
}

void Finish(File file, const std::string& path, bool ok) {
    // A failed fwrite or fclose leaves the reason in errno.
    int reason = ok ? 0 : errno;
    // release() comes first so the deleter cannot close the file a second time. fclose flushes the
    // last buffered bytes, so a full disk may show up here after every fwrite succeeded.
    if (std::fclose(file.release()) != 0 && reason == 0) reason = errno;
    if (!ok || reason != 0) throw ToolError("cannot write " + path + ": " + std::strerror(reason != 0 ? reason : EIO));
}

}  // namespace

void WritePgm(const std::string& path, const Image& image) {
    // Checked before opening, since "wb" would empty an existing file.
    if (image.channels != 1) throw ToolError("PGM holds grey images only: " + path);
    File file = OpenForWriting(path);
    // 12 significant bits give 4095, 8 give 255.
    const unsigned maxval = (1u << image.significantBits) - 1;
    bool ok = std::fprintf(file.get(), "P5\n%u %u\n%u\n", image.width, image.height, maxval) > 0;
    if (!image.Is16Bit()) {
        ok = ok && std::fwrite(image.samples8.data(), 1, image.samples8.size(), file.get()) == image.samples8.size();
    } else {
        // PGM stores 16-bit samples most significant byte first.
        std::vector<uint8_t> bytes(image.samples16.size() * 2);
        for (size_t i = 0; i < image.samples16.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(image.samples16[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(image.samples16[i]);
        }
        ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    }
    Finish(std::move(file), path, ok);
}

void WriteRaw(const std::string& path, const uint8_t *data, size_t length) {
    File file = OpenForWriting(path);
    bool ok = length == 0 || std::fwrite(data, 1, length, file.get()) == length;
    Finish(std::move(file), path, ok);
}

}  // namespace kxcam
