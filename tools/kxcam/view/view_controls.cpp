// view_controls.cpp - the viewer's control table, built from the camera's own ranges and formats.
#include "view/view_controls.h"

#include <cctype>

#include "acquisition.h"
#include "parameters.h"
#include "status.h"

namespace kxcam {
namespace {

using json = nlohmann::json;

// The longest value text the page can need ("x,y,width,height" of 32-bit numbers).
constexpr size_t kMaxValueText = 64;

// Accepts an optional minus and 1 to 10 digits; a plus sign, a space or a lone "-" fails. Leading
// zeros pass as long as they fit the digit limit.
bool IsInt32Text(const std::string& item) {
    if (item.empty()) return false;
    size_t digits = item.size() - (item[0] == '-' ? 1 : 0);
    // The length limit must come before the conversion: std::stoll throws on a number too large
    // for long long, and ten digits can't reach that.
    if (digits == 0 || digits > 10) return false;
    for (size_t i = item[0] == '-' ? 1 : 0; i < item.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(item[i]))) return false;
    long long v = std::stoll(item);
    // Ten digits can still exceed 32 bits: "2147483648" gets this far and is refused here, while
    // "-2147483648" passes.
    return v >= INT32_MIN && v <= INT32_MAX;
}

// A failed read becomes JSON null instead of an exception, so one unreadable parameter doesn't
// cost the page the whole control list.
json ValueOf(const Parameter& p, const Camera& camera) {
    try {
        return json(p.get(camera));
    } catch (const std::exception&) {
        return nullptr;  // the camera lacks it: the page shows the control disabled
    }
}

// "2448x2048", "1224x1024", ...: the entries of the resolution table.
std::vector<std::string> ResolutionLabels(const Camera& camera) {
    std::vector<std::string> labels;
    try {
        const json table = FindParameter("resolutions").get(camera);
        if (!table.is_string()) return labels;
        const std::string text = table.get<std::string>();
        size_t begin = 0;
        // "2448x2048,1224x1024" gives two labels. An empty entry between two commas is kept, so
        // later labels keep their index; a comma at the very end adds none.
        while (begin < text.size()) {
            size_t comma = text.find(',', begin);
            if (comma == std::string::npos) comma = text.size();
            labels.push_back(text.substr(begin, comma - begin));
            begin = comma + 1;
        }
    } catch (const std::exception&) {
        // A camera without the table offers nothing to choose.
    }
    return labels;
}

// The resolution is chosen by index; the page labels each with its size.
std::vector<std::string> IndexOptions(size_t entries) {
    std::vector<std::string> options;
    for (size_t i = 0; i < entries; ++i) options.push_back(std::to_string(i));
    return options;
}

const char *FormName(ValueForm form) {
    switch (form) {
    case ValueForm::Integers: return "integers";
    case ValueForm::Decimal: return "decimal";
    case ValueForm::Choice: return "choice";
    case ValueForm::Switch: return "switch";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

}  // namespace

// Built on the first call and constant afterwards, so pointers into it, such as those
// FindViewControl returns, stay valid. The row order is the order DescribeControls reports.
const std::vector<ViewControl>& ViewControls() {
    static const std::vector<ViewControl> kControls = {
        {"resolution", "Resolution", ValueForm::Choice, 1},
        {"window", "Window", ValueForm::Integers, 4},
        {"pixel-format", "Pixel format", ValueForm::Choice, 1},
        {"exposure", "Exposure", ValueForm::Decimal, 1},
        {"gain", "Gain", ValueForm::Integers, 1},
        {"snap-mode", "Trigger mode", ValueForm::Choice, 1},
        {"mirror1", "Mirror 1", ValueForm::Switch, 1},
        {"mirror2", "Mirror 2", ValueForm::Switch, 1},
        {"blanking", "Blanking", ValueForm::Integers, 2},
    };
    return kControls;
}

// Compares by content and returns null for a name the page doesn't offer, so the result needs a
// check before use.
const ViewControl *FindViewControl(const std::string& parameter) {
    for (const ViewControl& c : ViewControls())
        if (parameter == c.parameter) return &c;
    return nullptr;
}

std::vector<std::string> ControlOptions(const ViewControl& control, const Camera& camera) {
    const std::string name = control.parameter;
    // The options are the indices "0", "1" and so on, not the sizes, so CheckValue accepts an
    // index and refuses a text like "2448x2048".
    if (name == "resolution") return IndexOptions(ResolutionLabels(camera).size());
    // The layer's choices on this camera: formats of its colour filter,
    // the entries of its snap-mode table. A camera without them offers none.
    return ParameterChoices(camera, name);
}

// Checks form, not the camera's range. The options are read for a Choice only; with an empty list
// every Choice value is refused.
std::string CheckValue(const ViewControl& control, const std::string& text, const std::vector<std::string>& options) {
    // Must stay first: the Decimal case reads text[0], and the bound also limits how many items
    // the Integers loop can walk.
    if (text.empty() || text.size() > kMaxValueText) return "value missing or too long";
    switch (control.form) {
    case ValueForm::Switch:
        return text == "0" || text == "1" ? "" : "expected 0 or 1";
    case ValueForm::Decimal: {
        size_t i = text[0] == '-' ? 1 : 0;
        size_t whole = 0, fraction = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++whole;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++fraction;
            if (fraction == 0) return "expected a number";
        }
        // The scan must have consumed the whole text. "12.5" ends with whole 2, fraction 1 and i
        // 4, so it passes; "1e3" stops at the "e", and ".5" has no whole digits.
        return i == text.size() && whole > 0 && whole <= 10 && fraction <= 6 ? "" : "expected a number";
    }
    case ValueForm::Choice:
        // The match is exact text, so "01" does not select option "1".
        for (const std::string& option : options)
            if (text == option) return "";
        return "not one of the camera's options";
    case ValueForm::Integers: {
        unsigned items = 0;
        size_t begin = 0;
        for (;;) {
            size_t comma = text.find(',', begin);
            std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
            // A trailing comma is caught here: after "1," the next item is empty, so the text is
            // refused rather than counted as one integer.
            if (item.empty() || !IsInt32Text(item)) return "expected " + std::to_string(control.count) + " integers";
            ++items;
            if (comma == std::string::npos) break;
            begin = comma + 1;
        }
        // The count is compared only once every item has proved valid: "0,0,640,480" fits a count
        // of 4, while "0,0,640" does not.
        return items == control.count ? "" : "expected " + std::to_string(control.count) + " integers";
    }
    }
    return "unknown form";
}

json DescribeControls(const Camera& camera) {
    json controls = json::array();
    for (const ViewControl& c : ViewControls()) {
        const Parameter& p = FindParameter(c.parameter);
        const kxc_feature_info *info = kxc_feature_find(c.parameter);
        // A control the layer's feature table doesn't know is left out of the list entirely,
        // unlike one whose value can't be read, which stays with a null value.
        if (info == nullptr) continue;
        json entry{{"name", c.parameter},
                   {"label", c.label},
                   {"form", FormName(c.form)},
                   {"values", info->fields},
                   {"value", ValueOf(p, camera)},
                   {"unit", info->unit},
                   {"description", info->description},
                   {"restarts", (info->access & KXC_ACCESS_LOCKED_STREAMING) != 0},
                   {"range", json(RangeJson(TryRange(p, camera)))}};
        if (std::string(c.parameter) == "resolution") {
            // The camera's table read once for both.
            const std::vector<std::string> labels = ResolutionLabels(camera);
            // Both lists come from the same read, so option i always belongs to label i.
            entry["options"] = IndexOptions(labels.size());
            entry["labels"] = labels;
        } else if (c.form == ValueForm::Choice) {
            // Only Choice controls get an "options" key; the entries of other forms lack it.
            entry["options"] = ControlOptions(c, camera);
        }
        controls.push_back(entry);
    }
    return controls;
}

}  // namespace kxcam
