"""Frame: one frame of the camera layer's pool, its pixels seen by numpy where they lie."""

import ctypes

import numpy as np

from . import pixel_formats
from ._library import STRUCTURES, layer

_FRAME = STRUCTURES["kxc_frame"]
_STATUS_OFFSET = _FRAME.status.offset
_release = layer.kxc_frame_release
_i32_at = ctypes.c_int32.from_address


class _Pixels:
    """The layer's frame memory as numpy sees it, and the frame's hold on the pool.

    Every array made of a frame (its views and the views of those) has this
    object as its base, so the frame goes back to the layer's pool, with
    kxc_frame_release, exactly once: when neither the Frame nor any array of
    it is left."""

    __slots__ = ("__array_interface__", "_address")

    def __init__(self, address, data, shape, typestr):
        self._address = address
        self.__array_interface__ = {"version": 3, "shape": shape, "typestr": typestr, "data": (data, True)}

    def __del__(self):
        _release(self._address)


class Frame:
    """A frame the layer handed out, held in the layer's pool until nothing refers to it.

    The layer never writes a frame while it is held, across stops, restarts
    and the stream's close; so the pixels of a Frame, of ``numpy.asarray(frame)``
    and of every view of that array never change. The frame goes back to the
    pool when the Frame and all such arrays are gone (or at ``release()`` once
    no array of it is left).

    Views (no copy, read-only): ``data`` (the raw bytes), ``array`` /
    ``numpy.asarray(frame)`` of 8-bit formats and of formats with 16-bit
    containers. Conversions (new arrays of the caller's own): ``array`` of
    packed formats (unpacked by the layer's kxc_unpack16), ``to_rgb()``,
    ``copy()``.

    status: STATUS_OK (0) or the failed frame's status; a failed frame
    carries no pixels. buffer_index: the driver's ring position it arrived
    in. delivered_before: frames the driver delivered on this stream before
    it (the layer's frame number). timestamp: when the frame reached the
    layer, in seconds of the layer's monotonic clock (``time.monotonic()``'s
    on Linux; on Windows QueryPerformanceCounter, ``time.monotonic()``'s only
    from Python 3.13 on).
    """

    __slots__ = ("_address", "_pixels", "_info", "_array", "__weakref__")

    def __init__(self, *args, **kwargs):
        # A Frame is made only by a Stream, of a frame the layer handed out
        # (which releases it): one of an address given here would hand the
        # layer an arbitrary pointer to release.
        raise TypeError("Frames come from Camera.snap() and Stream; they cannot be made")

    def __copy__(self):
        # The frame never changes while held, so a copy is the frame itself:
        # a second Frame of the same address would release it twice.
        return self

    def __deepcopy__(self, memo):
        return self

    def __reduce_ex__(self, protocol):
        raise TypeError("a Frame holds a frame of the camera layer's pool and cannot be pickled; "
                        "pickle frame.copy() (a numpy array) instead")

    def __del__(self):
        address = getattr(self, "_address", None)  # unset when the frame was never claimed
        if address is not None and self._pixels is None:
            self._address = None
            _release(address)

    def _facts(self):
        info = self._info
        if info is None:
            if self._address is None:
                raise ValueError("frame was released")
            info = self._info = _FRAME.from_address(self._address)
        return info

    @property
    def status(self):
        if self._info is None and self._address is not None:
            return _i32_at(self._address + _STATUS_OFFSET).value
        return self._facts().status

    @property
    def ok(self):
        return self.status == 0

    width = property(lambda self: self._facts().width)
    height = property(lambda self: self._facts().height)
    buffer_index = property(lambda self: self._facts().buffer_index)
    delivered_before = property(lambda self: self._facts().number)
    number = delivered_before
    timestamp = property(lambda self: self._facts().timestamp_ns / 1e9)
    nbytes = property(lambda self: self._facts().bytes)

    @property
    def pixel_format(self):
        return pixel_formats.by_pfnc(self._facts().pfnc)

    @property
    def format_name(self):
        fmt = self.pixel_format
        return fmt.name if fmt else None

    def _view(self, shape, typestr):
        """A read-only array over the layer's memory whose base holds the frame."""
        pixels = self._pixels
        if pixels is None:
            info = self._need_pixels()
            pixels = _Pixels(self._address, info.data, (info.bytes,), "|u1")
            self._pixels = pixels  # from here the hold is the _Pixels' (see __del__)
        array = np.asarray(pixels)
        if typestr != "|u1":
            array = array.view(typestr)
        return array.reshape(shape)

    @property
    def data(self):
        """The raw bytes as delivered (a read-only memoryview over the layer's frame), PFNC layout."""
        info = self._need_pixels()
        return memoryview(self._view((info.bytes,), "|u1"))

    @property
    def array(self):
        """The pixels, (height, width): uint8 for 8-bit formats, uint16 for the rest.

        A view of the layer's frame, except for packed formats: those are
        unpacked by the layer into an array of their own (a conversion)."""
        if self._array is None:
            info = self._need_pixels()
            fmt = self.pixel_format
            shape = (info.height, info.width)
            if fmt is None:
                raise ValueError("frame of unknown pixel format 0x%X" % info.pfnc)
            if fmt.packing is not None:
                array = pixel_formats.unpack16(info.data, info.width, info.height, fmt)
                array.flags.writeable = False
            elif fmt.bits_per_pixel == 8:
                array = self._view(shape, "|u1")
            else:
                array = self._view(shape, "<u2")
            self._array = array
        return self._array

    def __array__(self, dtype=None, copy=None):
        a = self.array
        if dtype is not None and a.dtype != dtype:
            return a.astype(dtype)
        return np.array(a) if copy else a

    def to_rgb(self):
        """A demosaiced (height, width, 3) RGB array of a Bayer frame, by the layer (a conversion).

        uint8 for 8-bit formats, uint16 at the format's own depth for deeper ones."""
        fmt = self.pixel_format
        if fmt is None or fmt.layout is None:
            raise ValueError("to_rgb: %s is not a Bayer format" % self.format_name)
        info = self._need_pixels()
        return pixel_formats.demosaic(info.data, info.bytes, info.width, info.height, fmt)

    def copy(self):
        """The pixels as an array of the caller's own (the frame is not kept)."""
        return np.array(self.array)

    def _image(self):
        """The frame as an image an encoder takes: RGB of a Bayer frame, else the pixels; 16-bit
        values scaled to the full range."""
        fmt = self.pixel_format
        image = self.to_rgb()[:, :, ::-1] if fmt is not None and fmt.layout is not None else self.array
        if image.dtype == np.uint16 and fmt.bits < 16:
            image = pixel_formats.scale16(image, fmt)
        return np.ascontiguousarray(image)

    def save(self, path):
        """Writes the frame as PNG: 8-bit for 8-bit formats, 16-bit (scaled to the full range) for deeper ones.

        Bayer frames are demosaiced. Uses OpenCV (python3-opencv)."""
        import cv2
        path = str(path)
        ok, encoded = cv2.imencode(".png", self._image())
        if not ok:
            raise OSError("save: OpenCV could not encode the frame as PNG")
        with open(path, "wb") as f:
            f.write(encoded.tobytes())

    def _repr_png_(self):
        """The frame as PNG bytes, so that a notebook shows it; None (the notebook shows the repr) for a
        failed or released frame, which has no picture."""
        if self._address is None or not self.ok:
            return None
        import cv2
        ok, encoded = cv2.imencode(".png", self._image())
        return encoded.tobytes() if ok else None

    def release(self):
        """Drops the frame's hold on its pool frame (arrays made from it keep theirs)."""
        address = self._address
        self._address = None
        self._array = None
        self._info = None
        pixels, self._pixels = self._pixels, None
        if address is not None and pixels is None:
            _release(address)

    def _need_pixels(self):
        info = self._facts()
        if info.status != 0:
            raise ValueError("frame failed with status %d: it carries no pixels" % info.status)
        return info

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()

    def __repr__(self):
        if self._address is None:
            return "<kxcamdr.Frame released>"
        return "<kxcamdr.Frame %dx%d %s status=%d buffer=%d delivered_before=%d>" % (
            self.width, self.height, self.format_name, self.status, self.buffer_index, self.delivered_before)
