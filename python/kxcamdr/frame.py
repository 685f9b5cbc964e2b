"""Frame: one delivered frame, held in memory of the package's own."""

import numpy as np

from . import pixel_formats


class Frame:
    """A frame the driver delivered, as the package holds it.

    The bytes live in a slot of the stream's pool, never in the driver's
    ring, so they do not change while anything still refers to them: the
    frame, ``numpy.asarray(frame)``, or any view made from that array. The
    slot goes back to the pool only when all of those are gone (or after
    ``release()`` once no array of it is left).

    status: STATUS_OK (0) or the failed frame's status; a failed frame
    carries no pixels. buffer_index: the driver's ring position it arrived
    in. delivered_before: frames the driver delivered on this stream before
    it. timestamp: ``time.monotonic()`` when the frame reached the package.
    """

    __slots__ = ("status", "buffer_index", "delivered_before", "timestamp", "width", "height", "pixel_format",
                 "_memory", "_array", "__weakref__")

    def __init__(self, memory, status, buffer_index, delivered_before, timestamp, width, height, fmt):
        self._memory = memory
        self._array = None
        self.status = status
        self.buffer_index = buffer_index
        self.delivered_before = delivered_before
        self.timestamp = timestamp
        self.width = width
        self.height = height
        self.pixel_format = fmt

    @property
    def ok(self):
        return self.status == 0

    @property
    def format_name(self):
        return self.pixel_format.name if self.pixel_format else None

    @property
    def data(self):
        """The raw bytes as delivered (a read-only memoryview), PFNC layout."""
        self._need_pixels()
        return memoryview(self._memory).cast("B").toreadonly()

    @property
    def array(self):
        """The pixels, (height, width): uint8 for 8-bit formats, uint16 for the rest."""
        self._need_pixels()
        if self._array is None:
            self._array = pixel_formats.to_array(self._memory, self.width, self.height, self.pixel_format)
            self._array.flags.writeable = False
        return self._array

    def __array__(self, dtype=None, copy=None):
        a = self.array
        if dtype is not None and a.dtype != dtype:
            return a.astype(dtype)
        return np.array(a) if copy else a

    def to_rgb(self):
        """A demosaiced (height, width, 3) RGB array of a Bayer frame (needs python3-opencv)."""
        fmt = self.pixel_format
        if fmt is None or fmt.layout is None:
            raise ValueError("to_rgb: %s is not a Bayer format" % self.format_name)
        return pixel_formats.demosaic(self.array, fmt.layout)

    def copy(self):
        """The pixels as an array of the caller's own (the pool slot is not kept)."""
        return np.array(self.array)

    def release(self):
        """Drops the frame's hold on its pool slot (arrays made from it keep theirs)."""
        self._memory = None
        self._array = None

    def _need_pixels(self):
        if self.status != 0:
            raise ValueError("frame failed with status %d: it carries no pixels" % self.status)
        if self._memory is None:
            raise ValueError("frame was released")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()

    def __repr__(self):
        return "<kxcamdr.Frame %dx%d %s status=%d buffer=%d delivered_before=%d>" % (
            self.width, self.height, self.format_name, self.status, self.buffer_index, self.delivered_before)
