// param_tables.h - the rows of the KXGetDeviceInfo and KXDeviceControl tables, for the tests and the reference that list them.
//
// The tables themselves stay beside their handlers (device_info.cpp,
// direct_access.cpp); these views let a program enumerate the defined types
// without a camera.
#ifndef KXCAMDR_PARAMS_PARAM_TABLES_H
#define KXCAMDR_PARAMS_PARAM_TABLES_H

#include <cstddef>
#include <cstdint>

namespace kx {

// One KXGetDeviceInfo type: its number and the camera register it reads
// (0 when the answer is assembled from several registers).
struct DeviceInfoTypeListing {
    uint32_t type;
    uint32_t address;
};

// Copies up to capacity rows, in type order; returns the number of types.
std::size_t ListDeviceInfoTypes(DeviceInfoTypeListing* rows, std::size_t capacity);

// What a KXDeviceControl type does.
enum class ControlAction {
    Probe,         // reports one byte, 1
    ReadBlock,     // reads *size bytes of a register
    Command,       // writes a register with no data
    Coefficients,  // nine fixed-point registers as doubles (ReadCoefficients)
};

struct DeviceControlRow {
    uint32_t type;
    ControlAction action;
    uint32_t address;  // the register of ReadBlock and Command rows
};

// The rows, in type order.
const DeviceControlRow* DeviceControlRows(std::size_t* count);

}  // namespace kx

#endif  // KXCAMDR_PARAMS_PARAM_TABLES_H
