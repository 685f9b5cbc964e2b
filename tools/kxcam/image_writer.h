// image_writer.h - saving frames as PGM, PNG (where libpng is built in), raw, and demosaiced colour.
#ifndef KXCAM_IMAGE_WRITER_H
#define KXCAM_IMAGE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "image.h"

namespace kxcam {

// Binary PGM (P5) of a grey image: 8-bit, or 16-bit big-endian with maxval
// 2^significantBits - 1 so a 12-bit image keeps its values. Throws ToolError.
void WritePgm(const std::string& path, const Image& image);

// PNG of a grey or RGB image, 8 or 16 bit. 16-bit samples are scaled to the
// full range, with an sBIT chunk giving the camera's bit depth. Throws
// ToolError; throws it too when kxcam was built without libpng.
void WritePng(const std::string& path, const Image& image);
bool PngSupported();

// The frame's bytes exactly as delivered.
void WriteRaw(const std::string& path, const uint8_t *data, size_t length);

// Colour image from a Bayer mosaic (the camera layer's bilinear demosaic).
// Throws ToolError when the layout is not a Bayer layout.
Image Demosaic(const Image& mosaic, BayerLayout layout);
bool DemosaicSupported();

}  // namespace kxcam

#endif
