// frame_format.h - size and content of the frames a simulated camera makes.
//
// A generated frame carries its sequence number in its first 8 bytes
// (little-endian; fewer when the frame is shorter), and after them the byte
// pattern uint8(seq * 31 + i) for byte i, so any byte tells which frame
// landed where.
#ifndef QMSIM_FRAME_FORMAT_H
#define QMSIM_FRAME_FORMAT_H

#include <cstdint>
#include <string>

namespace qmsim {

// Bits per pixel of a PFNC pixel format code (bits 16 to 23).
inline uint32_t BitsPerPixel(uint32_t pfnc) { return (pfnc >> 16) & 0xFF; }

// Largest frame the camera makes; a window beyond it (only a test sets one)
// gives lost frames rather than gigabytes of pattern.
constexpr uint32_t kMaxFrameBytes = 256u << 20;

// ceil(width * height * bpp / 8), saturated to 32 bits.
uint32_t FrameBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

// What a camera's generated frames show.
enum class FrameContent { Ramp };

// False for a name that is no content.
bool ParseFrameContent(const std::string& name, FrameContent* content);

void RenderFrame(uint64_t seq, uint8_t* data, uint32_t length);
uint64_t FrameSequence(const uint8_t* data, uint32_t length);

}  // namespace qmsim

#endif  // QMSIM_FRAME_FORMAT_H
