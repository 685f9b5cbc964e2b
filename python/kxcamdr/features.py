"""The camera layer's features as Python values: the conversions between the layer's text and Python.

Which features exist, their types, units, ranges and checks are the layer's
(kxc_feature_at, kxc_feature_range, kxc_feature_choices, kxc_feature_set_text);
this module only turns the layer's text into Python values and back. A
feature's Python name is its name with underscores for hyphens
(``pixel_format``); standard names (``ExposureTime``) work as they are.
"""

import collections
import ctypes
import numbers

from . import errors
from ._library import STRUCTURES, layer

Range = collections.namedtuple("Range", "min max step")
Window = collections.namedtuple("Window", "x y width height")
Blanking = collections.namedtuple("Blanking", "first second")
Pair = collections.namedtuple("Pair", "first second")
Strobe = collections.namedtuple("Strobe", "polarity option")
Rectangle = collections.namedtuple("Rectangle", "left top right bottom")

# The names of the snap-mode entries 0, 1 and 2 (the layer's choices of snap-mode).
TRIGGER_MODES = {"free": 0, "software": 1, "external": 2}

INTEGER, FLOAT, ENUM, BOOLEAN, COMMAND, TEXT = range(6)  # KXC_FEATURE_*
ACCESS_READ, ACCESS_WRITE, ACCESS_LOCKED_STREAMING, ACCESS_SAVED = 1, 2, 4, 8  # KXC_ACCESS_*

# Groups of fields as namedtuples, by the layer's form of the feature.
_GROUPS = {
    "x,y,width,height": Window,
    "polarity,option": Strobe,
    "left,top,right,bottom": Rectangle,
}
_GROUP_BY_NAME = {"blanking": Blanking}

_Range = STRUCTURES["kxc_range"]


