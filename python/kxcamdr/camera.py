"""Cameras over the camera layer: listing, opening, features as attributes, streams, and raw access."""

import atexit
import collections
import ctypes
import os
import threading
import weakref

from . import errors, features
from ._interrupts import deferred
from ._library import STRUCTURES, driver, layer
from .features import c_text, whole
from .stream import Stream, seconds

CameraInfo = collections.namedtuple("CameraInfo", "position type serial is_open")
CameraInfo.__doc__ = """An attached camera: position (from 1), type code, serial number
(None when it cannot be read), and whether it is open already (here or elsewhere)."""

_QueryRequest = STRUCTURES["QueryRequest"]
_CameraInfo = STRUCTURES["kxc_camera_info"]
_STATUS_IN_WORK = errors.STATUS["STATUS_IN_WORK"]

_open_cameras = weakref.WeakSet()
_registry_lock = threading.Lock()


_int = whole  # addresses, counts and positions: a fraction is refused, not cut


# ctypes cuts an int too wide for its C parameter (or structure field) to the
# width without a word: an address of 2**32 + 0x200 would read 0x200. Such a
# value is refused before it reaches the driver.
_C_BOUNDS = {ctypes.c_int32: (-1 << 31, 1 << 31), ctypes.c_uint32: (0, 1 << 32)}


def _too_wide(operation, value):
    return errors.error(errors.STATUS["STATUS_PARAMETER_OUT_OF_BOUND"],
                        "%s: %d does not fit in 32 bits" % (operation, value))


def _fit(operation, kinds, values):
    for kind, value in zip(kinds, values):
        bounds = _C_BOUNDS.get(kind)
        if bounds is not None and isinstance(value, int) and not bounds[0] <= value < bounds[1]:
            raise _too_wide(operation, value)


def _word(operation, value):
    """The 4 bytes of a value given signed or unsigned; refused when it needs more than 32 bits."""
    value = _int(value, operation)
    if not -1 << 31 <= value < 1 << 32:
        raise _too_wide(operation, value)
    return (value & 0xFFFFFFFF).to_bytes(4, "little")


def _list():
    count = ctypes.c_int32()
    with deferred():  # the layer opens each free camera briefly: nothing may keep one open
        rc = layer.kxc_list_cameras(None, 0, ctypes.byref(count))
    if rc not in (0, errors.STATUS["KXC_BUFFER_TOO_SMALL"]):
        errors.check_layer(rc, "cameras: kxc_list_cameras")
    infos = (_CameraInfo * max(1, count.value + 4))()
    with deferred():
        rc = layer.kxc_list_cameras(infos, len(infos), ctypes.byref(count))
    errors.check_layer(rc, "cameras: kxc_list_cameras")
    return infos[:count.value]


def camera_count():
    """Enumerates anew and answers the number of attached cameras."""
    count = ctypes.c_int32()
    errors.check(driver.KXGetDeviceTotal(ctypes.byref(count)), "KXGetDeviceTotal")
    return count.value


def cameras():
    """The attached cameras, in enumeration order (kxc_list_cameras)."""
    found = []
    for info in _list():
        serial = info.serial.decode("latin-1") or None
        if info.open_elsewhere:
            with _registry_lock:
                for cam in _open_cameras:
                    if cam.is_open and cam.position == info.position:
                        serial = cam.serial
        found.append(CameraInfo(info.position, info.type, serial, bool(info.open_elsewhere)))
    return found


def _held_here(position=None, serial=None):
    """This process' open Camera of a position or serial, if any."""
    with _registry_lock:
        for cam in _open_cameras:
            if cam.is_open and ((serial is not None and cam.serial == serial) or
                                (position is not None and cam.position == position)):
                return cam
    return None


