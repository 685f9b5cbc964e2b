// frame_files.h - saving one captured frame in the formats kxcam offers.
#ifndef KXCAM_FRAME_FILES_H
#define KXCAM_FRAME_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "camera.h"

namespace kxcam {

enum class FileFormat { Png, Pgm, Raw };
FileFormat ParseFileFormat(const std::string& name);  // "png", "pgm", "raw"; throws ToolError
// PNG where kxcam has libpng, PGM otherwise.
FileFormat DefaultFileFormat();

// Saves frame as basePath + extension: the image in format (a Bayer frame as
// its grey mosaic), and with colour also basePath + "-rgb.png", demosaiced.
// Raw keeps the bytes as delivered. Each file is written under a temporary
// name (".partial" appended) and renamed into place, so a failure leaves no
// truncated file; the error says the system's reason. Returns the files
// written.
std::vector<std::string> SaveFrame(const std::vector<uint8_t>& frame, const FrameGeometry& geometry,
                                   FileFormat format, bool colour, const std::string& basePath);

// Creates the directory (and its parents) if it does not exist.
void MakeDirectories(const std::string& path);

}  // namespace kxcam

#endif
