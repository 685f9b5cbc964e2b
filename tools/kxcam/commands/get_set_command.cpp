// get_set_command.cpp - kxcam get and set: camera parameters by name.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../parameters.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

using json = nlohmann::ordered_json;

// Reads and writes camera parameters through the get and set functions held in the parameter
// table. Both commands first resolve the names and check that each parameter can be read or
// written as asked, and only then open one camera for the whole run, so a wrong name fails before
// the camera is touched. Text is printed parameter by parameter, while JSON is gathered and
// printed once at the end. get carries on past a parameter the driver refuses and reports the
// failure last; set reads each value back after writing it.
std::string Access(const Parameter& p) {
    // The slash appears only when both functions are present, giving "get/set", "get" or "set".
    return std::string(p.get ? "get" : "") + (p.get && p.set ? "/" : "") + (p.set ? "set" : "");
}

void PrintParameterList(bool asJson) {
    json list = json::array();
    // Works from the table alone, so get --list needs no camera.
    for (const Parameter& p : Parameters()) {
        if (asJson) {
            list.push_back({{"name", p.name}, {"access", Access(p)}, {"values", p.values}, {"unit", p.unit},
                            {"help", p.help}});
        } else {
            std::printf("  %-18s %-7s %-30s %s\n", p.name.c_str(), Access(p).c_str(), p.values.c_str(),
                        p.help.c_str());
        }
    }
    if (asJson) std::printf("%s\n", list.dump(2).c_str());
}

// "60 ms" for a number with a unit, the value as ParameterText prints it
// otherwise.
std::string ValueText(const Parameter& p, const json& value) {
    // The unit is added after the formatted value, so JSON output, which does not pass through
    // here, keeps value and unit apart.
    std::string text = ParameterText(value);
    return p.unit.empty() ? text : text + " " + p.unit;
}

}  // namespace

