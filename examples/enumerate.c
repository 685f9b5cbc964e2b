/* enumerate.c - lists the attached cameras and describes each one. */
#include <stdint.h>
#include <stdio.h>

#include "example_util.h"

int main(void) {
    int32_t total = 0;
    CHECK(KXGetDeviceTotal(&total));
    printf("%d camera(s)\n", (int)total);
    /* Positions count from 1, so the last one equals total. */
    for (int32_t position = 1; position <= total; ++position) {
        int32_t type = 0, index = 0;
        CHECK(KXGetTypeFromIndex(position, &type, &index));

        DeviceHandle camera = NULL;
        CHECK(BeginKXDevice(position, &camera));
        int32_t typeCode = 0, size = sizeof typeCode;
        CHECK(KXGetDeviceInfo(camera, 0, &typeCode, &size));
        printf("camera %d: type %d, index %d, type code %d\n", (int)position, (int)type, (int)index, (int)typeCode);

        /* Resolution list: ask for the size first, then for the answer. */
        uint32_t list[64];
        /* Zero with a null buffer asks for the size alone; the driver stores it here. */
        size = 0;
        CHECK(KXGetDeviceInfo(camera, 1, NULL, &size));
        /* The list holds 64 values, 256 bytes or 32 entries; more must not be announced to the
           driver. */
        if (size > (int32_t)sizeof list) size = (int32_t)sizeof list;
        /* Keeps whole width and height pairs only: 20 would become 16. */
        size -= size % 8;
        StatusCode rc = KXGetDeviceInfo(camera, 1, list, &size);
        /* A refused list prints nothing, and the camera is still closed below. */
        for (int32_t i = 0; rc == STATUS_OK && i < size / 8; ++i)
            printf("  resolution %d: %u x %u\n", (int)i, (unsigned)list[2 * i], (unsigned)list[2 * i + 1]);
        CHECK(EndKXDevice(camera));
    }
    return total > 0 ? 0 : 1;
}
