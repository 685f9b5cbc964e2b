"""The simulated camera's control API (sim/include/qmsim/control.h), for tests and demos.

The driver loads the simulated camera library in place of the camera maker's
USB base library; these functions script its cameras: plug and unplug them,
load model files, inject faults, read the trace of register transfers, and
make, replay or check frames. Failures raise kxcamdr.KXError with the status.

Camera ids count from 1 in plug order (not the driver's positions, which
follow enumeration order and skip unplugged cameras).
"""

import ctypes
import json
import os

from . import errors
from ._library import sim as _sim

available = _sim is not None


def _lib():
    if _sim is None:
        raise RuntimeError("kxcamdr.sim: the loaded USB base library is not the simulated camera")
    return _sim


def _check(rc, operation):
    if rc < 0:
        raise errors.error(rc, "sim." + operation)
    return rc


def _text(value):
    return None if value is None else str(value).encode("utf-8")


def reset():
    """Unplugs everything and starts again from QMSIM_CONFIG (or the two default cameras)."""
    _check(_lib().qmsim_reset(), "reset")


def clear():
    """Unplugs every camera and clears faults and the trace: no camera at all."""
    _check(_lib().qmsim_clear(), "clear")


def load_config(model):
    """Replaces all cameras by those of a model file: JSON text, or a dict/list to encode."""
    text = model if isinstance(model, str) else json.dumps(model)
    rc = _lib().qmsim_load_config_text(text.encode("utf-8"))
    if rc < 0:
        raise errors.error(rc, "sim.load_config: " + last_error())
    return [Camera(camera_id(i)) for i in range(1, camera_count() + 1)]


def last_error():
    message = _lib().qmsim_last_error()
    return message.decode("utf-8", "replace") if message else ""


def plug(model="mono", descriptor=None):
    """Plugs in a camera of a built-in model ("mono", "color", "blank"); answers its Camera."""
    return Camera(_check(_lib().qmsim_plug(_text(model), _text(descriptor)), "plug(%r)" % model))


def camera_count():
    return _check(_lib().qmsim_camera_count(), "camera_count")


def camera_id(position):
    """The id of the camera at an enumeration position (from 1)."""
    return _check(_lib().qmsim_camera_id(int(position)), "camera_id(%d)" % position)


def cameras():
    """The plugged cameras in enumeration order."""
    return [Camera(camera_id(i)) for i in range(1, camera_count() + 1)]


def add_fault(op, status, camera=0, address=None, after=0, times=-1):
    """Makes matching calls answer status (see docs/simulator.md, Faults)."""
    _check(_lib().qmsim_add_fault(int(camera), _text(op), 0 if address is None else 1,
                                  0 if address is None else int(address), int(status), int(after), int(times)),
           "add_fault(%r)" % op)


def clear_faults():
    _check(_lib().qmsim_clear_faults(), "clear_faults")


def trace_clear():
    _check(_lib().qmsim_trace_clear(), "trace_clear")


def trace_limit(entries):
    """Keep the last `entries` transfers in memory (0: all of them); returns the
    limit it replaced. The default is a ring of the last 65536."""
    return _check(_lib().qmsim_trace_limit(int(entries)), "trace_limit")


def trace():
    """Every transfer still kept in memory, oldest first, as a dict (op, camera,
    address, length, status, data)."""
    lib = _lib()
    entries = []
    first = _check(lib.qmsim_trace_first(), "trace_first")
    for index in range(first, _check(lib.qmsim_trace_count(), "trace_count")):
        needed = _check(lib.qmsim_trace_entry(index, None, 0), "trace_entry")
        text = ctypes.create_string_buffer(needed + 1)
        _check(lib.qmsim_trace_entry(index, text, needed + 1), "trace_entry")
        entries.append(json.loads(text.value.decode("utf-8")))
    return entries


def frame_sequence(data):
    """The sequence number a generated (ramp) frame carries."""
    data = bytes(data)
    return _lib().qmsim_frame_sequence(data, len(data))


def set_enumeration_size(size):
    _check(_lib().qmsim_set_enumeration_size(int(size)), "set_enumeration_size")


class Camera:
    """A simulated camera by its id."""

    def __init__(self, camera_id):
        self.id = int(camera_id)

    def __repr__(self):
        return "<kxcamdr.sim.Camera %d>" % self.id

    def __eq__(self, other):
        return isinstance(other, Camera) and other.id == self.id

    def __hash__(self):
        return hash(self.id)

    def _call(self, name, *args):
        return _check(getattr(_lib(), "qmsim_" + name)(self.id, *args), "%s(camera %d)" % (name, self.id))

    def unplug(self):
        """It leaves enumeration; an open handle to it fails with STATUS_HW_IO_ERROR; a stream
        delivers one failed frame and then nothing."""
        self._call("unplug")

    def replug(self):
        self._call("replug")

    @property
    def is_open(self):
        return self._call("is_open") == 1

    def set_register(self, address, value):
        """A 32-bit int is stored as 4 bytes little-endian; bytes are stored as they are."""
        if isinstance(value, int):
            self._call("set_register_u32", int(address), value & 0xFFFFFFFF)
        else:
            data = bytes(value)
            self._call("set_register", int(address), data, len(data))

    def remove_register(self, address):
        self._call("remove_register", int(address))

    def get_register(self, address):
        size = ctypes.c_uint32(0)
        self._call("get_register", int(address), None, 0, ctypes.byref(size))
        data = ctypes.create_string_buffer(max(size.value, 1))
        self._call("get_register", int(address), data, size.value, ctypes.byref(size))
        return data.raw[:size.value]

    def get_register_u32(self, address):
        return _lib().qmsim_get_register_u32(self.id, int(address))

    def set_frame_rate(self, frames_per_second):
        """Frames per second of free running; 0 is as fast as the machine allows."""
        self._call("set_frame_rate", float(frames_per_second))

    def set_frame_content(self, content):
        """"scene" (the default test chart), "still" (the chart without the
        frame number and the moving box) or "ramp" (the byte pattern carrying
        the frame's sequence number)."""
        self._call("set_frame_content", _text(content))

    def set_image_file(self, path):
        """A PNG file, or a folder of them played in turn, as the sensor."""
        self._call("set_image_file", _text(os.fspath(path)))

    def fail_every(self, n, status):
        self._call("fail_every", int(n), int(status))

    def fail_next(self, status):
        self._call("fail_next", int(status))

    def set_replay_frame(self, data):
        """Every frame carries these bytes (empty: generated frames again)."""
        data = bytes(data)
        self._replay = data  # the simulator keeps the pointer? it copies; kept anyway
        self._call("set_replay_frame", data if data else None, len(data))

    def deliver_frame(self, data=b"", status=0):
        data = bytes(data)
        self._call("deliver_frame", int(status), data if data else None, len(data))

    def external_trigger(self):
        self._call("external_trigger")

    @property
    def frames_delivered(self):
        return _lib().qmsim_frames_delivered(self.id)

    @property
    def frame_size(self):
        return _lib().qmsim_frame_size(self.id)

    def render_frame(self, seq):
        """The bytes of generated frame seq for the camera's current state."""
        size = self.frame_size
        data = ctypes.create_string_buffer(max(size, 1))
        self._call("render_frame", int(seq), data, size)
        return data.raw[:size]
