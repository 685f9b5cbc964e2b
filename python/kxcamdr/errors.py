"""KXError, one subclass per status code, and the check every driver call goes through."""

import ctypes

from ._library import layer

# (code, name, what it means), in the order of kxcamdr.h. The names are the
# driver's own (KXGetErrorString answers them); a test compares both.
STATUS_TABLE = [
    (0, "STATUS_OK", "success"),
    (-1, "STATUS_NO_DEVICE_FOUND", "no camera is attached at that position or with that serial number"),
    (-2, "STATUS_DEVICE_HANDLE_INVALID", "the camera is not (or no longer) open"),
    (-3, "STATUS_HW_DEVICE_TYPE_ERROR", "the camera is of a type the driver does not support"),
    (-4, "STATUS_HW_INIT_ERROR", "the camera did not initialise"),
    (-5, "STATUS_HW_RESET_ERROR", "the camera did not reset"),
    (-6, "STATUS_NOT_ENOUGH_SYSTEM_MEMORY", "out of memory"),
    (-7, "STATUS_HW_IO_ERROR", "the USB transfer failed (camera unplugged?)"),
    (-8, "STATUS_HW_IO_TIMEOUT", "timed out"),
    (-9, "STATUS_HW_ACCESS_ERROR", "the camera refused access (open in another program?)"),
    (-10, "STATUS_OPEN_DRIVER_FAILED", "the USB base library could not be opened"),
    (-11, "STATUS_NOT_SUPPORT_INTERFACE", "the camera does not implement this feature"),
    (-12, "STATUS_PARAMETER_INVALID", "invalid value: wrong size, null pointer or off the camera's step"),
    (-13, "STATUS_PARAMETER_OUT_OF_BOUND", "value outside the camera's range, or no such index or code"),
    (-14, "STATUS_IN_WORK", "refused while acquisition runs, or the camera is open already"),
    (-15, "STATUS_NOT_OPEN_SNAP", "the image channel is not open"),
    (-16, "STATUS_NOT_START_SNAP", "acquisition is not running (or the camera's information table is empty)"),
    (-17, "STATUS_FILE_CREATE_ERROR", "a file could not be created"),
    (-18, "STATUS_FILE_INVALID", "a file is not valid"),
    (-19, "STATUS_NOT_START_SNAP_INT", "acquisition was not started"),
    (-20, "STATUS_INTERNAL_ERROR", "the camera reported inconsistent data"),
]

# The camera layer's own statuses (kxcamera.h), with the Python class each
# raises and the built-in exception it also is, so that code catching
# ValueError or AttributeError for a bad value or name catches these too.
LAYER_STATUS_TABLE = [
    (-101, "KXC_TIMEOUT", "a wait ran out of time before a frame came", "LayerTimeoutError", TimeoutError),
    (-102, "KXC_CANCELLED", "the wait was cancelled", "CancelledError", None),
    (-103, "KXC_STOPPED", "the stream is stopped or closed", "StoppedError", None),
    (-104, "KXC_UNKNOWN_FEATURE", "no feature of that name", "UnknownFeatureError", KeyError),
    (-105, "KXC_BAD_VALUE", "a value of the wrong type, or off the feature's range or step", "BadValueError",
     ValueError),
    (-106, "KXC_READ_ONLY", "the feature cannot be set", "ReadOnlyError", AttributeError),
    (-107, "KXC_FILE_ERROR", "a settings file could not be read or written", "SettingsFileError", OSError),
    (-108, "KXC_BAD_FILE", "not a settings file the layer writes", "BadSettingsFileError", ValueError),
    (-109, "KXC_PARTIAL", "some settings were not applied", "PartialSettingsError", None),
    (-110, "KXC_BUFFER_TOO_SMALL", "a buffer is too small", "BufferTooSmallError", None),
    (-111, "KXC_UNKNOWN_FORMAT", "a pixel format the layer does not know, or cannot convert so",
     "UnknownFormatError", ValueError),
    (-112, "KXC_BUSY", "the camera has a stream already", "BusyError", None),
    (-113, "KXC_INVALID_ARGUMENT", "an invalid argument", "InvalidArgumentError", ValueError),
]

