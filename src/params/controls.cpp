// controls.cpp - ADC, gain and exposure controls.
//
// Each control code selects a row of a table: the value register and the
// camera's own implemented, minimum, maximum and step registers that bound
// it. Only the low 8 bits of a code are used. The exposure rows add the
// driver's exposure unit (fields exposureUnit and exposureValue), which the
// application serialises its calls on one device to keep consistent.
#include <cstdint>

#include "device/camera_device.h"
#include "params/param_tables.h"

namespace kx {

namespace {

struct ControlRow {
    uint8_t code;
    ControlKind kind;
    uint32_t value;
    uint32_t implemented;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t step;
};

constexpr uint32_t kNone = 0;

constexpr ControlRow kAdcControls[] = {
    {0, ControlKind::Ranged, 0x2000, 0x10124, 0x2004, 0x2008, 0x200C},
    {1, ControlKind::Inverted, 0x754, 0x1009C, kNone, kNone, kNone},
    {16, ControlKind::Ranged, 0x75C, 0x10104, 0x770, 0x784, 0x798},
    {17, ControlKind::Ranged, 0x760, 0x10108, 0x774, 0x788, 0x79C},
    {18, ControlKind::Ranged, 0x764, 0x1010C, 0x778, 0x78C, 0x7A0},
    {19, ControlKind::Ranged, 0x768, 0x10110, 0x77C, 0x790, 0x7A4},
    {20, ControlKind::Ranged, 0x758, 0x10100, 0x76C, 0x780, 0x794},
};

constexpr ControlRow kAgcControls[] = {
    {16, ControlKind::Ranged, 0x708, 0x1008C, 0x71C, 0x730, 0x744},
    {17, ControlKind::Ranged, 0x70C, 0x10090, 0x720, 0x734, 0x748},
    {18, ControlKind::Ranged, 0x710, 0x10094, 0x724, 0x738, 0x74C},
    {19, ControlKind::Ranged, 0x714, 0x10098, 0x728, 0x73C, 0x750},
    {20, ControlKind::Ranged, 0x704, 0x10088, 0x718, 0x72C, 0x740},
};

// Exposure time register 0x458 counts in the camera's unit; with exposure
// unit 1 the application's values are kExposureUnitFactor times smaller.
constexpr int64_t kExposureUnitFactor = 1000;
constexpr ControlRow kAecControls[] = {
    {1, ControlKind::Ranged, 0x470, 0x10060, 0x474, 0x478, 0x47C},
    {2, ControlKind::Exposure, 0x458, 0x1005C, 0x45C, 0x460, 0x464},
    {3, ControlKind::ExposureUnit, 0x458, kNone, 0x45C, 0x460, kNone},
};

template <std::size_t N>
const ControlRow* FindControl(const ControlRow (&table)[N], uint32_t code) {
    const uint8_t low = static_cast<uint8_t>(code & 0xFFu);
    for (const ControlRow& row : table) {
        if (row.code == low) return &row;
    }
    return nullptr;
}

// Runs one row; the row's kind decides the steps.
StatusCode RunControl(CCameraDevice& device, const ControlRow* row, int32_t value) {
    if (row == nullptr) return STATUS_PARAMETER_OUT_OF_BOUND;
    switch (row->kind) {
        case ControlKind::Ranged: {
            StatusCode rc =
                device.CheckRangeByRegisters(value, row->implemented, row->maximum, row->minimum, row->step);
            if (rc != STATUS_OK) return rc;
            return device.WriteRegister(row->value, &value, 4);
        }
        case ControlKind::Inverted: {
            if (!device.IsFeatureImplemented(row->implemented)) return STATUS_NOT_SUPPORT_INTERFACE;
            const int32_t inverse = value == 0 ? 1 : 0;
            return device.WriteRegister(row->value, &inverse, 4);
        }
        case ControlKind::Exposure: {
            // The scaled value is formed in 64 bits; one the register cannot
            // hold is out of any range the camera can state.
            const int64_t scaled = device.exposureUnit == 1 ? value * kExposureUnitFactor : value;
            if (scaled < INT32_MIN || scaled > INT32_MAX) return STATUS_PARAMETER_OUT_OF_BOUND;
            const int32_t v = static_cast<int32_t>(scaled);
            StatusCode rc = device.CheckRangeByRegisters(v, row->implemented, row->maximum, row->minimum, row->step);
            if (rc != STATUS_OK) return rc;
            rc = device.WriteRegister(row->value, &v, 4);
            if (rc != STATUS_OK) return rc;
            device.exposureValue = v;
            return STATUS_OK;
        }
        case ControlKind::ExposureUnit: {
            if (value != 0 && value != 1) return STATUS_PARAMETER_INVALID;
            if (value == device.exposureUnit) return STATUS_OK;
            // Neither the implemented register nor the step is consulted: the
            // stored exposure is only brought into the camera's range.
            int64_t t = value == 1 ? device.exposureValue * kExposureUnitFactor : device.exposureValue;
            int32_t maximum = 0;
            StatusCode rc = device.ReadRegister(row->maximum, &maximum, 4, nullptr);
            if (rc != STATUS_OK) return rc;
            if (t > maximum) t = maximum;
            int32_t minimum = 0;
            rc = device.ReadRegister(row->minimum, &minimum, 4, nullptr);
            if (rc != STATUS_OK) return rc;
            if (t < minimum) t = minimum;
            // Clamped to one of two 32-bit registers or already between them.
            const int32_t v = static_cast<int32_t>(t);
            rc = device.WriteRegister(row->value, &v, 4);
            if (rc != STATUS_OK) return rc;
            device.exposureUnit = value;
            return STATUS_OK;
        }
    }
    return STATUS_INTERNAL_ERROR;
}

template <std::size_t N>
std::size_t ListRows(const ControlRow (&table)[N], ControlCodeListing* rows, std::size_t capacity) {
    for (std::size_t i = 0; i < N && i < capacity; ++i) rows[i] = {table[i].code, table[i].kind, table[i].value};
    return N;
}

}  // namespace

std::size_t ListControlCodes(ControlFamily family, ControlCodeListing* rows, std::size_t capacity) {
    switch (family) {
        case ControlFamily::Adc: return ListRows(kAdcControls, rows, capacity);
        case ControlFamily::Agc: return ListRows(kAgcControls, rows, capacity);
        case ControlFamily::Aec: return ListRows(kAecControls, rows, capacity);
    }
    return 0;
}

StatusCode CCameraDevice::ADCControl(uint32_t code, int32_t value) {
    return RunControl(*this, FindControl(kAdcControls, code), value);
}

StatusCode CCameraDevice::AGCControl(uint32_t code, int32_t value) {
    return RunControl(*this, FindControl(kAgcControls, code), value);
}

StatusCode CCameraDevice::AECControl(uint32_t code, int32_t value) {
    return RunControl(*this, FindControl(kAecControls, code), value);
}

}  // namespace kx
