// parameters.cpp - kxcam's parameters: the camera layer's feature table, with values as kxcam prints them.
#include "parameters.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "hex_dump.h"
#include "status.h"

namespace kxcam {
namespace {

using json = nlohmann::ordered_json;

// Wraps the camera layer's feature table as Parameter objects whose get, set and range functions
// call the layer by feature name, and turns texts into JSON and back into printable lines. The
// listed table is built once on first use, while features known by a standard name alone are
// wrapped when first looked up. A setting typed by the user passes from ParseSettings through
// FindParameter to SetParameter, which rewords the layer's refusal. Reading runs the other way:
// the layer's text becomes JSON by the feature's type and fields, and ParameterText prints that.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::stringstream in(text);
    // getline gives no item for an empty text and none after a final separator: "a,,b" makes three
    // items, "a," makes one.
    std::string item;
    while (std::getline(in, item, separator)) items.push_back(item);
    return items;
}

// Integral values as integers, so JSON says 1600 and not 1600.0.
json Number(double value) {
    // Below 9e15 a double still holds each integer exactly (the limit is 2^53, about 9.007e15) and
    // the cast cannot overflow. NaN fails the first test and infinity the second.
    if (std::floor(value) == value && std::fabs(value) < 9e15) return json(static_cast<int64_t>(value));
    return json(value);
}

// A text the layer gives as a JSON number where it is one, else as text.
json Scalar(const std::string& text) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        // The whole text must be the number, so "12abc" stays text, as do "nan" and "inf". An
        // empty or out-of-range text makes stod throw and ends up as text too.
        if (used == text.size() && std::isfinite(v)) return Number(v);
    } catch (const std::exception&) {
    }
    return text;
}

// The feature's value as kxcam prints it: a number, a name, or an object of
// its fields ("x,y,width,height" gives {"x": 0, "y": 0, ...}).
json ValueJson(const kxc_feature_info& info, const std::string& text) {
    const std::vector<std::string> fields = Split(info.fields, ',');
    // An object is made only when names, declared count and values all agree in number; otherwise
    // the text is treated as one value below.
    if (info.field_count > 1 && fields.size() == info.field_count) {
        const std::vector<std::string> values = Split(text, ',');
        if (values.size() == fields.size()) {
            json out = json::object();
            for (size_t i = 0; i < fields.size(); ++i) out[fields[i]] = Scalar(values[i]);
            return out;
        }
    }
    // Texts and names are not tried as numbers: a text value "007" would otherwise print as 7.
    if (info.type == KXC_FEATURE_TEXT || info.type == KXC_FEATURE_ENUM) return text;
    return Scalar(text);
}

// Asks the layer for a text into text, and once more with the room it says
// it needs when that is too small.
template <typename Ask>
kxc_status AskText(std::vector<char>& text, Ask ask) {
    size_t needed = 0;
    kxc_status rc = ask(text.data(), text.size(), &needed);
    // Only one retry: if the text has grown again in between, the caller gets the second call's
    // status. The lambda takes text.data() afresh because resize may move the buffer.
    if (rc == KXC_BUFFER_TOO_SMALL) {
        text.resize(needed);
        rc = ask(text.data(), text.size(), &needed);
    }
    return rc;
}

std::string GetText(const Camera& camera, const std::string& name) {
    std::vector<char> text(4096);
    const kxc_status rc = AskText(text, [&](char *buffer, size_t capacity, size_t *needed) {
        return kxc_feature_get_text(camera.layer(), name.c_str(), buffer, capacity, needed);
    });
    if (rc != KXC_OK) throw DriverError(LayerError(), rc);
    // Converted up to the first NUL, so the unused rest of the buffer does not get into the
    // string.
    return text.data();
}

