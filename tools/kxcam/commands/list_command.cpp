// list_command.cpp - kxcam list: every attached camera.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../sim_control.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {

// Registers the list command, whose callback fetches the camera entries once and prints them as a
// JSON array or as a table. It works from that list alone and opens no camera itself. An empty
// list counts as a normal answer unless the simulated camera gives a reason for it.
void AddListCommand(CLI::App& app) {
    auto json = std::make_shared<bool>(false);
    CLI::App *cmd = app.add_subcommand(
        "list", "list the attached cameras: position, type, vendor, model, serial number, open or not");
    cmd->add_flag("--json", *json, "print JSON for scripts");
    cmd->callback([json] {
        std::vector<CameraEntry> cameras = ListCameras();
        // On the simulated camera a refused model file leaves no camera, which
        // is a failure, not an empty list.
        const SimControl& sim = Sim();
        // The function pointer may be null, so it is tested before the call.
        const char *refused = sim.lastError != nullptr ? sim.lastError() : nullptr;
        if (cameras.empty() && refused != nullptr && *refused != '\0')
            throw ToolError(std::string("the simulated camera's model file was refused: ") + refused);
        // Comes before the test for an empty list, so scripts get an empty array and not a
        // sentence.
        if (*json) {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const CameraEntry& c : cameras)
                out.push_back({{"position", c.position},
                               {"type", c.type},
                               {"vendor", c.vendor},
                               {"model", c.model},
                               {"serial", c.serial},
                               {"serial_opens", c.serialOpens},
                               {"open", c.openElsewhere}});
            std::printf("%s\n", out.dump(2).c_str());
            return;
        }
        if (cameras.empty()) {
            std::printf("no camera attached\n");
            return;
        }
        std::printf("%-9s %-6s %-16s %-12s %-20s %s\n", "position", "type", "vendor", "model", "serial", "state");
        bool shared = false;
        for (const CameraEntry& c : cameras) {
            std::string serial = c.serial.empty() ? "-" : c.serial;
            // serialOpens is the position that the serial number leads to. If positions 0 and 1
            // share a serial and it opens 0, only the row of position 1 gets the star.
            if (!c.serial.empty() && c.serialOpens != c.position) {
                serial += " *";
                shared = true;
            }
            // Empty texts become "-" to keep the columns readable; the JSON output leaves them
            // empty.
            std::printf("%-9d %-6d %-16s %-12s %-20s %s\n", c.position, c.type, c.vendor.empty() ? "-" : c.vendor.c_str(),
                        c.model.empty() ? "-" : c.model.c_str(), serial.c_str(),
                        c.openElsewhere ? "open (in use)" : "free");
        }
        if (shared)
            std::printf("* another camera has the same serial number, and --serial opens that one: use --camera\n");
    });
}

}  // namespace kxcam
