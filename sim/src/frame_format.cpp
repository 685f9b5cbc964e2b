// frame_format.cpp - size and content of generated frames.
#include "frame_format.h"

#include <algorithm>
#include <cstring>

namespace qmsim {

// Computes the size of generated frames, and writes the ramp pattern whose leading sequence number
// FrameSequence reads back.
uint32_t FrameBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    const uint64_t bits = static_cast<uint64_t>(width) * height * bitsPerPixel;
    // Adding 7 rounds up to whole bytes: 3 pixels of 12 bits are 36 bits, which take 5 bytes.
    const uint64_t bytes = (bits + 7) / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

bool ParseFrameContent(const std::string& name, FrameContent* content) {
    static const struct {
        const char* name;
        FrameContent content;
    } kNames[] = {{"scene", FrameContent::Scene}, {"still", FrameContent::Still}, {"ramp", FrameContent::Ramp}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            *content = n.content;
            return true;
        }
    }
    return false;
}

void RenderFrame(uint64_t seq, uint8_t* data, uint32_t length) {
    uint32_t i = 0;
    for (; i < length && i < 8; ++i) data[i] = static_cast<uint8_t>(seq >> (8 * i));
    // Only the low byte of the product counts: seq 10 gives 310, so base is 54 and byte 8 holds
    // 62.
    const uint8_t base = static_cast<uint8_t>(seq * 31);
    // The pattern repeats every 256 bytes: one period byte by byte, then
    // copies of what is already there, doubling each time.
    const uint32_t period = length < 8 + 256 ? length : 8 + 256;
    for (; i < period; ++i) data[i] = static_cast<uint8_t>(base + i);
    while (i < length) {
        // The i - 8 pattern bytes already written are a multiple of 256, so each copy stays in
        // phase and cannot overlap its source. A length of 1000 takes copies of 256 and 480 bytes.
        const uint32_t n = std::min(i - 8, length - i);
        std::memcpy(data + i, data + 8, n);
        i += n;
    }
}

uint64_t FrameSequence(const uint8_t* data, uint32_t length) {
    uint64_t seq = 0;
    for (uint32_t i = 0; i < length && i < 8; ++i) seq |= static_cast<uint64_t>(data[i]) << (8 * i);
    return seq;
}

}  // namespace qmsim
