// frame_format.h - size and content of the frames a simulated camera makes.
//
// By default a frame shows the scene (scene/test_scene.h) as the camera's
// settings render it (scene/frame_renderer.h). The ramp, for tests that need
// to know which frame landed where, carries the sequence number in its first
// 8 bytes (little-endian; fewer when the frame is shorter), and after them
// the byte pattern uint8(seq * 31 + i) for byte i.
#ifndef QMSIM_FRAME_FORMAT_H
#define QMSIM_FRAME_FORMAT_H

#include <cstdint>
#include <string>

namespace qmsim {

// Bits per pixel of a PFNC pixel format code (bits 16 to 23).
inline uint32_t BitsPerPixel(uint32_t pfnc) { return (pfnc >> 16) & 0xFF; }

// Largest frame the camera makes, and its widest and tallest window; a window
// beyond them (only a test or a raw register write sets one) gives lost
// frames rather than gigabytes of pattern. A rendered frame holds its bytes
// twice (the frame and its still part) and a few values per column and row.
constexpr uint32_t kMaxFrameBytes = 128u << 20;
constexpr uint32_t kMaxFrameSide = 65536;

// True when the camera makes a frame of this window and size.
inline bool FrameFits(uint32_t width, uint32_t height, uint32_t bytes) {
    return width <= kMaxFrameSide && height <= kMaxFrameSide && bytes <= kMaxFrameBytes;
}

// ceil(width * height * bpp / 8), saturated to 32 bits.
uint32_t FrameBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

// What a camera's generated frames show: the scene with its moving parts,
// the scene without them (every frame the same), the ramp, image files.
enum class FrameContent { Scene, Still, Ramp, Image };

// "scene", "still" or "ramp" (images are set by path); false for any other.
bool ParseFrameContent(const std::string& name, FrameContent* content);

// The ramp.
void RenderFrame(uint64_t seq, uint8_t* data, uint32_t length);
uint64_t FrameSequence(const uint8_t* data, uint32_t length);

}  // namespace qmsim

#endif  // QMSIM_FRAME_FORMAT_H
