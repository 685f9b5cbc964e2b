// camera.cpp - opening cameras and reading what kxcam needs through the public API.
#include "camera.h"

#include <cctype>
#include <cstring>

#include "hex_dump.h"
#include "status.h"

namespace kxcam {
namespace {

// Registers kxcam reads directly to size frames.
constexpr uint32_t kRegImageWidth = 0x208;
constexpr uint32_t kRegImageHeight = 0x20C;
constexpr uint32_t kRegWindowWidth = 0x218;
constexpr uint32_t kRegWindowHeight = 0x21C;
constexpr uint32_t kRegPixelFormat = 0x29C;
constexpr uint32_t kRegLayout = 0x294;
constexpr uint32_t kInfoLayout = 11;
constexpr int32_t kCommandQuery = 0x100;

}  // namespace

std::string DescriptorTag(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    size_t begin = text.find(open);
    if (begin == std::string::npos) return "";
    begin += open.size();
    size_t end = text.find(close, begin);
    if (end == std::string::npos) return "";
    return text.substr(begin, end - begin);
}

namespace {

// Identification blocks (KXGetDeviceInfo types) that may carry the serial
// number, in the order they are tried.
const uint32_t kSerialBlockTypes[] = {3, 10, 7, 9, 12, 13};

// Identification vendor and model texts.
constexpr uint32_t kInfoVendor = 10;
constexpr uint32_t kInfoModel = 7;

// A text identification block; "" when the camera lacks it.
std::string InfoText(DeviceHandle handle, uint32_t type) {
    int32_t size = 0;
    if (KXGetDeviceInfo(handle, type, nullptr, &size) != STATUS_OK || size <= 0 || size > 256) return "";
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    if (KXGetDeviceInfo(handle, type, text.data(), &size) != STATUS_OK) return "";
    std::string printable;
    for (size_t i = 0; i < static_cast<size_t>(size) && text[i] != '\0'; ++i)
        printable += std::isprint(static_cast<unsigned char>(text[i])) ? text[i] : '.';
    return printable;
}

std::vector<std::string> SerialCandidates(DeviceHandle handle) {
    std::vector<std::string> candidates;
    for (uint32_t type : kSerialBlockTypes) {
        std::string candidate = InfoText(handle, type);
        if (!candidate.empty()) candidates.push_back(candidate);
    }
    return candidates;
}

// The position that opening by serial reaches: the one that then refuses to
// open (it is the same camera, now in use); 0 when the serial opens nothing.
// `first` is tried first.
int32_t PositionOpenedBy(const std::string& serial, int32_t first, int32_t total) {
    DeviceHandle bySerial = nullptr;
    if (BeginKXDeviceEx(serial.c_str(), &bySerial) != STATUS_OK) return 0;
    int32_t found = 0;
    for (int32_t i = 0; i <= total && found == 0; ++i) {
        int32_t position = i == 0 ? first : i;
        if (i != 0 && position == first) continue;
        DeviceHandle byPosition = nullptr;
        StatusCode rc = BeginKXDevice(position, &byPosition);
        if (rc == STATUS_OK) EndKXDevice(byPosition);
        if (rc == STATUS_IN_WORK) found = position;
    }
    EndKXDevice(bySerial);
    return found;
}

// The driver shows the descriptor's serial number nowhere; it only opens by
// it. A candidate is the serial of the camera at position when opening by it
// reaches that position. Failing that, the first candidate that opens another
// camera is its serial too, shared with that camera.
void FindSerial(CameraEntry& entry, const std::vector<std::string>& candidates, int32_t total) {
    for (const std::string& candidate : candidates) {
        int32_t opens = PositionOpenedBy(candidate, entry.position, total);
        if (opens == entry.position) {
            entry.serial = candidate;
            entry.serialOpens = opens;
            return;
        }
        if (opens != 0 && entry.serial.empty()) {
            entry.serial = candidate;
            entry.serialOpens = opens;
        }
    }
}

}  // namespace

std::vector<CameraEntry> ListCameras() {
    int32_t total = 0;
    Check(KXGetDeviceTotal(&total), "KXGetDeviceTotal");
    std::vector<CameraEntry> cameras;
    for (int32_t position = 1; position <= total; ++position) {
        CameraEntry entry;
        entry.position = position;
        int32_t index = 0;
        Check(KXGetTypeFromIndex(position, &entry.type, &index), "KXGetTypeFromIndex");
        DeviceHandle handle = nullptr;
        StatusCode rc = BeginKXDevice(position, &handle);
        if (rc == STATUS_OK) {
            std::vector<std::string> candidates = SerialCandidates(handle);
            entry.vendor = InfoText(handle, kInfoVendor);
            entry.model = InfoText(handle, kInfoModel);
            EndKXDevice(handle);
            FindSerial(entry, candidates, total);
        } else {
            entry.openElsewhere = true;
        }
        cameras.push_back(entry);
    }
    return cameras;
}

Camera::Camera(const CameraSelection& selection) {
    if (!selection.serial.empty()) {
        Check(BeginKXDeviceEx(selection.serial.c_str(), &handle_), "BeginKXDeviceEx(\"" + selection.serial + "\")");
        serial_ = selection.serial;
    } else {
        int32_t total = 0;
        Check(KXGetDeviceTotal(&total), "KXGetDeviceTotal");
        Check(BeginKXDevice(selection.index, &handle_), "BeginKXDevice(" + std::to_string(selection.index) + ")");
    }
}

Camera::~Camera() { Close(); }

void Camera::Close() {
    if (handle_ != nullptr) {
        EndKXDevice(handle_);
        handle_ = nullptr;
    }
}

uint32_t Camera::ReadU32(uint32_t address) const {
    uint8_t bytes[4] = {};
    uint32_t returned = 0;
    Check(KXGetFunction(handle_, address, bytes, 4, &returned), "KXGetFunction(" + Hex32(address) + ")");
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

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
    StatusCode rc = KXGetFunction(handle_, address, nullptr, 0, &size);
    if (rc != STATUS_PARAMETER_INVALID && rc != STATUS_OK) Check(rc, "KXGetFunction(" + Hex32(address) + ", size)");
    // The size comes from the camera: no block of a register is this large.
    if (size > (1u << 24)) throw ToolError("register " + Hex32(address) + ": implausible size " + std::to_string(size));
    std::vector<uint8_t> data(size);
    if (size == 0) return data;
    uint32_t returned = 0;
    Check(KXGetFunction(handle_, address, data.data(), size, &returned), "KXGetFunction(" + Hex32(address) + ")");
    if (returned != 0 && returned < size) data.resize(returned);
    return data;
}

std::vector<uint8_t> Camera::DeviceInfo(uint32_t type) const {
    int32_t size = 0;
    Check(KXGetDeviceInfo(handle_, type, nullptr, &size), "KXGetDeviceInfo(" + std::to_string(type) + ", size)");
    if (size < 0 || size > (1 << 20)) throw ToolError("KXGetDeviceInfo: implausible size " + std::to_string(size));
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size == 0) return data;
    Check(KXGetDeviceInfo(handle_, type, data.data(), &size), "KXGetDeviceInfo(" + std::to_string(type) + ")");
    return data;
}

