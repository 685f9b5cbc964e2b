/* named_codes.c - the names of kxcamdr_codes.h with the driver, from C: each name reaches what its comment says.
 *
 * A plain C program (the header is for C and C++ alike) against the driver
 * and the simulated camera's control API; the camera's registers prove what
 * a call reached. Prints one line per failed check; the exit status is the
 * number of failures.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kxcamdr.h"
#include "kxcamdr_codes.h"
#include "qmsim/control.h"

static int failures = 0;

#define CHECK_EQ(got, want)                                                                          \
    do {                                                                                             \
        long long got_ = (long long)(got), want_ = (long long)(want);                                \
        if (got_ != want_) {                                                                         \
            printf("FAILED: line %d: %s is %lld, expected %lld\n", __LINE__, #got, got_, want_);       \
            ++failures;                                                                              \
        }                                                                                            \
    } while (0)

static int32_t CommandValue(DeviceHandle handle, int32_t code, int32_t *value) {
    uint32_t size = sizeof *value;
    return KXCommand(handle, code, value, &size);
}

int main(void) {
    qmsim_clear();
    int32_t camera = qmsim_plug("color", "<TYPE>74</TYPE><SN>C-NAMES</SN><INDEX>0</INDEX>");
    int32_t count = 0;
    CHECK_EQ(KXGetDeviceTotal(&count), STATUS_OK);
    DeviceHandle handle = NULL;
    CHECK_EQ(BeginKXDeviceEx("C-NAMES", &handle), STATUS_OK);
    if (handle == NULL) return failures + 1;

    /* Pixel format by application code: 0x8B is 12-bit Bayer, packed. */
    int32_t code = 0x8B;
    uint32_t size = sizeof code;
    CHECK_EQ(KXCommand(handle, KX_CMD_SET_PIXEL_FORMAT, &code, &size), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x29C), 0x010C002B); /* BayerRG12Packed */
    code = 0;
    CHECK_EQ(CommandValue(handle, KX_CMD_GET_PIXEL_FORMAT, &code), STATUS_OK);
    CHECK_EQ(code, 0x8B);

    /* Gain and exposure through the controls, read back through commands. */
    CHECK_EQ(KXAGCControl(handle, KX_AGC_GAIN, 200), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x704), 200);
    int32_t value = 0;
    CHECK_EQ(CommandValue(handle, KX_CMD_GET_GAIN, &value), STATUS_OK);
    CHECK_EQ(value, 200);
    CHECK_EQ(KXAECControl(handle, KX_AEC_EXPOSURE_UNIT, 0), STATUS_OK);
    CHECK_EQ(KXAECControl(handle, KX_AEC_EXPOSURE_TIME, 5000), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x458), 5000);
    CHECK_EQ(CommandValue(handle, KX_CMD_GET_EXPOSURE, &value), STATUS_OK);
    CHECK_EQ(value, 5000);
    CHECK_EQ(KXADCControl(handle, KX_ADC_LEVEL, 10), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x758), 10);
    CHECK_EQ(KXAGCControl(handle, KX_AGC_GAIN_CHANNEL_1, 7), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x708), 7);

    /* A register named by its address. */
    int32_t option = 1;
    CHECK_EQ(CommandValue(handle, KX_CMD_SET_VALUE_700, &option), STATUS_OK);
    CHECK_EQ(qmsim_get_register_u32(camera, 0x700), 1);

    /* Information types. */
    char serial[32] = {0};
    int32_t length = 0;
    CHECK_EQ(KXGetDeviceInfo(handle, KX_INFO_SERIAL, NULL, &length), STATUS_OK);
    if (length > 0 && length < (int32_t)sizeof serial) {
        CHECK_EQ(KXGetDeviceInfo(handle, KX_INFO_SERIAL, serial, &length), STATUS_OK);
        CHECK_EQ(strncmp(serial, "C-NAMES", 7), 0);
    } else {
        CHECK_EQ(length, 7);
    }
    int32_t filter = 0;
    length = sizeof filter;
    CHECK_EQ(KXGetDeviceInfo(handle, KX_INFO_COLOR_FILTER, &filter, &length), STATUS_OK);
    CHECK_EQ(filter, 4); /* RG in the information type's numbering */

    /* Device control. */
    uint8_t probe = 0;
    int32_t probeSize = 1;
    CHECK_EQ(KXDeviceControl(handle, KX_CONTROL_PROBE, &probe, &probeSize), STATUS_OK);
    CHECK_EQ(probe, 1);
    CHECK_EQ(KXDeviceControl(handle, KX_CONTROL_SEND_204C, NULL, NULL), STATUS_OK);

    /* A name the driver lacks would be a compile error; a value outside the
     * table is refused. */
    CHECK_EQ(KXAECControl(handle, KX_AEC_EXPOSURE_UNIT + 1, 0), STATUS_PARAMETER_OUT_OF_BOUND);

    CHECK_EQ(EndKXDevice(handle), STATUS_OK);
    qmsim_clear();
    if (failures == 0) printf("named codes: all checks passed\n");
    return failures;
}
