"""The camera's parameters as attributes of Camera, from one table.

Names follow kxcam's (``kxcam get --list``) with underscores for hyphens.
Setting goes through the driver's export or command for the parameter, so the
driver validates the value against the camera and a refusal raises KXError
naming the call. Ranges come from the camera's own minimum, maximum and step
registers, or its option mask (bit n + 1 offers choice n)."""

import collections
import ctypes
import math
import numbers
import struct

from . import errors, pixel_formats
from ._library import driver

Range = collections.namedtuple("Range", "min max step")
Window = collections.namedtuple("Window", "x y width height")
Blanking = collections.namedtuple("Blanking", "first second")
Pair = collections.namedtuple("Pair", "first second")
Strobe = collections.namedtuple("Strobe", "polarity option")
Rectangle = collections.namedtuple("Rectangle", "left top right bottom")

# KXSetSnapMode index of each trigger mode: entries 0, 1 and 2 of the
# camera's snap-mode table are free running, software and external trigger.
TRIGGER_MODES = {"free": 0, "software": 1, "external": 2}

_AEC_PLAIN, _AEC_EXPOSURE, _AEC_UNIT = 1, 2, 3
_UNIT_FACTOR = 1000


def _signed(value):
    return value - (1 << 32) if value is not None and value >= 1 << 31 else value


def whole(value, what):
    """value as an int. A number with a fraction is refused rather than cut to
    the integer below it: gain = 200.5 is not 200. Whole floats, numpy
    integers and digit strings are taken."""
    try:
        number = int(value)
    except TypeError:
        raise TypeError("%s: expected an integer, got %r" % (what, value)) from None
    except (ValueError, OverflowError):
        raise ValueError("%s: %r is not a whole number" % (what, value)) from None
    if isinstance(value, numbers.Real) and number != value:
        raise ValueError("%s: %r is not a whole number" % (what, value))
    return number


def _ints(value, count, what):
    try:
        values = list(value)
    except TypeError:
        raise TypeError("%s: expected %d integers" % (what, count)) from None
    values = [whole(v, what) for v in values]
    if len(values) != count:
        raise ValueError("%s: expected %d integers, got %d" % (what, count, len(values)))
    return values


# --- ranges ------------------------------------------------------------------

def register_range(minimum, maximum, step, implemented=None):
    def read(cam):
        if implemented is not None and not cam.try_read_u32(implemented):
            return None
        values = [_signed(cam.try_read_u32(a)) for a in (minimum, maximum, step)]
        return None if None in values else Range(*values)
    return read


def option_choices(mask_register):
    def read(cam):
        mask = cam.try_read_u32(mask_register)
        if not mask:
            return None
        return tuple(n for n in range(31) if mask >> (n + 1) & 1)
    return read


def fixed_choices(*choices):
    return lambda cam: choices


# --- getters and setters -------------------------------------------------------

def reg(address, convert=_signed):
    return lambda cam: convert(cam.read_u32(address))


def export_setter(function_name, *fixed):
    def setter(cam, value):
        value = whole(value, setter.parameter)
        args = fixed + (value,)
        cam._call("%s: %s(%s)" % (setter.parameter, function_name, ", ".join(str(a) for a in args)),
                  getattr(driver, function_name), *args)
    setter.parameter = function_name  # replaced by the parameter's name
    return setter


def command_get(code):
    return lambda cam: cam.command_value(code)


def command_set(code):
    def setter(cam, value):
        cam.command_value(code, whole(value, setter.parameter))
    setter.parameter = "KXCommand(0x%X)" % code  # replaced by the parameter's name
    return setter


def _packed(what, layout, values):
    try:
        return struct.pack(layout, *values)
    except struct.error:
        raise errors.error(errors.STATUS["STATUS_PARAMETER_OUT_OF_BOUND"],
                           "%s: %s does not fit in 32-bit values" % (what, tuple(values))) from None


def pair_get(code, kind=Pair):
    return lambda cam: kind(*struct.unpack("<2i", cam.command(code, length=8)))


def pair_set(code, what):
    return lambda cam, value: cam.command(code, _packed(what, "<2i", _ints(value, 2, what)))


