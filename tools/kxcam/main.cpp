// main.cpp - kxcam: command-line tool for cameras on the KXCAMDR driver.
#include <cstdio>
#include <exception>
#include <string>

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "status.h"

namespace kxcam {

// Builds the kxcam command line, runs it and turns the outcome into an exit code. main registers
// the commands, lets UnknownCommand look at the raw first word, then parses. AddCameraOptions
// binds --camera and --serial, which exclude each other, to the caller's CameraSelection; CLI11
// writes through that reference, so the object must still exist when parsing happens.
void AddCameraOptions(CLI::App *command, CameraSelection& selection) {
    auto *camera = command->add_option("--camera", selection.index, "camera by enumeration position, from 1")
                       ->check(CLI::Range(1, 0x7FFFFFFF));
    command->add_option("--serial", selection.serial, "camera by serial number")->excludes(camera);
}

}  // namespace kxcam

namespace {

// CLI11 reports a first word that names no command as a missing command;
// say what it is instead.
bool UnknownCommand(CLI::App& app, int argc, char **argv) {
    // No word at all, or a leading option such as --help, is left to CLI11.
    if (argc < 2 || argv[1][0] == '-') return false;
    std::string names;
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; })) {
        if (command->check_name(argv[1])) return false;
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    std::fprintf(stderr, "kxcam: unknown command \"%s\" (commands: %s; kxcam --help)\n", argv[1], names.c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"kxcam - list, configure and capture from cameras on the KXCAMDR driver"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "kxcam " KXCAM_VERSION);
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
    // Needs the commands registered above, as it compares against their names.
    if (UnknownCommand(app, argc, argv)) return static_cast<int>(CLI::ExitCodes::ExtrasError);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here too, and exit() returns 0 for them.
        return app.exit(e);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "kxcam: %s\n", e.what());
        return 1;
    }
    return 0;
}
