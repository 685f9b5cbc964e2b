// scripted_camera.cpp - the fuzz-scripted camera and the QMUSBBase operations over it.
//
// Register encoding, per scripted address:
//   u8 flags
//     bits 0-1  0: missing; 1: a 4-byte value follows; 2: u8 length and
//               that many bytes follow; 3: u16 length and bytes follow
//     bit 2     reads with a destination fail (u8 picks the status)
//     bit 3     the size query answers 0 instead of -12
//     bit 4     the size query reports another size (u16 follows)
//     bit 5     writes fail (u8 picks the status)
//     bit 6     a second content of the same form follows: the camera
//               changes the register after the first read
#include "scripted_camera.h"

#include <algorithm>

namespace kxfuzz {

// Implements the USB base operations over one global camera whose answers are scripted from fuzz
// input. The script methods fill the register map and the enumeration first; the Qm functions then
// look their answers up there and record open handles, last writes, last reads and size answers
// for later comparison. A broken calling contract aborts through KXFUZZ_CHECK, while a scripted
// status is returned as an ordinary failure. The state is shared without a lock, and the channel
// callback is stored but not called here.
const int32_t kFailureStatuses[8] = {STATUS_HW_IO_ERROR,           STATUS_HW_IO_TIMEOUT,
                                     STATUS_HW_ACCESS_ERROR,       STATUS_NOT_SUPPORT_INTERFACE,
                                     STATUS_PARAMETER_INVALID,     STATUS_INTERNAL_ERROR,
                                     STATUS_NO_DEVICE_FOUND,       STATUS_NOT_START_SNAP};

namespace {

constexpr uint8_t kFillerByte = 0xA5;

ScriptedCamera g_camera;

// The length prefix is consumed before the bytes it counts. Content comes out shorter than that
// length when the input ends early. Kind 0 does not reach this, since the caller reads content
// only for present registers.
std::vector<uint8_t> ReadContent(FuzzInput& input, uint8_t kind) {
    switch (kind) {
    case 1: return input.Bytes(4);
    case 2: return input.Bytes(input.U8());
    default: return input.Bytes(input.U16());
    }
}

}  // namespace

const std::vector<uint8_t>& ScriptedRegister::Content() const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<uint8_t> kEmpty;
    if (contents.empty()) return kEmpty;
    // With two contents, reads 0 gives the first, reads 1 the second, and reads 5 is clamped to
    // index 1, so the second repeats.
    return contents[std::min(reads, contents.size() - 1)];
}

ScriptedCamera& Camera() { return g_camera; }
UsbDeviceHandle CameraHandle() { return &g_camera; }

// Assigns in place, so the camera's address and therefore its handle stay the same. Pointers
// obtained from Find do not survive it.
void ScriptedCamera::Reset() { *this = ScriptedCamera(); }

// The order in which fields are taken is the corpus format; reordering them changes what existing
// inputs mean. For example, flags 0x51 is kind 1 with another size and a second content: 1 + 2 + 4
// + 4 = 11 bytes. A missing register still consumes its status and size fields.
void ScriptedCamera::ScriptRegisters(FuzzInput& input, const uint32_t* addresses, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ScriptedRegister reg;
        const uint8_t flags = input.U8();
        const uint8_t kind = flags & 3;
        reg.present = kind != 0;
        if (flags & 0x04) reg.readStatus = input.Pick(kFailureStatuses);
        reg.sizeQueryAnswersOk = (flags & 0x08) != 0;
        if (flags & 0x10) {
            reg.reportsOtherSize = true;
            reg.reportedSize = input.U16();
        }
        if (flags & 0x20) reg.writeStatus = input.Pick(kFailureStatuses);
        if (reg.present) {
            reg.contents.push_back(ReadContent(input, kind));
            if (flags & 0x40) reg.contents.push_back(ReadContent(input, kind));
        }
        // An address listed twice keeps the later script, with its read count back at 0.
        registers[addresses[i]] = std::move(reg);
    }
}

void ScriptedCamera::SetValue(uint32_t address, uint32_t value) {
    ScriptedRegister reg;
    reg.present = true;
    std::vector<uint8_t> bytes(4);
    // Stored in the host's byte order, the same way LastWrite reads a value back.
    std::memcpy(bytes.data(), &value, 4);
    reg.contents.push_back(std::move(bytes));
    registers[address] = std::move(reg);
}

void ScriptedCamera::ScriptEnumeration(FuzzInput& input) {
    const uint8_t flags = input.U8();
    if (flags & 1) enumeration.firstStatus = input.Pick(kFailureStatuses);
    if (flags & 2) enumeration.secondStatus = input.Pick(kFailureStatuses);
    // At most 85 records: the driver allocates what the library reports,
    // and a library that reports gigabytes is not what this target looks at.
    enumeration.reportedSize = input.U16();
    enumeration.records = input.Bytes(input.U16());
}

ScriptedRegister* ScriptedCamera::Find(uint32_t address) {
    auto found = registers.find(address);
    return found == registers.end() ? nullptr : &found->second;
}

// A write shorter than 4 bytes counts as none and leaves *value untouched; a longer one yields its
// first 4 bytes.
bool ScriptedCamera::LastWrite(uint32_t address, uint32_t* value) const {
    auto found = lastWrites.find(address);
    if (found == lastWrites.end() || found->second.size() < 4) return false;
    std::memcpy(value, found->second.data(), 4);
    return true;
}

}  // namespace kxfuzz

using kxfuzz::g_camera;