void AddGetSetCommands(CLI::App& app) {
    struct GetOptions {
        CameraSelection selection;
        std::vector<std::string> names;
        bool json = false;
        bool list = false;
        bool describe = false;
    };
    auto get = std::make_shared<GetOptions>();
    CLI::App *getCmd = app.add_subcommand("get", "read parameters (all of them when none is named)");
    AddCameraOptions(getCmd, get->selection);
    getCmd->add_option("names", get->names, "parameter names (see --list)");
    getCmd->add_flag("--json", get->json, "print JSON for scripts");
    getCmd->add_flag("--list", get->list, "list the parameters with the values set accepts");
    getCmd->add_flag("--describe", get->describe, "describe the parameters named, as kxcam describe does");
    getCmd->callback([get] {
        // Tested before --list, so --describe wins when both are given. Without names it is
        // refused, where a plain get would read everything.
        if (get->describe) {
            if (get->names.empty()) throw ToolError("get --describe needs the names of the parameters");
            DescribeParameters(get->selection, get->names, get->json);
            return;
        }
        if (get->list) {
            PrintParameterList(get->json);
            return;
        }
        const bool all = get->names.empty();
        // Holds pointers to the table's own entries, not copies, so the references returned by
        // Parameters() and FindParameter must stay valid through the loop below.
        std::vector<const Parameter *> wanted;
        if (all) {
            // Reading everything passes over parameters that can only be set; naming one of them
            // is an error.
            for (const Parameter& p : Parameters())
                if (p.get) wanted.push_back(&p);
        } else {
            for (const std::string& name : get->names) {
                const Parameter& p = FindParameter(name);
                if (!p.get) throw ToolError(name + " can only be set");
                wanted.push_back(&p);
            }
        }
        Camera camera(get->selection);
        // Keyed by parameter name, so a name given twice appears once, with the later result.
        json out = json::object();
        // Counts only the failures that make the command fail: any DriverError when names were
        // given, only transfer failures when everything is listed.
        int failures = 0;
        std::string firstFailure;
        for (const Parameter *p : wanted) {
            // Caught for each parameter separately, so one refused read does not hide the values
            // of the rest.
            try {
                json value = p->get(camera);
                std::vector<Range> range = TryRange(*p, camera);
                if (get->json) {
                    json entry{{"value", value}};
                    if (!p->unit.empty()) entry["unit"] = p->unit;
                    if (!range.empty()) entry["range"] = RangeJson(range);
                    out[p->name] = entry;
                } else {
                    std::string text = ValueText(*p, value);
                    if (!range.empty()) text += "  (" + RangeText(range) + ")";
                    std::printf("%-18s %s\n", p->name.c_str(), text.c_str());
                }
            } catch (const DriverError& e) {
                // Listing everything: a feature the camera lacks is an
                // answer, not a failure of the command; a failed transfer is.
                if ((!all || IsTransferFailure(e.status())) && failures++ == 0)
                    firstFailure = p->name + ": " + e.what();
                // The entry then has status and reason in place of value, which lets a script tell
                // the two apart.
                if (get->json) out[p->name] = {{"status", StatusName(e.status())}, {"reason", StatusReason(e.status())}};
                else std::printf("%-18s (%s: %s)\n", p->name.c_str(), StatusName(e.status()).c_str(),
                                 StatusReason(e.status()));
            }
        }
        // Printed before the throw below, so a script gets the complete document even when the
        // command fails.
        if (get->json) std::printf("%s\n", out.dump(2).c_str());
        // Only the first failure is spelled out: three failures end in "(and 2 more)".
        if (failures > 1) firstFailure += " (and " + std::to_string(failures - 1) + " more)";
        if (failures > 0) throw ToolError(firstFailure);
    });

    struct SetOptions {
        CameraSelection selection;
        std::vector<std::string> pairs;
        bool json = false;
    };
    auto set = std::make_shared<SetOptions>();
    CLI::App *setCmd = app.add_subcommand(
        "set", "set parameters, in the order given, on one open camera: kxcam set exposure 20 gain=4");
    AddCameraOptions(setCmd, set->selection);
    setCmd->add_option("name-value", set->pairs, "NAME VALUE or NAME=VALUE, any number (see kxcam get --list)")->required();
    setCmd->add_flag("--json", set->json, "print the values read back as JSON");
    setCmd->callback([set] {
        const std::vector<Setting> settings = ParseSettings(set->pairs);
        // Runs parallel to settings: params[i] is the entry for settings[i].
        std::vector<const Parameter *> params;
        for (const Setting& setting : settings) {
            const Parameter& p = FindParameter(setting.name);
            // Checked for the whole list up front, so a read-only name at the end cannot leave the
            // earlier settings already applied.
            if (!p.set) throw ToolError(p.name + " is read-only");
            params.push_back(&p);
        }
        Camera camera(set->selection);
        // An array and not an object, because the same parameter may be set more than once and
        // each step keeps its own entry.
        json readBack = json::array();
        for (size_t i = 0; i < params.size(); ++i) {
            const Parameter& p = *params[i];
            // Settings take effect one at a time. If one throws, the loop ends there and those
            // before it stay applied.
            SetParameter(camera, p, settings[i].value, settings[i].shown);
            // Shown when there is nothing to read back; the JSON value is null in that case.
            std::string now = "(set)";
            json value = nullptr;
            if (p.get) {
                // The setting has already been made at this point, so a failed read back does not
                // fail the command and leaves "(set)" in place.
                try {
                    value = p.get(camera);
                    now = ValueText(p, value);
                } catch (const DriverError&) {
                }
            }
            if (set->json) readBack.push_back({{"name", p.name}, {"value", value}});
            else std::printf("%-18s %s\n", p.name.c_str(), now.c_str());
        }
        if (set->json) std::printf("%s\n", readBack.dump(2).c_str());
    });
}

}  // namespace kxcam
