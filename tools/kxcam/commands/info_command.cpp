// info_command.cpp - kxcam info: every device information type, the pixel format and the features.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../hex_dump.h"
#include "../parameters.h"
#include "../pixel_format.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

using json = nlohmann::ordered_json;

// Gathers what the camera reports into one JSON document, then dumps it or formats it as text.
// CollectInfo reads the camera part by part and DecodeInfo turns the raw little-endian blocks into
// values; a part that throws is replaced by an object holding a status and a reason. PrintInfo
// works from that document and recognises values by their shape, so a change of keys or shapes
// while collecting must be matched there. Failures are counted during collection and raised only
// after the output.
uint32_t U32At(const std::vector<uint8_t>& d, size_t i) {
    // The caller must make sure that i + 4 bytes exist. The top byte is made unsigned before the
    // shift, because as a promoted int a value of 0x80 or more would reach the sign bit. Bytes 01
    // 02 03 80 give 0x80030201.
    return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<uint32_t>(d[i + 3]) << 24;
}

// How each KXGetDeviceInfo type is decoded, and the register it comes from.
// The names of the identification blocks are what the cameras put there
// (vendor, model, ...); the driver passes them on without a meaning.
enum class Decode { Int32, Resolutions, U16, Block, Blanking, Layout };
struct InfoType {
    uint32_t type;
    const char *name;
    // Only shown to the user; the read itself goes by type.
    const char *source;
    Decode decode;
};
// The order of the rows is the order of the output. There is no row for type 8, so it is never
// asked for.
const InfoType kInfoTypes[] = {
    {0, "type code", "0x90", Decode::Int32},
    {1, "resolutions", "0x5060", Decode::Resolutions},
    {2, "value", "0x124", Decode::U16},
    {3, "serial number", "0x80", Decode::Block},
    {4, "blanking ranges", "0x2018..0x2024", Decode::Blanking},
    {5, "value", "0x100", Decode::U16},
    {6, "firmware version", "0x104", Decode::U16},
    {7, "model", "0x20", Decode::Block},
    {9, "hardware", "0x70", Decode::Block},
    {10, "vendor", "0x00", Decode::Block},
    {11, "colour layout", "0x294", Decode::Layout},
    {12, "product", "0x60", Decode::Block},
    {13, "FPGA", "0x114", Decode::Block},
};

// Data too short for a number or for the blanking ranges becomes a JSON null, not an error, so it
// does not count as a failure.
json DecodeInfo(const InfoType& info, const std::vector<uint8_t>& d) {
    switch (info.decode) {
    case Decode::Int32: return d.size() >= 4 ? json(static_cast<int32_t>(U32At(d, 0))) : json(nullptr);
    // Low byte first: 34 12 gives 0x1234, printed as 4660.
    case Decode::U16: return d.size() >= 2 ? json(d[0] | d[1] << 8) : json(nullptr);
    case Decode::Resolutions: {
        json list = json::array();
        // Each entry takes 8 bytes, width then height. An incomplete tail is dropped, so 20 bytes
        // give two entries, and empty data gives an empty list.
        for (size_t i = 0; i + 8 <= d.size(); i += 8) list.push_back({{"width", U32At(d, i)}, {"height", U32At(d, i + 4)}});
        return list;
    }
    case Decode::Blanking:
        if (d.size() < 16) return nullptr;
        // Both minimums come first and both maximums after them, so a range pairs offset 0 with 8
        // and offset 4 with 12, not neighbouring words.
        return {{"first", {{"min", static_cast<int32_t>(U32At(d, 0))}, {"max", static_cast<int32_t>(U32At(d, 8))}}},
                {"second", {{"min", static_cast<int32_t>(U32At(d, 4))}, {"max", static_cast<int32_t>(U32At(d, 12))}}}};
    case Decode::Layout: {
        // A short block is treated as code 0 here, where the other numeric cases answer null.
        int32_t code = d.size() >= 4 ? static_cast<int32_t>(U32At(d, 0)) : 0;
        auto layout = LayoutFromInfoCode(code);
        return {{"code", code}, {"filter", layout ? LayoutName(*layout) : "unknown"}};
    }
    case Decode::Block: return {{"text", PrintableText(d)}, {"hex", HexBytes(d)}};
    }
    // Each Decode value returns inside the switch; this covers a value outside the enumeration.
    return nullptr;
}

