/* set_parameters.c - sets resolution, window, exposure, gain and pixel format; shows a refusal. */
#include <stdint.h>
#include <stdio.h>

#include "example_util.h"

int main(void) {
    DeviceHandle camera = NULL;
    CHECK(BeginKXDevice(1, &camera));

    CHECK(KXSetResolution(camera, 0));                 /* first entry of the camera's table */
    CHECK(KXSetOutputWindow(camera, 0, 0, 320, 240));  /* must fit the resolution and its steps */
    CHECK(KXAECControl(camera, KX_AEC_EXPOSURE_TIME, 10)); /* 10 x 1000 register units */
    int32_t format = 0x00;                             /* 8-bit monochrome (Mono8) */
    uint32_t size = sizeof format;
    CHECK(KXCommand(camera, KX_CMD_SET_PIXEL_FORMAT, &format, &size));

    int32_t exposure = 0;
    size = sizeof exposure;
    CHECK(KXCommand(camera, KX_CMD_GET_EXPOSURE, &exposure, &size)); /* the register as written */
    /* 320 x 240 Mono8: 76800 bytes a frame, the size of each buffer to give KXStartSnap. */
    printf("window 320x240, exposure register %d, frame %zu bytes\n", (int)exposure,
           FrameBytes(camera, 320, 240));

    /* The driver checks values against the camera's own ranges. */
    StatusCode rc = KXAECControl(camera, KX_AEC_EXPOSURE_TIME, 2000000000);
    printf("exposure 2000000000: %s\n", KXGetErrorString(rc));

    CHECK(EndKXDevice(camera));
    return rc == STATUS_PARAMETER_OUT_OF_BOUND ? 0 : 1;
}
