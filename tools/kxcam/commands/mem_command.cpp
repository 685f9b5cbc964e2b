// mem_command.cpp - kxcam mem: the camera's memory window with hex dumps.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../hex_dump.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {

// Registers mem with its read and write subcommands, which move raw bytes between the command line
// and the camera's memory. Each callback opens the camera, parses the option texts, makes one
// driver call and prints the outcome. Check turns a failed status into an error, so the lines
// after it run only on success.
void AddMemCommand(CLI::App& app) {
    struct Options {
        CameraSelection selection;
        std::string offset;
        std::string length;
        std::string data;
        bool json = false;
    };
    // One set of options serves both subcommands, since a run uses just one of them. The callbacks
    // hold it alive until parsing reaches them.
    auto opt = std::make_shared<Options>();
    CLI::App *mem = app.add_subcommand("mem", "read and write the camera's memory (KXDeviceMemRead/Write)");
    mem->require_subcommand(1);

    CLI::App *read = mem->add_subcommand("read", "read bytes of camera memory");
    AddCameraOptions(read, opt->selection);
    read->add_option("offset", opt->offset, "offset in the camera's memory")->required();
    read->add_option("length", opt->length, "bytes to read")->required();
    read->add_flag("--json", opt->json, "print the bytes as JSON");
    read->callback([opt] {
        Camera camera(opt->selection);
        uint32_t offset = ParseU32(opt->offset);
        uint32_t length = ParseU32(opt->length);
        // Tested before the buffer is allocated; the limit is 16 MiB.
        if (length == 0 || length > (1u << 24)) throw ToolError("length must be 1..16777216, got " + opt->length);
        std::vector<uint8_t> data(length);
        Check(KXDeviceMemRead(camera.handle(), offset, data.data(), static_cast<uint32_t>(data.size())),
              "KXDeviceMemRead(" + Hex32(offset) + ")");
        // In JSON the offset is a hex string while the bytes are an array of numbers. The dump is
        // given the offset so that it can label rows by camera address.
        if (opt->json) std::printf("%s\n", nlohmann::ordered_json{{"offset", Hex32(offset)}, {"bytes", data}}.dump(2).c_str());
        else std::printf("%s", HexDump(data, offset).c_str());
    });

    CLI::App *write = mem->add_subcommand("write", "write bytes to camera memory");
    AddCameraOptions(write, opt->selection);
    write->add_option("offset", opt->offset, "offset in the camera's memory")->required();
    write->add_option("data", opt->data, "bytes separated by commas, e.g. 0xde,0xad,0xbe,0xef")->required();
    write->callback([opt] {
        Camera camera(opt->selection);
        uint32_t offset = ParseU32(opt->offset);
        std::vector<uint8_t> data = ParseByteList(opt->data);
        // An empty list is refused before the driver is called.
        if (data.empty()) throw ToolError("no bytes to write");
        Check(KXDeviceMemWrite(camera.handle(), offset, data.data(), static_cast<uint32_t>(data.size())),
              "KXDeviceMemWrite(" + Hex32(offset) + ")");
        std::printf("wrote %zu bytes at %s\n", data.size(), Hex32(offset).c_str());
    });
}

}  // namespace kxcam
