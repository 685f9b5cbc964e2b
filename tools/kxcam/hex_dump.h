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

// Parses a decimal ("31", "-5") or 0x-prefixed hex ("0x1F") integer, the
// whole text and nothing else: no sign on hex, no octal, no spaces (throws
// ToolError).
int64_t ParseInteger(const std::string& text);
// A value from 0 to 0xFFFFFFFF: a minus sign is refused, not wrapped.
uint32_t ParseU32(const std::string& text);
// A decimal with at most `decimals` places ("0.5", "20", "-1.25") as an
// integer count of 10^-decimals; finer values are refused, naming `unit`.
int64_t ParseScaledDecimal(const std::string& text, int decimals, const std::string& unit);
// A decimal number, e.g. "0.5" or "-3" (throws ToolError).
double ParseDecimal(const std::string& text);
// Bytes and words are written one way across mem, regs and regs fpga|i2c|ad:
// items separated by commas, each a number in ParseInteger's forms, e.g.
// "0xde,0xad,190,0xef". Throws ToolError naming the item that does not fit.
std::vector<uint8_t> ParseByteList(const std::string& text);
std::vector<uint16_t> ParseWordList(const std::string& text);
std::string Hex32(uint32_t value);

}  // namespace kxcam

#endif
