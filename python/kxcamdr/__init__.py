"""kxcamdr: the KXCAMDR camera driver from Python.

    import kxcamdr
    with kxcamdr.open(position=1) as cam:
        cam.window = (0, 0, 640, 480)
        frame = cam.snap()
        pixels = numpy.asarray(frame)          # (480, 640) uint8
        with cam.stream(buffers=8) as stream:
            for frame in stream: ...

See docs/python.md for the threading and hold rules.
"""

from . import features, pixel_formats, sim
from ._library import driver as _driver
from ._library import layer as _layer
from .camera import Camera, CameraInfo, camera_count, cameras, open
from .errors import ERROR_CLASSES, LAYER_STATUS_TABLE, STATUS, STATUS_TABLE, KXError, error, status_name
from .errors import *  # noqa: F401,F403 - the per-status subclasses (ParameterOutOfBoundError, ...)
from .frame import Frame
from .features import TRIGGER_MODES, Blanking, Pair, Range, Rectangle, Strobe, Window
from .stream import Stream, StreamStats

__version__ = "1.0.0"

library_path = _driver.path
layer_path = _layer.path

__all__ = ["Camera", "CameraInfo", "Frame", "Stream", "StreamStats", "KXError", "Range", "Window", "Blanking",
           "Pair", "Strobe", "Rectangle", "TRIGGER_MODES", "STATUS", "STATUS_TABLE", "LAYER_STATUS_TABLE", "ERROR_CLASSES",
           "cameras", "camera_count", "open", "error", "status_name", "features", "pixel_formats", "sim",
           "library_path", "layer_path"]
__all__ += [cls.__name__ for cls in ERROR_CLASSES.values()]