int32_t Camera::CommandGetValue(int32_t code) const {
    int32_t value = 0;
    uint32_t size = sizeof value;
    Check(KXCommand(handle_, code, &value, &size), "KXCommand(" + Hex32(static_cast<uint32_t>(code)) + ")");
    return value;
}

void Camera::CommandSetValue(int32_t code, int32_t value) const {
    uint32_t size = sizeof value;
    Check(KXCommand(handle_, code, &value, &size), "KXCommand(" + Hex32(static_cast<uint32_t>(code)) + ")");
}

std::optional<BayerLayout> Camera::Layout() const {
    int32_t code = 0;
    int32_t size = sizeof code;
    StatusCode rc = KXGetDeviceInfo(handle_, kInfoLayout, &code, &size);
    if (rc == STATUS_OK) {
        if (auto layout = LayoutFromInfoCode(code)) return layout;
    }
    if (rc == STATUS_NOT_SUPPORT_INTERFACE) return BayerLayout::None;
    // A monochrome camera may report layout 0, which the query does not
    // translate; the raw register says it directly.
    std::optional<uint32_t> raw = TryReadU32(kRegLayout);
    if (!raw) return BayerLayout::None;
    if (*raw <= static_cast<uint32_t>(BayerLayout::BG)) return static_cast<BayerLayout>(*raw);
    return std::nullopt;
}

size_t FrameBufferBytes(uint64_t frameBytes) {
    if (frameBytes == 0 || frameBytes > (uint64_t{1} << 30))
        throw ToolError("implausible frame size: " + std::to_string(frameBytes) + " bytes");
    return static_cast<size_t>(frameBytes);
}

FrameGeometry Camera::Geometry() const {
    FrameGeometry g;
    auto w = TryReadU32(kRegWindowWidth);
    auto h = TryReadU32(kRegWindowHeight);
    if (!w || !h) {
        w = ReadU32(kRegImageWidth);
        h = ReadU32(kRegImageHeight);
    }
    g.width = *w;
    g.height = *h;
    if (auto code = TryReadU32(kRegPixelFormat)) {
        g.format = FindPixelFormatByCameraCode(*code);
        g.bitsPerPixel = ((*code >> 16) & 0xFF) != 0 ? (*code >> 16) & 0xFF : 8;
    }
    g.bytes = FrameBytes(g.width, g.height, g.bitsPerPixel);
    return g;
}

StatusCode Camera::LastFrameStatus() const {
    uint32_t selector = 2;
    uint32_t result = 0;
    QueryRequest request{};
    request.subCommand = 14;
    request.selector = &selector;
    request.result = &result;
    uint32_t size = sizeof request;
    StatusCode rc = KXCommand(handle_, kCommandQuery, &request, &size);
    return rc != STATUS_OK ? rc : static_cast<StatusCode>(result);
}

// Identifier n (the code's low 16 bits) is offered by bit n+1 of mask
// 0x1002C or bit n-29 of mask 0x10030.
std::vector<const PixelFormat *> OfferedPixelFormats(const Camera& camera) {
    uint32_t mask1 = camera.TryReadU32(0x1002C).value_or(0);
    uint32_t mask2 = camera.TryReadU32(0x10030).value_or(0);
    std::optional<BayerLayout> layout = camera.Layout();
    std::vector<const PixelFormat *> list;
    for (const PixelFormat& f : PixelFormats()) {
        uint32_t id = f.cameraCode & 0xFFFF;
        bool offered = (id <= 30 && (mask1 >> (id + 1) & 1)) || (id >= 30 && id - 29 < 32 && (mask2 >> (id - 29) & 1));
        if (offered && (!layout || *layout == f.layout)) list.push_back(&f);
    }
    return list;
}

}  // namespace kxcam