def reading_get(code):
    return lambda cam: struct.unpack("<f", cam.command(code, length=4))[0]


def get_window(cam):
    return Window(*(cam.read_u32(a) for a in (0x210, 0x214, 0x218, 0x21C)))


def set_window(cam, value):
    x, y, w, h = _ints(value, 4, "window")
    cam._call("window: KXSetOutputWindow(%d, %d, %d, %d)" % (x, y, w, h), driver.KXSetOutputWindow, x, y, w, h)


def window_range(cam):
    image_w, image_h = cam.read_u32(0x208), cam.read_u32(0x20C)
    ux, uy = cam.try_read_u32(0x240), cam.try_read_u32(0x244)
    sw, sh = cam.try_read_u32(0x248), cam.try_read_u32(0x24C)
    if None in (ux, uy, sw, sh):
        return None
    return Window(Range(0, max(0, image_w - ux), ux), Range(0, max(0, image_h - uy), uy),
                  Range(ux, image_w, sw), Range(uy, image_h, sh))


def get_resolutions(cam):
    data = cam.device_info(1)
    return [struct.unpack_from("<2I", data, i) for i in range(0, len(data) - 7, 8)]


def get_resolution(cam):
    size = (cam.read_u32(0x208), cam.read_u32(0x20C))
    table = get_resolutions(cam)
    return table.index(size) if size in table else None


def resolution_range(cam):
    count = len(get_resolutions(cam))
    return Range(0, count - 1, 1) if count else None


def get_blanking(cam):
    return Blanking(_signed(cam.read_u32(0x2010)), _signed(cam.read_u32(0x2014)))


def set_blanking(cam, value):
    first, second = _ints(value, 2, "blanking")
    cam._call("blanking: KXSetBlanking(%d, %d)" % (first, second), driver.KXSetBlanking, first, second)


def blanking_range(cam):
    first = register_range(0x2018, 0x2020, 0x2028, 0x10128)(cam)
    second = register_range(0x201C, 0x2024, 0x202C, 0x1012C)(cam)
    return None if first is None or second is None else Blanking(first, second)


def mirror(direction, register):
    def get(cam):
        return bool(cam.read_u32(register))

    def set_(cam, value):
        cam._call("mirror%d: KXEnableVideoMirror(%d, %d)" % (direction, direction, bool(value)),
                  driver.KXEnableVideoMirror, direction, 1 if value else 0)
    return get, set_