def open(position=None, serial=None):  # noqa: A001 - the name users expect: kxcamdr.open()
    """Opens a camera by position (from 1; the default is 1) or by exact serial number."""
    if position is not None and serial is not None:
        raise ValueError("open: give position or serial, not both")
    if serial is not None:
        serial = serial.decode("latin-1") if isinstance(serial, bytes) else str(serial)
        c_text(serial, "open: serial")
        operation = "open: kxc_open_serial(%r)" % serial
    else:
        position = 1 if position is None else _int(position, "open: position")
        _fit("open: position", (ctypes.c_int32,), (position,))
        operation = "open: kxc_open(%d)" % position
    listed = None
    if serial is None:
        # The layer reads a free camera's serial as it lists it; the open
        # camera's own answer is "" when its descriptor does not say it.
        listed = next((info.serial.decode("latin-1") for info in _list() if info.position == position), None)
    owner = ctypes.c_void_p()
    camera = None
    # From the moment the layer opened it, a Camera holds it, and whatever is
    # raised before the caller has the Camera closes it.
    try:
        with deferred():
            if serial is not None:
                rc = layer.kxc_open_serial(serial.encode("latin-1"), ctypes.byref(owner))
            else:
                rc = layer.kxc_open(position, ctypes.byref(owner))
            if rc == 0:
                camera = Camera(owner.value, position, serial)
        if rc == _STATUS_IN_WORK:
            mine = _held_here(position, serial)
            if mine is not None:
                raise errors.error(rc, "%s: this process has the camera open already (%r); close it first, or "
                                       "use that Camera" % (operation, mine))
        errors.check_layer(rc, operation)
        if serial is None:
            camera.serial = layer.kxc_camera_serial(owner.value).decode("latin-1") or listed or None
        if position is None:
            camera.position = camera._position_of_serial()
        return camera
    except BaseException:
        if camera is not None:
            camera._close_quietly()
        raise


