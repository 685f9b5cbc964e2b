// hex_dump.h - hex dumps and hex parsing for regs, mem and info.
#ifndef KXCAM_HEX_DUMP_H
#define KXCAM_HEX_DUMP_H

#include <cstdint>
#include <string>
#include <vector>

namespace kxcam {

// Classic 16 bytes a line: "00000010  41 42 ...  |AB..|", offsets from base.
std::string HexDump(const std::vector<uint8_t>& data, uint64_t base = 0);
// "01 02 ff" without offsets.
std::string HexBytes(const std::vector<uint8_t>& data);
// Printable text up to the first NUL, other bytes as '.'.
std::string PrintableText(const std::vector<uint8_t>& data);

// Parses "0x1F", "31", "-5" (throws ToolError).
int64_t ParseInteger(const std::string& text);
uint32_t ParseU32(const std::string& text);
// Parses "01 02 ff", "0102ff" or "01,02,ff" into bytes (throws ToolError).
std::vector<uint8_t> ParseHexBytes(const std::string& text);
std::string Hex32(uint32_t value);

}  // namespace kxcam

#endif
