"""Stream: continuous capture as an iterator of Frames, over the camera layer's stream.

The layer copies each frame once out of the driver's ring into a frame of its
pool and queues it, on the driver's delivery thread, in C: no Python runs
there and the GIL is never taken. Python waits on the layer's queue
(kxc_stream_wait); ctypes releases the GIL for the wait. A Frame handed out is
the layer's frame itself, held until nothing in Python refers to it; when no
pool frame is free the layer drops the frame and counts it.

Ctrl-C: Python runs its SIGINT handler only between bytecodes of the main
thread, never inside a foreign call. So a wait is made of slices of at most
_SLICE_MS, and between two slices the interpreter raises KeyboardInterrupt.
(Firing a cancel token from the handler would not help: the handler itself
runs only once the wait has returned.)
"""

import collections
import ctypes
import math
import numbers
import threading
import time

from . import errors, pixel_formats
from ._interrupts import deferred
from ._library import STRUCTURES, layer
from .features import whole
from .frame import Frame

_SLICE_MS = 50
_DEFAULT = object()
_KXC_TIMEOUT = errors.STATUS["KXC_TIMEOUT"]
_KXC_STOPPED = errors.STATUS["KXC_STOPPED"]
_HW_IO_ERROR = errors.STATUS["STATUS_HW_IO_ERROR"]
_STATUS_OFFSET = STRUCTURES["kxc_frame"].status.offset
_Config = STRUCTURES["kxc_stream_config"]
_Stats = STRUCTURES["kxc_stream_stats"]
_Geometry = STRUCTURES["kxc_geometry"]
_new = object.__new__
_i32_at = ctypes.c_int32.from_address
_release = layer.kxc_frame_release

StreamStats = collections.namedtuple("StreamStats", "delivered handed failed dropped fps seconds")
StreamStats.__doc__ = """Counts of a stream, the layer's.

delivered: frames the driver delivered (good and failed); handed: frames the
iterator handed out; failed: delivered frames with a nonzero status; dropped:
delivered frames never handed out, because no pool frame was free for them
(a slow consumer) or because they were still queued when the stream stopped.
Once stopped, delivered == handed + dropped. fps: delivered frames per
second since the start; seconds: time since the start (until the stop)."""


def seconds(timeout, what):
    """A timeout as a float of seconds, or None (for ever, also for infinity): refused here when it is
    no number, negative or NaN, rather than as the wait reckons with it."""
    if timeout is None:
        return None
    if isinstance(timeout, bool) or not isinstance(timeout, numbers.Real):
        raise TypeError("%s: expected seconds as a number or None, got %r" % (what, timeout))
    timeout = float(timeout)
    if math.isnan(timeout) or timeout < 0:
        raise ValueError("%s: %r is no number of seconds (0 or more, or None for ever)" % (what, timeout))
    return None if math.isinf(timeout) else timeout