// Access the feature lacks leaves the matching function empty, and callers must test it before the
// call, as SetParameter does with set.
Parameter FromFeature(const kxc_feature_info& info) {
    Parameter p;
    p.name = info.name;
    p.standardName = info.standard_name;
    p.values = info.fields;
    p.help = info.description;
    p.unit = info.unit;
    const std::string name = info.name;
    // This lambda keeps a reference to info, so the row must outlive the Parameter. Pass the
    // layer's own row, not a local copy; the other lambdas hold copies of what they need.
    if ((info.access & KXC_ACCESS_READ) != 0)
        p.get = [name, &info](const Camera& c) { return ValueJson(info, GetText(c, name)); };
    if ((info.access & KXC_ACCESS_WRITE) != 0) {
        // A command has no value to store: setting it executes it and ignores the value given.
        if (info.type == KXC_FEATURE_COMMAND) {
            p.set = [name](const Camera& c, const std::string&) {
                const kxc_status rc = kxc_feature_execute(c.layer(), name.c_str());
                if (rc != KXC_OK) throw DriverError(LayerError(), rc);
            };
        } else {
            p.set = [name](const Camera& c, const std::string& value) {
                const kxc_status rc = kxc_feature_set_text(c.layer(), name.c_str(), value.c_str());
                if (rc != KXC_OK) throw DriverError(LayerError(), rc);
            };
        }
    }
    const std::vector<std::string> fields = Split(info.fields, ',');
    const uint32_t count = info.field_count;
    const std::string unit = info.unit;
    p.range = [name, fields, count, unit](const Camera& c) {
        std::vector<Range> ranges;
        for (uint32_t i = 0; i < count; ++i) {
            kxc_range r{};
            const kxc_status rc = kxc_feature_range(c.layer(), name.c_str(), i, &r);
            if (rc != KXC_OK) throw DriverError(LayerError(), rc);
            Range range;
            // A single-valued feature gets an empty field name, by which RangeJson and RangeText
            // know to leave the name out.
            range.field = count > 1 && i < fields.size() ? fields[i] : "";
            range.min = r.minimum;
            range.max = r.maximum;
            range.step = r.step;
            range.unit = unit;
            ranges.push_back(range);
        }
        return ranges;
    };
    return p;
}

// kxcam's table: the layer's rows by kxcam's names; the rows of standard
// names alone (TriggerMode, Width, ...) are found by name but not listed.
std::vector<Parameter> BuildTable() {
    std::vector<Parameter> table;
    for (int32_t i = 0; i < kxc_feature_count(); ++i) {
        const kxc_feature_info& info = *kxc_feature_at(i);
        if (std::string(info.name) == info.standard_name) continue;
        table.push_back(FromFeature(info));
    }
    return table;
}

std::string NumberText(double value) {
    char text[32];
    // Ten significant digits without trailing zeros: 0.5 gives "0.5", 1600 gives "1600", and
    // 12345678901 gives "1.23456789e+10".
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string SpanText(const Range& r) {
    return NumberText(r.min) + ".." + NumberText(r.max) + (r.unit.empty() ? "" : " " + r.unit);
}

}  // namespace

const std::vector<Parameter>& Parameters() {
    // Built at the first call and constant afterwards, so references into it stay valid for the
    // rest of the run.
    static const std::vector<Parameter> kTable = BuildTable();
    return kTable;
}

const Parameter& FindParameter(const std::string& name) {
    for (const Parameter& p : Parameters())
        if (p.name == name) return p;
    // A standard name finds its row too (ExposureTime, TriggerMode, Width, ...).
    const kxc_feature_info *info = kxc_feature_find(name.c_str());
    if (info != nullptr) {
        // Holding pointers lets the vector grow without moving the Parameter objects, so
        // references returned earlier stay good.
        static std::vector<std::unique_ptr<Parameter>> standard;  // made once per name, kept for the references
        for (const auto& p : standard)
            if (p->name == info->name) return *p;
        standard.push_back(std::make_unique<Parameter>(FromFeature(*info)));
        return *standard.back();
    }
    throw ToolError("unknown parameter \"" + name + "\" (kxcam get --list shows them all)");
}

