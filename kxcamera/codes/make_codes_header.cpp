// make_codes_header.cpp - writes kxcamdr_codes.h, the names of the driver's codes, from the driver's own tables.
//
//   kxcamera_codes_header OUTPUT_FILE
//
// A build-time program, not part of the layer: it links the driver's core to
// read the rows the driver dispatches on (command_table.h, param_tables.h),
// as the reference's pages do. The values and most comments come from the
// rows; only the names (and the comments of operations a row cannot
// describe) are kept here, keyed by code. A code of the driver without a
// name, or a name for a code the driver lacks, stops the program, and the
// test codes_header fails when the committed header differs from what this
// program writes: the names cannot drift from the driver.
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

std::string Hex(uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// A name, and the comment when the row cannot say what the code does.
struct Name {
    const char *name;
    const char *comment = nullptr;
};

// --- KXCommand ----------------------------------------------------------------

// Registers keep the names kxcam gives them ("value-0x700"): the driver
// gives most values no meaning of its own.
const std::map<int32_t, Name> kCommandNames = {
    {0x00, {"KX_CMD_WRITE_BLOCK_2040"}},
    {0x01, {"KX_CMD_WRITE_BLOCK_2044"}},
    {0x02, {"KX_CMD_READ_BLOCK_5000"}},
    {0x03, {"KX_CMD_WRITE_BLOCK_5008"}},
    {0x25, {"KX_CMD_SET_STROBE", "Strobe option and polarity (two int32)."}},
    {0x28, {"KX_CMD_SEND_500C"}},
    {0x31, {"KX_CMD_SET_PIXEL_FORMAT", "Sets the pixel format by its application code (uint32)."}},
    {0x32, {"KX_CMD_GET_PIXEL_FORMAT", "Answers the pixel format's application code (uint32)."}},
    {0x33, {"KX_CMD_GET_INFO_ENTRY_0100", "Copies the device information table's entry 0x0100."}},
    {0x34, {"KX_CMD_GET_INFO_ENTRY_0101", "Copies the device information table's entry 0x0101."}},
    {0x35, {"KX_CMD_GET_INFO_ENTRY_0001", "Copies the device information table's entry 0x0001."}},
    {0x36, {"KX_CMD_SET_VALUE_700"}},
    {0x37, {"KX_CMD_GET_VALUE_700"}},
    {0x38, {"KX_CMD_SET_VALUE_468"}},
    {0x39, {"KX_CMD_GET_VALUE_468"}},
    {0x40, {"KX_CMD_SET_VALUE_2080"}},
    {0x41, {"KX_CMD_GET_VALUE_2080"}},
    {0x42, {"KX_CMD_SET_RECTANGLE", "Sets the rectangle: left, top, right, bottom (four int32)."}},
    {0x43, {"KX_CMD_GET_RECTANGLE", "Answers the rectangle: left, top, right, bottom (four int32)."}},
    {0x44, {"KX_CMD_SET_VALUE_2090"}},
    {0x45, {"KX_CMD_GET_VALUE_2090"}},
    {0x46, {"KX_CMD_SET_GAIN_LIMITS", "Sets the gain limit pair (two int32, in the gain's range)."}},
    {0x47, {"KX_CMD_GET_GAIN_LIMITS", "Answers the gain limit pair (two int32)."}},
    {0x48, {"KX_CMD_SET_EXPOSURE_LIMITS", "Sets the exposure limit pair (two int32, in the exposure's range)."}},
    {0x49, {"KX_CMD_GET_EXPOSURE_LIMITS", "Answers the exposure limit pair (two int32)."}},
    {0x50, {"KX_CMD_GET_GAIN"}},
    {0x51, {"KX_CMD_GET_EXPOSURE"}},
    {0x52, {"KX_CMD_SET_VALUE_7B8"}},
    {0x53, {"KX_CMD_GET_VALUE_7B8"}},
    {0x54, {"KX_CMD_SET_VALUE_7D0"}},
    {0x55, {"KX_CMD_GET_VALUE_7D0"}},
    {0x56, {"KX_CMD_GET_SNAP_SPEED_RANGE"}},
    {0x57, {"KX_CMD_SET_SNAP_SPEED", "Sets the snap speed (int32, in its range and step; refused while acquisition runs)."}},
    {0x58, {"KX_CMD_GET_SNAP_SPEED", "Answers the snap speed (int32)."}},
    {0x59, {"KX_CMD_GET_RANGE_440"}},
    {0x60, {"KX_CMD_GET_STEP_440"}},
    {0x61, {"KX_CMD_SET_VALUE_440"}},
    {0x62, {"KX_CMD_GET_RANGE_490"}},
    {0x63, {"KX_CMD_GET_STEP_490"}},
    {0x64, {"KX_CMD_SET_VALUE_490"}},
    {0x65, {"KX_CMD_GET_RANGE_480"}},
    {0x66, {"KX_CMD_GET_STEP_480"}},
    {0x67, {"KX_CMD_SET_VALUE_480"}},
    {0x68, {"KX_CMD_SET_VALUE_450"}},
    {0x69, {"KX_CMD_SET_VALUE_60C"}},
    {0x70, {"KX_CMD_GET_READING_0", "Reading of source 0 (float)."}},
    {0x71, {"KX_CMD_GET_READING_1", "Reading of source 1 (float)."}},
    {0x72, {"KX_CMD_GET_READING_1_AGAIN", "Reading of source 1, as KX_CMD_GET_READING_1 (float)."}},
    {0x73, {"KX_CMD_GET_READING_2", "Reading of source 2 (float)."}},
    {0x74, {"KX_CMD_SET_VALUE_7D4"}},
    {0x75, {"KX_CMD_GET_VALUE_7D4"}},
    {0x100, {"KX_CMD_QUERY", "Query with a QueryRequest block (sub-command 14, selector 2: the last frame's status)."}},
};

// One line from a generic row: what it does to which register.
std::string CommandComment(const CommandRow& row) {
    const kx::FeatureRegisters& r = row.registers;
    const std::string value = Hex(r.value);
    const kx::CommandHandler h = row.handler;
    if (h == CommandTableAccess::BlockWrite)
        return row.length != 0 ? "Writes 1 to " + std::to_string(row.length) + " bytes to register " + value + "."
                               : "Writes the buffer's bytes to register " + value + ".";
    if (h == CommandTableAccess::BlockRead)
        return "Reads the " + std::to_string(row.length) + " bytes of register " + value + ".";
    if (h == CommandTableAccess::SendCommand) return "Sends command register " + value + " (no data).";
    if (h == CommandTableAccess::ReadValue || h == CommandTableAccess::GetGuardedValue)
        return "Reads register " + value + " (int32).";
    if (h == CommandTableAccess::WriteOption || h == CommandTableAccess::SetModeValue)
        return "Writes an option the mask " + Hex(r.guard) + " offers to register " + value + " (uint32).";
    if (h == CommandTableAccess::ReadRange || h == CommandTableAccess::ReadRangeChecked)
        return "Range of register " + value + ": minimum, maximum (two int32).";
    if (h == CommandTableAccess::WriteValidated || h == CommandTableAccess::SetRangedValue)
        return "Writes register " + value + " (int32) within its range and step.";
    return "";
}

// --- KXGetDeviceInfo and KXDeviceControl ----------------------------------------

const std::map<uint32_t, Name> kInfoNames = {
    {0, {"KX_INFO_CAMERA_TYPE", "Camera type (int32)."}},
    {1, {"KX_INFO_RESOLUTIONS", "Resolution table: width and height (two uint32) an entry."}},
    {2, {"KX_INFO_BOARD", "Board value (2 bytes)."}},
    {3, {"KX_INFO_SERIAL", "Serial number (text)."}},
    {4, {"KX_INFO_BLANKING_RANGES", "Blanking ranges (four int32)."}},
    {5, {"KX_INFO_FIRMWARE_REVISION", "Firmware revision (uint16)."}},
    {6, {"KX_INFO_FIRMWARE_VERSION", "Firmware version number (uint16)."}},
    {7, {"KX_INFO_MODEL", "Model name (text block)."}},
    {9, {"KX_INFO_HARDWARE_VERSION", "Hardware version (text block)."}},
    {10, {"KX_INFO_MAKER", "Maker name (text block)."}},
    {11, {"KX_INFO_COLOR_FILTER", "Colour filter layout (int32: 1 GB, 2 GR, 3 BG, 4 RG)."}},
    {12, {"KX_INFO_SENSOR", "Sensor name (text block)."}},
    {13, {"KX_INFO_FPGA_VERSION", "FPGA version (text block)."}},
};

// Device control rows say everything themselves: the name comes from the action.
std::string ControlName(const kx::DeviceControlRow& row) {
    switch (row.action) {
        case kx::ControlAction::Probe: return "KX_CONTROL_PROBE";
        case kx::ControlAction::ReadBlock: return "KX_CONTROL_READ_BLOCK_" + Hex(row.address).substr(2);
        case kx::ControlAction::Command: return "KX_CONTROL_SEND_" + Hex(row.address).substr(2);
        case kx::ControlAction::Coefficients: return "KX_CONTROL_COEFFICIENTS";
    }
    return "";
}

std::string ControlComment(const kx::DeviceControlRow& row) {
    switch (row.action) {
        case kx::ControlAction::Probe: return "Answers one byte, 1.";
        case kx::ControlAction::ReadBlock: return "Reads *size bytes of register " + Hex(row.address) + ".";
        case kx::ControlAction::Command: return "Sends command register " + Hex(row.address) + " (no data).";
        case kx::ControlAction::Coefficients: return "Nine coefficients as doubles (72 bytes).";
    }
    return "";
}

// --- KXADCControl, KXAGCControl, KXAECControl ------------------------------------

struct Family {
    kx::ControlFamily family;
    const char *exportName;
    const char *group;
    std::map<uint32_t, Name> names;
};

const Family kFamilies[] = {
    {kx::ControlFamily::Adc, "KXADCControl", "adc",
     {{0, {"KX_ADC_VALUE"}},
      {1, {"KX_ADC_SWITCH", "Inverted switch: value 0 writes 1, anything else 0."}},
      {16, {"KX_ADC_CHANNEL_1"}},
      {17, {"KX_ADC_CHANNEL_2"}},
      {18, {"KX_ADC_CHANNEL_3"}},
      {19, {"KX_ADC_CHANNEL_4"}},
      {20, {"KX_ADC_LEVEL"}}}},
    {kx::ControlFamily::Agc, "KXAGCControl", "agc",
     {{16, {"KX_AGC_GAIN_CHANNEL_1"}},
      {17, {"KX_AGC_GAIN_CHANNEL_2"}},
      {18, {"KX_AGC_GAIN_CHANNEL_3"}},
      {19, {"KX_AGC_GAIN_CHANNEL_4"}},
      {20, {"KX_AGC_GAIN"}}}},
    {kx::ControlFamily::Aec, "KXAECControl", "aec",
     {{1, {"KX_AEC_VALUE"}},
      {2, {"KX_AEC_EXPOSURE_TIME", "Exposure time, in the handle's exposure unit."}},
      {3, {"KX_AEC_EXPOSURE_UNIT", "Exposure unit: 0 the camera's own, 1 the default (1000 camera units)."}}}},
};

std::string KindComment(const kx::ControlCodeListing& row) {
    switch (row.kind) {
        case kx::ControlKind::Ranged: return "Register " + Hex(row.valueRegister) + " within its range and step.";
        case kx::ControlKind::Inverted: return "Register " + Hex(row.valueRegister) + ", inverted.";
        case kx::ControlKind::Exposure: return "Register " + Hex(row.valueRegister) + ", scaled by the exposure unit.";
        case kx::ControlKind::ExposureUnit: return "The exposure unit of register " + Hex(row.valueRegister) + ".";
    }
    return "";
}

// --- Writing --------------------------------------------------------------------

struct Line {
    std::string name;
    std::string value;
    std::string comment;
};

void Group(std::ostream& out, const std::string& id, const std::string& title, const std::string& brief,
           const std::vector<Line>& lines) {
    std::size_t width = 0;
    for (const Line& l : lines) width = std::max(width, l.name.size() + l.value.size() + 4);
    out << "/**\n * @defgroup " << id << " " << title << "\n * @brief " << brief << "\n * @{\n */\nenum {\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string decl = "    " + lines[i].name + " = " + lines[i].value + (i + 1 < lines.size() ? "," : "");
        decl.resize(std::max(decl.size(), width + 5), ' ');
        out << decl << " /**< " << lines[i].comment << " */\n";
    }
    out << "};\n/** @} */\n\n";
}

