// regs_command.cpp - kxcam regs: raw register, FPGA, I2C and AD converter access with hex dumps.
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "../hex_dump.h"
#include "../status.h"
#include "commands.h"

namespace kxcam {
namespace {

// Gives raw access to registers, FPGA and I2C words and the AD converter, and shows the bytes as
// hex or JSON. AddRegsCommand builds the tree of subcommands, and parsing stores the arguments as
// text in an Options object. The callback that runs then opens the camera, turns the text into
// numbers and makes one driver call, checked with Check. read, write and ad share one Options,
// while fpga and i2c each get their own from AddWordTarget. Sharing works because exactly one
// subcommand is required at each level.
struct Options {
    CameraSelection selection;
    std::string address;
    std::string length;  // bytes for read, words for fpga/i2c reads
    std::string data;    // bytes, or words for fpga/i2c writes: comma-separated numbers
    std::string u32;
    bool json = false;
};

// key names the array, as in {"address": ..., "words": [...]}. The address is hex text, while the
// values are plain JSON numbers.
void PrintJson(const char *key, uint32_t address, const nlohmann::ordered_json& values) {
    nlohmann::ordered_json out{{"address", Hex32(address)}, {key, values}};
    std::printf("%s\n", out.dump(2).c_str());
}

// Lengths and counts are capped so a typo cannot ask for gigabytes.
constexpr uint32_t kMaxTransfer = 1u << 24;

// Accepts 1 to 16777216 and names the argument in the error. The unit is the caller's: bytes for a
// register read, 16-bit words for fpga and i2c, where the largest count takes 32 MiB.
uint32_t ParseLength(const std::string& text, const char *what) {
    uint32_t n = ParseU32(text);
    if (n == 0 || n > kMaxTransfer)
        throw ToolError(std::string(what) + " must be 1.." + std::to_string(kMaxTransfer) + ", got " + text);
    return n;
}

// Splits each word low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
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
    size_t asked = 0;  // bytes asked for; 0 for the whole block
    if (o.length.empty()) {
        // Without a length, ReadBlock settles the size, asked stays 0 and the read is never
        // reported as short.
        data = camera.ReadBlock(address);
    } else {
        asked = ParseLength(o.length, "length");
        data.resize(asked);
        uint32_t returned = 0;
        Check(KXGetFunction(camera.handle(), address, data.data(), static_cast<uint32_t>(data.size()), &returned),
              "KXGetFunction(" + Hex32(address) + ")");
        // Only ever shrinks the buffer: 64 bytes asked and 4 returned leave 4 to show. A returned
        // count of 0 is taken as no count given and keeps the full length.
        if (returned != 0 && returned < data.size()) data.resize(returned);
    }
    // A register shorter than the length asked for answers what it has:
    // said, so the bytes shown are not taken for the whole request.
    const bool shorter = asked != 0 && data.size() < asked;
    if (o.json) {
        nlohmann::ordered_json out{{"address", Hex32(address)}, {"bytes", data}};
        // Both keys appear only when a length was given, since a whole-block read has nothing to
        // compare with.
        if (asked != 0) {
            out["requested"] = asked;
            out["short"] = shorter;
        }
        std::printf("%s\n", out.dump(2).c_str());
    } else if (shorter) {
        std::printf("register %s, %zu bytes (the camera answered %zu of the %zu bytes asked for)\n%s",
                    Hex32(address).c_str(), data.size(), data.size(), asked, HexDump(data).c_str());
    } else {
        std::printf("register %s, %zu bytes\n%s", Hex32(address).c_str(), data.size(), HexDump(data).c_str());
    }
}

void RegWrite(const Options& o) {
    Camera camera(o.selection);
    uint32_t address = ParseU32(o.address);
    std::vector<uint8_t> data;
    // A 32-bit value takes the place of the byte list. The callback has already made sure that one
    // of the two is there.
    if (!o.u32.empty()) {
        uint32_t v = ParseU32(o.u32);
        // Lowest byte first: 0x12345678 is sent as 78 56 34 12.
        data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    } else {
        data = ParseByteList(o.data);
    }
    Check(KXSetFunction(camera.handle(), address, data.data(), static_cast<uint32_t>(data.size())),
          "KXSetFunction(" + Hex32(address) + ")");
    // The dump shows the bytes that were sent; the register is not read back.
    std::printf("wrote %zu bytes to register %s\n%s", data.size(), Hex32(address).c_str(), HexDump(data).c_str());
}

using WordRead = StatusCode(KX_API *)(DeviceHandle, uint32_t, uint16_t *, uint32_t);
using WordWrite = StatusCode(KX_API *)(DeviceHandle, uint32_t, const uint16_t *, uint32_t);

// FPGA and I2C differ only in the driver functions and the labels, so both are built here. The
// callbacks keep name as a bare pointer, so it must outlive them; string literals do.
void AddWordTarget(CLI::App *regs, const char *name, const char *what, WordRead read, WordWrite write) {
    // Shared by this target's read and write, which both store into address and selection; only
    // the chosen one runs.
    auto opt = std::make_shared<Options>();
    CLI::App *target = regs->add_subcommand(name, std::string(what) + " words through the parameter port");
    target->require_subcommand(1);
    CLI::App *r = target->add_subcommand("read", std::string("read 16-bit ") + what + " words");
    AddCameraOptions(r, opt->selection);
    r->add_option("address", opt->address, "16-bit address")->required();
    r->add_option("count", opt->length, "number of words")->required();
    r->add_flag("--json", opt->json, "print the words as JSON");
    r->callback([opt, read, name] {
        Camera camera(opt->selection);
        // The vector is sized before the call because the driver writes straight into it, and its
        // size is passed on as the word count.
        std::vector<uint16_t> words(ParseLength(opt->length, "count"));
        const uint32_t address = ParseU32(opt->address);
        Check(read(camera.handle(), address, words.data(), static_cast<uint32_t>(words.size())),
              std::string(name) + " read at " + Hex32(address));
        // Returns before the text output, so that JSON is the only thing printed.
        if (opt->json) {
            PrintJson("words", address, words);
            return;
        }
        for (size_t i = 0; i < words.size(); ++i) std::printf("%s%04x", i ? " " : "", words[i]);
        // The same data twice: first as 16-bit values, then as bytes low byte first, so the word
        // 3400 shows as 00 34 in the dump.
        std::printf("\n%s", HexDump(WordBytes(words)).c_str());
    });
    CLI::App *w = target->add_subcommand("write", std::string("write 16-bit ") + what + " words");
    AddCameraOptions(w, opt->selection);
    w->add_option("address", opt->address, "16-bit address")->required();
    w->add_option("words", opt->data, "words separated by commas, e.g. 0x12,0x3400")->required();
    w->callback([opt, write, name] {
        Camera camera(opt->selection);
        std::vector<uint16_t> words = ParseWordList(opt->data);
        const uint32_t address = ParseU32(opt->address);
        Check(write(camera.handle(), address, words.data(), static_cast<uint32_t>(words.size())),
              std::string(name) + " write at " + Hex32(address));
        std::printf("wrote %zu words at %s\n", words.size(), Hex32(address).c_str());
    });
}

}  // namespace

