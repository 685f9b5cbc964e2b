// frame_files.cpp - from a captured frame to files on disk.
#include "frame_files.h"

#include <filesystem>

#include "image_writer.h"
#include "interrupt.h"
#include "status.h"

namespace kxcam {

// Turns one captured frame into files: picks the format, decodes the pixels when an image is
// wanted, and writes raw bytes, a grey image or a demosaiced colour image. SaveFrame decides which
// files are due and hands each write to WriteInPlace, which gives the writer a temporary path and
// renames the result once it is complete. Failures surface as exceptions, and the list of files is
// returned only if all of them were written.
FileFormat ParseFileFormat(const std::string& name) {
    if (name == "png") return FileFormat::Png;
    if (name == "pgm") return FileFormat::Pgm;
    if (name == "raw") return FileFormat::Raw;
    throw ToolError("unknown file format \"" + name + "\" (png, pgm or raw)");
}

FileFormat DefaultFileFormat() { return PngSupported() ? FileFormat::Png : FileFormat::Pgm; }

namespace {

// Writes through a temporary name and renames it into place, so a failed or
// interrupted write never leaves a truncated file under the final name; the
// temporary file is announced to the second Ctrl-C, which waits for it to go.
template <typename Write>
void WriteInPlace(const std::string& path, Write write) {
    // Sits beside its target, so the rename stays within one directory: shot-3.png is first
    // written as shot-3.png.partial.
    const std::string temporary = path + ".partial";
    if (!BeginPartialFile(temporary.c_str())) throw ToolError("not written: kxcam is quitting");
    // Ends the announcement on every way out. On a failed write it runs after the catch block has
    // removed the file, so the announcement covers the removal too.
    struct End {
        ~End() { EndPartialFile(); }
    } end;
    try {
        write(temporary);
    } catch (...) {
        // The error_code form does not throw, so a failed removal cannot replace the exception
        // being passed on.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw ToolError("cannot write " + path + ": " + error.message());
    }
}

}  // namespace

std::vector<std::string> SaveFrame(const std::vector<uint8_t>& frame, const FrameGeometry& geometry,
                                   FileFormat format, bool colour, const std::string& basePath) {
    std::vector<std::string> files;
    if (format == FileFormat::Raw) {
        WriteInPlace(basePath + ".raw", [&](const std::string& path) {
            WriteRaw(path, frame.data(), static_cast<size_t>(geometry.bytes));
        });
        files.push_back(basePath + ".raw");
    }
    // Without a known format nothing can be decoded, so a raw save ends here, before colour is
    // looked at.
    if (geometry.format == nullptr) {
        if (format != FileFormat::Raw)
            throw ToolError("the camera's pixel format is unknown to kxcam: only raw can be saved");
        return files;
    }
    if (colour && !geometry.format->IsBayer()) throw ToolError("--color needs a Bayer pixel format");
    if (format == FileFormat::Raw && !colour) return files;
    // Raw gets this far only with colour, where the decoded image serves solely as input for
    // Demosaic.
    Image image = DecodeFrame(frame.data(), frame.size(), geometry.width, geometry.height, *geometry.format);
    if (format == FileFormat::Png) {
        WriteInPlace(basePath + ".png", [&](const std::string& path) { WritePng(path, image); });
        files.push_back(basePath + ".png");
    } else if (format == FileFormat::Pgm) {
        WriteInPlace(basePath + ".pgm", [&](const std::string& path) { WritePgm(path, image); });
        files.push_back(basePath + ".pgm");
    }
    if (colour) {
        Image rgb = Demosaic(image, geometry.format->layout);
        WriteInPlace(basePath + "-rgb.png", [&](const std::string& path) { WritePng(path, rgb); });
        files.push_back(basePath + "-rgb.png");
    }
    return files;
}

void MakeDirectories(const std::string& path) {
    std::error_code error;
    // An existing directory leaves error clear, so repeated calls succeed.
    std::filesystem::create_directories(path, error);
    if (error) throw ToolError("cannot create directory " + path + ": " + error.message());
}

}  // namespace kxcam
