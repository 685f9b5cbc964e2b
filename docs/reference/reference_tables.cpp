// reference_tables.cpp - writes the reference's pages of KXCommand codes,
// KXGetDeviceInfo types and KXDeviceControl types from the driver's own tables.
//
//   kxcamdr_reference_tables OUTPUT_DIR
//
// Run by the build before Doxygen. Codes, length rules, registers and
// actions come from the rows the driver dispatches on (command_table.h,
// param_tables.h); only the sentences about what a device operation means
// are kept here, keyed by code, and a code without a sentence, or a sentence
// for a code the driver does not have, stops the build. So the pages cannot
// drift from the driver.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/command_table.h"
#include "params/param_tables.h"

namespace {

using kx::CommandRow;
using kx::CommandTableAccess;
using kx::LengthRule;

// Formats as uppercase hex with a 0x prefix, zero-padded to at least the given digits and never
// cut: with digits 2, 5 gives 0x05 and 0x100 stays 0x100. The default 0 means no padding. The
// longest 32-bit value needs 11 characters with its terminator, so 16 suffice for the widths used
// here.
std::string Hex(uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// A register address as a Markdown code span, unpadded, so 0x218 appears as 0x218 between
// backticks. The sentence builders below use it for each register they name.
std::string Reg(uint32_t address) { return "`" + Hex(address) + "`"; }

// --- KXCommand --------------------------------------------------------------

// What a generic handler does with the registers its row names.
struct GenericHandler {
    // CommandPage compares this for equality with a row's handler; that match alone decides which
    // sentence a code gets.
    kx::CommandHandler handler;
    // A plain function pointer, so the lambdas in the table must capture nothing and take
    // everything they print from the row.
    std::string (*describe)(const CommandRow& row);
};

// Guard 0 means the row names no guard, and the result is then empty, so callers can append it
// without testing. Otherwise it starts with a comma and has no full stop: it continues the
// caller's sentence, and the caller ends it.
std::string GuardText(uint32_t guard) {
    return guard == 0 ? std::string() : ", when " + Reg(guard) + " reads nonzero (`STATUS_NOT_SUPPORT_INTERFACE` otherwise)";
}

// A sentence fragment without leading comma or full stop. It doesn't look for zero registers as
// GuardText does, so it suits only handlers whose rows name minimum, maximum and step; a missing
// one would be printed as 0x0.
std::string RangeText(const kx::FeatureRegisters& r) {
    return "checked against the range " + Reg(r.minimum) + " to " + Reg(r.maximum) +
           " (`STATUS_PARAMETER_OUT_OF_BOUND`) and the step " + Reg(r.step) + " from the minimum (`STATUS_PARAMETER_INVALID`)";
}

// One entry per handler that works purely from its row's registers, so a new code using one of
// these handlers needs no text of its own. An entry must never return an empty string, because
// CommandPage takes empty text to mean that no entry matched. The strings end up in a Markdown
// table cell, so they must hold no line break or vertical bar.
const GenericHandler kGenericHandlers[] = {
    {CommandTableAccess::BlockWrite,
     [](const CommandRow& row) {
         return "Writes the buffer's bytes, as they stand, to register " + Reg(row.registers.value) +
                GuardText(row.registers.guard) + ".";
     }},
    {CommandTableAccess::BlockRead,
     [](const CommandRow& row) {
         // Here the row's length is the number of bytes in the sentence as well as the figure
         // LengthText puts in the length column.
         return "Reads " + std::to_string(row.length) + " bytes of register " + Reg(row.registers.value) +
                " into the buffer (on a failed transfer the buffer holds what the transfer left).";
     }},
    {CommandTableAccess::SendCommand,
     [](const CommandRow& row) {
         return "Sends the command register " + Reg(row.registers.value) + " (a write without data); the buffer is not read.";
     }},
    {CommandTableAccess::ReadValue,
     [](const CommandRow& row) {
         return "Reads the 4-byte value of register " + Reg(row.registers.value) + GuardText(row.registers.guard) + ".";
     }},
    {CommandTableAccess::WriteOption,
     [](const CommandRow& row) {
         // The guard register is an option mask for this handler, not a plain yes or no, so the
         // sentence is spelled out with both refusals instead of using GuardText.
         return "Writes the option number (uint32) to register " + Reg(row.registers.value) + " when the option mask " +
                Reg(row.registers.guard) +
                " offers it (`STATUS_NOT_SUPPORT_INTERFACE` when the mask reads 0, `STATUS_PARAMETER_OUT_OF_BOUND` "
                "for an option not offered).";
     }},
    {CommandTableAccess::ReadRange,
     [](const CommandRow& row) {
         return "Answers the range as two int32, minimum (" + Reg(row.registers.minimum) + ") then maximum (" +
                Reg(row.registers.maximum) + ")" + GuardText(row.registers.guard) + ".";
     }},
    {CommandTableAccess::ReadRangeChecked,
     [](const CommandRow& row) {
         return "Answers the range as two int32, minimum (" + Reg(row.registers.minimum) + ") then maximum (" +
                Reg(row.registers.maximum) + ")" + GuardText(row.registers.guard) +
                "; the buffer is written only when both reads succeeded.";
     }},
    {CommandTableAccess::WriteValidated,
     [](const CommandRow& row) {
         return "Writes the int32 value to register " + Reg(row.registers.value) + ", " + RangeText(row.registers) +
                GuardText(row.registers.guard) + ". A wrong length is refused without storing the length needed.";
     }},
    {CommandTableAccess::SetRangedValue,
     [](const CommandRow& row) {
         return "Writes the buffer's first int32 to register " + Reg(row.registers.value) + ", " +
                RangeText(row.registers) + GuardText(row.registers.guard) + ".";
     }},
    {CommandTableAccess::GetGuardedValue,
     [](const CommandRow& row) {
         return "Reads the int32 of register " + Reg(row.registers.value) + GuardText(row.registers.guard) +
                "; the buffer is written only on success.";
     }},
    {CommandTableAccess::SetModeValue,
     [](const CommandRow& row) {
         // As with WriteOption the guard doubles as the mask of options, hence no GuardText here
         // either.
         return "Writes the option number to register " + Reg(row.registers.value) + " when " +
                Reg(row.registers.guard) +
                " (implemented register and option mask at once) offers it (`STATUS_NOT_SUPPORT_INTERFACE`, "
                "`STATUS_PARAMETER_OUT_OF_BOUND`).";
     }},
};

// The device operations: their own sentences, one per code.
const kx::CommandHandler kDeviceOperations[] = {
    CommandTableAccess::PixelFormat, CommandTableAccess::InfoEntry,     CommandTableAccess::SnapSpeed,
    CommandTableAccess::Rectangle,   CommandTableAccess::LimitPair,     CommandTableAccess::Strobe,
    CommandTableAccess::ScaledReading, CommandTableAccess::Query,
};

// Keyed by code and not by handler, because the nineteen codes share the eight handlers of
// kDeviceOperations and one handler's codes can differ in source or direction, as 0x70 to 0x73 do.
// CommandPage checks the match both ways: a row run by a device operation needs an entry here, and
// an entry needs such a row. Texts that say "As 0x33" or "As 0x70" depend on that other entry's
// wording, so change them together.
const std::map<int32_t, std::string> kOperationText = {
    {0x25, "Strobe: two int32, polarity then option. Writes the option when the strobe option mask offers it, "
           "then sets the polarity as KXSetStrobePolarity does; the option stays written when the polarity is refused."},
    {0x31, "Sets the pixel format by its application code (uint32): 0x00 8-bit mono, 0x05 16-bit mono, 0x09 8-bit "
           "Bayer, 0x0A 16-bit Bayer, 0x80/0x82 10-bit mono/packed, 0x83/0x85 10-bit Bayer/packed, 0x86/0x88 12-bit "
           "mono/packed, 0x89/0x8B 12-bit Bayer/packed. The Bayer arrangement follows the camera's colour filter. "
           "`STATUS_PARAMETER_OUT_OF_BOUND` for a code the camera does not offer, `STATUS_IN_WORK` while acquisition runs."},
    {0x32, "Answers the current pixel format's application code (uint32, codes as for 0x31)."},
    {0x33, "Copies an entry of the camera's device information table. The buffer must hold the entry: a smaller "
           "length stores the entry's length and answers `STATUS_PARAMETER_INVALID`."},
    {0x34, "As 0x33, another entry."},
    {0x35, "As 0x33, another entry."},
    {0x42, "Sets a rectangle: four int32, left, top, right, bottom; each side at least 4 pixels, inside the current "
           "resolution (`STATUS_PARAMETER_OUT_OF_BOUND`); `STATUS_PARAMETER_INVALID` when the camera lacks it."},
    {0x43, "Answers the rectangle: four int32, left, top, right, bottom (`STATUS_NOT_SUPPORT_INTERFACE` when the "
           "camera lacks it)."},
    {0x46, "Sets a pair of limits (two int32), each checked on its own against the range of the gain register group "
           "(the first may exceed the second)."},
    {0x47, "Answers the pair of limits set by 0x46 (two int32)."},
    {0x48, "Sets a pair of limits (two int32), each checked on its own against the exposure range (in the camera's "
           "unit)."},
    {0x49, "Answers the pair of limits set by 0x48 (two int32)."},
    {0x57, "Sets the snap speed (int32), checked against the camera's range and step; `STATUS_IN_WORK` while "
           "acquisition runs."},
    {0x58, "Answers the snap speed (int32); allowed while acquisition runs."},
    {0x70, "A reading of the camera (float, the camera's hundredths divided by 100), from source 0 when the reading "
           "mask offers it."},
    {0x71, "As 0x70, source 1."},
    {0x72, "As 0x70, source 1."},
    {0x73, "As 0x70, source 2."},
    {0x100, "Query with a ::QueryRequest block. Sub-command 12 answers the flags 0xE0000000; sub-command 14 answers "
            "the value `*selector` chooses: 0 and 1 two camera registers, 2 the status of the most recent frame "
            "(without talking to the camera, so it may be called from the frame callback). Both store 4 in "
            "`*returnedLength` (when given) and `*size`."},
};

// Words the row's length rule for the second column. With length 4, kExact gives "exactly 4" and
// says 4 is stored on a mismatch, kExactKept says the caller's size is kept, and kBlock gives "1
// to 4". For kAny the length isn't shown at all.
std::string LengthText(const CommandRow& row) {
    const std::string n = std::to_string(row.length);
    switch (row.rule) {
        case LengthRule::kExact: return "exactly " + n + " (else " + n + " is stored in `*size`)";
        case LengthRule::kExactKept: return "exactly " + n + " (`*size` kept)";
        case LengthRule::kAtLeast: return n + " or more (else " + n + " is stored in `*size`)";
        case LengthRule::kBlock: return "1 to " + n + " (else `STATUS_PARAMETER_OUT_OF_BOUND`)";
        case LengthRule::kAny: return "any";
    }
    // Reached only for a rule without a case above. CommandPage doesn't test for this mark, so a
    // new LengthRule needs its case here or the question mark goes into the page.
    return "?";
}

// A zero field means the row doesn't use that register, so it is left out. A row with guard 0x10
// and value 0x14 and nothing else gives "guard 0x10, value 0x14", each address in backticks.
std::string RegistersText(const CommandRow& row) {
    const kx::FeatureRegisters& r = row.registers;
    std::vector<std::string> parts;
    if (r.guard != 0) parts.push_back("guard " + Reg(r.guard));
    if (r.value != 0) parts.push_back("value " + Reg(r.value));
    if (r.minimum != 0) parts.push_back("min " + Reg(r.minimum));
    if (r.maximum != 0) parts.push_back("max " + Reg(r.maximum));
    if (r.step != 0) parts.push_back("step " + Reg(r.step));
    // The key is no register address, so it goes through Hex instead of Reg: no backticks, and
    // padded to four digits, 0x2B becoming 0x002B.
    if (row.key != 0) parts.push_back("table key " + Hex(static_cast<uint32_t>(row.key), 4));
    std::string text;
    // The separator is chosen while text still holds only the earlier parts, so the first part
    // gets no comma in front.
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    // Nothing collected means the row names neither registers nor a key, which leaves the choice
    // of registers to the handler itself.
    return text.empty() ? "(the operation's own)" : text;
}

// Lets CommandPage tell two failures apart: a handler nobody has described in either table, and a
// known device operation whose code still lacks its sentence. A new device operation therefore has
// to be added to kDeviceOperations as well as to kOperationText.
bool IsDeviceOperation(kx::CommandHandler handler) {
    for (kx::CommandHandler op : kDeviceOperations) {
        if (op == handler) return true;
    }
    return false;
}

// Writes one table row per driver row, in the driver's order. On a mismatch it returns false with
// the reason in *error, which must not be null; out then already holds part of the page, so the
// caller has to throw that away, as WritePage does.
bool CommandPage(std::ostream& out, std::string* error) {
    std::size_t count = 0;
    const CommandRow* rows = kx::CommandRows(&count);
    out << "@page command_codes KXCommand codes\n\n"
        << "Every code KXCommand accepts; any other code answers `STATUS_PARAMETER_OUT_OF_BOUND`. "
        << "This page is generated from the driver's command table when the reference is built.\n\n"
        << "KXCommand(handle, code, buffer, size): buffer and size are never null (`STATUS_PARAMETER_INVALID`), and "
        << "`*size` is the buffer's length in bytes, checked by the code's rule below before anything reaches the "
        << "camera. Values are little-endian. A register named as guard is the feature's implemented register (or "
        << "option mask): when it reads 0 the command answers `STATUS_NOT_SUPPORT_INTERFACE`. Ranges and steps are "
        << "read from the camera on every call.\n\n"
        << "| Code | Length (`*size`) | Registers | What it does |\n"
        << "|---|---|---|---|\n";
    // Collects only the codes whose sentence was taken from kOperationText. A code described by a
    // generic handler stays out on purpose, so that a leftover sentence for it is caught by the
    // second loop.
    std::set<int32_t> described;
    for (std::size_t i = 0; i < count; ++i) {
        const CommandRow& row = rows[i];
        std::string text;
        for (const GenericHandler& generic : kGenericHandlers) {
            // The search runs on after a match, so if a handler were listed twice the later entry
            // would win.
            if (generic.handler == row.handler) text = generic.describe(row);
        }
        // Generic entries are tried first; only a row that none of them matched is looked up by
        // code.
        if (text.empty()) {
            if (!IsDeviceOperation(row.handler)) {
                *error = "code " + Hex(static_cast<uint32_t>(row.code)) + " has a handler this program does not know";
                return false;
            }
            auto it = kOperationText.find(row.code);
            if (it == kOperationText.end()) {
                *error = "code " + Hex(static_cast<uint32_t>(row.code)) + " has no description here";
                return false;
            }
            text = it->second;
            described.insert(row.code);
        }
        // Two digits at least keep short codes aligned, while 0x100 keeps its three.
        out << "| " << Hex(static_cast<uint32_t>(row.code), 2) << " | " << LengthText(row) << " | " << RegistersText(row)
            << " | " << text << " |\n";
    }
    // The reverse check. If the driver moved 0x58 to the generic ReadValue handler, the first loop
    // would still succeed with the generic sentence, but 0x58 would be missing from described and
    // the run would fail here. The map is sorted, so the lowest stale code is the one reported.
    for (const auto& entry : kOperationText) {
        if (described.count(entry.first) == 0) {
            *error = "a description names code " + Hex(static_cast<uint32_t>(entry.first)) +
                     ", which the driver's table does not run as a device operation";
            return false;
        }
    }
    // The leading line break makes an empty line, which ends the Markdown table; without it the
    // count would be read as another row.
    out << "\n" << count << " codes.\n";
    return true;
}

// --- KXGetDeviceInfo -----------------------------------------------------------

// Types 1 and 4 assemble their answer from several registers; their rows
// name none.
const std::set<uint32_t> kAssembledInfoTypes = {1, 4};

// Keyed by the type number callers pass. The numbers have a gap: there is no entry for 8, so a
// driver row of that type would stop the page until it is described. Types 9, 10, 12 and 13 refer
// to the wording of type 7.
const std::map<uint32_t, std::string> kInfoText = {
    {0, "Camera type: the leading decimal number of the register's text, as an int32. Size 4."},
    {1, "Resolution table: width and height (two uint32) of each entry, 8 bytes an entry, in the order "
        "KXSetResolution numbers them from 0. Size 8 x entries; `STATUS_INTERNAL_ERROR` when the table cannot be "
        "read or parsed."},
    {2, "Board value: the first two bytes of the register. Size 2."},
    {3, "Serial number: the register's block without its last byte. Size: the block's less 1 (blocks beyond 20 bytes "
        "are refused with `STATUS_PARAMETER_INVALID`)."},
    {4, "Blanking ranges: minimum of the first value, minimum of the second, maximum of the first, maximum of the "
        "second, four int32. Size 16; `STATUS_NOT_SUPPORT_INTERFACE` when the camera lacks blanking."},
    {5, "Firmware revision: the register's low 16 bits. Size 2."},
    {6, "Firmware version number: the decimal number after the first `V` of the register's text, as a uint16. Size 2."},
    {7, "Model name: the register's whole block. Size: as large as the camera reports (a buffer at least that size)."},
    {9, "Hardware version: the register's whole block, as type 7."},
    {10, "Maker name: the register's whole block, as type 7."},
    {11, "Colour filter layout as an int32: 1 GB, 2 GR, 3 BG, 4 RG. Size 4; `STATUS_NOT_SUPPORT_INTERFACE` for a "
         "camera without a colour filter, `STATUS_INTERNAL_ERROR` for a layout the driver does not know."},
    {12, "Sensor name: the register's whole block, as type 7."},
    {13, "FPGA version: the register's whole block, as type 7."},
};

// Works like CommandPage, with the same contract for out and error, but has only one source of
// text: each listed type must be in kInfoText and each entry there must be listed.
bool DeviceInfoPage(std::ostream& out, std::string* error) {
    // The first call, with no array, only supplies the count that sizes the vector; the second
    // fills it. The parentheses create that many elements, and the fill relies on the listing
    // having the same length in both calls.
    std::vector<kx::DeviceInfoTypeListing> rows(kx::ListDeviceInfoTypes(nullptr, 0));
    kx::ListDeviceInfoTypes(rows.data(), rows.size());
    out << "@page device_info_types KXGetDeviceInfo types\n\n"
        << "Every type KXGetDeviceInfo answers; any other type answers `STATUS_PARAMETER_OUT_OF_BOUND`. "
        << "This page is generated from the driver's table of information types when the reference is built.\n\n"
        << "KXGetDeviceInfo(handle, type, buffer, size): with buffer null the type stores the size of its answer in "
        << "`*size`; then call again with a buffer of exactly that size (at least that size for the whole blocks). A "
        << "size that does not fit answers `STATUS_PARAMETER_INVALID`. Everything but the resolution table is read "
        << "anew on every call.\n\n"
        << "| Type | Register | Answer |\n"
        << "|---|---|---|\n";
    std::set<uint32_t> seen;
    for (const kx::DeviceInfoTypeListing& row : rows) {
        auto it = kInfoText.find(row.type);
        if (it == kInfoText.end()) {
            *error = "information type " + std::to_string(row.type) + " has no description here";
            return false;
        }
        seen.insert(row.type);
        // The choice goes by type number, not by whether the address is zero. A new type assembled
        // from several registers must be added to kAssembledInfoTypes, or its cell shows whatever
        // address the row carries.
        out << "| " << row.type << " | " << (kAssembledInfoTypes.count(row.type) != 0 ? "(several)" : Reg(row.address))
            << " | " << it->second << " |\n";
    }
    // Catches a sentence left behind after the driver dropped or renumbered its type.
    for (const auto& entry : kInfoText) {
        if (seen.count(entry.first) == 0) {
            *error = "a description names information type " + std::to_string(entry.first) + ", which the driver lacks";
            return false;
        }
    }
    out << "\n" << rows.size() << " types.\n";
    return true;
}

// --- KXDeviceControl -------------------------------------------------------------

std::string ActionText(const kx::DeviceControlRow& row) {
    // The sentence depends on the action, and on the address where one is named, so a new type
    // with an existing action needs no text here. A new action does.
    switch (row.action) {
        case kx::ControlAction::Probe: return "Answers one byte, 1, and stores 1 in `*size`.";
        case kx::ControlAction::ReadBlock:
            return "Reads `*size` bytes of register " + Reg(row.address) + " into the buffer (`*size` is left as it was).";
        case kx::ControlAction::Command:
            return "Sends the command register " + Reg(row.address) + " (a write without data); buffer and size may be null.";
        case kx::ControlAction::Coefficients:
            // Nine doubles of 8 bytes make the 72. With 12 fractional bits a register value of
            // 4096 stands for 1.0 and -2048 for -0.5.
            return "Nine coefficients as doubles (72 bytes) from the camera's signed fixed-point registers (12 "
                   "fractional bits); another `*size` stores 72 and answers `STATUS_PARAMETER_INVALID`; the buffer is "
                   "written only when all nine reads succeeded.";
    }
    // Empty is the signal for an action without a case; DeviceControlPage turns it into an error,
    // so such a row can't reach the page.
    return "";
}

// Needs no reverse check like the other two pages: its text is chosen by action and not stored per
// type, so no sentence can outlive its type. Types are printed in decimal, unlike the command
// codes.
bool DeviceControlPage(std::ostream& out, std::string* error) {
    std::size_t count = 0;
    const kx::DeviceControlRow* rows = kx::DeviceControlRows(&count);
    out << "@page device_control_types KXDeviceControl types\n\n"
        << "Every type KXDeviceControl accepts; any other type answers `STATUS_PARAMETER_OUT_OF_BOUND`. "
        << "This page is generated from the driver's device control table when the reference is built.\n\n"
        << "KXDeviceControl(handle, type, buffer, size) first asks the device control's implemented register "
        << "(`STATUS_NOT_SUPPORT_INTERFACE` when it reads 0). Every type but a command needs buffer and size "
        << "(`STATUS_PARAMETER_INVALID` when null).\n\n"
        << "| Type | What it does |\n"
        << "|---|---|\n";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = ActionText(rows[i]);
        if (text.empty()) {
            *error = "device control type " + std::to_string(rows[i].type) + " has an action this program does not know";
            return false;
        }
        out << "| " << rows[i].type << " | " << text << " |\n";
    }
    out << "\n" << count << " types.\n";
    return true;
}

// Renders the whole page in memory before touching the disk, so a mismatch between tables and
// descriptions leaves a file from an earlier run as it was. The page function supplies only the
// reason; the program name and path are added here.
bool WritePage(const std::string& path, bool (*page)(std::ostream&, std::string*)) {
    std::ostringstream text;
    std::string error;
    if (!page(text, &error)) {
        std::cerr << "kxcamdr_reference_tables: " << path << ": " << error << "\n";
        return false;
    }
    // Binary mode keeps the line ends as written on Windows too, so the pages come out the same on
    // each platform.
    std::ofstream file(path, std::ios::binary);
    file << text.str();
    // Closing before the test matters: buffered text may reach the disk only now, and a failure
    // then sets the stream's state. A failed open or write leaves its mark there as well, so the
    // one test below covers all three.
    file.close();
    if (!file) {
        std::cerr << "kxcamdr_reference_tables: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for a wrong call, 1 when a page could not be made or written and 0 on success, so a
// build step can stop on anything nonzero.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kxcamdr_reference_tables OUTPUT_DIR\n";
        return 2;
    }
    // The directory must exist already: opening a file stream doesn't create one, and the run
    // would end with "cannot write".
    const std::string dir = argv[1];
    // The first failure skips the pages after it, so a run reports one problem at a time; pages
    // written before it stay on disk.
    const bool ok = WritePage(dir + "/command_codes.md", CommandPage) &&
                    WritePage(dir + "/device_info_types.md", DeviceInfoPage) &&
                    WritePage(dir + "/device_control_types.md", DeviceControlPage);
    return ok ? 0 : 1;
}
