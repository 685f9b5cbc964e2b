// geometry_registers.cpp - resolution, output window, blanking and mirror.
//
// The mono model has a 2448 x 2048 sensor, the colour model 1920 x 1200. Both
// boot in their first resolution with the window covering it.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kGeometryRows[] = {
    // Implemented registers: window x, y, width, height.
    {0x10000, 1, 1},
    {0x10004, 1, 1},
    {0x10008, 1, 1},
    {0x1000C, 1, 1},
    // Implemented registers of the resolution pairs: B second, B first, A second, A first.
    {0x10010, 1, 1},
    {0x10014, 1, 1},
    {0x10018, 1, 1},
    {0x1001C, 1, 1},
    // Implemented registers of the two mirror directions.
    {0x10034, 1, 1},
    {0x10038, 1, 1},
    // Current image size (of the selected resolution).
    {kRegImageWidth, 2448, 1920},
    {kRegImageHeight, 2048, 1200},
    // Output window.
    {kRegWindowX, 0, 0},
    {kRegWindowY, 0, 0},
    {kRegWindowWidth, 2448, 1920},
    {kRegWindowHeight, 2048, 1200},
    // Ux, Uy: x offset step, minimum width and right margin (and vertically).
    {0x240, 8, 16},
    {0x244, 2, 2},
    // Width and height steps.
    {0x248, 8, 16},
    {0x24C, 2, 2},
    // Resolution pairs; entry 0 (pair A 1, 1) is selected.
    {kRegPairBSecond, 0, 0},
    {kRegPairBFirst, 0, 0},
    {kRegPairASecond, 1, 1},
    {kRegPairAFirst, 1, 1},
    // Mirror: 0x310 direction 2, 0x314 direction 1.
    {0x310, 0, 0},
    {0x314, 0, 0},
    // Blanking: implemented, value, minimum, maximum, step (first, second).
    {0x10128, 1, 1},
    {0x1012C, 1, 1},
    {0x2010, 64, 64},
    {0x2014, 32, 32},
    {0x2018, 16, 16},
    {0x201C, 8, 8},
    {0x2020, 4096, 4096},
    {0x2024, 2048, 2048},
    {0x2028, 2, 2},
    {0x202C, 4, 4},
};

struct Resolution {
    uint8_t pairA[2];
    uint8_t pairB[2];
    uint32_t width;
    uint32_t height;
};

// Full sensor, two binned sizes by pair A and a 1080p window by pair B.
const Resolution kMonoResolutions[] = {
    {{1, 1}, {0, 0}, 2448, 2048},
    {{2, 2}, {0, 0}, 1280, 1024},
    {{3, 3}, {0, 0}, 640, 480},
    {{0, 0}, {1, 0}, 1920, 1080},
};
const Resolution kColorResolutions[] = {
    {{1, 1}, {0, 0}, 1920, 1200},
    {{2, 2}, {0, 0}, 1280, 1024},
    {{3, 3}, {0, 0}, 640, 480},
    {{0, 0}, {1, 0}, 1920, 1080},
};

template <std::size_t N>
Bytes PackResolutions(const Resolution (&entries)[N]) {
    Bytes bytes;
    for (const Resolution& e : entries) {
        bytes.insert(bytes.end(), {e.pairA[0], e.pairA[1], e.pairB[0], e.pairB[1]});
        Bytes width = LittleEndian32(e.width);
        Bytes height = LittleEndian32(e.height);
        bytes.insert(bytes.end(), width.begin(), width.end());
        bytes.insert(bytes.end(), height.begin(), height.end());
    }
    return bytes;
}

}  // namespace

void AddGeometryRegisters(RegisterMap& map, ModelKind kind) {
    ApplyRows(map, kind, kGeometryRows);
    map.Set(kRegResolutionTable,
            kind == ModelKind::Color ? PackResolutions(kColorResolutions) : PackResolutions(kMonoResolutions));
}

}  // namespace qmsim
