/* layer_grab.c - the camera layer beside the driver's raw exports: open, set a feature, grab frames with a timeout, print their facts, save one as PGM.
 *
 *   example_layer_grab [out.pgm]
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "kxcamdr.h"
#include "kxcamdr_codes.h"
#include "kxcamera.h"

#define FRAMES 3

/* Prints a failed call of the layer with its details and ends the program. */
static void Check(kxc_status status, const char *call) {
    if (status == KXC_OK) return;
    char details[512];
    kxc_last_error(details, sizeof details);
    fprintf(stderr, "%s failed: %s (%d): %s\n", call, kxc_status_name(status), (int)status, details);
    exit(1);
}

/* Writes a frame as an 8-bit PGM: the layer unpacks any format to 8 bits. */
static int SavePgm(const kxc_frame *frame, const char *path) {
    size_t pixels = (size_t)frame->width * frame->height;
    uint8_t *grey = malloc(pixels);
    if (grey == NULL) return 0;
    Check(kxc_unpack8(frame->data, (size_t)frame->bytes, frame->width, frame->height, frame->pfnc, grey, pixels),
          "kxc_unpack8");
    FILE *file = fopen(path, "wb");
    int ok = file != NULL && fprintf(file, "P5\n%u %u\n255\n", (unsigned)frame->width, (unsigned)frame->height) > 0 &&
             fwrite(grey, 1, pixels, file) == pixels;
    if (file != NULL && fclose(file) != 0) ok = 0;
    free(grey);
    return ok;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "layer_grab.pgm";
    kxc_camera *camera = NULL;
    Check(kxc_open(1, &camera), "kxc_open");

    /* A feature by name, in its unit (ms), checked against the camera's range. */
    Check(kxc_feature_set_text(camera, "exposure", "10"), "kxc_feature_set_text(exposure)");

    /* The driver's raw exports reach the same camera through its handle. */
    DeviceHandle handle = kxc_camera_handle(camera);
    StatusCode rc = KXSetOutputWindow(handle, 0, 0, 320, 240);
    if (rc != STATUS_OK) Check(rc, "KXSetOutputWindow");
    int32_t exposure = 0;
    uint32_t size = sizeof exposure;
    rc = KXCommand(handle, KX_CMD_GET_EXPOSURE, &exposure, &size);
    if (rc != STATUS_OK) Check(rc, "KXCommand(KX_CMD_GET_EXPOSURE)");
    printf("camera at position 1, exposure register %d\n", (int)exposure);

    /* Three frames, two seconds at most for all of them; the frames are ours until released. */
    const kxc_frame *frames[FRAMES] = {NULL};
    uint32_t grabbed = 0;
    kxc_status status = kxc_grab(camera, FRAMES, 2000, 0, NULL, frames, &grabbed);
    for (uint32_t i = 0; i < grabbed; ++i) {
        const kxc_frame *f = frames[i];
        printf("frame %llu: %ux%u %s, %llu bytes, at %llu ns, %s\n", (unsigned long long)f->number,
               (unsigned)f->width, (unsigned)f->height, kxc_frame_format_name(f), (unsigned long long)f->bytes,
               (unsigned long long)f->timestamp_ns, kxc_status_name(f->status));
    }
    int saved = grabbed > 0 && frames[0]->status == KXC_OK && SavePgm(frames[0], path);
    if (saved) printf("saved %s\n", path);
    for (uint32_t i = 0; i < grabbed; ++i) kxc_frame_release(frames[i]);
    Check(status, "kxc_grab");

    Check(kxc_close(camera), "kxc_close");
    return saved ? 0 : 1;
}
