// param_tables.h - the rows of the KXGetDeviceInfo, KXDeviceControl and control tables, for the tests, the reference and the named codes that list them.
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

// The three control exports (KXADCControl, KXAGCControl, KXAECControl).
enum class ControlFamily { Adc, Agc, Aec };

// What a control code does with its value.
enum class ControlKind {
    Ranged,        // validated by the range registers, written unchanged
    Inverted,      // implemented register only; writes 1 exactly for value 0
    Exposure,      // ranged, scaled by the exposure unit, remembered
    ExposureUnit,  // switches the unit and rewrites the exposure register
};

struct ControlCodeListing {
    uint32_t code;
    ControlKind kind;
    uint32_t valueRegister;
};

// Copies up to capacity rows of a family, in table order; returns the number of codes.
std::size_t ListControlCodes(ControlFamily family, ControlCodeListing* rows, std::size_t capacity);

}  // namespace kx

#endif  // KXCAMDR_PARAMS_PARAM_TABLES_H
