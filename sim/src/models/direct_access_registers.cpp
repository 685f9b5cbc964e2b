// direct_access_registers.cpp - memory window, parameter port, buffer size,
// peripheral functions, device control and coefficients.
#include "models/model_registers.h"
#include "models/model_table.h"

namespace qmsim {

namespace {

constexpr uint32_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

const RegisterRow kDirectAccessRows[] = {
    // Memory window: implemented, size, offset.
    {0x10138, 1, 1},
    {kRegMemorySize, 65536, 65536},
    {kRegMemoryOffset, 0, 0},
    // Parameter port: implemented, target, address.
    {0x1013C, 1, 1},
    {kRegPortTarget, 0, 0},
    {kRegPortAddress, 0, 0},
    // Buffer size: accepted codes 0 to 3, current code.
    {0x10160, 0x1E, 0x1E},
    {0x5058, 2, 2},
    // Peripheral functions 0 to 6 and the arrival status (read as one byte).
    {0x1015C, 1, 1},
    {0x2140, 0, 0},
    {0x2144, 0, 0},
    {0x2148, 0, 0},
    {0x214C, 0, 0},
    {0x2150, 0, 0},
    {0x2154, 0, 0},
    {0x2158, 0, 0},
    {0x2160, 1, 1},
    // Device control (also guards the block writes of commands 0x00 and 0x01).
    {0x10134, 1, 1},
    // Colour coefficients, fixed point with 12 fractional bits (4096 = 1.0):
    // identity for mono, a colour correction matrix for colour (rows sum to 1.0).
    {0x5020, 4096, 4096},
    {0x5024, 0, Signed(-410)},
    {0x5028, 0, 410},
    {0x502C, 0, Signed(-614)},
    {0x5030, 4096, 5325},
    {0x5034, 0, Signed(-615)},
    {0x5038, 0, Signed(-205)},
    {0x503C, 0, Signed(-1024)},
    {0x5040, 4096, 5325},
};

}  // namespace

void AddDirectAccessRegisters(RegisterMap& map, ModelKind kind) {
    ApplyRows(map, kind, kDirectAccessRows);
    // The data windows: transfers there move bytes of the memory or of the
    // port's target (camera_behaviour.cpp); present as empty registers.
    map.Set(kRegMemoryData, Bytes{});
    map.Set(kRegPortData, Bytes{});
    // Device control blocks of types 1 (0x2050), 2 (0x2040) and 3 (0x2048),
    // and the block register of command 0x01 (0x2044).
    map.Set(0x2050, Bytes{0x51, 0x4D, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00});
    map.Set(0x2040, Bytes(16, 0));
    map.Set(0x2044, Bytes(16, 0));
    map.Set(0x2048, Bytes{0x02, 0x00, 0x00, 0x00, 0x74, 0x00, 0x00, 0x00});
}

}  // namespace qmsim
