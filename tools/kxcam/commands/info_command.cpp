// info_command.cpp - kxcam info: every device information type, the pixel format and the features.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../hex_dump.h"
#include "../pixel_format.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

using json = nlohmann::json;

uint32_t U32At(const std::vector<uint8_t>& d, size_t i) {
    return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<uint32_t>(d[i + 3]) << 24;
}

// How each KXGetDeviceInfo type is decoded.
enum class Decode { Int32, Resolutions, U16, Block, Blanking, Layout };
struct InfoType {
    uint32_t type;
    const char *name;
    Decode decode;
};
const InfoType kInfoTypes[] = {
    {0, "type code", Decode::Int32},       {1, "resolutions", Decode::Resolutions},
    {2, "value 0x124", Decode::U16},       {3, "block 0x80", Decode::Block},
    {4, "blanking ranges", Decode::Blanking}, {5, "value 0x100", Decode::U16},
    {6, "firmware version", Decode::U16},  {7, "block 0x20", Decode::Block},
    {9, "block 0x70", Decode::Block},      {10, "block 0x00", Decode::Block},
    {11, "colour layout", Decode::Layout}, {12, "block 0x60", Decode::Block},
    {13, "block 0x114", Decode::Block},
};

json DecodeInfo(const InfoType& info, const std::vector<uint8_t>& d) {
    switch (info.decode) {
    case Decode::Int32: return d.size() >= 4 ? json(static_cast<int32_t>(U32At(d, 0))) : json(nullptr);
    case Decode::U16: return d.size() >= 2 ? json(d[0] | d[1] << 8) : json(nullptr);
    case Decode::Resolutions: {
        json list = json::array();
        for (size_t i = 0; i + 8 <= d.size(); i += 8) list.push_back({{"width", U32At(d, i)}, {"height", U32At(d, i + 4)}});
        return list;
    }
    case Decode::Blanking:
        if (d.size() < 16) return nullptr;
        return {{"first", {{"min", static_cast<int32_t>(U32At(d, 0))}, {"max", static_cast<int32_t>(U32At(d, 8))}}},
                {"second", {{"min", static_cast<int32_t>(U32At(d, 4))}, {"max", static_cast<int32_t>(U32At(d, 12))}}}};
    case Decode::Layout: {
        int32_t code = d.size() >= 4 ? static_cast<int32_t>(U32At(d, 0)) : 0;
        auto layout = LayoutFromInfoCode(code);
        return {{"code", code}, {"filter", layout ? LayoutName(*layout) : "unknown"}};
    }
    case Decode::Block: return {{"text", PrintableText(d)}, {"hex", HexBytes(d)}};
    }
    return nullptr;
}

// Features by the register that tells whether the camera implements them.
struct Feature {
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

json CollectInfo(const Camera& camera) {
    json out;
    json types = json::array();
    for (const InfoType& info : kInfoTypes) {
        json entry{{"type", info.type}, {"name", info.name}};
        try {
            entry["value"] = DecodeInfo(info, camera.DeviceInfo(info.type));
        } catch (const DriverError& e) {
            entry["status"] = StatusName(e.status());
        }
        types.push_back(entry);
    }
    out["device_info"] = types;
    FrameGeometry g = camera.Geometry();
    out["pixel_format"] = g.format ? json(g.format->name) : json(nullptr);
    out["frame"] = {{"width", g.width}, {"height", g.height}, {"bits_per_pixel", g.bitsPerPixel}, {"bytes", g.bytes}};
    json offered = json::array();
    for (const PixelFormat *f : OfferedPixelFormats(camera)) offered.push_back(f->name);
    out["pixel_formats_offered"] = offered;
    json features = json::object();
    for (const Feature& f : kFeatures) features[f.name] = camera.TryReadU32(f.reg).value_or(0) != 0;
    out["features"] = features;
    return out;
}

void PrintInfo(const json& info) {
    std::printf("device information:\n");
    for (const json& entry : info["device_info"]) {
        const std::string key = entry["type"].dump();
        std::string name = entry["name"].get<std::string>();
        if (entry.contains("status")) {
            std::printf("  %2s %-18s %s\n", key.c_str(), name.c_str(), entry["status"].get<std::string>().c_str());
            continue;
        }
        const json& v = entry["value"];
        if (v.is_object() && v.contains("hex")) {
            std::printf("  %2s %-18s \"%s\"  [%s]\n", key.c_str(), name.c_str(), v["text"].get<std::string>().c_str(),
                        v["hex"].get<std::string>().c_str());
        } else if (v.is_array()) {
            std::string list;
            for (const json& r : v) list += (list.empty() ? "" : ", ") + r["width"].dump() + "x" + r["height"].dump();
            std::printf("  %2s %-18s %s\n", key.c_str(), name.c_str(), list.c_str());
        } else if (v.is_object() && v.contains("first")) {
            std::printf("  %2s %-18s first %s..%s, second %s..%s\n", key.c_str(), name.c_str(),
                        v["first"]["min"].dump().c_str(), v["first"]["max"].dump().c_str(),
                        v["second"]["min"].dump().c_str(), v["second"]["max"].dump().c_str());
        } else if (v.is_object()) {
            std::printf("  %2s %-18s %s (%s)\n", key.c_str(), name.c_str(), v["code"].dump().c_str(),
                        v["filter"].get<std::string>().c_str());
        } else {
            std::printf("  %2s %-18s %s\n", key.c_str(), name.c_str(), v.dump().c_str());
        }
    }
    const json& f = info["frame"];
    std::printf("pixel format: %s, frame %sx%s, %s bits per pixel, %s bytes\n",
                info["pixel_format"].is_null() ? "unknown" : info["pixel_format"].get<std::string>().c_str(),
                f["width"].dump().c_str(), f["height"].dump().c_str(), f["bits_per_pixel"].dump().c_str(),
                f["bytes"].dump().c_str());
    std::string offered;
    for (const json& name : info["pixel_formats_offered"]) offered += " " + name.get<std::string>();
    std::printf("pixel formats offered:%s\n", offered.empty() ? " none" : offered.c_str());
    std::string yes, no;
    for (const auto& [name, present] : info["features"].items()) (present.get<bool>() ? yes : no) += "\n    " + name;
    std::printf("features implemented:%s\n", yes.empty() ? " none" : yes.c_str());
    std::printf("features not implemented:%s\n", no.empty() ? " none" : no.c_str());
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        bool json = false;
    };
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("info", "decode everything the camera reports about itself");
    AddCameraOptions(cmd, opt->selection);
    cmd->add_flag("--json", opt->json, "print JSON for scripts");
    cmd->callback([opt] {
        Camera camera(opt->selection);
        json info = CollectInfo(camera);
        if (opt->json) std::printf("%s\n", info.dump(2).c_str());
        else PrintInfo(info);
    });
}

}  // namespace kxcam
