// camera_list.cpp - enumerating the attached cameras with their serial numbers and identification.
//
// The driver opens a camera by its serial number but shows that number
// nowhere, so it is looked for in the camera's identification blocks and
// confirmed by opening by it: a candidate is the camera's serial when
// opening by it reaches that camera (which then refuses to open by
// position, being in use).
#include <string>
#include <vector>

#include "device.h"
#include "last_error.h"
#include "text_out.h"

using namespace kxcamera;

namespace {

// Identification blocks (KXGetDeviceInfo types) that may carry the serial
// number, in the order they are tried.
const uint32_t kSerialBlockTypes[] = {KX_INFO_SERIAL,           KX_INFO_MAKER,  KX_INFO_MODEL,
                                       KX_INFO_HARDWARE_VERSION, KX_INFO_SENSOR, KX_INFO_FPGA_VERSION};
// Beyond this many attached cameras the answer of KXGetDeviceTotal is not believed.
constexpr int32_t kMaxCameras = 256;

// The position that opening by serial reaches: the one that then refuses to
// open; 0 when the serial opens nothing. `first` is tried first.
int32_t PositionOpenedBy(const std::string& serial, int32_t first, int32_t total) {
    DeviceHandle bySerial = nullptr;
    if (BeginKXDeviceEx(serial.c_str(), &bySerial) != STATUS_OK) return 0;
    int32_t found = 0;
    for (int32_t i = 0; i <= total && found == 0; ++i) {
        const int32_t position = i == 0 ? first : i;
        if (i != 0 && position == first) continue;
        DeviceHandle byPosition = nullptr;
        const StatusCode rc = BeginKXDevice(position, &byPosition);
        if (rc == STATUS_OK) EndKXDevice(byPosition);
        if (rc == STATUS_IN_WORK) found = position;
    }
    EndKXDevice(bySerial);
    return found;
}

// The candidate that opens this camera; failing that, the first that opens
// another camera with the same serial (the driver opens the first match).
// opens receives the position the serial reaches.
std::string FindSerial(int32_t position, const std::vector<std::string>& candidates, int32_t total,
                       int32_t& opens) {
    std::string shared;
    opens = 0;
    for (const std::string& candidate : candidates) {
        const int32_t reached = PositionOpenedBy(candidate, position, total);
        if (reached == position) {
            opens = reached;
            return candidate;
        }
        if (reached != 0 && shared.empty()) {
            shared = candidate;
            opens = reached;
        }
    }
    return shared;
}

// A field of an entry: as much as fits, always terminated.
void CopyField(char (&field)[64], const std::string& text) { CopyCut(text, field, sizeof field); }

kxc_camera_info Describe(int32_t position, int32_t total) {
    kxc_camera_info info{};
    info.position = position;
    int32_t index = 0;
    if (KXGetTypeFromIndex(position, &info.type, &index) != STATUS_OK) info.type = 0;
    DeviceHandle handle = nullptr;
    if (BeginKXDevice(position, &handle) != STATUS_OK) {
        info.open_elsewhere = 1;
        return info;
    }
    const Device device(handle);
    std::vector<std::string> candidates;
    for (uint32_t type : kSerialBlockTypes) {
        std::string candidate = device.InfoText(type);
        // Only what fits in the entry could ever be handed back to open by.
        if (!candidate.empty() && candidate.size() < sizeof info.serial) candidates.push_back(candidate);
    }
    CopyField(info.vendor, device.InfoText(KX_INFO_MAKER));
    CopyField(info.model, device.InfoText(KX_INFO_MODEL));
    EndKXDevice(handle);
    CopyField(info.serial, FindSerial(position, candidates, total, info.serial_opens));
    return info;
}

}  // namespace

extern "C" {

KXC_EXPORT kxc_status KXC_API kxc_list_cameras(kxc_camera_info *infos, int32_t capacity, int32_t *count) {
    return Guard([&]() -> kxc_status {
        if (count == nullptr || capacity < 0 || (infos == nullptr && capacity != 0))
            return Fail(KXC_INVALID_ARGUMENT, "count is null, or infos null with a capacity");
        int32_t total = 0;
        const StatusCode rc = KXGetDeviceTotal(&total);
        if (rc != STATUS_OK) return FailCall(rc, "KXGetDeviceTotal");
        if (total < 0 || total > kMaxCameras) return Fail(STATUS_INTERNAL_ERROR, "KXGetDeviceTotal answered " + std::to_string(total));
        for (int32_t position = 1; position <= total && position <= capacity; ++position)
            infos[position - 1] = Describe(position, total);
        *count = total;
        if (total > capacity)
            return Fail(KXC_BUFFER_TOO_SMALL, std::to_string(total) + " cameras, room for " + std::to_string(capacity));
        return KXC_OK;
    });
}

}  // extern "C"