class Feature:
    """A row of the layer's feature table, under a Python name."""

    __slots__ = ("name", "layer_name", "key", "type", "access", "unit", "fields", "field_count", "description",
                 "standard_name", "as_text")

    def __init__(self, info, python_name=None, as_text=False):
        self.layer_name = info.name.decode("ascii")
        self.key = info.name
        self.name = python_name or self.layer_name.replace("-", "_")
        self.type = info.type
        self.access = info.access
        self.unit = info.unit.decode("utf-8")
        self.fields = info.fields.decode("utf-8")
        self.field_count = info.field_count
        self.description = info.description.decode("utf-8")
        self.standard_name = info.standard_name.decode("ascii")
        self.as_text = as_text  # an enum read as its choice's name, not its number

    @property
    def readable(self):
        return bool(self.access & ACCESS_READ)

    @property
    def writable(self):
        return bool(self.access & ACCESS_WRITE)

    def group(self):
        if self.type != TEXT or self.field_count < 2:
            return None
        return _GROUP_BY_NAME.get(self.layer_name) or _GROUPS.get(self.fields, Pair)

    # --- reading -------------------------------------------------------------

    def get(self, camera):
        with camera._busy:  # close() waits for the call (see Camera)
            return self._get(camera)

    def _get(self, camera):
        owner = camera._layer_checked(self.name)
        if self.type == COMMAND:
            raise AttributeError("%s is a command: call camera.execute(%r)" % (self.name, self.name))
        if self.type in (INTEGER, BOOLEAN) or (self.type == ENUM and not self.as_text
                                              and self.layer_name == "snap-mode"):
            number = ctypes.c_double()
            errors.check_layer(layer.kxc_feature_get_number(owner, self.key, ctypes.byref(number)), self.name)
            value = int(number.value)
            return bool(value) if self.type == BOOLEAN else value
        text = camera._feature_text(layer.kxc_feature_get_text, self.key, self.name)
        if self.type == FLOAT:
            return float(text)
        if self.type == ENUM:
            return text
        group = self.group()
        if group is not None:
            return group(*(_number(v) for v in text.split(",")))
        if self.layer_name == "resolutions":
            return [tuple(int(v) for v in size.split("x")) for size in text.split(",") if size]
        if self.layer_name == "bayer-layout":
            return None if text == "none" else text
        return text

    # --- setting -------------------------------------------------------------

    def text_of(self, value):
        """The layer's text for a Python value; TypeError or ValueError before anything reaches the camera."""
        if self.type == TEXT and self.field_count >= 2:
            if isinstance(value, str):
                return value
            try:
                values = list(value)
            except TypeError:
                raise TypeError("%s: expected %d integers (%s)" % (self.name, self.field_count, self.fields)) \
                    from None
            if len(values) != self.field_count:
                raise ValueError("%s: expected %d integers (%s), got %d" % (self.name, self.field_count, self.fields,
                                                                          len(values)))
            return ",".join(str(whole(v, self.name)) for v in values)
        if isinstance(value, str):
            return value
        if self.type == FLOAT:
            if not isinstance(value, numbers.Real):
                raise TypeError("%s: expected a number, got %r" % (self.name, value))
            if isinstance(value, numbers.Integral):  # exact, and no OverflowError for the layer to refuse
                return str(int(value))
            return repr(float(value))
        if isinstance(value, (bool, numbers.Integral)) or self.type in (INTEGER, BOOLEAN, ENUM):
            return str(int(whole(value, self.name)))
        return str(value)

    def set(self, camera, value):
        if not self.writable or self.type == COMMAND:
            raise AttributeError("%s is read-only" % self.name)
        text = c_text(self.text_of(value), self.name)
        with camera._busy:
            owner = camera._layer_checked(self.name)
            errors.check_layer(layer.kxc_feature_set_text(owner, self.key, text), self.name)

    # --- ranges --------------------------------------------------------------

    def range(self, camera):
        """Range(min, max, step), a tuple of choices, a namedtuple of Ranges for a group, or None."""
        with camera._busy:
            return self._range(camera)

    def _range(self, camera):
        owner = camera._layer_checked(self.name)
        if self.type == BOOLEAN:
            return (False, True)
        if self.type == ENUM:
            text = camera._feature_text(layer.kxc_feature_choices, self.key, self.name)
            return tuple(text.split("|")) if text else ()
        if self.type not in (INTEGER, FLOAT, TEXT):
            return None
        ranges = []
        for field in range(self.field_count):
            r = _Range()
            rc = layer.kxc_feature_range(owner, self.key, field, ctypes.byref(r))
            if rc in (errors.STATUS["KXC_INVALID_ARGUMENT"], errors.STATUS["STATUS_NOT_SUPPORT_INTERFACE"]):
                return None  # no range, or the camera lacks the feature
            errors.check_layer(rc, "%s: range" % self.name)
            if self.type == FLOAT:
                ranges.append(Range(r.minimum, r.maximum, r.step))
            else:
                ranges.append(Range(_number(r.minimum), _number(r.maximum), _number(r.step)))
        group = self.group()
        if group is not None:
            return group(*ranges)
        return ranges[0] if ranges else None


def c_text(text, what):
    """text as the bytes of a C string. One holding a NUL is refused: C would
    read only the part before it, a different value, name or file."""
    if "\0" in text:
        raise ValueError("%s: %r holds a NUL character" % (what, text))
    return text.encode("utf-8")


def _number(value):
    """An int for a whole value, else the float."""
    number = float(value)
    return int(number) if number.is_integer() else number


def whole(value, what):
    """value as an int. A number with a fraction is refused rather than cut
    to the integer below it: gain = 200.5 is not 200. Whole floats, numpy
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


def _table():
    features = {}
    for index in range(layer.kxc_feature_count()):
        info = layer.kxc_feature_at(index).contents
        feature = Feature(info)
        features.setdefault(feature.name, feature)
    # The trigger mode by its name: snap-mode entries 0 to 2, read as text.
    features["trigger"] = Feature(layer.kxc_feature_find(b"snap-mode").contents, "trigger", as_text=True)
    return features


FEATURES = _table()


def find(name):
    """The Feature of a Python name, a layer name or a standard name (any case); None when none."""
    key = str(name)
    if "\0" in key:  # the layer would look up the name before the NUL
        return None
    feature = FEATURES.get(key) or FEATURES.get(key.replace("-", "_"))
    if feature is None:
        info = layer.kxc_feature_find(key.replace("_", "-").encode("utf-8", "replace"))
        if info:
            feature = FEATURES.get(info.contents.name.decode("ascii").replace("-", "_"))
    return feature
