// blanking_registers.h - the camera's registers of the two blanking values.
//
// Shared by SetBlanking, which validates and writes the values, and by
// device information type 4, which reports their ranges.
#ifndef KXCAMDR_PARAMS_BLANKING_REGISTERS_H
#define KXCAMDR_PARAMS_BLANKING_REGISTERS_H

#include <cstdint>

namespace kx {

struct BlankingRegisters {
    uint32_t value;
    uint32_t implemented;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
};

// First blanking value, then second; SetBlanking writes them in this order.
constexpr BlankingRegisters kBlankingRegisters[2] = {
    {0x2010, 0x10128, 0x2018, 0x2020, 0x2028},
    {0x2014, 0x1012C, 0x201C, 0x2024, 0x202C},
};

}  // namespace kx

#endif  // KXCAMDR_PARAMS_BLANKING_REGISTERS_H
