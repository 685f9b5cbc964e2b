// list_command.cpp - kxcam list: every attached camera.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands.h"

namespace kxcam {

void AddListCommand(CLI::App& app) {
    auto json = std::make_shared<bool>(false);
    CLI::App *cmd = app.add_subcommand("list", "list the attached cameras: position, type, serial number, open or not");
    cmd->add_flag("--json", *json, "print JSON for scripts");
    cmd->callback([json] {
        std::vector<CameraEntry> cameras = ListCameras();
        if (*json) {
            nlohmann::json out = nlohmann::json::array();
            for (const CameraEntry& c : cameras)
                out.push_back({{"position", c.position}, {"type", c.type}, {"serial", c.serial},
                               {"open", c.openElsewhere}});
            std::printf("%s\n", out.dump(2).c_str());
            return;
        }
        if (cameras.empty()) {
            std::printf("no camera attached\n");
            return;
        }
        std::printf("%-9s %-6s %-20s %s\n", "position", "type", "serial", "state");
        for (const CameraEntry& c : cameras)
            std::printf("%-9d %-6d %-20s %s\n", c.position, c.type, c.serial.empty() ? "-" : c.serial.c_str(),
                        c.openElsewhere ? "open (in use)" : "free");
    });
}

}  // namespace kxcam