void AddRegsCommand(CLI::App& app) {
    CLI::App *regs = app.add_subcommand("regs", "raw register access (KXGetFunction/KXSetFunction) and the parameter port");
    // Plain "regs" without a subcommand is refused by the parser.
    regs->require_subcommand(1);
    auto opt = std::make_shared<Options>();

    CLI::App *read = regs->add_subcommand("read", "read a register block (whole block when no length is given)");
    AddCameraOptions(read, opt->selection);
    read->add_option("address", opt->address, "register address, e.g. 0x29C")->required();
    // Not required: an empty length is what makes RegRead fetch the whole block.
    read->add_option("length", opt->length, "bytes to read");
    read->add_flag("--json", opt->json, "print the bytes as JSON");
    read->callback([opt] { RegRead(*opt); });

    CLI::App *write = regs->add_subcommand("write", "write bytes to a register");
    AddCameraOptions(write, opt->selection);
    write->add_option("address", opt->address, "register address")->required();
    // The option pointer is kept so that --u32 can exclude it; giving both is a parse error.
    auto *data = write->add_option("data", opt->data, "bytes separated by commas, e.g. 0x01,0,0,0");
    write->add_option("--u32", opt->u32, "a 32-bit little-endian value instead of bytes")->excludes(data);
    write->callback([opt] {
        // Neither option can be marked required because each replaces the other, so the case of
        // both missing is caught here, before the camera is opened.
        if (opt->data.empty() && opt->u32.empty()) throw ToolError("regs write needs data or --u32");
        RegWrite(*opt);
    });

    // These driver functions must match the WordRead and WordWrite signatures, calling convention
    // included.
    AddWordTarget(regs, "fpga", "FPGA", KXGetFPGAParam, KXSetFPGAParam);
    AddWordTarget(regs, "i2c", "I2C", KXGetI2CParam, KXSetI2CParam);

    // Stands apart from AddWordTarget because it sends bytes, not words, and has no read side.
    CLI::App *ad = regs->add_subcommand("ad", "write bytes to the AD converter (it cannot be read)");
    AddCameraOptions(ad, opt->selection);
    ad->add_option("address", opt->address, "32-bit address")->required();
    ad->add_option("data", opt->data, "bytes separated by commas, e.g. 0x12,0x34")->required();
    ad->callback([opt] {
        Camera camera(opt->selection);
        // Parsed before the driver call, so a list that does not parse sends nothing to the
        // converter.
        std::vector<uint8_t> bytes = ParseByteList(opt->data);
        const uint32_t address = ParseU32(opt->address);
        Check(KXSetADParam(camera.handle(), address, bytes.data(), static_cast<uint32_t>(bytes.size())),
              "KXSetADParam(" + Hex32(address) + ")");
        std::printf("wrote %zu bytes at %s\n", bytes.size(), Hex32(address).c_str());
    });
}

}  // namespace kxcam
