"""Set features and read their ranges and units, as the camera layer reports them.

    python3 examples/python/set_parameters.py"""

import os
import tempfile

import kxcamdr

with kxcamdr.open(position=1) as cam:
    print("camera at position %d, serial %s" % (cam.position, cam.serial))
    for name in ("window", "exposure", "gain", "pixel_format", "trigger", "blanking", "snap_speed_value"):
        unit = cam.describe(name).unit
        print("  %-16s %-40s range %s %s" % (name, getattr(cam, name), cam.range(name), unit))

    gain = cam.range("gain")
    cam.gain = gain.min + 10 * gain.step  # on the camera's step
    cam.exposure = 20.5                   # milliseconds, whatever the camera's unit register says
    cam.window = (0, 0, 1280, 720)
    cam.pixel_format = "Mono12Packed"
    cam.trigger = "software"
    print("after setting: gain %s, exposure %s ms (ExposureTime %s us), window %s, %s, trigger %s" % (
        cam.gain, cam.exposure, cam.ExposureTime, tuple(cam.window), cam.pixel_format, cam.trigger))

    try:
        cam.gain = gain.max + gain.step
    except kxcamdr.BadValueError as e:  # also a ValueError
        print("refused as expected: %s" % e)
        print("  status %d, name %s" % (e.status, e.name))
    try:
        cam.exposur = 10
    except AttributeError as e:
        print("a typo is refused: %s" % e)

    # Every saved feature to a settings file and back.
    path = os.path.join(tempfile.mkdtemp(), "camera.json")
    cam.save_settings(path)
    cam.gain = gain.min
    report = cam.load_settings(path)
    assert cam.gain == gain.min + 10 * gain.step, report
    print("settings saved to and loaded from %s" % path)

    print("all features:", ", ".join(kxcamdr.Camera.parameters()))
