// image_file.h - PNG files as what the simulated sensor sees.
//
// 8- or 16-bit, grey or colour (palette images become colour; alpha is
// dropped). An 8-bit value v is the light value v << 8, so a frame at 8 bits
// returns v and one at 16 bits returns v << 8: each file comes back at its
// own depth. Read with libpng on Linux, stb_image in the Windows build.
#ifndef QMSIM_SCENE_IMAGE_FILE_H
#define QMSIM_SCENE_IMAGE_FILE_H

#include <memory>
#include <string>
#include <vector>

#include "scene/canvas.h"

namespace qmsim {

// Frames play the images in turn, one per frame.
using ImageSet = std::vector<Canvas>;

// path names a PNG file, or a folder whose *.png files are played in name
// order. False with a message naming the file when one cannot be read.
bool LoadImages(const std::string& path, std::shared_ptr<const ImageSet>* images, std::string* error);

}  // namespace qmsim

#endif  // QMSIM_SCENE_IMAGE_FILE_H
