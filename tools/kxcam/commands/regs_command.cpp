// regs_command.cpp - kxcam regs: raw register, FPGA, I2C and AD converter access with hex dumps.
#include <cstdio>
#include <memory>

#include "../hex_dump.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

struct Options {
    CameraSelection selection;
    std::string address;
    std::string length;  // bytes for read, words for fpga/i2c reads
    std::string data;    // hex bytes, or words for fpga/i2c writes
    std::string u32;
};

std::vector<uint16_t> ParseWords(const std::string& text) {
    std::vector<uint16_t> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int64_t v = ParseInteger(item);
        if (v < 0 || v > 0xFFFF) throw ToolError("not a 16-bit word: " + item);
        words.push_back(static_cast<uint16_t>(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return words;
}

std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

void RegRead(const Options& o) {
    Camera camera(o.selection);
    uint32_t address = ParseU32(o.address);
    std::vector<uint8_t> data;
    if (o.length.empty()) {
        data = camera.ReadBlock(address);
    } else {
        data.resize(ParseU32(o.length));
        uint32_t returned = 0;
        Check(KXGetFunction(camera.handle(), address, data.data(), static_cast<uint32_t>(data.size()), &returned),
              "KXGetFunction");
        if (returned != 0 && returned < data.size()) data.resize(returned);
    }
    std::printf("register %s, %zu bytes\n%s", Hex32(address).c_str(), data.size(), HexDump(data).c_str());
}

void RegWrite(const Options& o) {
    Camera camera(o.selection);
    uint32_t address = ParseU32(o.address);
    std::vector<uint8_t> data;
    if (!o.u32.empty()) {
        uint32_t v = ParseU32(o.u32);
        data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    } else {
        data = ParseHexBytes(o.data);
    }
    Check(KXSetFunction(camera.handle(), address, data.data(), static_cast<uint32_t>(data.size())), "KXSetFunction");
    std::printf("wrote %zu bytes to register %s\n%s", data.size(), Hex32(address).c_str(), HexDump(data).c_str());
}

using WordRead = StatusCode(KX_API *)(DeviceHandle, uint32_t, uint16_t *, uint32_t);
using WordWrite = StatusCode(KX_API *)(DeviceHandle, uint32_t, const uint16_t *, uint32_t);

void AddWordTarget(CLI::App *regs, const char *name, const char *what, WordRead read, WordWrite write) {
    auto opt = std::make_shared<Options>();
    CLI::App *target = regs->add_subcommand(name, std::string(what) + " words through the parameter port");
    target->require_subcommand(1);
    CLI::App *r = target->add_subcommand("read", std::string("read 16-bit ") + what + " words");
    AddCameraOptions(r, opt->selection);
    r->add_option("address", opt->address, "16-bit address")->required();
    r->add_option("count", opt->length, "number of words")->required();
    r->callback([opt, read, name] {
        Camera camera(opt->selection);
        std::vector<uint16_t> words(ParseU32(opt->length));
        if (words.empty()) throw ToolError("count must be at least 1");
        Check(read(camera.handle(), ParseU32(opt->address), words.data(), static_cast<uint32_t>(words.size())),
              std::string(name) + " read");
        for (size_t i = 0; i < words.size(); ++i) std::printf("%s%04x", i ? " " : "", words[i]);
        std::printf("\n%s", HexDump(WordBytes(words)).c_str());
    });
    CLI::App *w = target->add_subcommand("write", std::string("write 16-bit ") + what + " words");
    AddCameraOptions(w, opt->selection);
    w->add_option("address", opt->address, "16-bit address")->required();
    w->add_option("words", opt->data, "comma-separated words, e.g. 0x12,0x3400")->required();
    w->callback([opt, write, name] {
        Camera camera(opt->selection);
        std::vector<uint16_t> words = ParseWords(opt->data);
        Check(write(camera.handle(), ParseU32(opt->address), words.data(), static_cast<uint32_t>(words.size())),
              std::string(name) + " write");
        std::printf("wrote %zu words\n", words.size());
    });
}

}  // namespace

void AddRegsCommand(CLI::App& app) {
    CLI::App *regs = app.add_subcommand("regs", "raw register access (KXGetFunction/KXSetFunction) and the parameter port");
    regs->require_subcommand(1);
    auto opt = std::make_shared<Options>();

    CLI::App *read = regs->add_subcommand("read", "read a register block (whole block when no length is given)");
    AddCameraOptions(read, opt->selection);
    read->add_option("address", opt->address, "register address, e.g. 0x29C")->required();
    read->add_option("length", opt->length, "bytes to read");
    read->callback([opt] { RegRead(*opt); });

    CLI::App *write = regs->add_subcommand("write", "write bytes to a register");
    AddCameraOptions(write, opt->selection);
    write->add_option("address", opt->address, "register address")->required();
    auto *data = write->add_option("data", opt->data, "hex bytes, e.g. \"01 00 00 00\"");
    write->add_option("--u32", opt->u32, "a 32-bit little-endian value instead of bytes")->excludes(data);
    write->callback([opt] {
        if (opt->data.empty() && opt->u32.empty()) throw ToolError("regs write needs data or --u32");
        RegWrite(*opt);
    });

    AddWordTarget(regs, "fpga", "FPGA", KXGetFPGAParam, KXSetFPGAParam);
    AddWordTarget(regs, "i2c", "I2C", KXGetI2CParam, KXSetI2CParam);

    CLI::App *ad = regs->add_subcommand("ad", "write bytes to the AD converter (it cannot be read)");
    AddCameraOptions(ad, opt->selection);
    ad->add_option("address", opt->address, "32-bit address")->required();
    ad->add_option("data", opt->data, "hex bytes")->required();
    ad->callback([opt] {
        Camera camera(opt->selection);
        std::vector<uint8_t> bytes = ParseHexBytes(opt->data);
        Check(KXSetADParam(camera.handle(), ParseU32(opt->address), bytes.data(), static_cast<uint32_t>(bytes.size())),
              "KXSetADParam");
        std::printf("wrote %zu bytes\n", bytes.size());
    });
}

}  // namespace kxcam
