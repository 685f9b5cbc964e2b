// describe_command.cpp - kxcam describe (and get --describe): what a parameter is, from the camera layer's feature table.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../parameters.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

using json = nlohmann::ordered_json;

// Describes parameters by building one JSON object for each name from the feature table and the
// open camera, then printing it either as JSON or as text. The text is rendered from that same
// object, so both forms carry the same facts, and PrintText depends on the keys and nulls that
// Describe puts in. DescribeParameters is the shared entry for the describe command and get
// --describe. It looks up each name before it opens the camera, then uses that one camera for all
// of them.
const char *TypeName(uint32_t type) {
    static const char *const kTypes[] = {"integer", "float", "enum", "boolean", "command", "text"};
    // The type value is the index into the table, so the order of the names must follow the
    // KXC_FEATURE constants. A value past the end gives "unknown" instead of reading outside the
    // array.
    return type < sizeof kTypes / sizeof kTypes[0] ? kTypes[type] : "unknown";
}

json AccessJson(uint32_t access) {
    static const struct {
        uint32_t flag;
        const char *name;
    } kAccess[] = {{KXC_ACCESS_READ, "read"},
                   {KXC_ACCESS_WRITE, "write"},
                   {KXC_ACCESS_LOCKED_STREAMING, "locked-while-streaming"},
                   {KXC_ACCESS_SAVED, "saved"}};
    // Starts as an explicit array so that no flags give [] and not null. Names come out in table
    // order: read and saved set give ["read", "saved"].
    json out = json::array();
    for (const auto& row : kAccess)
        if ((access & row.flag) != 0) out.push_back(row.name);
    return out;
}

// One parameter: the table's facts, and the camera's range and choices.
json Describe(const Camera& camera, const std::string& asked) {
    // The user may have typed a standard name, so the feature table is searched with the
    // parameter's own name, while the error quotes what was typed.
    const Parameter& p = FindParameter(asked);
    const kxc_feature_info *info = kxc_feature_find(p.name.c_str());
    if (info == nullptr) throw ToolError("unknown parameter \"" + asked + "\"");
    // The ordered JSON type prints keys in the order they are added here. A missing standard name
    // is stored as null, which PrintText tests before it reads the string.
    json out{{"name", info->name},
             {"standard_name", info->standard_name[0] != '\0' ? json(info->standard_name) : json(nullptr)},
             {"type", TypeName(info->type)},
             {"unit", info->unit},
             {"fields", info->fields},
             {"access", AccessJson(info->access)}};
    const std::vector<Range> ranges = TryRange(p, camera);
    out["range"] = RangeJson(ranges);
    // The key exists for enums only; PrintText takes its absence to mean that there are no choices
    // to print.
    if (info->type == KXC_FEATURE_ENUM) out["choices"] = ParameterChoices(camera, p.name);
    out["description"] = info->description;
    return out;
}

void PrintText(const json& d) {
    std::printf("%s\n", d["name"].get<std::string>().c_str());
    // get<std::string>() throws on null, hence the test first. The temporary strings behind the
    // c_str() pointers live until printf returns.
    std::printf("  standard name  %s\n", d["standard_name"].is_null() ? "(none)" : d["standard_name"].get<std::string>().c_str());
    std::printf("  type           %s\n", d["type"].get<std::string>().c_str());
    std::printf("  unit           %s\n", d["unit"].get<std::string>().empty() ? "(none)" : d["unit"].get<std::string>().c_str());
    std::printf("  values         %s\n", d["fields"].get<std::string>().c_str());
    std::string access;
    for (const auto& a : d["access"]) access += (access.empty() ? "" : ", ") + a.get<std::string>();
    std::printf("  access         %s\n", access.c_str());
    if (d["range"].is_null()) {
        std::printf("  range          (none reported)\n");
    } else {
        // Formats one range object: min 1, max 1000, unit ms and step 1 give "1..1000 ms, step 1".
        // With an empty unit the space before it goes too. snprintf cuts anything over 159
        // characters.
        auto one = [](const json& r) {
            char text[160];
            std::snprintf(text, sizeof text, "%s..%s%s%s, step %s", r["min"].dump().c_str(), r["max"].dump().c_str(),
                          r["unit"].get<std::string>().empty() ? "" : " ",
                          r["unit"].get<std::string>().c_str(), r["step"].dump().c_str());
            return std::string(text);
        };
        // A single range has "min" at the top level. Otherwise the object holds one range under
        // each key, and each is printed on its own line with its key.
        if (d["range"].contains("min")) {
            std::printf("  range          %s\n", one(d["range"]).c_str());
        } else {
            for (auto it = d["range"].begin(); it != d["range"].end(); ++it)
                std::printf("  range %-8s %s\n", it.key().c_str(), one(*it).c_str());
        }
    }
    if (d.contains("choices")) {
        std::string choices;
        for (const auto& c : d["choices"]) choices += (choices.empty() ? "" : " ") + c.get<std::string>();
        std::printf("  choices        %s\n", choices.c_str());
    }
    std::printf("  %s\n", d["description"].get<std::string>().c_str());
}

}  // namespace

void DescribeParameters(const CameraSelection& selection, const std::vector<std::string>& names, bool asJson) {
    for (const std::string& name : names) FindParameter(name);  // an unknown name fails before the camera opens
    Camera camera(selection);
    json all = json::array();
    for (size_t i = 0; i < names.size(); ++i) {
        json d = Describe(camera, names[i]);
        if (asJson) {
            all.push_back(d);
        } else {
            if (i != 0) std::printf("\n");
            PrintText(d);
        }
    }
    // One name prints the bare object, several print the array. Index 0 exists in the first case
    // because the loop has pushed exactly one object.
    if (asJson) std::printf("%s\n", (names.size() == 1 ? all[0] : all).dump(2).c_str());
}

void AddDescribeCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        std::vector<std::string> names;
        bool json = false;
    };
    // Parsing fills this after the function has returned, so the callback's copy of the pointer
    // keeps it alive.
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand(
        "describe", "what a parameter is: type, unit, range and step on this camera, standard name, description");
    AddCameraOptions(cmd, opt->selection);
    // Being required, the list holds at least one name by the time the callback runs.
    cmd->add_option("names", opt->names, "parameter names or standard names (see kxcam get --list)")->required();
    cmd->add_flag("--json", opt->json, "print JSON (an object for one name, an array for several)");
    cmd->callback([opt] { DescribeParameters(opt->selection, opt->names, opt->json); });
}

}  // namespace kxcam