void SetParameter(const Camera& camera, const Parameter& p, const std::string& value, const std::string& shown) {
    // An empty set means the layer's row gave no write access.
    if (!p.set) throw ToolError(p.name + " is read-only");
    try {
        p.set(camera, value);
    } catch (const DriverError& e) {
        // The layer's refusal names the limit broken and the driver's
        // status: "<name> <value> refused: <why>"; kxcam shows the setting
        // as it was typed.
        std::string why = e.what();
        const std::string marker = " refused: ";
        const size_t at = why.find(marker);
        // With shown "gain=99", a layer message "gain 99 refused: too high" becomes "gain=99
        // refused: too high". A message without the marker is kept whole.
        if (at != std::string::npos) why = why.substr(at + marker.size());
        throw ToolError(shown + " refused: " + why);
    }
}

std::vector<Setting> ParseSettings(const std::vector<std::string>& words) {
    std::vector<Setting> settings;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const size_t eq = word.find('=');
        // The first '=' divides the word, so "a=b=c" sets a to "b=c" and "a=" gives an empty
        // value. A word that starts with '=' has no name and is handled as a NAME word.
        if (eq != std::string::npos && eq > 0) {
            settings.push_back({word.substr(0, eq), word.substr(eq + 1), word});
        } else if (i + 1 < words.size()) {
            // The next word is the value whatever it looks like, even with an '=' in it, and the
            // extra step of i keeps it from being read as a name.
            settings.push_back({word, words[i + 1], word + " " + words[i + 1]});
            ++i;
        } else {
            throw ToolError("\"" + word + "\" needs a value: NAME VALUE or NAME=VALUE");
        }
    }
    return settings;
}

void ApplySettings(const Camera& camera, const std::vector<std::string>& settings) {
    // All words are parsed before the first setting is applied, so a missing value changes nothing
    // on the camera. An unknown name or a refusal comes later: the settings before it stay applied
    // and the rest are not tried.
    for (const Setting& setting : ParseSettings(settings))
        SetParameter(camera, FindParameter(setting.name), setting.value, setting.shown);
}

std::vector<std::string> ParameterChoices(const Camera& camera, const std::string& name) {
    std::vector<char> text(1024);
    const kxc_status rc = AskText(text, [&](char *buffer, size_t capacity, size_t *needed) {
        return kxc_feature_choices(camera.layer(), name.c_str(), buffer, capacity, needed);
    });
    std::vector<std::string> choices;
    // A failed query gives an empty list and no exception, so callers cannot tell it from a
    // feature without choices.
    if (rc != KXC_OK) return choices;
    for (std::string& choice : Split(text.data(), '|'))
        if (!choice.empty()) choices.push_back(std::move(choice));
    return choices;
}

// For listings that should go on when a range cannot be read: a failure on one field discards the
// ranges of all fields.
std::vector<Range> TryRange(const Parameter& parameter, const Camera& camera) {
    if (!parameter.range) return {};
    try {
        return parameter.range(camera);
    } catch (const std::exception&) {
        return {};
    }
}

json RangeJson(const std::vector<Range>& ranges) {
    auto one = [](const Range& r) {
        return json{{"min", Number(r.min)}, {"max", Number(r.max)}, {"step", Number(r.step)}, {"unit", r.unit}};
    };
    if (ranges.empty()) return nullptr;
    // Three shapes: null without ranges, the bare min/max/step/unit object for one unnamed range,
    // else an object keyed by field name in the order of the fields.
    if (ranges.size() == 1 && ranges[0].field.empty()) return one(ranges[0]);
    json out = json::object();
    for (const Range& r : ranges) out[r.field] = one(r);
    return out;
}

// Two fields give, for example, "x 0..1600 px step 16, y 0..1200 px step 2"; no ranges give an
// empty text.
std::string RangeText(const std::vector<Range>& ranges) {
    std::string text;
    for (const Range& r : ranges) {
        if (!text.empty()) text += ", ";
        if (!r.field.empty()) text += r.field + " ";
        text += SpanText(r) + " step " + NumberText(r.step);
    }
    return text;
}

std::string ParameterText(const nlohmann::ordered_json& value) {
    // Taken out as plain text because dump would add quotes and escapes. An object such as {"x":
    // 0, "y": 8} becomes "x=0 y=8".
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) return value.dump();
    std::string text;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!text.empty()) text += ' ';
        text += it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
    }
    return text;
}

}  // namespace kxcam