// Features by the register that tells whether the camera implements them.
struct Feature {
    // Also the key in the JSON features object, which PrintInfo uses to look the answer up again,
    // so names must be unique.
    const char *name;
    uint32_t reg;
};
const Feature kFeatures[] = {
    {"output window", 0x10008},        {"resolution pair A", 0x1001C},  {"resolution pair B", 0x10014},
    {"colour layout", 0x10024},        {"pixel formats (mask 1)", 0x1002C}, {"pixel formats (mask 2)", 0x10030},
    {"mirror 2", 0x10034},             {"mirror 1", 0x10038},           {"snap modes", 0x10040},
    {"trigger polarity", 0x1004C},     {"exposure", 0x1005C},           {"aec1", 0x10060},
    {"snap speed", 0x10068},           {"strobe polarity", 0x10078},    {"strobe option", 0x1007C},
    {"gain", 0x10088},                 {"adc switch", 0x1009C},         {"scaled readings", 0x1011C},
    {"adc0", 0x10124},                 {"blanking", 0x10128},           {"device control", 0x10134},
    {"memory window", 0x10138},        {"parameter port", 0x1013C},     {"value 0x2080", 0x10140},
    {"rectangle", 0x10148},            {"device information table", 0x10158},
    {"peripheral functions", 0x1015C}, {"buffer size", 0x10160},
};

// A part the camera does not have is an answer; a transfer that failed, or
// anything kxcam could not make sense of, is a failure of the command.
bool CameraLacksIt(const std::exception& e) {
    // The pointer form of dynamic_cast yields null for another exception type instead of throwing,
    // and such an exception then counts as a failure.
    const auto *driver = dynamic_cast<const DriverError *>(&e);
    if (driver == nullptr) return false;
    return !IsTransferFailure(driver->status());
}

// {"status": NAME, "reason": ...} for a part the camera could not give.
json Missing(const std::exception& e) {
    if (const auto *driver = dynamic_cast<const DriverError *>(&e))
        return {{"status", StatusName(driver->status())}, {"reason", StatusReason(driver->status())}};
    return {{"status", "error"}, {"reason", e.what()}};
}

// Each part on its own: a camera that lacks one register still reports the
// rest, and the part it lacks says why. Failures other than a missing
// feature are counted in `failures`.
json CollectInfo(const Camera& camera, int& failures) {
    // Returns either what collect produced or the object from Missing. Readers tell the two apart
    // by the "status" key or by the JSON type, so a successful part must not use that key itself.
    auto part = [&failures](auto collect) -> json {
        try {
            return collect();
        } catch (const std::exception& e) {
            if (!CameraLacksIt(e)) ++failures;
            return Missing(e);
        }
    };
    json out;
    json types = json::array();
    for (const InfoType& info : kInfoTypes) {
        json entry{{"type", info.type}, {"name", info.name}, {"register", info.source}};
        // The decoded value is wrapped in an object so that success and failure merge into the
        // entry alike: it gains either "value", or "status" and "reason", beside its type, name
        // and register.
        json value = part([&] { return json{{"value", DecodeInfo(info, camera.DeviceInfo(info.type))}}; });
        entry.update(value);
        types.push_back(entry);
    }
    out["device_info"] = types;
    out["frame"] = part([&] {
        FrameGeometry g = camera.Geometry();
        // The geometry may come without a known format; the name is then null while the sizes are
        // still reported.
        return json{{"pixel_format", g.format ? json(g.format->name) : json(nullptr)},
                    {"width", g.width},
                    {"height", g.height},
                    {"bits_per_pixel", g.bitsPerPixel},
                    {"bytes", g.bytes}};
    });
    // Repeats the name at the top level. If the frame part failed it has no such key, and null is
    // stored.
    out["pixel_format"] = out["frame"].contains("pixel_format") ? out["frame"]["pixel_format"] : json(nullptr);
    out["pixel_formats_offered"] = part([&] {
        // A camera that offers none gives an empty array, which PrintInfo can tell from the object
        // that stands for a failed read.
        json offered = json::array();
        for (const PixelFormat *f : OfferedPixelFormats(camera)) offered.push_back(f->name);
        return offered;
    });
    json ranges = json::object();
    for (const Parameter& p : Parameters()) {
        // Parameters without a range function have no limits to ask for and are left out.
        if (!p.range) continue;
        ranges[p.name] = part([&] { return json(RangeJson(p.range(camera))); });
    }
    out["ranges"] = ranges;
    json features = json::object();
    // A register that yields no value is reported like one that holds 0: not implemented. This
    // read does not go through part, so it adds nothing to failures.
    for (const Feature& f : kFeatures) features[f.name] = camera.TryReadU32(f.reg).value_or(0) != 0;
    out["features"] = features;
    return out;
}

// Needs both keys to be present as strings, which Missing guarantees.
std::string StatusText(const json& missing) {
    return "(not reported: " + missing["status"].get<std::string>() + ": " + missing["reason"].get<std::string>() + ")";
}

// With minimum 1, maximum 100, unit "us" and step 5 the result is "1..100 us step 5"; an empty
// unit also drops its space.
std::string RangeLine(const json& r) {
    std::string unit = r["unit"].get<std::string>();
    return r["min"].dump() + ".." + r["max"].dump() + (unit.empty() ? "" : " " + unit) + " step " + r["step"].dump();
}

