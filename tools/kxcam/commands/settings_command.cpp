// settings_command.cpp - kxcam settings save/load: a camera's settings in the camera layer's settings files.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../settings_file.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {

// Registers the settings command and its two subcommands, one writing a camera's settings to a
// file and one applying a file to a camera. Registration only ties options to a shared Options;
// the work happens in the callbacks, each of which opens its own Camera for the length of the
// call. Refusals on load come back as a list: they are reported in full first, then raised as one
// ToolError, so the output is complete even when the command fails.
void AddSettingsCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        std::string file;
        bool json = false;
    };
    // Held by shared_ptr because the callbacks run during parsing, after this function has
    // returned; each lambda's copy keeps the options alive.
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand(
        "settings", "save a camera's settings to a file, or load them (the file the GStreamer element and Python read)");
    cmd->require_subcommand(1);

    CLI::App *save = cmd->add_subcommand("save", "write every saved feature of the camera to FILE");
    AddCameraOptions(save, opt->selection);
    save->add_option("file", opt->file, "the settings file (JSON), replaced")->required();
    save->add_flag("--json", opt->json, "print the result as JSON");
    save->callback([opt] {
        Camera camera(opt->selection);
        SaveSettingsFile(camera, opt->file);
        if (opt->json) std::printf("%s\n", nlohmann::ordered_json{{"saved", opt->file}}.dump(2).c_str());
        else std::printf("settings saved to %s\n", opt->file.c_str());
    });

    CLI::App *load = cmd->add_subcommand(
        "load", "apply the settings in FILE; a feature the camera refuses is named and the rest applied (exit status 1)");
    AddCameraOptions(load, opt->selection);
    load->add_option("file", opt->file, "a settings file, as settings save writes it")->required();
    load->add_flag("--json", opt->json, "print the result as JSON");
    load->callback([opt] {
        Camera camera(opt->selection);
        const std::vector<SettingRefusal> refused = LoadSettingsFile(camera, opt->file);
        if (opt->json) {
            // Starts as an explicit array so that a load without refusals prints [] and not null.
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const SettingRefusal& r : refused) list.push_back({{"name", r.name}, {"reason", r.reason}});
            nlohmann::ordered_json out{{"loaded", opt->file}, {"applied", refused.empty()}, {"refused", list}};
            std::printf("%s\n", out.dump(2).c_str());
        } else if (refused.empty()) {
            std::printf("settings loaded from %s\n", opt->file.c_str());
        } else {
            std::printf("settings loaded from %s, except:\n", opt->file.c_str());
            for (const SettingRefusal& r : refused) std::printf("  %-18s %s\n", r.name.c_str(), r.reason.c_str());
        }
        // Thrown only after the report is printed. With gain and gamma refused from cam.json the
        // message reads "2 of the settings in cam.json not applied (first: gain)".
        if (!refused.empty())
            throw ToolError(std::to_string(refused.size()) + " of the settings in " + opt->file +
                            " not applied (first: " + refused[0].name + ")");
    });
}

}  // namespace kxcam