class Camera:
    """An open camera. Use it as a context manager, or call close().

    Features of the camera layer are attributes: camera.exposure (ms, a
    float), camera.window = (0, 0, 640, 480), camera.pixel_format = "Mono12",
    camera.ExposureTime (µs), ... Camera.parameters() lists them,
    camera.range(name) tells the camera's range, camera.describe(name) the
    unit and meaning. Assigning a name that is no feature nor attribute of
    the Camera raises AttributeError. Calls on one camera should come from
    one thread at a time (stop() of a stream and close() excepted)."""

    # The only instance attributes besides features and private ones.
    _ATTRIBUTES = frozenset(("position", "serial"))

    def __init__(self, owner, position, serial):
        self._owner = owner
        self._handle = layer.kxc_camera_handle(owner)
        self.position = position
        self.serial = serial
        self._stream = None
        self._close_lock = threading.Lock()
        # Held by every call that uses the layer's camera or the driver's
        # handle, and by close(): the layer frees the camera in kxc_close, so
        # a close from another thread waits for a call in progress to return,
        # and a call after it finds the camera closed.
        self._busy = threading.RLock()
        with _registry_lock:
            _open_cameras.add(self)

    # --- features as attributes ----------------------------------------------

    def __getattr__(self, name):
        # Only for names the class and the instance lack.
        if name.startswith("_"):
            raise AttributeError(name)
        feature = features.find(name)
        if feature is None:
            raise AttributeError("%r is no attribute of Camera nor a feature of the camera "
                                 "(Camera.parameters() lists them)" % name)
        return feature.get(self)

    def __setattr__(self, name, value):
        if name.startswith("_") or name in self._ATTRIBUTES or hasattr(type(self), name):
            object.__setattr__(self, name, value)
            return
        feature = features.find(name)
        if feature is None:
            raise AttributeError("%r is no feature of the camera (Camera.parameters() lists them); "
                                 "nothing was set" % name)
        feature.set(self, value)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(features.FEATURES))

    def _feature_text(self, function, key, name):
        owner = self._layer_checked(name)
        needed = ctypes.c_size_t(0)
        text = ctypes.create_string_buffer(256)
        rc = function(owner, key, text, len(text), ctypes.byref(needed))
        if rc == errors.STATUS["KXC_BUFFER_TOO_SMALL"] and 0 < needed.value <= (1 << 20):
            text = ctypes.create_string_buffer(needed.value)
            rc = function(owner, key, text, len(text), ctypes.byref(needed))
        errors.check_layer(rc, name)
        return text.value.decode("utf-8", "replace")

    # --- lifetime ------------------------------------------------------------

    @property
    def is_open(self):
        return self._owner is not None

    @property
    def handle(self):
        """The driver's DeviceHandle as an int (for calls of your own through ctypes)."""
        return self._handle

    @property
    def layer_camera(self):
        """The layer's kxc_camera pointer as an int (for calls of kxcamera.h of your own)."""
        return self._owner

    def close(self):
        """Stops a running stream and closes the camera. Frames still held stay valid."""
        # Ctrl-C waits until the layer has closed the camera and the Camera
        # knows it: half a close would leave the camera open with no owner.
        with deferred(), self._close_lock, self._busy:
            if self._owner is None:
                return
            stream = self._stream
            try:
                if stream is not None:
                    stream._stop_quietly()
            finally:
                owner, self._owner = self._owner, None
                self._handle = None
                rc = layer.kxc_close(owner)
            with _registry_lock:
                _open_cameras.discard(self)
            errors.check_layer(rc, "close: kxc_close")

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None:
            self.close()
        else:
            try:
                self.close()
            except errors.KXError:
                pass

    def _close_quietly(self):
        try:
            self.close()
        except errors.KXError:
            pass

    def __del__(self):
        try:
            if self._owner is not None:
                self.close()
        except Exception:
            pass

    def __repr__(self):
        where = "position %s" % self.position if self.position else "serial %s" % self.serial
        return "<kxcamdr.Camera %s, %s>" % (where, "open" if self.is_open else "closed")

    def _layer_checked(self, operation):
        owner = self._owner
        if owner is None:
            raise errors.error(errors.STATUS["STATUS_DEVICE_HANDLE_INVALID"], operation + ": the camera is closed")
        return owner

    def _handle_checked(self, operation):
        self._layer_checked(operation)
        return self._handle

    def _call(self, operation, function, *args):
        _fit(operation, function.argtypes[1:], args)
        return errors.check(function(self._handle_checked(operation), *args), operation)

    def _position_of_serial(self):
        for info in _list():
            if info.open_elsewhere and info.serial.decode("latin-1") in ("", self.serial):
                # The layer cannot read an open camera's serial: the one open
                # camera of this process at that position is this one.
                if _held_here(position=info.position) in (None, self):
                    return info.position
        return None

    # --- acquisition ---------------------------------------------------------

    def stream(self, buffers=8, pool=None, timeout=10.0):
        """Starts streaming and answers the Stream: an iterator (and context manager) of Frames.

        buffers: the driver's ring (2 at least). pool: frames of the layer's
        pool, the frames you may hold at once plus those queued (default:
        twice buffers, so you may hold as many frames as the ring has while
        as many are queued); a frame that finds no free pool frame is dropped and
        counted. timeout: seconds the iterator waits for a frame before it
        raises HwIoTimeoutError (None: for ever). The stream stops when the
        loop ends, is broken out of or raises, on stop(), and on close()."""
        if self._stream is not None:
            raise errors.error(errors.STATUS["STATUS_IN_WORK"], "stream: this camera is streaming already")
        stream = Stream(self, buffers, pool, timeout)
        try:
            self._stream = stream
            stream._start()
            return stream
        except BaseException:
            # Also a Ctrl-C held back until the start was done: the caller
            # never gets this stream, so nothing of it may run on.
            stream._stop_quietly()
            self._stream_ended(stream)
            raise

    @property
    def streaming(self):
        return self._stream is not None

    def _stream_ended(self, stream):
        if self._stream is stream:
            self._stream = None

    def snap(self, count=1, timeout=10.0):
        """Takes count frames: a Frame, or a list of them for count > 1.

        In software trigger mode it triggers each frame itself; in external
        mode it waits for the pulses. A failed frame raises KXError with its
        status; no frame within timeout seconds raises HwIoTimeoutError."""
        count = _int(count, "snap: count")
        if count < 1:
            raise ValueError("snap: count must be at least 1")
        seconds(timeout, "snap: timeout")  # refused before the camera starts
        try:
            software = self.trigger == "software"
        except errors.KXError:  # a camera without snap modes runs free
            software = False
        frames = []
        before = self._stream  # the caller's own, if any: stream() refuses, and it runs on
        try:
            with self.stream(buffers=max(2, min(count, 8)), pool=count + 1, timeout=timeout) as stream:
                while len(frames) < count:
                    if software:
                        self.trigger_shot()
                    try:
                        frame = stream.get()
                    except errors.KXError as e:
                        raise errors.error(e.status, "snap: frame %d of %d: %s" % (len(frames) + 1, count,
                                                                                  e.operation)) from None
                    if frame is None:
                        raise errors.error(errors.STATUS["STATUS_NOT_START_SNAP"], "snap: the stream stopped")
                    if frame.status != 0:
                        raise errors.error(frame.status, "snap: frame %d of %d" % (len(frames) + 1, count))
                    frames.append(frame)
        except BaseException:
            # A Ctrl-C as stream() hands its stream over, before the with
            # holds it, leaves it with the camera alone: stop it here.
            leftover = self._stream
            if leftover is not None and leftover is not before:
                leftover._stop_quietly()
            raise
        return frames[0] if count == 1 else frames

    def trigger_shot(self):
        """Software trigger: asks the camera for one frame (kxc_trigger)."""
        errors.check_layer(layer.kxc_trigger(self._layer_checked("trigger_shot")), "trigger_shot: kxc_trigger")

    @property
    def last_frame_status(self):
        """Status of the most recent frame (KXCommand 0x100, sub-command 14, selector 2)."""
        return self.query(14, 2)

    def _lost(self):
        """Whether the camera no longer answers (unplugged)."""
        if self._handle is None:
            return True
        data = ctypes.create_string_buffer(4)
        returned = ctypes.c_uint32()
        rc = driver.KXGetFunction(self._handle, 0x208, data, 4, ctypes.byref(returned))
        return rc == errors.STATUS["STATUS_HW_IO_ERROR"]

    # --- raw access: registers -----------------------------------------------

    def read_register(self, address, length=None):
        """The bytes of a register (KXGetFunction); its whole size when length is None."""
        address = _int(address, "read_register: address")
        operation = "read_register: KXGetFunction(0x%X)" % address
        _fit(operation, (ctypes.c_uint32,), (address,))
        if length is None:
            size = ctypes.c_uint32(0)
            rc = driver.KXGetFunction(self._handle_checked(operation), address, None, 0, ctypes.byref(size))
            if rc not in (0, errors.STATUS["STATUS_PARAMETER_INVALID"]):
                errors.check(rc, operation)
            length = size.value
            if length == 0:
                return b""
        length = _int(length, "read_register: length")
        _fit(operation, (ctypes.c_uint32,), (length,))  # before the buffer is made, not after
        data = ctypes.create_string_buffer(length)
        returned = ctypes.c_uint32(0)
        self._call(operation, driver.KXGetFunction, address, data, length, ctypes.byref(returned))
        count = returned.value if 0 < returned.value <= length else length
        return data.raw[:count]

    def write_register(self, address, data):
        """Writes bytes to a register (KXSetFunction); empty data is a command."""
        address = _int(address, "write_register: address")
        data = bytes(data)
        self._call("write_register: KXSetFunction(0x%X)" % address, driver.KXSetFunction, address,
                   data if data else None, len(data))

    def read_u32(self, address):
        return int.from_bytes(self.read_register(address, 4).ljust(4, b"\0"), "little")

    def try_read_u32(self, address):
        """read_u32, or None when the camera does not have the register (or refuses the read)."""
        try:
            return self.read_u32(address)
        except errors.KXError:
            return None

    def write_u32(self, address, value):
        address = _int(address, "write_u32: address")
        self.write_register(address, _word("write_u32: KXSetFunction(0x%X)" % address, value))

    # --- raw access: memory, parameter port, device control ------------------

    def read_memory(self, offset, length):
        """length bytes of the camera's memory from offset (KXDeviceMemRead)."""
        length = _int(length, "read_memory: length")
        _fit("read_memory: length", (ctypes.c_uint32,), (length,))
        data = ctypes.create_string_buffer(length)
        self._call("read_memory: KXDeviceMemRead(%d, %d)" % (offset, length), driver.KXDeviceMemRead,
                   _int(offset, "read_memory: offset"), data, length)
        return data.raw

    def write_memory(self, offset, data):
        data = bytes(data)
        self._call("write_memory: KXDeviceMemWrite(%d, %d)" % (offset, len(data)), driver.KXDeviceMemWrite,
                   _int(offset, "write_memory: offset"), data, len(data))

    def _read_words(self, name, function, address, count):
        count = _int(count, name + ": count")
        _fit(name + ": count", (ctypes.c_uint32,), (count,))
        words = (ctypes.c_uint16 * count)()
        self._call("%s(0x%X, %d)" % (name, address, count), function, _int(address, name + ": address"), words,
                   count)
        return list(words)

    def _write_words(self, name, function, address, words):
        words = [int(w) for w in words]
        if any(not 0 <= w <= 0xFFFF for w in words):
            raise ValueError("%s: words are 16-bit values (0 to 65535)" % name)
        array = (ctypes.c_uint16 * len(words))(*words)
        self._call("%s(0x%X, %d)" % (name, address, len(words)), function, _int(address, name + ": address"),
                   array, len(words))

    def read_fpga(self, address, count):
        """count 16-bit words of the FPGA from address (KXGetFPGAParam), as a list of ints."""
        return self._read_words("read_fpga: KXGetFPGAParam", driver.KXGetFPGAParam, address, count)

    def write_fpga(self, address, words):
        self._write_words("write_fpga: KXSetFPGAParam", driver.KXSetFPGAParam, address, words)

    def read_i2c(self, address, count):
        """count 16-bit words of the I2C bus from address (KXGetI2CParam)."""
        return self._read_words("read_i2c: KXGetI2CParam", driver.KXGetI2CParam, address, count)

    def write_i2c(self, address, words):
        self._write_words("write_i2c: KXSetI2CParam", driver.KXSetI2CParam, address, words)

    def write_ad(self, address, data):
        """Bytes to the AD converter at address (KXSetADParam)."""
        data = bytes(data)
        self._call("write_ad: KXSetADParam(0x%X, %d)" % (address, len(data)), driver.KXSetADParam,
                   _int(address, "write_ad: address"), data, len(data))

    def device_control(self, control_type, data):
        """KXDeviceControl with a block of bytes; answers the block as the camera left it."""
        data = bytes(data)
        block = ctypes.create_string_buffer(data, len(data))
        size = ctypes.c_int32(len(data))
        self._call("device_control: KXDeviceControl(%d)" % control_type, driver.KXDeviceControl,
                   _int(control_type, "device_control: type"), block, ctypes.byref(size))
        return block.raw[:max(0, min(size.value, len(data)))]

    def peripheral(self, selector, value):
        """Sets peripheral function selector to value (KXPeriDeviceControl)."""
        self._call("peripheral: KXPeriDeviceControl(%d, %d)" % (selector, value), driver.KXPeriDeviceControl,
                   _int(selector, "peripheral: selector"), _int(value, "peripheral: value"))

    # --- information and commands --------------------------------------------

    def device_info(self, info_type):
        """The answer of KXGetDeviceInfo for a type, as bytes (size question first)."""
        info_type = _int(info_type, "device_info: type")
        operation = "device_info: KXGetDeviceInfo(%d)" % info_type
        size = ctypes.c_int32(0)
        self._call(operation + " size", driver.KXGetDeviceInfo, info_type, None, ctypes.byref(size))
        if not 0 <= size.value <= (1 << 20):
            raise errors.error(errors.STATUS["STATUS_INTERNAL_ERROR"], operation + ": implausible size %d" % size.value)
        if size.value == 0:
            return b""
        data = ctypes.create_string_buffer(size.value)
        self._call(operation, driver.KXGetDeviceInfo, info_type, data, ctypes.byref(size))
        return data.raw[:max(0, min(size.value, len(data)))]

    def command(self, code, data=b"", length=None):
        """KXCommand with a buffer: data goes in (padded with zeros to length), the buffer comes back.

        A fixed-size command given the wrong length raises
        ParameterInvalidError; the length it needs is in the message."""
        code = _int(code, "command: code")
        data = bytes(data)
        length = len(data) if length is None else _int(length, "command: length")
        _fit("command: KXCommand(0x%X)" % code, (ctypes.c_int32, ctypes.c_uint32), (code, length))
        buffer = ctypes.create_string_buffer(data.ljust(length, b"\0"), max(length, 1))
        size = ctypes.c_uint32(length)
        rc = driver.KXCommand(self._handle_checked("command"), code, buffer if length else None, ctypes.byref(size))
        if rc != 0:
            needed = " (needs %d bytes)" % size.value if size.value != length else ""
            raise errors.error(rc, "command: KXCommand(0x%X, %d bytes)%s" % (code, length, needed))
        return buffer.raw[:min(size.value, length)]

    def command_value(self, code, value=None):
        """A 4-byte command: set (value given) or get (answers the int32)."""
        data = b"" if value is None else _word("command: KXCommand(0x%X)" % _int(code, "command: code"), value)
        answer = self.command(code, data, 4)
        return int.from_bytes(answer, "little", signed=True) if value is None else None

    def query(self, sub_command, selector=0):
        """KXCommand 0x100 (query): the 32-bit answer of a sub-command (12 or 14) and selector."""
        sub_command, selector = _int(sub_command, "query: sub-command"), _int(selector, "query: selector")
        _fit("query: KXCommand(0x100, %d, %d)" % (sub_command, selector), (ctypes.c_uint32,) * 2,
             (sub_command, selector))
        request = _QueryRequest()
        selector_value = ctypes.c_uint32(selector)
        result = ctypes.c_uint32(0)
        request.subCommand = sub_command
        request.selector = ctypes.pointer(selector_value)
        request.result = ctypes.pointer(result)
        size = ctypes.c_uint32(ctypes.sizeof(request))
        self._call("query: KXCommand(0x100, %d, %d)" % (sub_command, selector), driver.KXCommand, 0x100,
                   ctypes.byref(request), ctypes.byref(size))
        value = result.value
        return value - (1 << 32) if value >= 1 << 31 else value

    def set_buffer_size(self, code):
        self._call("set_buffer_size: KXSetBufferSize(%d)" % code, driver.KXSetBufferSize, _int(code, "code"))


    # --- features ------------------------------------------------------------

    @classmethod
    def parameters(cls):
        """Python names of every feature of the layer, in the layer's table order, and trigger."""
        return list(features.FEATURES)

    @staticmethod
    def _feature(name):
        feature = features.find(name)
        if feature is None:
            raise KeyError("unknown feature %r (Camera.parameters() lists them)" % (name,))
        return feature

    def get(self, name):
        """A feature by name: its Python name, the layer's (with hyphens) or its standard name."""
        return self._feature(name).get(self)

    def set(self, name, value):
        self._feature(name).set(self, value)

    def execute(self, name):
        """Executes a command feature (TriggerSoftware)."""
        feature = self._feature(name)
        errors.check_layer(layer.kxc_feature_execute(self._layer_checked(feature.name), feature.key), feature.name)

    def describe(self, name):
        """The layer's row of a feature: a Feature with unit, fields, description, access."""
        return self._feature(name)

    def range(self, name):
        """The camera's range of a feature: Range(min, max, step) in the feature's unit, a tuple of
        the choices it offers, a namedtuple of Ranges for a group, or None when it has none."""
        return self._feature(name).range(self)

    def ranges(self):
        """Every feature's range that the camera reports, by name."""
        out = {}
        for name, feature in features.FEATURES.items():
            try:
                value = feature.range(self)
            except errors.KXError:
                continue
            if value is not None:
                out[name] = value
        return out

    def settings(self):
        """Every readable feature's value, by name; those the camera refuses are left out."""
        out = {}
        for name, feature in features.FEATURES.items():
            if not feature.readable or feature.type == features.COMMAND:
                continue
            try:
                out[name] = feature.get(self)
            except errors.KXError:
                continue
        return out

    def save_settings(self, path):
        """Writes every saved feature to a JSON settings file (kxc_settings_save)."""
        path = _path(path, "save_settings")
        errors.check_layer(layer.kxc_settings_save(self._layer_checked("save_settings"), path),
                           "save_settings(%r)" % os.fsdecode(path))

    def load_settings(self, path):
        """Applies a settings file (kxc_settings_load). Answers the report of features not applied
        ("" when all were); raises KXError for a file that cannot be read or is no settings file."""
        path = _path(path, "load_settings")
        return self._apply_settings(layer.kxc_settings_load, path, "load_settings(%r)" % os.fsdecode(path))

    def settings_text(self):
        """The camera's settings as JSON text (kxc_settings_to_text)."""
        owner = self._layer_checked("settings_text")
        needed = ctypes.c_size_t(0)
        rc = layer.kxc_settings_to_text(owner, None, 0, ctypes.byref(needed))
        if rc not in (0, errors.STATUS["KXC_BUFFER_TOO_SMALL"]):
            errors.check_layer(rc, "settings_text")
        text = ctypes.create_string_buffer(needed.value + 1)
        errors.check_layer(layer.kxc_settings_to_text(owner, text, len(text), ctypes.byref(needed)), "settings_text")
        return text.value.decode("utf-8")

    def apply_settings_text(self, text):
        """Applies settings from JSON text (kxc_settings_from_text); answers the report as load_settings."""
        return self._apply_settings(layer.kxc_settings_from_text, c_text(str(text), "apply_settings_text"),
                                    "apply_settings_text")

    def _apply_settings(self, function, argument, operation):
        report = ctypes.create_string_buffer(4096)
        rc = function(self._layer_checked(operation), argument, report, len(report))
        if rc == errors.STATUS["KXC_PARTIAL"]:
            return report.value.decode("utf-8", "replace")
        errors.check_layer(rc, operation)
        return ""


def _path(path, operation):
    """A file name as the bytes the layer opens; one with a NUL is refused, as open() refuses it."""
    path = os.fsencode(path)
    if b"\0" in path:
        raise ValueError("%s: the file name holds a NUL character" % operation)
    return path


def _holding_the_camera(method):
    def call(self, *args, **kwargs):
        with self._busy:
            return method(self, *args, **kwargs)
    call.__name__, call.__qualname__, call.__doc__ = method.__name__, method.__qualname__, method.__doc__
    return call


# The methods that call the layer or the driver with the camera (each of
# them, not the streams' waits, which close() ends itself).
_USES_THE_CAMERA = ("_feature_text", "_call", "_lost", "trigger_shot", "read_register", "command", "execute",
                    "save_settings", "settings_text", "_apply_settings")
for _name in _USES_THE_CAMERA:
    setattr(Camera, _name, _holding_the_camera(getattr(Camera, _name)))


@atexit.register
def _close_all():
    # A stream still running at exit would deliver into an interpreter that
    # is shutting down: stop and close everything while Python still runs.
    with _registry_lock:
        cams = list(_open_cameras)
    for cam in cams:
        try:
            cam.close()
        except Exception:
            pass
