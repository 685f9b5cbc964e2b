// settings_text.cpp - parsing and writing settings texts with nlohmann-json, bounded for untrusted input.
#include "settings_text.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "value_text.h"

namespace kxcamera {
namespace {

using json = nlohmann::ordered_json;

constexpr const char *kMagic = "kxcamera-settings";
constexpr int kVersion = 1;
// Whole numbers a double holds exactly; larger ones are no camera value.
constexpr double kMaxExact = 9007199254740992.0;

struct TooDeep {};

std::string ValueText(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return NumberText(v.get<double>());
}

}  // namespace

bool ParseSettings(const std::string& text, Settings& settings, std::string& why) {
    if (text.size() > kMaxSettingsBytes) {
        why = "larger than " + std::to_string(kMaxSettingsBytes) + " bytes";
        return false;
    }
    json root;
    try {
        // Depth is checked as the parser goes, so a text nested a million
        // deep costs no more than one nested five deep.
        root = json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxSettingsDepth) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        why = "nested deeper than " + std::to_string(kMaxSettingsDepth) + " levels";
        return false;
    } catch (const json::exception& e) {
        why = std::string("not JSON: ") + e.what();
        return false;
    }
    if (!root.is_object()) {
        why = "not a JSON object";
        return false;
    }
    const auto magic = root.find(kMagic);
    if (magic == root.end() || !magic->is_number_integer() || magic->get<int64_t>() != kVersion) {
        why = std::string("no \"") + kMagic + "\": " + std::to_string(kVersion) + " (not a settings text of this version)";
        return false;
    }
    Settings out;
    for (const char *key : {"model", "vendor"}) {
        const auto it = root.find(key);
        if (it == root.end()) continue;
        if (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxSettingsString) {
            why = std::string("\"") + key + "\" is not a string of at most " + std::to_string(kMaxSettingsString) + " bytes";
            return false;
        }
        (std::string(key) == "model" ? out.model : out.vendor) = it->get<std::string>();
    }
    const auto features = root.find("features");
    if (features == root.end() || !features->is_object()) {
        why = "no \"features\" object";
        return false;
    }
    if (features->size() > kMaxSettingsFeatures) {
        why = "more than " + std::to_string(kMaxSettingsFeatures) + " features";
        return false;
    }
    for (auto it = features->begin(); it != features->end(); ++it) {
        const std::string& name = it.key();
        const std::string shown = "\"" + ShownText(name, 64) + "\"";
        if (name.empty() || name.size() > kMaxSettingsString) {
            why = "a feature name of " + std::to_string(name.size()) + " bytes";
            return false;
        }
        const json& v = it.value();
        if (v.is_string()) {
            if (v.get_ref<const std::string&>().size() > kMaxSettingsString) {
                why = "the value of " + shown + " is longer than " + std::to_string(kMaxSettingsString) + " bytes";
                return false;
            }
            out.features.push_back({name, v.get<std::string>()});
        } else if (v.is_boolean() || v.is_number()) {
            if (v.is_number_float() && !(std::fabs(v.get<double>()) <= kMaxExact)) {
                why = "the value of " + shown + " is not a number a camera takes";
                return false;
            }
            if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(kMaxExact)) {
                why = "the value of " + shown + " is not a number a camera takes";
                return false;
            }
            if (v.is_number_integer() && !v.is_number_unsigned() && std::fabs(static_cast<double>(v.get<int64_t>())) > kMaxExact) {
                why = "the value of " + shown + " is not a number a camera takes";
                return false;
            }
            out.features.push_back({name, ValueText(v)});
        } else {
            why = "the value of " + shown + " is " + v.type_name() + ", not a string, number or boolean";
            return false;
        }
    }
    settings = std::move(out);
    return true;
}

std::string WriteSettings(const std::string& model, const std::string& vendor, const std::string& serial,
                          const std::vector<SavedValue>& features) {
    json root;
    root[kMagic] = kVersion;
    root["model"] = model;
    root["vendor"] = vendor;
    root["serial"] = serial;
    json values = json::object();
    for (const SavedValue& f : features) {
        if (!f.number) {
            values[f.name] = f.value;
            continue;
        }
        double v = 0;
        try {
            v = ParseNumber(f.value);
        } catch (const BadValue&) {
            values[f.name] = f.value;  // a camera's odd answer is kept as it came
            continue;
        }
        // Whole numbers as integers, so the file says 1600 and not 1600.0.
        if (std::floor(v) == v && std::fabs(v) < kMaxExact) values[f.name] = static_cast<int64_t>(v);
        else values[f.name] = v;
    }
    root["features"] = values;
    // Replacement of invalid UTF-8 (from a camera's identification) keeps
    // dump from throwing.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace kxcamera
