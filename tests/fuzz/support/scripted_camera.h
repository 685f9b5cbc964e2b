// scripted_camera.h - a USB base library whose one camera answers from a fuzz input.
//
// Linked into the fuzz targets that aim at one structure the camera reports:
// it defines the seven QMUSBBase operations itself (so the simulated camera
// library linked beside it is never reached) and answers each register as
// the input scripted it: missing, failing, lying about its size, changing
// between reads. It is deliberately hostile where a real transport is
// merely faulty:
//  - a read fills the whole destination the driver named, register content
//    first and a filler pattern after it, so a driver that names more bytes
//    than its buffer holds overruns it under AddressSanitizer;
//  - a write reads every byte the driver hands over, for the same reason.
// Single-threaded: no frames are delivered.
#ifndef KXCAMDR_TESTS_FUZZ_SCRIPTED_CAMERA_H
#define KXCAMDR_TESTS_FUZZ_SCRIPTED_CAMERA_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fuzz_input.h"
#include "kxcamdr.h"
#include "transport/usb_base.h"

namespace kxfuzz {

// One register's behaviour. The content list is used in order, one entry per
// read with a destination; the last one repeats.
struct ScriptedRegister {
    bool present = false;            // missing registers answer STATUS_NOT_SUPPORT_INTERFACE
    int32_t readStatus = 0;          // nonzero: every read with a destination fails so
    int32_t writeStatus = 0;         // nonzero: every write fails so
    bool sizeQueryAnswersOk = false; // the size query answers 0 instead of -12
    bool reportsOtherSize = false;   // the size query reports reportedSize, not the content's size
    uint32_t reportedSize = 0;
    std::vector<std::vector<uint8_t>> contents;
    std::size_t reads = 0;

    const std::vector<uint8_t>& Content() const;
};

struct ScriptedEnumeration {
    int32_t firstStatus = 0;   // the size question
    int32_t secondStatus = 0;  // the fill
    uint32_t reportedSize = 0; // bytes the size question reports
    std::vector<uint8_t> records;  // bytes the fill writes, repeated to the size the driver names
};

class ScriptedCamera {
public:
    // Forgets every register, status and write.
    void Reset();

    // Scripts each address from the input, in order; see scripted_camera.cpp
    // for the encoding.
    void ScriptRegisters(FuzzInput& input, const uint32_t* addresses, std::size_t count);
    template <std::size_t N>
    void ScriptRegisters(FuzzInput& input, const uint32_t (&addresses)[N]) {
        ScriptRegisters(input, addresses, N);
    }
    // A 4-byte register holding value.
    void SetValue(uint32_t address, uint32_t value);
    void ScriptEnumeration(FuzzInput& input);

    ScriptedRegister* Find(uint32_t address);
    // The 4-byte value of the last write to address; false when none.
    bool LastWrite(uint32_t address, uint32_t* value) const;

    int32_t openStatus = 0;
    int32_t closeStatus = 0;
    int32_t channelOpenStatus = 0;
    int32_t channelCloseStatus = 0;
    ScriptedEnumeration enumeration;
    std::map<uint32_t, ScriptedRegister> registers;
    std::map<uint32_t, std::vector<uint8_t>> lastWrites;
    std::map<uint32_t, std::vector<uint8_t>> lastReads;  // what the last good read delivered
    std::map<uint32_t, uint32_t> lastSizeAnswers;          // what the last size query reported
    UsbFrameCallback channelCallback = nullptr;
    void* channelContext = nullptr;
    int32_t openHandles = 0;  // opens not yet closed: a leak check for the targets
};

// The one camera behind this binary's QMUSBBase operations.
ScriptedCamera& Camera();
// Its handle, as QmOpen hands it out.
UsbDeviceHandle CameraHandle();

// Statuses a failing transfer answers with.
extern const int32_t kFailureStatuses[8];

}  // namespace kxfuzz

#endif  // KXCAMDR_TESTS_FUZZ_SCRIPTED_CAMERA_H
