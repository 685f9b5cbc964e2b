// config_loader.cpp - parsing of the camera model file.
#include "config_loader.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "models/model_table.h"

namespace qmsim {

namespace {

using nlohmann::json;

// Thrown inside this file only, to carry a refusal up to ParseConfig.
struct Refusal {
    std::string message;
};

// Never returns, so the checks below need no else branch and ParseRegisterValue may end on a call
// to it. The place is a path such as cameras[0].faults[2].status, built up by the callers.
[[noreturn]] void Refuse(const std::string& where, const std::string& what) { throw Refusal{where + ": " + what}; }

// Turns a misspelled key into a refusal instead of a silently missing setting. ParseFault and
// ParseCamera also rely on it as their object check, so it must run before their contains() and
// entry["..."] lookups.
void OnlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!object.is_object()) Refuse(where, "must be an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : allowed) known = known || it.key() == key;
        if (!known) Refuse(where, "unknown key \"" + it.key() + "\"");
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t ParseAddress(const json& value, const std::string& where) {
    if (!value.is_string()) Refuse(where, "an address must be a hex string like \"0x458\"");
    const std::string text = value.get<std::string>();
    // The length test comes first so that text[0] and text[1] exist. Its upper bound of 10 leaves
    // at most eight digits after 0x, which is what 32 bits can hold, so the shift below cannot
    // drop a digit.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        Refuse(where, "\"" + text + "\" is not an address like \"0x458\"");
    }
    uint32_t address = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) Refuse(where, "\"" + text + "\" is not an address like \"0x458\"");
        // For "0x458" the value grows 0x4, 0x45, 0x458.
        address = (address << 4) | static_cast<uint32_t>(digit);
    }
    return address;
}