def get_snap_mode(cam):
    """The snap-mode table entry the camera's snap-mode registers hold now, or None."""
    table = cam.read_register(0x5064)
    fields = ((0x400, 0x10040), (0x430, 0x10044), (0x454, 0x10058), (0x46C, 0x10070))
    current = [cam.try_read_u32(r) if cam.try_read_u32(g) else None for r, g in fields]
    for entry in range(len(table) // 4):
        if all(c is None or c == table[entry * 4 + i] for i, c in enumerate(current)):
            return entry
    return None


def get_trigger(cam):
    entry = get_snap_mode(cam)
    for name, index in TRIGGER_MODES.items():
        if index == entry:
            return name
    return None


def set_trigger(cam, value):
    if value not in TRIGGER_MODES:
        raise ValueError("trigger: %r is not one of %s" % (value, ", ".join(TRIGGER_MODES)))
    index = TRIGGER_MODES[value]
    cam._call("trigger: KXSetSnapMode(%d, %s)" % (index, value), driver.KXSetSnapMode, index)


def get_snap_speed(cam):
    value = cam.command_value(0x58)
    halves = cam.try_read_u32(0x5068)
    if halves is not None:
        if value == struct.unpack("<h", struct.pack("<H", halves & 0xFFFF))[0]:
            return "normal"
        if value == struct.unpack("<h", struct.pack("<H", halves >> 16))[0]:
            return "high"
    # The driver sets high speed as 3 on cameras of type 74 and 75.
    if value == 3 and cam.device_info(0)[:4] in (struct.pack("<i", 74), struct.pack("<i", 75)):
        return "high"
    return value


def set_snap_speed(cam, value):
    speed = {"normal": 0, "high": 1}.get(value, value)
    cam._call("snap_speed: KXSetSnapSpeed(%s)" % value, driver.KXSetSnapSpeed, whole(speed, "snap_speed"))


def get_exposure(cam):
    raw = cam.command_value(0x51)
    unit = cam._exposure_unit
    return raw // unit if raw % unit == 0 else raw / unit


def set_exposure(cam, value):
    if value != int(value):
        raise ValueError("exposure: %r is not a whole number of the current unit (set exposure_unit = 1 "
                         "for the camera's own unit)" % value)
    value = int(value)
    cam._call("exposure: KXAECControl(2, %d)" % value, driver.KXAECControl, _AEC_EXPOSURE, value)


def exposure_range(cam):
    raw = register_range(0x45C, 0x460, 0x464, 0x1005C)(cam)
    if raw is None:
        return None
    unit = cam._exposure_unit
    step = raw.step // math.gcd(raw.step, unit) if raw.step else raw.step
    return Range(-(-raw.min // unit), raw.max // unit, step)


def get_exposure_unit(cam):
    return cam._exposure_unit


def set_exposure_unit(cam, value):
    if value not in (1, _UNIT_FACTOR):
        raise ValueError("exposure_unit: 1 (the camera's unit) or 1000 (the driver's default)")
    code = 1 if value == _UNIT_FACTOR else 0
    cam._call("exposure_unit: KXAECControl(3, %d)" % code, driver.KXAECControl, _AEC_UNIT, code)
    cam._exposure_unit = int(value)


def get_adc1(cam):
    # The camera stores the inverse of the switch.
    return 0 if cam.read_u32(0x754) == 1 else 1


def bayer_layout(cam):
    """The colour filter ("RG", "GB", "GR", "BG") or None for a monochrome camera."""
    code = ctypes.c_int32(0)
    size = ctypes.c_int32(4)
    rc = driver.KXGetDeviceInfo(cam._handle_checked("bayer_layout"), 11, ctypes.byref(code), ctypes.byref(size))
    if rc == 0 and code.value in pixel_formats.INFO_LAYOUTS:
        return pixel_formats.INFO_LAYOUTS[code.value]
    if rc == errors.STATUS["STATUS_NOT_SUPPORT_INTERFACE"]:
        return None
    # A monochrome camera may report layout 0, which the query does not
    # translate; the raw register says it directly.
    return pixel_formats.RAW_LAYOUTS.get(cam.try_read_u32(0x294) or 0)


def get_pixel_format(cam):
    code = cam.command_value(0x32)
    fmt = pixel_formats.by_application_code(code, bayer_layout(cam))
    return fmt.name if fmt else "0x%X" % code


def set_pixel_format(cam, value):
    fmt = pixel_formats.by_name(value)
    if fmt is None:
        raise ValueError("pixel_format: unknown PFNC name %r (see kxcamdr.pixel_formats.FORMATS)" % (value,))
    # The driver chooses the Bayer arrangement from the camera's own filter;
    # asking for another one would silently give a different format.
    layout = bayer_layout(cam)
    if layout != fmt.layout:
        other = pixel_formats.by_application_code(fmt.application_code, layout)
        raise ValueError("pixel_format: %s does not match this camera's colour filter (%s)%s" % (
            fmt.name, layout or "none", ": use " + other.name if other else ""))
    cam._call("pixel_format: KXCommand(0x31, 0x%02X)" % fmt.application_code, driver.KXCommand, 0x31,
              ctypes.byref(ctypes.c_int32(fmt.application_code)), ctypes.byref(ctypes.c_uint32(4)))


def offered_formats(cam):
    """The formats the camera offers and its colour filter allows."""
    mask1 = cam.try_read_u32(0x1002C) or 0
    mask2 = cam.try_read_u32(0x10030) or 0
    layout = bayer_layout(cam)
    names = []
    for f in pixel_formats.FORMATS:
        ident = f.pfnc & 0xFFFF
        offered = (ident <= 30 and mask1 >> (ident + 1) & 1) or (30 <= ident < 61 and mask2 >> (ident - 29) & 1)
        if offered and f.layout == layout:
            names.append(f.name)
    return tuple(names)


def get_buffer_size(cam):
    code = ctypes.c_uint32()
    cam._call("buffer_size: KXGetBufferSize", driver.KXGetBufferSize, ctypes.byref(code))
    return code.value


def get_arrive_status(cam):
    status = ctypes.c_uint8()
    cam._call("arrive_status: KXGetArriveStatus", driver.KXGetArriveStatus, ctypes.byref(status))
    return status.value


def get_rectangle(cam):
    return Rectangle(*struct.unpack("<4i", cam.command(0x43, length=16)))


def set_rectangle(cam, value):
    cam.command(0x42, _packed("rectangle", "<4i", _ints(value, 4, "rectangle")))


def get_strobe(cam):
    return Strobe(_signed(cam.read_u32(0x604)), _signed(cam.read_u32(0x608)))


def _channel(kind, code, value_base, min_base, max_base, step_base, implemented_base):
    """Gain or ADC channel code (16 to 20); channel 20 is first in its block."""
    k = 0 if code == 20 else code - 15
    function = "KXAGCControl" if kind == "agc" else "KXADCControl"
    return Parameter(
        "%s%d" % (kind, code), reg(value_base + 4 * k), export_setter(function, code),
        register_range(min_base + 4 * k, max_base + 4 * k, step_base + 4 * k, implemented_base + 4 * k),
        "%s channel %d (%s %d)" % ("gain" if kind == "agc" else "ADC", code, function, code))


class Parameter:
    """One named parameter: getter, setter (None: read-only) and range reader."""

    def __init__(self, name, get, set_=None, range_of=None, doc=""):
        self.name = name
        self.get = get
        self.set = set_
        self.range_of = range_of
        self.__doc__ = doc
        if hasattr(set_, "parameter"):
            set_.parameter = name

    def range(self, cam):
        return None if self.range_of is None else self.range_of(cam)

    # Descriptor protocol: camera.name reads, camera.name = value sets.
    def __get__(self, cam, owner=None):
        if cam is None:
            return self
        try:
            return self.get(cam)
        except errors.KXError as e:
            raise self._named(e) from None

    def __set__(self, cam, value):
        if self.set is None:
            raise AttributeError("%s is read-only" % self.name)
        try:
            self.set(cam, value)
        except errors.KXError as e:
            raise self._named(e) from None

    def _named(self, e):
        """The refusal with this parameter's name in front of the driver call."""
        if e.operation.startswith(self.name + ":"):
            return e
        return errors.error(e.status, "%s: %s" % (self.name, e.operation.split(": ", 1)[-1]))


def _table():
    m1, m2 = mirror(1, 0x314), mirror(2, 0x310)
    rows = [
        Parameter("resolution", get_resolution, export_setter("KXSetResolution"), resolution_range,
                  "entry of the camera's resolution table (KXSetResolution); None if the size matches none"),
        Parameter("resolutions", get_resolutions, None, None, "the camera's resolution table: (width, height)"),
        Parameter("window", get_window, set_window, window_range,
                  "output window Window(x, y, width, height) (KXSetOutputWindow)"),
        Parameter("blanking", get_blanking, set_blanking, blanking_range, "Blanking(first, second) (KXSetBlanking)"),
        Parameter("mirror1", m1[0], m1[1], fixed_choices(False, True), "mirror direction 1 (KXEnableVideoMirror 1)"),
        Parameter("mirror2", m2[0], m2[1], fixed_choices(False, True), "mirror direction 2 (KXEnableVideoMirror 2)"),
        Parameter("snap_mode", get_snap_mode, export_setter("KXSetSnapMode"),
                  lambda cam: Range(0, len(cam.read_register(0x5064)) // 4 - 1, 1),
                  "entry of the camera's snap-mode table (KXSetSnapMode)"),
        Parameter("trigger", get_trigger, set_trigger, fixed_choices(*TRIGGER_MODES),
                  "\"free\", \"software\" or \"external\" (KXSetSnapMode 0, 1, 2)"),
        Parameter("trigger_polarity", reg(0x43C), export_setter("KXSetTriggerPolarity"), option_choices(0x1004C),
                  "trigger input polarity option (KXSetTriggerPolarity)"),
        Parameter("strobe_polarity", reg(0x604), export_setter("KXSetStrobePolarity"), fixed_choices(0, 1),
                  "strobe output polarity (KXSetStrobePolarity)"),
        Parameter("strobe", get_strobe, pair_set(0x25, "strobe"), option_choices(0x1007C),
                  "Strobe(polarity, option) together (KXCommand 0x25); the range is the option's"),
        Parameter("snap_speed", get_snap_speed, set_snap_speed, fixed_choices("normal", "high"),
                  "\"normal\" or \"high\" (KXSetSnapSpeed)"),
        Parameter("snap_speed_value", command_get(0x58), command_set(0x57),
                  register_range(0x424, 0x428, 0x42C, 0x10068), "the snap speed register (KXCommand 0x57/0x58)"),
        Parameter("exposure", get_exposure, set_exposure, exposure_range,
                  "exposure in exposure_unit camera units (KXAECControl 2)"),
        Parameter("exposure_unit", get_exposure_unit, set_exposure_unit, fixed_choices(1, _UNIT_FACTOR),
                  "camera register units per exposure unit: 1000 (the driver's default) or 1 (KXAECControl 3)"),
        Parameter("exposure_limits", pair_get(0x49), pair_set(0x48, "exposure_limits"), None,
                  "exposure limit pair (KXCommand 0x48/0x49)"),
        Parameter("aec1", reg(0x470), export_setter("KXAECControl", _AEC_PLAIN),
                  register_range(0x474, 0x478, 0x47C, 0x10060), "automatic exposure value (KXAECControl 1)"),
        Parameter("gain", command_get(0x50), export_setter("KXAGCControl", 20),
                  register_range(0x718, 0x72C, 0x740, 0x10088), "gain (KXAGCControl 20)"),
        Parameter("gain_limits", pair_get(0x47), pair_set(0x46, "gain_limits"), None,
                  "gain limit pair (KXCommand 0x46/0x47)"),
        Parameter("adc0", reg(0x2000), export_setter("KXADCControl", 0),
                  register_range(0x2004, 0x2008, 0x200C, 0x10124), "ADC value (KXADCControl 0)"),
        Parameter("adc1", get_adc1, export_setter("KXADCControl", 1), fixed_choices(0, 1),
                  "ADC switch (KXADCControl 1)"),
        Parameter("pixel_format", get_pixel_format, set_pixel_format, offered_formats,
                  "PFNC name, e.g. \"Mono12Packed\" (KXCommand 0x31/0x32); the range is the formats offered"),
        Parameter("bayer_layout", bayer_layout, None, None, "colour filter: \"RG\", \"GB\", \"GR\", \"BG\" or None"),
        Parameter("rectangle", get_rectangle, set_rectangle, None,
                  "Rectangle(left, top, right, bottom) (KXCommand 0x42/0x43)"),
        Parameter("buffer_size", get_buffer_size, export_setter("KXSetBufferSize"), option_choices(0x10160),
                  "buffer size code (KXSetBufferSize/KXGetBufferSize)"),
        Parameter("arrive_status", get_arrive_status, None, None, "arrival status byte (KXGetArriveStatus)"),
    ]
    rows += [_channel("agc", code, 0x704, 0x718, 0x72C, 0x740, 0x10088) for code in (16, 17, 18, 19)]
    rows += [_channel("adc", code, 0x758, 0x76C, 0x780, 0x794, 0x10100) for code in (16, 17, 18, 19, 20)]
    rows += [Parameter("reading%d" % i, reading_get(code), None, None,
                       "scaled reading of source %d (KXCommand 0x%X)" % (i, code))
             for i, code in enumerate((0x70, 0x71, 0x73))]
    return rows


class ParameterTable:
    """The parameters, installed as attributes of the Camera class."""

    def __init__(self, camera_class):
        self.parameters = _table()
        self._by_name = {p.name: p for p in self.parameters}
        for p in self.parameters:
            if hasattr(camera_class, p.name):
                raise RuntimeError("parameter %s hides a Camera attribute" % p.name)
            setattr(camera_class, p.name, p)

    def names(self):
        return [p.name for p in self.parameters]

    def find(self, name):
        key = str(name).replace("-", "_")
        if key not in self._by_name:
            raise KeyError("unknown parameter %r (Camera.parameters() lists them)" % (name,))
        return self._by_name[key]
