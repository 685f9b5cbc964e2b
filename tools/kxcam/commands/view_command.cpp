// view_command.cpp - kxcam view: serves the live viewer page for one camera and prints its address.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "../interrupt.h"
#include "../settings_file.h"
#include "../status.h"
#include "../view/view_server.h"
#include "../view/view_session.h"
#include "commands.h"

namespace kxcam {
namespace {

// Only a numeric IPv4 address or localhost: the Host check needs the one
// address the browser will name, which a wildcard address does not give.
bool UsableListenAddress(const std::string& address) {
    if (address == "0.0.0.0") return false;
    int parts = 0;
    size_t begin = 0;
    while (begin <= address.size()) {
        size_t dot = address.find('.', begin);
        std::string part = address.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        begin = dot + 1;
    }
    return parts == 4;
}

}  // namespace

void AddViewCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        int port = 0;
        std::string listen = "127.0.0.1";
        std::string settingsFile;
    };
    auto opt = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("view", "serve a live viewer with the camera's controls to a browser");
    AddCameraOptions(cmd, opt->selection);
    cmd->add_option("--port", opt->port, "port to serve on (default: any free port)")->check(CLI::Range(0, 65535));
    cmd->add_option("--listen", opt->listen,
                    "address to serve on (default 127.0.0.1, this machine only); another address of this "
                    "machine lets other machines look");
    AddSettingsFileOption(cmd, opt->settingsFile);
    cmd->callback([opt] {
        if (!UsableListenAddress(opt->listen))
            throw ToolError("--listen takes one IPv4 address of this machine, e.g. 192.168.1.20 (not " +
                            opt->listen + ")");
        ViewServerOptions options;
        options.address = opt->listen;
        options.port = opt->port;
        const char *hooks = std::getenv("KXCAM_VIEW_TEST_HOOKS");
        options.testHooks = hooks != nullptr && std::string(hooks) == "1";

        // The settings go to the camera before the viewer opens it: the
        // camera keeps them from one opening to the next.
        if (!opt->settingsFile.empty()) {
            Camera camera(opt->selection);
            ApplySettingsFile(camera, opt->settingsFile);
        }
        ViewSession session(opt->selection);
        ViewServer server(session, options);
        server.Bind();
        std::printf("kxcam view: %s\n", server.Url().c_str());
        std::printf("  open it in a browser; Ctrl-C stops the viewer\n");
        std::fflush(stdout);

        // The first Ctrl-C stops serving and closes the camera; a second
        // ends the process at once.
        InterruptScope interrupts;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done.load() && !Interrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Frame requests waiting for a frame answer now, so the server's
            // threads end without waiting out their timeout.
            session.frames().WakeAll();
            server.Stop();
        });
        try {
            server.Run();
        } catch (...) {
            done.store(true);
            stopper.join();
            throw;
        }
        done.store(true);
        stopper.join();
        session.Shutdown();
        std::printf("kxcam view: stopped\n");
    });
}

}  // namespace kxcam