// An integer becomes four little-endian bytes, while a "hex:" string gives one byte per digit pair
// in the order written: 1 is stored as 01 00 00 00, "hex:0100" as 01 00. A bare "hex:" gives an
// empty value.
Bytes ParseRegisterValue(const json& value, const std::string& where) {
    if (value.is_number_integer()) {
        // The unsigned test comes first because a number above INT64_MAX, read as int64_t, would
        // look negative.
        const bool negative = value.is_number_unsigned() ? false : value.get<int64_t>() < 0;
        if (negative) {
            const int64_t v = value.get<int64_t>();
            if (v < INT32_MIN) Refuse(where, "value below -2147483648");
            return LittleEndian32(static_cast<uint32_t>(static_cast<int32_t>(v)));
        }
        const uint64_t v = value.get<uint64_t>();
        if (v > UINT32_MAX) Refuse(where, "value above 0xFFFFFFFF");
        return LittleEndian32(static_cast<uint32_t>(v));
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // Also refuses text shorter than four characters, so size() - 4 below cannot wrap around.
        if (text.compare(0, 4, "hex:") != 0) Refuse(where, "a text value must start with \"hex:\"");
        // An even count guarantees that text[i + 1] exists in the loop.
        if ((text.size() - 4) % 2 != 0) Refuse(where, "odd number of hex digits");
        Bytes bytes;
        for (std::size_t i = 4; i < text.size(); i += 2) {
            const int high = HexDigit(text[i]);
            const int low = HexDigit(text[i + 1]);
            if (high < 0 || low < 0) Refuse(where, "\"" + text + "\" holds a character that is not a hex digit");
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return bytes;
    }
    // Fractions land here too, even 1.0, as do booleans, null, arrays and objects.
    Refuse(where, "a register value must be an integer or a \"hex:\" string");
}

int32_t ParseInt(const json& value, const std::string& where, int64_t minimum) {
    if (!value.is_number_integer()) Refuse(where, "must be an integer");
    // An unsigned value above INT32_MAX is replaced by INT64_MAX so that the range test refuses
    // it. Converted directly, 18446744073709551615 would turn into -1 and pass where minimum is
    // INT32_MIN.
    const int64_t v = value.is_number_unsigned() && value.get<uint64_t>() > INT32_MAX ? INT64_MAX
                                                                                      : value.get<int64_t>();
    if (v < minimum || v > INT32_MAX) Refuse(where, "out of range");
    return static_cast<int32_t>(v);
}

// Optional keys that are left out keep the defaults of Fault. hasAddress records whether an
// address was given, since 0 is itself an address that parses.
Fault ParseFault(const json& entry, const std::string& where) {
    OnlyKeys(entry, where, {"op", "address", "status", "after", "times"});
    Fault fault;
    if (!entry.contains("op") || !entry["op"].is_string()) Refuse(where, "\"op\" (a string) is required");
    fault.op = entry["op"].get<std::string>();
    if (!IsFaultOp(fault.op)) Refuse(where, "unknown op \"" + fault.op + "\"");
    if (!entry.contains("status")) Refuse(where, "\"status\" is required");
    fault.status = ParseInt(entry["status"], where + ".status", INT32_MIN);
    if (entry.contains("address")) {
        fault.hasAddress = true;
        fault.address = ParseAddress(entry["address"], where + ".address");
    }
    if (entry.contains("after")) fault.after = ParseInt(entry["after"], where + ".after", 0);
    if (entry.contains("times")) fault.times = ParseInt(entry["times"], where + ".times", 0);
    return fault;
}

CameraConfig ParseCamera(const json& entry, const std::string& where) {
    OnlyKeys(entry, where, {"model", "descriptor", "registers", "absent", "faults", "frame_rate", "content", "image"});
    CameraConfig camera;
    if (!entry.contains("model") || !entry["model"].is_string()) Refuse(where, "\"model\" (a string) is required");
    camera.model = entry["model"].get<std::string>();
    // Built only to find out whether the model name is known, then thrown away.
    RegisterMap probe;
    if (!BuildModel(camera.model, &probe)) Refuse(where, "unknown model \"" + camera.model + "\"");
    if (entry.contains("descriptor")) {
        if (!entry["descriptor"].is_string()) Refuse(where + ".descriptor", "must be a string");
        camera.hasDescriptor = true;
        camera.descriptor = entry["descriptor"].get<std::string>();
        // Counts bytes, not characters: a letter that takes two bytes in UTF-8 counts twice.
        if (camera.descriptor.size() > 255) Refuse(where + ".descriptor", "longer than 255 bytes");
    }
    if (entry.contains("registers")) {
        const json& registers = entry["registers"];
        if (!registers.is_object()) Refuse(where + ".registers", "must be an object");
        for (auto it = registers.begin(); it != registers.end(); ++it) {
            const std::string at = where + ".registers[\"" + it.key() + "\"]";
            // The key is wrapped in a json string so that ParseAddress can check it like any other
            // address. Entries arrive sorted by key text, not in file order, and "0x458" and
            // "0x0458" are two keys that yield two entries for one address.
            camera.registers.emplace_back(ParseAddress(json(it.key()), at), ParseRegisterValue(it.value(), at));
        }
    }
    if (entry.contains("absent")) {
        const json& absent = entry["absent"];
        if (!absent.is_array()) Refuse(where + ".absent", "must be an array");
        for (std::size_t i = 0; i < absent.size(); ++i) {
            camera.absent.push_back(ParseAddress(absent[i], where + ".absent[" + std::to_string(i) + "]"));
        }
    }
    if (entry.contains("faults")) {
        const json& faults = entry["faults"];
        if (!faults.is_array()) Refuse(where + ".faults", "must be an array");
        for (std::size_t i = 0; i < faults.size(); ++i) {
            camera.faults.push_back(ParseFault(faults[i], where + ".faults[" + std::to_string(i) + "]"));
        }
    }
    if (entry.contains("frame_rate")) {
        const json& rate = entry["frame_rate"];
        if (!rate.is_number() || !std::isfinite(rate.get<double>()) || rate.get<double>() < 0) {
            Refuse(where + ".frame_rate", "must be a number of frames per second, 0 or more");
        }
        camera.hasFrameRate = true;
        camera.frameRate = rate.get<double>();
    }
    if (entry.contains("content")) {
        const json& content = entry["content"];
        if (!content.is_string() || !ParseFrameContent(content.get<std::string>(), &camera.content)) {
            Refuse(where + ".content", "must be \"scene\", \"still\" or \"ramp\"");
        }
        camera.hasContent = true;
    }
    if (entry.contains("image")) {
        const json& image = entry["image"];
        if (!image.is_string()) Refuse(where + ".image", "must be the path of a PNG file or of a folder of them");
        // At this point hasContent can only come from the "content" key, so this block must stay
        // after that one. It is set again below because images are a kind of content too.
        if (camera.hasContent) Refuse(where + ".image", "give either \"image\" or \"content\"");
        std::string error;
        if (!LoadImages(image.get<std::string>(), &camera.images, &error)) Refuse(where + ".image", error);
        camera.hasContent = true;
        camera.content = FrameContent::Image;
    }
    return camera;
}

}  // namespace

// *cameras is replaced only once the whole list has parsed; on a refusal it keeps what it held. An
// empty "cameras" array is accepted and gives an empty list.
bool ParseConfig(const std::string& text, std::vector<CameraConfig>* cameras, std::string* error) {
    try {
        const json document = json::parse(text, nullptr, false);
        if (document.is_discarded()) Refuse("model file", "not valid JSON");
        OnlyKeys(document, "model file", {"cameras"});
        if (!document.contains("cameras") || !document["cameras"].is_array()) {
            Refuse("model file", "\"cameras\" (an array) is required");
        }
        std::vector<CameraConfig> parsed;
        const json& list = document["cameras"];
        for (std::size_t i = 0; i < list.size(); ++i) {
            parsed.push_back(ParseCamera(list[i], "cameras[" + std::to_string(i) + "]"));
        }
        *cameras = std::move(parsed);
        return true;
    } catch (const Refusal& refusal) {
        *error = refusal.message;
    } catch (const std::exception& e) {
        *error = std::string("model file: ") + e.what();
    }
    // Reached only through one of the handlers, so *error is set. Refusal is not a std::exception,
    // hence the two of them.
    return false;
}

}  // namespace qmsim