void PrintInfo(const json& info) {
    std::printf("device information (KXGetDeviceInfo type, register):\n");
    for (const json& entry : info["device_info"]) {
        const std::string key = entry["type"].dump();
        std::string name = entry["name"].get<std::string>() + " (" + entry["register"].get<std::string>() + ")";
        if (entry.contains("status")) {
            std::printf("  %2s %-24s %s\n", key.c_str(), name.c_str(), StatusText(entry).c_str());
            continue;
        }
        const json& v = entry["value"];
        // The tests go by shape: "hex" marks a block, an array the resolutions, "first" the
        // blanking ranges, and an object left over is taken for a colour layout. A new decoding
        // that yields an object needs its own test before that last one.
        if (v.is_object() && v.contains("hex")) {
            std::printf("  %2s %-24s \"%s\"  [%s]\n", key.c_str(), name.c_str(), v["text"].get<std::string>().c_str(),
                        v["hex"].get<std::string>().c_str());
        } else if (v.is_array()) {
            std::string list;
            for (const json& r : v) list += (list.empty() ? "" : ", ") + r["width"].dump() + "x" + r["height"].dump();
            std::printf("  %2s %-24s %s\n", key.c_str(), name.c_str(), list.c_str());
        } else if (v.is_object() && v.contains("first")) {
            std::printf("  %2s %-24s first %s..%s, second %s..%s\n", key.c_str(), name.c_str(),
                        v["first"]["min"].dump().c_str(), v["first"]["max"].dump().c_str(),
                        v["second"]["min"].dump().c_str(), v["second"]["max"].dump().c_str());
        } else if (v.is_object()) {
            std::printf("  %2s %-24s %s (%s)\n", key.c_str(), name.c_str(), v["code"].dump().c_str(),
                        v["filter"].get<std::string>().c_str());
        } else {
            // Plain numbers end up here, and so does the null of a block that was too short,
            // printed as "null".
            std::printf("  %2s %-24s %s\n", key.c_str(), name.c_str(), v.dump().c_str());
        }
    }
    const json& f = info["frame"];
    if (f.contains("status")) {
        std::printf("frame: %s\n", StatusText(f).c_str());
    } else {
        // The temporary strings behind these c_str() calls live until the printf statement ends,
        // so the pointers stay valid for the call.
        std::printf("pixel format: %s, frame %sx%s, %s bits per pixel, %s bytes\n",
                    f["pixel_format"].is_null() ? "unknown" : f["pixel_format"].get<std::string>().c_str(),
                    f["width"].dump().c_str(), f["height"].dump().c_str(), f["bits_per_pixel"].dump().c_str(),
                    f["bytes"].dump().c_str());
    }
    const json& formats = info["pixel_formats_offered"];
    if (formats.is_object()) {
        std::printf("pixel formats offered: %s\n", StatusText(formats).c_str());
    } else {
        std::string offered;
        for (const json& name : formats) offered += " " + name.get<std::string>();
        std::printf("pixel formats offered:%s\n", offered.empty() ? " none" : offered.c_str());
    }
    std::printf("ranges (minimum..maximum unit, step):\n");
    // ordered_json keeps insertion order, so the ranges appear in the order of Parameters().
    for (const auto& [name, range] : info["ranges"].items()) {
        std::string text;
        if (range.contains("status")) {
            text = StatusText(range);
        } else if (range.contains("min")) {
            text = RangeLine(range);
        } else {
            // Neither a status nor a minimum means an object of several named ranges, which are
            // joined on one line, each after its field name.
            for (const auto& [field, one] : range.items()) text += (text.empty() ? "" : ", ") + field + " " + RangeLine(one);
        }
        std::printf("  %-18s %s\n", name.c_str(), text.c_str());
    }
    std::string yes, no;
    for (const Feature& f : kFeatures) {
        // The fixed text, the padded name and the register number fit well within 80 characters;
        // snprintf would cut a much longer name instead of overrunning.
        char line[80];
        std::snprintf(line, sizeof line, "\n    %-28s (%s)", f.name, Hex32(f.reg).c_str());
        (info["features"][f.name].get<bool>() ? yes : no) += line;
    }
    std::printf("features implemented:%s\n", yes.empty() ? " none" : yes.c_str());
    std::printf("features not implemented:%s\n", no.empty() ? " none" : no.c_str());
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        bool json = false;
    };
    // The callback runs during parsing, after this function has returned, and CLI11 keeps
    // references to the bound fields. The shared pointer captured by the callback keeps them
    // alive.
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("info", "decode everything the camera reports about itself");
    AddCameraOptions(cmd, opt->selection);
    cmd->add_flag("--json", opt->json, "print JSON for scripts");
    cmd->callback([opt] {
        // Opened inside the callback, so merely registering the command touches no camera.
        Camera camera(opt->selection);
        int failures = 0;
        json info = CollectInfo(camera, failures);
        if (opt->json) std::printf("%s\n", info.dump(2).c_str());
        else PrintInfo(info);
        // Thrown after printing, so the parts that could be read are shown even when the command
        // fails.
        if (failures != 0) throw ToolError(std::to_string(failures) + " parts could not be read (see above)");
    });
}

}  // namespace kxcam
