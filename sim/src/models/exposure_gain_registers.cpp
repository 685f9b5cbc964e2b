// exposure_gain_registers.cpp - ADC, AGC and AEC controls.
//
// Exposure is in microseconds (register 0x458); the driver's default unit
// multiplies the application's value by 1000.
#include "models/model_table.h"

namespace qmsim {

namespace {

const RegisterRow kExposureGainRows[] = {
    // ADC code 0: implemented, value, minimum, maximum, step (bit depth 8..12).
    {0x10124, 1, 1},
    {0x2000, 10, 10},
    {0x2004, 8, 8},
    {0x2008, 12, 12},
    {0x200C, 2, 2},
    // ADC code 1: implemented, value (holds 1 when the application passes 0).
    {0x1009C, 1, 1},
    {0x754, 0, 0},
    // ADC codes 20, 16, 17, 18, 19: implemented, value, minimum, maximum, step.
    {0x10100, 1, 1}, {0x758, 0, 0},  {0x76C, 0, 0}, {0x780, 255, 255}, {0x794, 1, 1},
    {0x10104, 1, 1}, {0x75C, 32, 32}, {0x770, 0, 0}, {0x784, 511, 511}, {0x798, 1, 1},
    {0x10108, 1, 1}, {0x760, 32, 32}, {0x774, 0, 0}, {0x788, 511, 511}, {0x79C, 1, 1},
    {0x1010C, 1, 1}, {0x764, 32, 32}, {0x778, 0, 0}, {0x78C, 511, 511}, {0x7A0, 1, 1},
    {0x10110, 1, 1}, {0x768, 32, 32}, {0x77C, 0, 0}, {0x790, 511, 511}, {0x7A4, 1, 1},
    // AGC codes 20 (global gain), 16, 17, 18, 19 (channel gains).
    {0x10088, 1, 1}, {0x704, 100, 100}, {0x718, 0, 0},     {0x72C, 1600, 1600}, {0x740, 4, 4},
    {0x1008C, 1, 1}, {0x708, 64, 64},   {0x71C, 0, 0},     {0x730, 255, 255},   {0x744, 1, 1},
    {0x10090, 1, 1}, {0x70C, 64, 64},   {0x720, 0, 0},     {0x734, 255, 255},   {0x748, 1, 1},
    {0x10094, 1, 1}, {0x710, 64, 64},   {0x724, 0, 0},     {0x738, 255, 255},   {0x74C, 1, 1},
    {0x10098, 1, 1}, {0x714, 64, 64},   {0x728, 0, 0},     {0x73C, 255, 255},   {0x750, 1, 1},
    // AEC code 1 (target brightness): implemented, value, minimum, maximum, step.
    {0x10060, 1, 1},
    {0x470, 128, 128},
    {0x474, 0, 0},
    {0x478, 255, 255},
    {0x47C, 1, 1},
    // Exposure time: implemented, value, minimum, maximum, step.
    {0x1005C, 1, 1},
    {0x458, 60000, 40000},
    {0x45C, 10, 10},
    {0x460, 10000000, 10000000},
    {0x464, 10, 10},
};

}  // namespace

void AddExposureGainRegisters(RegisterMap& map, ModelKind kind) { ApplyRows(map, kind, kExposureGainRows); }

}  // namespace qmsim