extern "C" {

StatusCode KX_API QmEnumerate(void* buffer, uint32_t size, uint32_t* needed, uint32_t reserved) {
    KXFUZZ_CHECK(reserved == 0);
    KXFUZZ_CHECK(needed != nullptr);
    const kxfuzz::ScriptedEnumeration& e = g_camera.enumeration;
    if (buffer == nullptr && size == 0) {
        if (e.firstStatus != 0) return e.firstStatus;
        *needed = e.reportedSize;
        return STATUS_OK;
    }
    if (buffer == nullptr) return STATUS_PARAMETER_INVALID;
    if (e.secondStatus != 0) return e.secondStatus;
    // Fill all the driver said it has room for.
    auto* out = static_cast<uint8_t*>(buffer);
    if (e.records.empty()) {
        std::memset(out, 0, size);
    } else {
        // Repeats the records until the buffer is full, cutting the last copy short: 500 bytes of
        // records into a size of 768 are copied as 500 and then 268.
        for (uint32_t at = 0; at < size;) {
            const uint32_t n = std::min<uint32_t>(size - at, static_cast<uint32_t>(e.records.size()));
            std::memcpy(out + at, e.records.data(), n);
            at += n;
        }
    }
    *needed = size;
    return STATUS_OK;
}

StatusCode KX_API QmOpen(const DeviceDescriptor* descriptor, uint32_t mode, UsbDeviceHandle* handle) {
    KXFUZZ_CHECK(descriptor != nullptr && handle != nullptr && mode == 1);
    // The volatile read keeps the compiler from dropping the access, so a descriptor shorter than
    // a full record shows up under AddressSanitizer.
    volatile char last = descriptor->extra[sizeof(descriptor->extra) - 1];  // the whole record must be there
    (void)last;
    if (g_camera.openStatus != 0) return g_camera.openStatus;
    *handle = kxfuzz::CameraHandle();
    ++g_camera.openHandles;
    return STATUS_OK;
}

StatusCode KX_API QmClose(UsbDeviceHandle handle) {
    KXFUZZ_CHECK(handle == kxfuzz::CameraHandle());
    // A scripted failure returns before the count drops, so the handle still counts as open.
    if (g_camera.closeStatus != 0) return g_camera.closeStatus;
    KXFUZZ_CHECK(g_camera.openHandles > 0);
    --g_camera.openHandles;
    return STATUS_OK;
}

StatusCode KX_API QmOpenImageChannel(UsbDeviceHandle handle, void* context, UsbFrameCallback callback) {
    KXFUZZ_CHECK(handle == kxfuzz::CameraHandle());
    if (g_camera.channelOpenStatus != 0) return g_camera.channelOpenStatus;
    g_camera.channelCallback = callback;
    g_camera.channelContext = context;
    return STATUS_OK;
}

StatusCode KX_API QmCloseImageChannel(UsbDeviceHandle handle) {
    KXFUZZ_CHECK(handle == kxfuzz::CameraHandle());
    // Cleared even when the scripted close status reports a failure.
    g_camera.channelCallback = nullptr;
    g_camera.channelContext = nullptr;
    return g_camera.channelCloseStatus;
}

StatusCode KX_API QmWriteRegister(UsbDeviceHandle handle, uint32_t address, const void* data, uint32_t length) {
    KXFUZZ_CHECK(handle == kxfuzz::CameraHandle());
    if (data == nullptr && length != 0) return STATUS_PARAMETER_INVALID;
    // The copy comes before the scripted status is looked at, so a write that is going to fail
    // still has its whole source read.
    std::vector<uint8_t> bytes(length);
    if (length > 0) std::memcpy(bytes.data(), data, length);  // every byte named must be readable
    kxfuzz::ScriptedRegister* reg = g_camera.Find(address);
    // Failed writes are not recorded. An address with no script accepts the write and records it.
    if (reg != nullptr && reg->writeStatus != 0) return reg->writeStatus;
    g_camera.lastWrites[address] = std::move(bytes);
    return STATUS_OK;
}

StatusCode KX_API QmReadRegister(UsbDeviceHandle handle, uint32_t address, void* data, uint32_t length,
                                 uint32_t* returned) {
    KXFUZZ_CHECK(handle == kxfuzz::CameraHandle());
    kxfuzz::ScriptedRegister* reg = g_camera.Find(address);
    if (reg == nullptr || !reg->present) return STATUS_NOT_SUPPORT_INTERFACE;
    // Chosen by the reads so far. A size query does not advance that count, so it describes the
    // content the next successful read delivers.
    const std::vector<uint8_t>& content = reg->Content();
    if (data == nullptr && length == 0) {
        uint32_t size = reg->reportsOtherSize ? reg->reportedSize : static_cast<uint32_t>(content.size());
        if (returned != nullptr) *returned = size;
        // Recorded even when the caller passed no place for the size or the query answers with an
        // error status.
        g_camera.lastSizeAnswers[address] = size;
        return reg->sizeQueryAnswersOk ? STATUS_OK : STATUS_PARAMETER_INVALID;
    }
    if (data == nullptr) return STATUS_PARAMETER_INVALID;
    if (reg->readStatus != 0) return reg->readStatus;
    auto* out = static_cast<uint8_t*>(data);
    const uint32_t copied = std::min<uint32_t>(length, static_cast<uint32_t>(content.size()));
    if (copied > 0) std::memcpy(out, content.data(), copied);
    // A length of 8 on a 4-byte register gives 4 content bytes, 4 filler bytes and *returned = 4.
    if (length > copied) std::memset(out + copied, kxfuzz::kFillerByte, length - copied);
    if (returned != nullptr) *returned = copied;
    // Only a successful read moves on to the next content; the failures above return first.
    ++reg->reads;
    // Keeps all length bytes, filler included, so it matches the caller's whole buffer.
    g_camera.lastReads[address].assign(out, out + length);
    return STATUS_OK;
}

}  // extern "C"