_REASONS = {code: reason for code, _, reason in STATUS_TABLE}
_REASONS.update({code: reason for code, _, reason, _, _ in LAYER_STATUS_TABLE})
STATUS = {name: code for code, name, _ in STATUS_TABLE}
STATUS.update({name: code for code, name, _, _, _ in LAYER_STATUS_TABLE})


def status_name(status):
    """The name of a status code, the driver's or the layer's (kxc_status_name)."""
    return layer.kxc_status_name(status).decode("ascii", "replace")


def last_error():
    """The layer's details of the last failing call on this thread (kxc_last_error)."""
    size = layer.kxc_last_error(None, 0)
    text = ctypes.create_string_buffer(size + 1)
    layer.kxc_last_error(text, size + 1)
    return text.value.decode("utf-8", "replace")


class KXError(Exception):
    """A refusal of the driver or the simulated camera.

    ``status`` is the negative code, ``name`` its name (e.g.
    ``"STATUS_PARAMETER_OUT_OF_BOUND"``), ``operation`` the call that was
    refused, as the message starts with it."""

    def __init__(self, status, operation, detail=None):
        self.status = int(status)
        self.name = status_name(self.status)
        self.operation = operation
        self.detail = detail
        if detail:
            # The layer's own words name the call, the limit and the status.
            super().__init__("%s: %s" % (operation, detail))
        else:
            reason = _REASONS.get(self.status, "status unknown to kxcamdr")
            super().__init__("%s: %s (%d): %s" % (operation, self.name, self.status, reason))

    def __reduce__(self):
        return (type(self), (self.status, self.operation, self.detail))


def _class_name(name):
    # STATUS_HW_IO_ERROR -> HwIoError, STATUS_PARAMETER_OUT_OF_BOUND -> ParameterOutOfBoundError
    words = name[len("STATUS_"):].split("_")
    if words[-1] == "ERROR":
        words = words[:-1]
    return "".join(w.capitalize() for w in words) + "Error"


ERROR_CLASSES = {}
for _code, _name, _reason in STATUS_TABLE[1:]:
    _bases = (KXError, TimeoutError) if _name == "STATUS_HW_IO_TIMEOUT" else (KXError,)
    ERROR_CLASSES[_code] = type(_class_name(_name), _bases, {
        "__doc__": "%s (%d): %s." % (_name, _code, _reason), "__module__": "kxcamdr"})
    globals()[_class_name(_name)] = ERROR_CLASSES[_code]


for _code, _name, _reason, _class, _builtin in LAYER_STATUS_TABLE:
    _bases = (KXError, _builtin) if _builtin else (KXError,)
    ERROR_CLASSES[_code] = type(_class, _bases, {
        "__doc__": "%s (%d): %s." % (_name, _code, _reason), "__module__": "kxcamdr",
        "__str__": Exception.__str__})
    globals()[_class] = ERROR_CLASSES[_code]


def error(status, operation, detail=None):
    """The exception for a status: its class, or KXError for an unknown code."""
    return ERROR_CLASSES.get(int(status), KXError)(status, operation, detail)


def check_layer(status, operation):
    """check() for a call of the layer: the message carries the layer's details of the failure."""
    if status != 0:
        raise error(status, operation, last_error())
    return status


def check(status, operation):
    """Raises the status' exception unless it is STATUS_OK; operation names the call."""
    if status != 0:
        raise error(status, operation)
    return status


__all__ = ["KXError", "STATUS", "STATUS_TABLE", "LAYER_STATUS_TABLE", "ERROR_CLASSES", "error", "check",
           "status_name"] + [
    cls.__name__ for cls in ERROR_CLASSES.values()]
