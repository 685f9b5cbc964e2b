"""Set parameters and read their ranges, as the camera reports them.

    python3 examples/python/set_parameters.py"""

import kxcamdr

with kxcamdr.open(position=1) as cam:
    print("camera at position %d, serial %s" % (cam.position, cam.serial))
    for name in ("window", "exposure", "gain", "pixel_format", "trigger", "blanking", "snap_speed_value"):
        print("  %-16s %-40s range %s" % (name, getattr(cam, name), cam.range(name)))

    gain = cam.range("gain")
    cam.gain = gain.min + 10 * gain.step  # on the camera's step
    cam.exposure = 20                     # in exposure_unit (1000 camera units by default)
    cam.window = (0, 0, 1280, 720)
    cam.pixel_format = "Mono12Packed"
    cam.trigger = "software"
    print("after setting: gain %s, exposure %s (unit %d), window %s, %s, trigger %s" % (
        cam.gain, cam.exposure, cam.exposure_unit, tuple(cam.window), cam.pixel_format, cam.trigger))

    try:
        cam.gain = gain.max + gain.step
    except kxcamdr.ParameterOutOfBoundError as e:
        print("refused as expected: %s" % e)
        print("  status %d, name %s" % (e.status, e.name))

    print("all parameters:", ", ".join(kxcamdr.Camera.parameters()))
