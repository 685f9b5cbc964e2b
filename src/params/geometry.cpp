// geometry.cpp - resolution, output window, blanking and mirroring.
//
// Bounds, steps and feature flags are read from the camera on every call;
// only the resolution table is cached (by LoadResolutionTable). Values go to
// the camera as 4-byte little-endian registers, byte values zero-extended.
#include <cstring>

#include "device/camera_device.h"
#include "params/blanking_registers.h"

namespace kx {

namespace {

// A value register written only when its implemented register reads nonzero.
struct GuardedRegister {
    uint32_t value;
    uint32_t implemented;
};

constexpr int kPairA = 0;
constexpr int kPairB = 1;

// Resolution register pairs, indexed by kPairA / kPairB: first, then second.
constexpr GuardedRegister kResolutionPairs[2][2] = {
    {{0x274, 0x1001C}, {0x270, 0x10018}},
    {{0x254, 0x10014}, {0x250, 0x10010}},
};

// Output window. The unit registers are at once the step of the offset, the
// smallest size and the margin the offset leaves to the far edge.
constexpr uint32_t kWindowUnitX = 0x240;
constexpr uint32_t kWindowUnitY = 0x244;

struct WindowValue {
    uint32_t value;
    uint32_t implemented;
    uint32_t step;
};

// x offset, y offset, width, height: checked and written in this order.
constexpr WindowValue kWindowValues[4] = {
    {0x210, 0x10000, kWindowUnitX},
    {0x214, 0x10004, kWindowUnitY},
    {0x218, 0x10008, 0x248},
    {0x21C, 0x1000C, 0x24C},
};

// Mirror directions: the registers each code writes, in order. All of a
// direction's implemented registers are tested before anything is written.
struct MirrorDirection {
    int32_t code;
    int count;
    GuardedRegister registers[2];
};

constexpr MirrorDirection kMirrorDirections[] = {
    {1, 1, {{0x314, 0x10038}, {0, 0}}},
    {2, 1, {{0x310, 0x10034}, {0, 0}}},
    {3, 2, {{0x310, 0x10034}, {0x314, 0x10038}}},
};

}  // namespace

StatusCode CCameraDevice::WriteResolutionPair(int pair, uint8_t first, uint8_t second) {
    if (pair != kPairA && pair != kPairB) return STATUS_PARAMETER_INVALID;
    const uint8_t values[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const GuardedRegister& reg = kResolutionPairs[pair][i];
        if (!IsFeatureImplemented(reg.implemented)) continue;
        uint32_t value = values[i];
        StatusCode rc = WriteRegister(reg.value, &value, 4);
        if (rc != STATUS_OK) return rc;
    }
    return STATUS_OK;
}

StatusCode CCameraDevice::SetResolution(int32_t index) {
    if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
    const ResolutionEntry* table = nullptr;
    int32_t count = 0;
    StatusCode rc = LoadResolutionTable(&table, &count);
    if (rc != STATUS_OK) return rc;
    if (index < 0 || index >= count) return STATUS_PARAMETER_OUT_OF_BOUND;

    ResolutionEntry entry;
    std::memcpy(&entry, reinterpret_cast<const uint8_t*>(table) + sizeof(ResolutionEntry) * index, sizeof(entry));
    // The pair not selected is cleared first, and its result does not count.
    const bool usesPairB = entry.pairB[0] != 0 || entry.pairB[1] != 0;
    const int selected = usesPairB ? kPairB : kPairA;
    const uint8_t* values = usesPairB ? entry.pairB : entry.pairA;
    WriteResolutionPair(usesPairB ? kPairA : kPairB, 0, 0);
    rc = WriteResolutionPair(selected, values[0], values[1]);
    if (rc != STATUS_OK) return rc;

    imageWidth = entry.width;
    imageHeight = entry.height;
    return STATUS_OK;
}

StatusCode CCameraDevice::SetOutputWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (snapStarted.load(std::memory_order_acquire) != 0) return STATUS_IN_WORK;
    uint32_t unitX = 0;
    uint32_t unitY = 0;
    StatusCode rc = ReadRegister(kWindowUnitX, &unitX, 4, nullptr);
    if (rc != STATUS_OK) return rc;
    rc = ReadRegister(kWindowUnitY, &unitY, 4, nullptr);
    if (rc != STATUS_OK) return rc;

    const uint32_t w = imageWidth;
    const uint32_t h = imageHeight;
    // The offset maxima wrap like the camera's unsigned arithmetic when a unit
    // exceeds the image; the edge test below still keeps the window inside.
    const uint32_t values[4] = {x, y, width, height};
    const uint32_t minima[4] = {0, 0, unitX, unitY};
    const uint32_t maxima[4] = {w - unitX, h - unitY, w, h};
    for (int i = 0; i < 4; ++i) {
        rc = CheckRangeFixed(values[i], kWindowValues[i].implemented, maxima[i], minima[i], kWindowValues[i].step);
        if (rc != STATUS_OK) return rc;
    }
    // In 64 bits, so that a huge offset cannot wrap the sum back inside.
    if (uint64_t{x} + width > w || uint64_t{y} + height > h) return STATUS_PARAMETER_OUT_OF_BOUND;

    for (int i = 0; i < 4; ++i) {
        rc = WriteRegister(kWindowValues[i].value, &values[i], 4);
        if (rc != STATUS_OK) return rc;
    }
    return STATUS_OK;
}

StatusCode CCameraDevice::SetBlanking(int32_t first, int32_t second) {
    // The first value stays written when the second is refused.
    const int32_t values[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const BlankingRegisters& reg = kBlankingRegisters[i];
        StatusCode rc = CheckRangeByRegisters(values[i], reg.implemented, reg.maximum, reg.minimum, reg.step);
        if (rc != STATUS_OK) return rc;
        rc = WriteRegister(reg.value, &values[i], 4);
        if (rc != STATUS_OK) return rc;
    }
    return STATUS_OK;
}

StatusCode CCameraDevice::EnableVideoMirror(int32_t direction, int32_t enable) {
    const uint32_t value = enable != 0 ? 1 : 0;
    for (const MirrorDirection& mirror : kMirrorDirections) {
        if (mirror.code != direction) continue;
        for (int i = 0; i < mirror.count; ++i) {
            if (!IsFeatureImplemented(mirror.registers[i].implemented)) return STATUS_NOT_SUPPORT_INTERFACE;
        }
        for (int i = 0; i < mirror.count; ++i) {
            StatusCode rc = WriteRegister(mirror.registers[i].value, &value, 4);
            if (rc != STATUS_OK) return rc;
        }
        return STATUS_OK;
    }
    return STATUS_PARAMETER_OUT_OF_BOUND;
}

}  // namespace kx
