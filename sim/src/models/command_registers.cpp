// command_registers.cpp - registers the numbered commands reach.
#include "models/model_table.h"

namespace qmsim {

namespace {

constexpr uint32_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

const RegisterRow kCommandRows[] = {
    // Value groups: implemented, value, minimum, maximum, step. Group 0x440
    // keeps its maximum at 0x444 and its minimum at 0x448.
    {0x10050, 1, 1}, {0x440, 100, 100}, {0x448, 0, 0}, {0x444, 1000, 1000}, {0x44C, 10, 10},
    {0x10174, 1, 1}, {0x480, 50, 50}, {0x484, 0, 0}, {0x488, 100, 100}, {0x48C, 5, 5},
    {0x10178, 1, 1}, {0x490, 0, 0}, {0x494, Signed(-100), Signed(-100)}, {0x498, 100, 100}, {0x49C, 1, 1},
    {0x10140, 1, 1}, {0x2080, 16, 16}, {0x2084, 0, 0}, {0x2088, 255, 255}, {0x208C, 1, 1},
    // Option registers and their masks (options 0 and 1; 0x7B8 also 2).
    {0x10084, 0x06, 0x06}, {0x700, 0, 0},
    {0x1006C, 0x06, 0x06}, {0x468, 0, 0},
    {0x10118, 0x0E, 0x0E}, {0x7B8, 0, 0},
    {0x10120, 0x06, 0x06}, {0x7D0, 0, 0},
    {0x1017C, 0x06, 0x06}, {0x7D4, 0, 0},
    {0x10054, 0x06, 0x06}, {0x450, 0, 0},
    {0x10080, 0x06, 0x06}, {0x60C, 0, 0},
    {0x10144, 0x06, 0x06}, {0x2090, 0, 0},
    // Rectangle (left, top, right, bottom) over the whole first resolution.
    {0x10148, 1, 1}, {0x2100, 0, 0}, {0x2104, 0, 0}, {0x2108, 2448, 1920}, {0x210C, 2048, 1200},
    // Limit pair of the global gain (range of 0x704) and of the exposure time
    // (range of 0x458).
    {0x1014C, 1, 1}, {0x2110, 100, 100}, {0x2114, 1600, 1600},
    {0x10150, 1, 1}, {0x2118, 100, 100}, {0x211C, 1000000, 1000000},
    // Strobe option: mask (options 0 and 1), value.
    {0x1007C, 0x06, 0x06}, {0x608, 0, 0},
    // Scaled readings: mask and implemented (sources 0 to 2), source, reading
    // in hundredths (42.50).
    {0x1011C, 0x0E, 0x0E}, {0x7BC, 0, 0}, {0x7C0, 4250, 4250},
    // Query sources of sub-command 14, selectors 0 and 1.
    {0x2124, 2, 2}, {0x2128, 480, 480},
};

}  // namespace

void AddCommandRegisters(RegisterMap& map, ModelKind kind) {
    ApplyRows(map, kind, kCommandRows);
    // Block registers: 0x5000 read by command 0x02 (8 bytes), 0x5008 written
    // by command 0x03.
    map.Set(0x5000, Bytes{0x51, 0x4D, 0x53, 0x49, 0x4D, 0x00, 0x01, 0x00});
    map.Set(0x5008, Bytes{});
}

}  // namespace qmsim
