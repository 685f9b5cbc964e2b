// camera.cpp - kxcam's cameras through the camera layer, and the raw reads of the regs and info commands.
#include "camera.h"

#include "hex_dump.h"
#include "parameters.h"
#include "status.h"

namespace kxcam {
namespace {

// What kxcam reads directly: the last frame's status.
constexpr int32_t kCommandQuery = 0x100;

}  // namespace

// Tries with room for 16 cameras and, if that is too few, asks once more with the count the layer
// reported. Any failure left after that throws, including a list that grew again between the two
// calls.
std::vector<CameraEntry> ListCameras() {
    std::vector<kxc_camera_info> infos(16);
    int32_t count = 0;
    kxc_status rc = kxc_list_cameras(infos.data(), static_cast<int32_t>(infos.size()), &count);
    if (rc == KXC_BUFFER_TOO_SMALL && count > 0) {
        infos.resize(static_cast<size_t>(count));
        rc = kxc_list_cameras(infos.data(), count, &count);
    }
    if (rc != KXC_OK) throw DriverError("kxc_list_cameras (" + LayerError() + ")", rc);
    std::vector<CameraEntry> cameras;
    // Bounded by the vector as well as by count, so a count larger than the array is never
    // followed past its end.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < infos.size(); ++i) {
        const kxc_camera_info& info = infos[static_cast<size_t>(i)];
        CameraEntry entry;
        entry.position = info.position;
        entry.type = info.type;
        entry.serial = info.serial;
        entry.serialOpens = info.serial_opens;
        entry.vendor = info.vendor;
        entry.model = info.model;
        entry.openElsewhere = info.open_elsewhere != 0;
        cameras.push_back(entry);
    }
    return cameras;
}

Camera::Camera(const CameraSelection& selection) {
    kxc_status rc = KXC_OK;
    std::string call;
    // A serial wins over the index, which is then ignored. Opened by index, the camera leaves
    // serial_ empty.
    if (!selection.serial.empty()) {
        rc = kxc_open_serial(selection.serial.c_str(), &camera_);
        call = "BeginKXDeviceEx(\"" + selection.serial + "\")";
        serial_ = selection.serial;
    } else {
        rc = kxc_open(selection.index, &camera_);
        call = "BeginKXDevice(" + std::to_string(selection.index) + ")";
    }
    if (rc != KXC_OK) throw DriverError(call, rc);
}

Camera::~Camera() { Close(); }

// Can be called repeatedly: RunCapture closes early, before the writer finishes, and the
// destructor's call then finds nothing to do.
void Camera::Close() {
    if (camera_ != nullptr) {
        kxc_close(camera_);
        camera_ = nullptr;
    }
}

DeviceHandle Camera::handle() const { return kxc_camera_handle(camera_); }

uint32_t Camera::ReadU32(uint32_t address) const {
    uint8_t bytes[4] = {};
    uint32_t returned = 0;
    Check(KXGetFunction(handle(), address, bytes, 4, &returned), "KXGetFunction(" + Hex32(address) + ")");
    // Assembles the value low byte first on any host: 78 56 34 12 gives 0x12345678. The casts come
    // before the shifts because a byte would otherwise be promoted to signed int, which a shift by
    // 24 can overflow.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Turns only driver errors into an empty result; other exceptions still reach the caller.
std::optional<uint32_t> Camera::TryReadU32(uint32_t address) const {
    try {
        return ReadU32(address);
    } catch (const DriverError&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> Camera::ReadBlock(uint32_t address) const {
    uint32_t size = 0;
    // The size question answers STATUS_PARAMETER_INVALID with the size set.
    StatusCode rc = KXGetFunction(handle(), address, nullptr, 0, &size);
    // Both answers count as success for the size question; any other status throws here, before
    // size is used.
    if (rc != STATUS_PARAMETER_INVALID && rc != STATUS_OK) Check(rc, "KXGetFunction(" + Hex32(address) + ", size)");
    // The size comes from the camera: no block of a register is this large.
    if (size > (1u << 24)) throw ToolError("register " + Hex32(address) + ": implausible size " + std::to_string(size));
    std::vector<uint8_t> data(size);
    if (size == 0) return data;
    uint32_t returned = 0;
    Check(KXGetFunction(handle(), address, data.data(), size, &returned), "KXGetFunction(" + Hex32(address) + ")");
    // Trims the block to what was delivered: asked for 64 and given 12, it returns 12 bytes. A
    // reported count of 0 leaves the full size.
    if (returned != 0 && returned < size) data.resize(returned);
    return data;
}

// Here the size question must itself succeed, unlike in ReadBlock. The size is signed, so negative
// values are refused along with those above 1 MiB before it becomes a vector length.
std::vector<uint8_t> Camera::DeviceInfo(uint32_t type) const {
    int32_t size = 0;
    Check(KXGetDeviceInfo(handle(), type, nullptr, &size), "KXGetDeviceInfo(" + std::to_string(type) + ", size)");
    if (size < 0 || size > (1 << 20)) throw ToolError("KXGetDeviceInfo: implausible size " + std::to_string(size));
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size == 0) return data;
    Check(KXGetDeviceInfo(handle(), type, data.data(), &size), "KXGetDeviceInfo(" + std::to_string(type) + ")");
    return data;
}

size_t FrameBufferBytes(uint64_t frameBytes) {
    // Exactly 1 GiB is still accepted. Testing the 64-bit value before the cast keeps a huge size
    // from being cut down to a plausible one.
    if (frameBytes == 0 || frameBytes > (uint64_t{1} << 30))
        throw ToolError("implausible frame size: " + std::to_string(frameBytes) + " bytes");
    return static_cast<size_t>(frameBytes);
}

FrameGeometry Camera::Geometry() const {
    kxc_geometry layer{};
    const kxc_status rc = kxc_camera_geometry(camera_, &layer);
    if (rc != KXC_OK) throw DriverError("KXGetFunction(window)", rc);
    FrameGeometry g;
    g.width = layer.width;
    g.height = layer.height;
    g.format = FindPixelFormatByCameraCode(layer.pfnc);
    // Bits 16 to 23 of a PFNC code hold the bits each pixel occupies: 0x01100005 gives 0x10, 16
    // bits. A code with zero there falls back to 8. This works even when format is null.
    g.bitsPerPixel = ((layer.pfnc >> 16) & 0xFF) != 0 ? (layer.pfnc >> 16) & 0xFF : 8;
    g.bytes = layer.bytes;
    return g;
}

StatusCode Camera::LastFrameStatus() const {
    uint32_t selector = 2;
    uint32_t result = 0;
    QueryRequest request{};
    request.subCommand = 14;
    // The request carries pointers to these locals, so they must stay in scope until KXCommand
    // returns.
    request.selector = &selector;
    request.result = &result;
    uint32_t size = sizeof request;
    StatusCode rc = KXCommand(handle(), kCommandQuery, &request, &size);
    // A failed query returns its own status in place of the frame's, so a caller cannot tell the
    // two apart from the value.
    return rc != STATUS_OK ? rc : static_cast<StatusCode>(result);
}

// The formats the layer says the camera offers for its colour filter.
std::vector<const PixelFormat *> OfferedPixelFormats(const Camera& camera) {
    std::vector<const PixelFormat *> list;
    // Keeps the layer's order and leaves out names kxcam has no format entry for, so the list can
    // be shorter than the choices, or empty.
    for (const std::string& name : ParameterChoices(camera, "pixel-format"))
        if (const PixelFormat *f = FindPixelFormatByName(name)) list.push_back(f);
    return list;
}

}  // namespace kxcam
