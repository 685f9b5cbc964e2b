// commands.h - the kxcam subcommands; each file under commands/ adds one.
#ifndef KXCAM_COMMANDS_H
#define KXCAM_COMMANDS_H

#include <CLI/CLI.hpp>

#include "camera.h"

namespace kxcam {

// --camera N / --serial S on a subcommand.
void AddCameraOptions(CLI::App *command, CameraSelection& selection);
// --settings FILE on a subcommand: a settings file loaded once the camera is open.
void AddSettingsFileOption(CLI::App *command, std::string& path);

// Each adds its subcommand to app. The subcommand's callback throws
// DriverError or ToolError on failure; main turns that into exit status 1.
void AddListCommand(CLI::App& app);
void AddInfoCommand(CLI::App& app);
void AddGetSetCommands(CLI::App& app);
void AddCaptureCommand(CLI::App& app);
void AddStreamCommand(CLI::App& app);
void AddRegsCommand(CLI::App& app);
void AddMemCommand(CLI::App& app);
void AddSoakCommand(CLI::App& app);
void AddDemoCommand(CLI::App& app);
void AddViewCommand(CLI::App& app);
void AddSettingsCommand(CLI::App& app);
void AddDescribeCommand(CLI::App& app);

// describe's output for the names (get --describe too).
void DescribeParameters(const CameraSelection& selection, const std::vector<std::string>& names, bool asJson);

}  // namespace kxcam

#endif
