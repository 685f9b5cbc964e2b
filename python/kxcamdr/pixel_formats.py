"""PFNC pixel formats as the camera layer knows them: names, codes, frame sizes, unpacking.

Every fact here is the layer's (kxc_pixel_format_at, kxc_frame_bytes,
kxc_unpack16, kxc_demosaic_rgb8/16); the package keeps no table or unpacker
of its own, only the namedtuple view of the layer's rows."""

import collections
import ctypes

import numpy as np

from ._library import layer

PixelFormat = collections.namedtuple(
    "PixelFormat", "name pfnc application_code layout bits packing bits_per_pixel")
PixelFormat.__doc__ = """One pixel format, a row of the layer's table.

name: PFNC name; pfnc: the camera's code (PFNC value); application_code: the
driver's data format code (KXCommand 0x31/0x32); layout: the colour filter
("RG", "GB", "GR", "BG") or None; bits: significant bits of a pixel; packing:
None, "10Packed" or "12Packed"; bits_per_pixel: bits a pixel occupies in a
frame (8, 12 or 16)."""

_LAYOUTS = {0: None, 1: "RG", 2: "GB", 3: "GR", 4: "BG"}  # KXC_BAYER_*
_PACKINGS = {0: None, 1: "10Packed", 2: "12Packed"}      # KXC_PACKING_*


def _row(row):
    return PixelFormat(row.name.decode("ascii"), row.pfnc, row.application_code, _LAYOUTS.get(row.bayer),
                       row.significant_bits, _PACKINGS.get(row.packing), row.bits_per_pixel)


# The layer's rows, in the driver's order (kxcam lists the same).
FORMATS = [_row(layer.kxc_pixel_format_at(i).contents) for i in range(layer.kxc_pixel_format_count())]

_BY_NAME = {f.name.lower(): f for f in FORMATS}
_BY_PFNC = {f.pfnc: f for f in FORMATS}


def by_name(name):
    """The format of a PFNC name (any case), or None."""
    return _BY_NAME.get(str(name).lower())


def by_pfnc(code):
    """The format of a PFNC code, or None."""
    return _BY_PFNC.get(code)


def frame_bytes(width, height, pfnc):
    """Bytes of one frame (kxc_frame_bytes); 0 for an unknown format."""
    size = ctypes.c_uint64()
    if layer.kxc_frame_bytes(width, height, pfnc, ctypes.byref(size)) != 0:
        return 0
    return size.value


def _check(rc, operation):
    if rc != 0:
        from . import errors
        raise errors.error(rc, operation)


def unpack16(raw, width, height, fmt):
    """A new (height, width) uint16 array of a frame's values (kxc_unpack16): a conversion, never a view.

    raw is anything with the buffer protocol or an address (int) of at least
    the frame's bytes; a shorter buffer leaves the missing pixels 0."""
    out = np.empty((height, width), np.uint16)
    if isinstance(raw, int):
        address, size = raw, frame_bytes(width, height, fmt.pfnc)
    else:
        source = np.frombuffer(raw, np.uint8)
        address, size = source.ctypes.data, source.nbytes
    _check(layer.kxc_unpack16(address, size, width, height, fmt.pfnc, out.ctypes.data, out.size),
           "kxc_unpack16(%s)" % fmt.name)
    return out


def scale16(values, fmt):
    """A new uint16 array of values scaled to the full 16-bit range by the layer (kxc_scale16)."""
    out = np.array(values, np.uint16, order="C", copy=True)
    _check(layer.kxc_scale16(out.ctypes.data, out.size, fmt.pfnc), "kxc_scale16(%s)" % fmt.name)
    return out


def demosaic(address, size, width, height, fmt):
    """A new (height, width, 3) RGB array of a Bayer frame, bilinear, by the layer.

    8-bit formats give uint8, deeper ones uint16 at the format's own depth."""
    if fmt.bits == 8:
        out = np.empty((height, width, 3), np.uint8)
        rc = layer.kxc_demosaic_rgb8(address, size, width, height, fmt.pfnc, out.ctypes.data, out.size)
    else:
        out = np.empty((height, width, 3), np.uint16)
        rc = layer.kxc_demosaic_rgb16(address, size, width, height, fmt.pfnc, out.ctypes.data, out.size)
    _check(rc, "demosaic(%s)" % fmt.name)
    return out
