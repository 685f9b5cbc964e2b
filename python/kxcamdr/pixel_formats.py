"""PFNC pixel formats: names, codes, frame sizes and the unpacking of packed frames."""

import collections

import numpy as np

PixelFormat = collections.namedtuple(
    "PixelFormat", "name pfnc application_code layout bits packing")
PixelFormat.__doc__ = """One pixel format.

name: PFNC name; pfnc: the camera's code (PFNC value); application_code: the
driver's data format code (KXCommand 0x31/0x32); layout: the colour filter
("RG", "GB", "GR", "BG") or None; bits: significant bits of a pixel; packing:
None, "10Packed" or "12Packed"."""

# The driver's 30 formats, in its table's order (kxcam uses the same rows).
FORMATS = [PixelFormat(*row) for row in [
    ("Mono8", 0x01080001, 0x00, None, 8, None),
    ("Mono16", 0x01100007, 0x05, None, 16, None),
    ("BayerGR8", 0x01080008, 0x09, "GR", 8, None),
    ("BayerRG8", 0x01080009, 0x09, "RG", 8, None),
    ("BayerGB8", 0x0108000A, 0x09, "GB", 8, None),
    ("BayerBG8", 0x0108000B, 0x09, "BG", 8, None),
    ("BayerGR16", 0x0110002E, 0x0A, "GR", 16, None),
    ("BayerRG16", 0x0110002F, 0x0A, "RG", 16, None),
    ("BayerGB16", 0x01100030, 0x0A, "GB", 16, None),
    ("BayerBG16", 0x01100031, 0x0A, "BG", 16, None),
    ("Mono10", 0x01100003, 0x80, None, 10, None),
    ("Mono10Packed", 0x010C0004, 0x82, None, 10, "10Packed"),
    ("BayerGR10", 0x0110000C, 0x83, "GR", 10, None),
    ("BayerRG10", 0x0110000D, 0x83, "RG", 10, None),
    ("BayerGB10", 0x0110000E, 0x83, "GB", 10, None),
    ("BayerBG10", 0x0110000F, 0x83, "BG", 10, None),
    ("BayerGR10Packed", 0x010C0026, 0x85, "GR", 10, "10Packed"),
    ("BayerRG10Packed", 0x010C0027, 0x85, "RG", 10, "10Packed"),
    ("BayerGB10Packed", 0x010C0028, 0x85, "GB", 10, "10Packed"),
    ("BayerBG10Packed", 0x010C0029, 0x85, "BG", 10, "10Packed"),
    ("Mono12", 0x01100005, 0x86, None, 12, None),
    ("Mono12Packed", 0x010C0006, 0x88, None, 12, "12Packed"),
    ("BayerGR12", 0x01100010, 0x89, "GR", 12, None),
    ("BayerRG12", 0x01100011, 0x89, "RG", 12, None),
    ("BayerGB12", 0x01100012, 0x89, "GB", 12, None),
    ("BayerBG12", 0x01100013, 0x89, "BG", 12, None),
    ("BayerGR12Packed", 0x010C002A, 0x8B, "GR", 12, "12Packed"),
    ("BayerRG12Packed", 0x010C002B, 0x8B, "RG", 12, "12Packed"),
    ("BayerGB12Packed", 0x010C002C, 0x8B, "GB", 12, "12Packed"),
    ("BayerBG12Packed", 0x010C002D, 0x8B, "BG", 12, "12Packed"),
]]

_BY_NAME = {f.name.lower(): f for f in FORMATS}
_BY_PFNC = {f.pfnc: f for f in FORMATS}

# The camera's raw colour filter codes (register 0x294) and the codes
# KXGetDeviceInfo type 11 answers for them.
RAW_LAYOUTS = {0: None, 1: "RG", 2: "GB", 3: "GR", 4: "BG"}
INFO_LAYOUTS = {1: "GB", 2: "GR", 3: "BG", 4: "RG"}


def by_name(name):
    """The format of a PFNC name (any case), or None."""
    return _BY_NAME.get(str(name).lower())


def by_pfnc(code):
    return _BY_PFNC.get(code)


def by_application_code(code, layout):
    for f in FORMATS:
        if f.application_code == code and f.layout == layout:
            return f
    return None


def bits_per_pixel(pfnc):
    """Bits a pixel occupies in a frame: bits 16 to 23 of the PFNC code."""
    return (pfnc >> 16) & 0xFF


def frame_bytes(width, height, pfnc):
    bits = bits_per_pixel(pfnc) or 8
    return (width * height * bits + 7) // 8


def _unpack_pairs(raw, pixels, low_bits):
    """Two pixels in three bytes, as PFNC lays out 10Packed and 12Packed.

    12Packed: byte 0 holds bits 11..4 of pixel 0, byte 1 bits 3..0 of pixel 0
    in its low nibble and bits 3..0 of pixel 1 in its high nibble, byte 2 bits
    11..4 of pixel 1. 10Packed: the same with bits 9..2 in bytes 0 and 2, and
    bits 1..0 of the two pixels in bits 1..0 and 5..4 of byte 1."""
    groups = (pixels + 1) // 2
    need = (pixels * 12 + 7) // 8
    data = np.frombuffer(raw, np.uint8, count=need)
    if need < groups * 3:  # an odd pixel count ends in a half group
        data = np.concatenate([data, np.zeros(groups * 3 - need, np.uint8)])
    g = data.reshape(groups, 3).astype(np.uint16)
    out = np.empty((groups, 2), np.uint16)
    if low_bits == 4:
        out[:, 0] = (g[:, 0] << 4) | (g[:, 1] & 0x0F)
        out[:, 1] = (g[:, 2] << 4) | (g[:, 1] >> 4)
    else:
        out[:, 0] = (g[:, 0] << 2) | (g[:, 1] & 0x03)
        out[:, 1] = (g[:, 2] << 2) | ((g[:, 1] >> 4) & 0x03)
    return out.reshape(-1)[:pixels]


def to_array(raw, width, height, fmt):
    """The pixels of a raw frame as a (height, width) array.

    8-bit formats give uint8 and every other format uint16. Unpacked formats
    are views of raw (16-bit containers little-endian, values as the camera
    sent them); packed formats are unpacked into a new array."""
    pixels = width * height
    if fmt is None or bits_per_pixel(fmt.pfnc) == 8:
        return np.frombuffer(raw, np.uint8, count=pixels).reshape(height, width)
    if fmt.packing is None:
        return np.frombuffer(raw, "<u2", count=pixels).reshape(height, width)
    return _unpack_pairs(raw, pixels, 4 if fmt.packing == "12Packed" else 2).reshape(height, width)


# OpenCV's conversion code for each colour filter (the filter's first two
# rows, read from the top left).
_OPENCV_BAYER = {"RG": "COLOR_BayerRGGB2RGB", "GB": "COLOR_BayerGBRG2RGB",
                 "GR": "COLOR_BayerGRBG2RGB", "BG": "COLOR_BayerBGGR2RGB"}


def demosaic(mosaic, layout):
    """RGB (height, width, 3) from a Bayer mosaic, with OpenCV (python3-opencv)."""
    try:
        import cv2
    except ImportError as e:
        raise ImportError("Frame.to_rgb needs OpenCV: apt-get install python3-opencv") from e
    return cv2.cvtColor(np.ascontiguousarray(mosaic), getattr(cv2, _OPENCV_BAYER[layout]))
