// identification_registers.cpp - identification blocks, type and versions.
//
// Texts carry their terminating NUL, so the block sizes the camera reports
// include it; all identification blocks stay within 20 bytes.
#include "models/model_table.h"

namespace qmsim {

namespace {

struct TextRow {
    uint32_t address;
    const char* mono;
    const char* color;
};

const TextRow kIdentificationTexts[] = {
    {0x00, "QM Imaging", "QM Imaging"},   // maker (information type 10)
    {0x20, "QM-74M", "QM-74C"},           // model (type 7)
    {0x60, "QMS-5M0", "QMS-2M3C"},        // sensor (type 12)
    {0x70, "HW 1.3", "HW 1.3"},           // hardware version (type 9)
    {0x80, "QM74M0000", "QM74C0000"},     // serial number, each camera's own <SN> (SimCamera); type 3
    {0x90, "74", "74"},                   // camera type code (type 0)
    {0x104, "FW V2.10", "FW V2.10"},      // firmware version (type 6: the number after "V")
    {0x114, "FPGA 3.4", "FPGA 3.4"},      // FPGA version (type 13)
};

const RegisterRow kIdentificationRows[] = {
    {0x100, 0x0210, 0x0210},  // firmware revision, low 16 bits reported (type 5)
};

}  // namespace

void AddIdentificationRegisters(RegisterMap& map, ModelKind kind) {
    for (const TextRow& row : kIdentificationTexts) {
        SetText(map, row.address, kind == ModelKind::Color ? row.color : row.mono);
    }
    ApplyRows(map, kind, kIdentificationRows);
    // Type 2 reads 20 bytes and reports the first two: a board revision.
    Bytes board(20, 0);
    board[0] = 0x01;
    board[1] = 0x0C;
    map.Set(0x124, std::move(board));
}

}  // namespace qmsim
