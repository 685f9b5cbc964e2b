// main.cpp - kxcam: command-line tool for cameras on the KXCAMDR driver.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "status.h"

namespace kxcam {

// Puts kxcam's command line together and turns its outcome into an exit code. main first rewrites
// the words so that camera options typed before the command's name end up behind it, then lets the
// commands register on one CLI11 app, checks that the first word names one of them, and only then
// parses. An error CLI11 raises ends with CLI11's own code, and other exceptions end as one line
// on stderr and code 1. The two option helpers bind to variables of the caller, which must still
// exist when the parse fills them.
void AddCameraOptions(CLI::App *command, CameraSelection& selection) {
    auto *camera = command->add_option("--camera", selection.index, "camera by enumeration position, from 1")
                       ->check(CLI::Range(1, 0x7FFFFFFF));
    command->add_option("--serial", selection.serial, "camera by serial number")->excludes(camera);
}

void AddSettingsFileOption(CLI::App *command, std::string& path) {
    command->add_option("--settings", path,
                        "load a settings file first (kxcam settings save writes one); a feature the camera "
                        "refuses is named, the rest applied");
}

}  // namespace kxcam

namespace {

// CLI11 reports a first word that names no command as a missing command;
// say what it is instead.
bool UnknownCommand(CLI::App& app, int argc, char **argv) {
    // With no word, or an option first, the parse decides: it handles --help and --version and
    // reports a missing command.
    if (argc < 2 || argv[1][0] == '-') return false;
    std::string names;
    // The filter that accepts everything is needed because without one CLI11 returns only the
    // commands already parsed, and nothing is parsed yet.
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; })) {
        if (command->check_name(argv[1])) return false;
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    std::fprintf(stderr, "kxcam: unknown command \"%s\" (commands: %s; kxcam --help)\n", argv[1], names.c_str());
    return true;
}

// The options every camera command takes, also before the command's name:
// "kxcam --camera 2 get gain" is "kxcam get gain --camera 2". Moved to the
// end, so they reach the innermost command ("kxcam --json regs read 0x29C").
std::vector<std::string> GlobalOptionsLast(int argc, char **argv) {
    static const char *const kWithValue[] = {"--camera", "--serial"};
    static const char *const kFlags[] = {"--json"};
    std::vector<std::string> before, moved;
    int i = 1;
    // Stops at the first word without a dash, taken as the command's name. An option's value is
    // consumed together with its option, so the 2 of "--camera 2" does not end the loop. A
    // "--camera" that is the last word stays in place for CLI11 to report.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string arg = argv[i];
        bool global = false;
        for (const char *name : kWithValue) {
            if (arg == name && i + 1 < argc) {
                moved.push_back(arg);
                moved.push_back(argv[++i]);
                global = true;
            } else if (arg.rfind(std::string(name) + "=", 0) == 0) {
                moved.push_back(arg);
                global = true;
            }
            if (global) break;
        }
        for (const char *name : kFlags)
            if (!global && arg == name) {
                moved.push_back(arg);
                global = true;
            }
        if (!global) before.push_back(arg);
    }
    std::vector<std::string> args{argv[0]};
    args.insert(args.end(), before.begin(), before.end());
    for (; i < argc; ++i) args.push_back(argv[i]);
    // Before a "--", after which every word is a value.
    auto end = std::find(args.begin() + 1 + static_cast<std::ptrdiff_t>(before.size()), args.end(), "--");
    // "kxcam --camera 2 set -- gain 5" becomes "kxcam set --camera 2 -- gain 5". Without a "--",
    // the moved options go at the very end.
    args.insert(end, moved.begin(), moved.end());
    return args;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> arguments = GlobalOptionsLast(argc, argv);
    std::vector<char *> pointers;
    // The pointers lead into the strings of arguments, so that vector must not change or go away
    // before the parse is over.
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();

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
    kxcam::AddSettingsCommand(app);
    kxcam::AddDescribeCommand(app);
    // Needs every command registered and the words already reordered, so that argv[1] is the
    // command even when camera options were typed before it.
    if (UnknownCommand(app, argc, argv)) return static_cast<int>(CLI::ExitCodes::ExtrasError);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive here too, and exit prints them and returns 0. This
        // handler must stay ahead of the next, since ParseError is itself a std::exception.
        return app.exit(e);
    } catch (const std::exception& e) {
        // Output already printed comes out before the error line when both streams go to the same
        // place.
        std::fflush(stdout);
        std::fprintf(stderr, "kxcam: %s\n", e.what());
        return 1;
    }
    return 0;
}
