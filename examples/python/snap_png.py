"""Snap a frame from each simulated camera and save it as PNG (the colour one demosaiced).

    python3 examples/python/snap_png.py [folder]

Frame.save writes PNG with OpenCV (python3-opencv): 8-bit formats as 8-bit
PNGs, deeper ones as 16-bit PNGs scaled to the full range, Bayer frames
demosaiced by the camera layer."""

import os
import sys

import cv2
import numpy as np

import kxcamdr

folder = sys.argv[1] if len(sys.argv) > 1 else "."
os.makedirs(folder, exist_ok=True)

with kxcamdr.open(position=1) as cam:
    cam.window = (0, 0, 320, 240)
    cam.pixel_format = "Mono12Packed"
    frame = cam.snap()
    pixels = np.asarray(frame)  # (240, 320) uint16, unpacked from the packed layout by the layer
    path = os.path.join(folder, "mono.png")
    frame.save(path)
    print("%s: %s %dx%d, values %d..%d" % (path, frame.format_name, frame.width, frame.height,
                                         pixels.min(), pixels.max()))

with kxcamdr.open(position=2) as cam:
    cam.window = (0, 0, 320, 240)
    frame = cam.snap()
    mosaic = os.path.join(folder, "colour-mosaic.png")
    rgb = os.path.join(folder, "colour-rgb.png")
    cv2.imwrite(mosaic, np.asarray(frame))  # the raw mosaic, a view of the layer's frame
    frame.save(rgb)
    print("%s, %s: %s %dx%d" % (mosaic, rgb, frame.format_name, frame.width, frame.height))

for name, depth in (("mono.png", np.uint16), ("colour-mosaic.png", np.uint8), ("colour-rgb.png", np.uint8)):
    image = cv2.imread(os.path.join(folder, name), cv2.IMREAD_UNCHANGED)
    assert image is not None and image.shape[:2] == (240, 320) and image.dtype == depth, name