class Stream:
    """Frames of a running acquisition. Made by Camera.stream(); see there."""

    def __init__(self, camera, buffers=8, pool=None, timeout=10.0):
        buffers = whole(buffers, "stream: buffers")
        pool = 2 * buffers if pool is None else whole(pool, "stream: pool")
        if buffers < 2 or pool < 1:
            raise ValueError("stream: buffers must be at least 2 and pool at least 1")
        if buffers >= 1 << 32 or pool >= 1 << 32:  # the config's fields would keep only the low 32 bits
            raise ValueError("stream: %d buffers and a pool of %d do not fit in 32 bits" % (buffers, pool))
        timeout = seconds(timeout, "stream: timeout")
        self._camera = camera
        geometry = _Geometry()
        with camera._busy:
            self._owner = camera._layer_checked("stream")
            errors.check_layer(layer.kxc_camera_geometry(self._owner, ctypes.byref(geometry)), "stream: geometry")
        self.width, self.height = geometry.width, geometry.height
        self.pixel_format = pixel_formats.by_pfnc(geometry.pfnc)
        self.frame_bytes = geometry.bytes
        self.buffers = buffers
        self.pool_size = pool
        self.timeout = timeout
        self._config = _Config(mode=0, pool_frames=pool, ring_buffers=buffers)
        self._handle = None      # the kxc_stream while waits may begin on it
        self._opened = ctypes.c_void_p()  # the kxc_stream until it is closed, where the layer writes it
        self._state = "new"
        self._lock = threading.Lock()
        self._idle = threading.Condition(self._lock)
        self._waiters = []       # a token of each wait that may be on _handle (list calls are atomic)
        self._last = _Stats()
        self._t0 = time.monotonic()
        self._t1 = None

    @property
    def timeout(self):
        """Seconds the iterator and get() wait for a frame (None: for ever); may be changed."""
        return self._timeout

    @timeout.setter
    def timeout(self, value):
        self._timeout = seconds(value, "stream: timeout")

    # --- running -------------------------------------------------------------

    def _start(self):
        # Ctrl-C waits until the start is done or undone; one held back until
        # then is raised to Camera.stream, which stops the stream again. The
        # stream pointer is stored where the layer writes it, so a Ctrl-C
        # right after the open still finds it to close.
        with deferred(), self._camera._busy:
            try:
                # The camera may have been closed since the stream was made.
                self._owner = self._camera._layer_checked("stream")
                self._state = "open"
                errors.check_layer(layer.kxc_stream_open(self._owner, ctypes.byref(self._config),
                                                         ctypes.byref(self._opened)), "stream: kxc_stream_open")
                self._state = "running"
                errors.check_layer(layer.kxc_stream_start(self._opened.value),
                                   "stream: kxc_stream_start(%d buffers of %d bytes)" % (self.buffers,
                                                                                       self.frame_bytes))
                self._handle = self._opened.value
            except BaseException:
                self._stop_quietly()
                raise
        self._t0 = time.monotonic()

    @property
    def running(self):
        return self._state in ("open", "running")

    def _stop(self):
        """Stops acquisition and closes the layer's stream; returns its status."""
        # Ctrl-C waits until the stream is closed and the camera knows it.
        with deferred():
            with self._lock:
                if self._state in ("new", "stopped"):
                    return 0
                self._state = "stopped"
                self._handle = None  # no wait begins on it from here
            opened = self._opened.value
            rc = 0
            try:
                if opened is not None:
                    # Wakes every wait in progress (the stream answers them
                    # STOPPED once stopped), and none can begin any more: the
                    # stream's memory may go once the last has returned.
                    rc = layer.kxc_stream_stop(opened)
                    with self._idle:
                        while self._waiters:
                            self._idle.wait(1.0)
                    self._keep_stats(opened)
            finally:
                self._opened.value = None
                self._t1 = time.monotonic()
                self._camera._stream_ended(self)
                if opened is not None:
                    rc_close = layer.kxc_stream_close(opened)
                    rc = rc or rc_close
            return rc

    def _keep_stats(self, opened):
        layer.kxc_stream_stats_get(opened, ctypes.byref(self._last))

    def _stop_quietly(self):
        try:
            self._stop()
        except Exception:
            pass

    def stop(self):
        """Stops the stream; the loop over it ends. Safe from any thread, and more than once.

        A camera that is gone (unplugged) stops without complaint; another
        refusal raises KXError. Frames held stay valid until released."""
        rc = self._stop()
        if rc not in (0, _HW_IO_ERROR):
            errors.check_layer(rc, "stream: kxc_stream_close")

    # --- consuming -----------------------------------------------------------

    def _claim(self, out):
        """The Frame of the address a wait left in out; no Ctrl-C can fall between the two stores."""
        frame = _new(Frame)
        frame._pixels = frame._info = frame._array = None
        frame._address = out.value
        out.value = None
        return frame

    @staticmethod
    def _drop_unclaimed(out):
        # A Ctrl-C between a wait's return and the claim: the frame goes back.
        address = out.value
        out.value = None
        if address:
            _release(address)

    def _waited(self, token):
        """A wait of token has returned: the stream may be closed once none is left."""
        waiters = self._waiters
        try:
            waiters.remove(token)
        except ValueError:
            pass
        if not waiters and self._handle is None:
            self._notify_idle()

    def _notify_idle(self):
        with self._idle:
            self._idle.notify_all()

    def get(self, timeout=_DEFAULT):
        """The next Frame, or None once the stream has stopped.

        Waits at most timeout seconds (default: the stream's; None waits for
        ever) and raises HwIoTimeoutError when no frame came. A failed frame
        is handed out with its status; when the camera no longer answers after
        one (it was unplugged), the stream stops and HwIoError is raised.
        Several threads may wait at once."""
        wait = self.timeout if timeout is _DEFAULT else seconds(timeout, "stream: get: timeout")
        deadline = None if wait is None else time.monotonic() + wait
        out = ctypes.c_void_p()
        token = object()
        try:
            while True:
                slice_ms = _SLICE_MS
                if deadline is not None:
                    slice_ms = min(_SLICE_MS, max(0, int((deadline - time.monotonic()) * 1000) + 1))
                # Counted before the stream is looked at, so that a stop that
                # comes in between waits for this wait (see _stop).
                self._waiters.append(token)
                handle = self._handle
                if handle is None:
                    return None
                rc = layer.kxc_stream_wait(handle, slice_ms, None, ctypes.byref(out))
                self._waited(token)
                if rc == 0:
                    frame = self._claim(out)
                    if _i32_at(frame._address + _STATUS_OFFSET).value != 0:
                        self._failed_frame(frame)
                    return frame
                if rc == _KXC_STOPPED:
                    return None
                if rc != _KXC_TIMEOUT:
                    errors.check_layer(rc, "stream: kxc_stream_wait")
                if deadline is not None and time.monotonic() >= deadline:
                    raise self._timed_out(wait)
        finally:
            self._waited(token)
            self._drop_unclaimed(out)

    def _timed_out(self, wait):
        return errors.error(errors.STATUS["STATUS_HW_IO_TIMEOUT"], "stream: no frame within %g s" % wait)

    def _failed_frame(self, frame):
        if frame.status == _HW_IO_ERROR and self._camera._lost():
            self._stop_quietly()
            raise errors.error(frame.status, "stream: frame %d failed and the camera no longer answers" %
                               frame.delivered_before)

    def __iter__(self):
        # get() with its steps inline: a loop that only counts frames costs
        # little more than the layer's wait. A generator runs in one thread at
        # a time, so its frame cell is its own.
        out = ctypes.c_void_p()
        out_ref = ctypes.byref(out)
        waiters = self._waiters
        wait = layer.kxc_stream_wait
        monotonic = time.monotonic
        frame_status = _i32_at
        token = object()
        try:
            while True:
                # The first slice is tried at once; the deadline is only
                # reckoned once a slice has passed without a frame.
                timeout = self.timeout
                slice_ms = _SLICE_MS if timeout is None else min(_SLICE_MS, int(timeout * 1000) + 1)
                deadline = None
                while True:
                    waiters.append(token)
                    handle = self._handle
                    if handle is None:
                        return
                    rc = wait(handle, slice_ms, None, out_ref)
                    waiters.remove(token)
                    if not waiters and self._handle is None:
                        self._notify_idle()
                    if rc == 0:
                        break
                    if rc == _KXC_STOPPED:
                        return
                    if rc != _KXC_TIMEOUT:
                        errors.check_layer(rc, "stream: kxc_stream_wait")
                    if timeout is not None:
                        now = monotonic()
                        if deadline is None:
                            deadline = now - slice_ms / 1000 + timeout
                        if now >= deadline:
                            raise self._timed_out(timeout)
                        slice_ms = min(_SLICE_MS, int((deadline - now) * 1000) + 1)
                frame = _new(Frame)
                frame._pixels = frame._info = frame._array = None
                frame._address = out.value
                out.value = None
                if frame_status(frame._address + _STATUS_OFFSET).value != 0:
                    self._failed_frame(frame)
                yield frame
                # Let go of it before the next wait: a loop that let it go
                # has that pool frame back for the layer to fill.
                frame = None
        finally:
            # The loop ended, was broken out of, or raised (KeyboardInterrupt too).
            self._waited(token)
            self._drop_unclaimed(out)
            self._stop_quietly()

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is None:
            self.stop()
        else:
            self._stop_quietly()

    @property
    def stats(self):
        token = object()
        counts = self._last
        try:
            self._waiters.append(token)
            handle = self._handle
            if handle is not None:
                counts = _Stats()
                layer.kxc_stream_stats_get(handle, ctypes.byref(counts))
        finally:
            self._waited(token)
        end = self._t1 if self._t1 is not None else time.monotonic()
        seconds = max(end - self._t0, 1e-9)
        dropped = counts.dropped + counts.skipped
        if handle is None:  # stopped: what was queued and never handed is dropped too
            dropped = counts.delivered - counts.handed
        return StreamStats(counts.delivered, counts.handed, counts.failed, dropped, counts.delivered / seconds,
                           seconds)

    def __repr__(self):
        return "<kxcamdr.Stream %dx%d %s, %d buffers, pool %d, %s>" % (
            self.width, self.height, self.pixel_format.name if self.pixel_format else "?", self.buffers,
            self.pool_size, self._state)