template <typename Key>
bool CheckAllUsed(const std::map<Key, Name>& names, const std::set<Key>& used, const std::string& what,
                  std::string* error) {
    for (const auto& entry : names) {
        if (used.count(entry.first) == 0) {
            *error = std::string(entry.second.name) + " names " + what + " " + std::to_string(entry.first) +
                     ", which the driver does not have";
            return false;
        }
    }
    return true;
}

bool Header(std::ostream& out, std::string* error) {
    out << "/* kxcamdr_codes.h - names for the codes of the driver's KXCommand, KXGetDeviceInfo, KXDeviceControl, "
           "KXADCControl, KXAGCControl and KXAECControl. */\n"
        << "/*\n"
        << " * Written by kxcamera/codes/make_codes_header.cpp from the driver's own tables;\n"
        << " * do not edit. The test codes_header fails when this file differs from what\n"
        << " * the tables give: rewrite it with `cmake --build <build> --target kxcamera_update_codes`.\n"
        << " */\n"
        << "/**\n"
        << " * @file kxcamdr_codes.h\n"
        << " * @brief Names for the numeric codes the driver's exports take: KXCommand codes,\n"
        << " * KXGetDeviceInfo and KXDeviceControl types, and the selectors of the ADC, gain\n"
        << " * and exposure controls.\n"
        << " *\n"
        << " * The values are the driver's own; a code not named here is not defined. Most\n"
        << " * commands only move a value between the buffer and a camera register, so\n"
        << " * they are named by that register (KX_CMD_SET_VALUE_700 writes register\n"
        << " * 0x700), as kxcam names them. Plain C, for C and C++ alike.\n"
        << " */\n"
        << "#ifndef KXCAMDR_CODES_H\n#define KXCAMDR_CODES_H\n\n";

    std::size_t count = 0;
    const CommandRow* rows = kx::CommandRows(&count);
    std::vector<Line> lines;
    std::set<int32_t> usedCommands;
    for (std::size_t i = 0; i < count; ++i) {
        auto it = kCommandNames.find(rows[i].code);
        if (it == kCommandNames.end()) {
            *error = "KXCommand code " + Hex(static_cast<uint32_t>(rows[i].code)) + " has no name here";
            return false;
        }
        std::string comment = it->second.comment != nullptr ? it->second.comment : CommandComment(rows[i]);
        if (comment.empty()) {
            *error = std::string(it->second.name) + " needs a comment: its row does not say what it does";
            return false;
        }
        usedCommands.insert(rows[i].code);
        lines.push_back({it->second.name, Hex(static_cast<uint32_t>(rows[i].code), 2), comment});
    }
    if (!CheckAllUsed(kCommandNames, usedCommands, "KXCommand code", error)) return false;
    Group(out, "codes_command", "KXCommand codes",
          "The codes of KXCommand; @ref command_codes gives each one's length and checks.", lines);

    std::vector<kx::DeviceInfoTypeListing> infoRows(kx::ListDeviceInfoTypes(nullptr, 0));
    kx::ListDeviceInfoTypes(infoRows.data(), infoRows.size());
    lines.clear();
    std::set<uint32_t> usedInfo;
    for (const kx::DeviceInfoTypeListing& row : infoRows) {
        auto it = kInfoNames.find(row.type);
        if (it == kInfoNames.end()) {
            *error = "KXGetDeviceInfo type " + std::to_string(row.type) + " has no name here";
            return false;
        }
        usedInfo.insert(row.type);
        lines.push_back({it->second.name, std::to_string(row.type), it->second.comment});
    }
    if (!CheckAllUsed(kInfoNames, usedInfo, "KXGetDeviceInfo type", error)) return false;
    Group(out, "codes_info", "KXGetDeviceInfo types",
          "The types of KXGetDeviceInfo; @ref device_info_types gives each one's answer and size.", lines);

    const kx::DeviceControlRow* controls = kx::DeviceControlRows(&count);
    lines.clear();
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back({ControlName(controls[i]), std::to_string(controls[i].type), ControlComment(controls[i])});
    Group(out, "codes_control", "KXDeviceControl types",
          "The types of KXDeviceControl; @ref device_control_types gives each one's sizes.", lines);

    for (const Family& family : kFamilies) {
        std::vector<kx::ControlCodeListing> codes(kx::ListControlCodes(family.family, nullptr, 0));
        kx::ListControlCodes(family.family, codes.data(), codes.size());
        lines.clear();
        std::set<uint32_t> used;
        for (const kx::ControlCodeListing& row : codes) {
            auto it = family.names.find(row.code);
            if (it == family.names.end()) {
                *error = std::string(family.exportName) + " code " + std::to_string(row.code) + " has no name here";
                return false;
            }
            used.insert(row.code);
            lines.push_back({it->second.name, std::to_string(row.code),
                             it->second.comment != nullptr ? it->second.comment : KindComment(row)});
        }
        if (!CheckAllUsed(family.names, used, std::string(family.exportName) + " code", error)) return false;
        Group(out, std::string("codes_") + family.group, std::string(family.exportName) + " codes",
              std::string("The codes of ") + family.exportName + "; other codes answer STATUS_PARAMETER_OUT_OF_BOUND.",
              lines);
    }
    out << "#endif /* KXCAMDR_CODES_H */\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kxcamera_codes_header OUTPUT_FILE\n";
        return 2;
    }
    std::ostringstream text;
    std::string error;
    if (!Header(text, &error)) {
        std::cerr << "kxcamera_codes_header: " << error << "\n";
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << text.str();
    file.close();
    if (!file) {
        std::cerr << "kxcamera_codes_header: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
