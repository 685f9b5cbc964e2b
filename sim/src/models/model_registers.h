// model_registers.h - register addresses the simulated camera acts on.
//
// Most registers of a model are plain storage; these are the ones whose
// reads or writes the camera model reacts to (camera_behaviour.cpp) or that
// shape the frames it delivers.
#ifndef QMSIM_MODEL_REGISTERS_H
#define QMSIM_MODEL_REGISTERS_H

#include <cstdint>

namespace qmsim {

// Acquisition.
constexpr uint32_t kRegSnapMode = 0x400;            // trigger mode, see TriggerMode
constexpr uint32_t kRegAcquisitionStart = 0x404;    // any write starts
constexpr uint32_t kRegAcquisitionStop = 0x408;     // any write stops
constexpr uint32_t kRegSoftwareTrigger = 0x434;     // any write: one frame in software-trigger mode

// Geometry.
constexpr uint32_t kRegImageWidth = 0x208;
constexpr uint32_t kRegImageHeight = 0x20C;
constexpr uint32_t kRegWindowX = 0x210;
constexpr uint32_t kRegWindowY = 0x214;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPairBFirst = 0x254;
constexpr uint32_t kRegPairBSecond = 0x250;
constexpr uint32_t kRegPairAFirst = 0x274;
constexpr uint32_t kRegPairASecond = 0x270;
constexpr uint32_t kRegResolutionTable = 0x5060;
constexpr uint32_t kRegMirrorDirection2 = 0x310;  // the scene flips top to bottom
constexpr uint32_t kRegMirrorDirection1 = 0x314;  // the scene flips left to right
constexpr uint32_t kRegGlobalGain = 0x704;        // 100 is unit gain
constexpr uint32_t kRegExposure = 0x458;          // microseconds
constexpr uint32_t kRegSnapModeTable = 0x5064;
constexpr uint32_t kResolutionEntrySize = 12;

// Pixel format: the current PFNC code; bits 16..23 give the bits per pixel.
constexpr uint32_t kRegPixelFormat = 0x29C;

// Memory window.
constexpr uint32_t kRegMemoryData = 0x2060;
constexpr uint32_t kRegMemoryOffset = 0x2064;
constexpr uint32_t kRegMemorySize = 0x2068;

// Parameter port.
constexpr uint32_t kRegPortTarget = 0x2074;
constexpr uint32_t kRegPortData = 0x2078;
constexpr uint32_t kRegPortAddress = 0x207C;
constexpr uint32_t kPortTargetAd = 2;  // byte-addressed; the others count 16-bit words

// Values of kRegSnapMode. Any other value acquires like kFreeRun.
enum TriggerMode : uint32_t {
    kFreeRun = 0,
    kSoftwareTrigger = 1,
    kExternalTrigger = 2,
};

}  // namespace qmsim

#endif  // QMSIM_MODEL_REGISTERS_H
