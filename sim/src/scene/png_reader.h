// png_reader.h - decoding one PNG file into a canvas: libpng on Linux,
// stb_image in the Windows build (Debian has no libpng for that target). Both
// give the same canvas: grey or RGB (palettes expanded, alpha dropped), an
// 8-bit value v as v << 8, a 16-bit value as it is.
#ifndef QMSIM_SCENE_PNG_READER_H
#define QMSIM_SCENE_PNG_READER_H

#include <cstdint>
#include <string>

#include "scene/canvas.h"

namespace qmsim {

// Bigger images are refused rather than taking gigabytes as 16-bit samples.
constexpr uint64_t kMaxImagePixels = 64ull << 20;

// False with *why set (without the path) when the file cannot be read.
bool ReadPngFile(const std::string& path, Canvas* canvas, std::string* why);

}  // namespace qmsim

#endif  // QMSIM_SCENE_PNG_READER_H
