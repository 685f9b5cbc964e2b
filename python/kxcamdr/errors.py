"""KXError, one subclass per status code, and the check every driver call goes through."""

from ._library import driver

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

_REASONS = {code: reason for code, _, reason in STATUS_TABLE}
STATUS = {name: code for code, name, _ in STATUS_TABLE}


def status_name(status):
    """The driver's name of a status code (KXGetErrorString)."""
    name = driver.KXGetErrorString(status)
    return name.decode("ascii", "replace") if name else "unknown status"


class KXError(Exception):
    """A refusal of the driver or the simulated camera.

    ``status`` is the negative code, ``name`` its name (e.g.
    ``"STATUS_PARAMETER_OUT_OF_BOUND"``), ``operation`` the call that was
    refused, as the message starts with it."""

    def __init__(self, status, operation):
        self.status = int(status)
        self.name = status_name(self.status)
        self.operation = operation
        reason = _REASONS.get(self.status, "status unknown to kxcamdr")
        super().__init__("%s: %s (%d): %s" % (operation, self.name, self.status, reason))

    def __reduce__(self):
        return (type(self), (self.status, self.operation))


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


def error(status, operation):
    """The exception for a status: its class, or KXError for an unknown code."""
    return ERROR_CLASSES.get(int(status), KXError)(status, operation)


def check(status, operation):
    """Raises the status' exception unless it is STATUS_OK; operation names the call."""
    if status != 0:
        raise error(status, operation)
    return status


__all__ = ["KXError", "STATUS", "STATUS_TABLE", "ERROR_CLASSES", "error", "check", "status_name"] + [
    cls.__name__ for cls in ERROR_CLASSES.values()]
