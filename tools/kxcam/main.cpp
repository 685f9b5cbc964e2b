// main.cpp - kxcam: command-line tool for cameras on the KXCAMDR driver.
#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "status.h"

namespace kxcam {

void AddCameraOptions(CLI::App *command, CameraSelection& selection) {
    auto *camera = command->add_option("--camera", selection.index, "camera by enumeration position, from 1")
                       ->check(CLI::PositiveNumber);
    command->add_option("--serial", selection.serial, "camera by serial number")->excludes(camera);
}

}  // namespace kxcam

int main(int argc, char **argv) {
    CLI::App app{"kxcam - list, configure and capture from cameras on the KXCAMDR driver"};
    app.require_subcommand(1);
    kxcam::AddListCommand(app);
    kxcam::AddInfoCommand(app);
    kxcam::AddGetSetCommands(app);
    kxcam::AddCaptureCommand(app);
    kxcam::AddStreamCommand(app);
    kxcam::AddRegsCommand(app);
    kxcam::AddMemCommand(app);
    kxcam::AddSoakCommand(app);
    kxcam::AddDemoCommand(app);
    kxcam::AddViewCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kxcam: %s\n", e.what());
        return 1;
    }
    return 0;
}
