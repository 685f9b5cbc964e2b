"""Stream: continuous capture as an iterator of Frames, with the package's own frame pool.

The driver writes its ring of buffers round-robin whatever the application
still holds. So the frame callback, on the driver's delivery thread, copies
each good frame out of the ring slot it just landed in (which the driver does
not touch until the callback returns) into a free slot of a pool that belongs
to this stream, and queues it. A Frame handed out refers to its pool slot; the
slot is reused only once nothing refers to it any more. When no slot is free
(the consumer holds them all, or is slower than the camera) the frame is not
copied and is counted in ``stats.dropped``: frames are dropped, never
overwritten, never silently lost.

The callback holds the GIL only for a few attribute updates: the copy is a
ctypes.memmove, during which ctypes releases the GIL, and nothing is
allocated per frame beyond a small tuple. Stopping calls KXStopSnap and
KXCloseSnap, which ctypes also calls without the GIL, so a delivery waiting
for the GIL can finish while KXCloseSnap waits for it: no deadlock, and no
callback runs once stop() has returned.
"""

import collections
import ctypes
import queue
import threading
import time

import numpy as np

from . import errors
from ._interrupts import deferred
from ._library import STRUCTURES, SnapCallback, driver, holding_gil
from .frame import Frame

_BUFFER_INDEX_OFFSET = STRUCTURES["SnapInfo"].bufferIndex.offset
_QueryRequest = STRUCTURES["QueryRequest"]
_COMMAND_QUERY = 0x100
_QUERY_STATUS = 14       # sub-command: a status of the device
_SELECTOR_LAST_FRAME = 2  # selector: the status of the most recent frame
_ALIGN = 4096             # slots start on page boundaries, as USB transfer buffers do
_STOP = object()
_DEFAULT = object()

StreamStats = collections.namedtuple("StreamStats", "delivered handed failed dropped fps seconds")
StreamStats.__doc__ = """Counts of a stream.

delivered: frames the driver delivered (good and failed); handed: frames the
iterator handed out; failed: delivered frames with a nonzero status; dropped:
delivered frames never handed out, because no pool slot was free for them
(a slow consumer) or because they were still queued when the stream stopped.
Once stopped, delivered == handed + dropped. fps: delivered frames per
second since the start; seconds: time since the start (until the stop)."""


# A delivery thread that has delivered _KEEP_AFTER frames keeps its Python
# thread state between frames. Without it every callback on a thread that
# Python did not start creates and destroys one, which costs ten times the
# rest of the callback. The state of a kept thread that ends stays allocated
# (about 5 KB) until the interpreter exits, so short runs (snapshots) do not
# keep it. threading.local lives in that thread state: it says whether it was
# kept.
_KEEP_AFTER = 64
_delivery_thread = threading.local()
ctypes.pythonapi.PyGILState_Ensure.restype = ctypes.c_int


def _keep_thread_state():
    ctypes.pythonapi.PyGILState_Ensure()  # one more hold, never released: the state stays
    _delivery_thread.kept = True


def _aligned(size):
    """Zeroed memory on a page boundary, every page touched now rather than by the first frames."""
    block = np.empty(size + _ALIGN, np.uint8)
    block.fill(0)
    offset = (-block.ctypes.data) % _ALIGN
    return block[offset:offset + size]


class Stream:
    """Frames of a running acquisition. Made by Camera.stream(); see there."""

    def __init__(self, camera, buffers=8, pool=None, timeout=10.0):
        buffers = int(buffers)
        pool = buffers if pool is None else int(pool)
        # A frame is copied out of the ring while the driver fills the next
        # buffer, so the ring needs two at least (see _take).
        if buffers < 2 or pool < 1:
            raise ValueError("stream: buffers must be at least 2 and pool at least 1")
        self._camera = camera
        self._handle = camera._handle_checked("stream")
        geometry = camera._geometry()
        self.width, self.height, self.pixel_format, frame_bytes = geometry
        self.frame_bytes = frame_bytes
        self.buffers = buffers
        self.pool_size = pool
        self.timeout = timeout
        stride = -(-frame_bytes // _ALIGN) * _ALIGN
        self._ring = _aligned(stride * buffers)
        ring_base = self._ring.ctypes.data
        self._ring_pointers = (ctypes.c_void_p * buffers)(*[ring_base + i * stride for i in range(buffers)])
        pool_memory = _aligned(stride * pool)
        self._pool = pool_memory
        pool_base = pool_memory.ctypes.data
        free = collections.deque(range(pool))
        self._free = free
        addressof = ctypes.addressof

        class PoolSlot(ctypes.c_uint8 * frame_bytes):
            """A frame's bytes in the pool: back to the free list when no one refers to it."""
            _pool = pool_memory

            def __del__(self):
                # From its address, not a field set after it was made: a
                # Ctrl-C between the two would keep the slot from the pool.
                free.append((addressof(self) - pool_base) // stride)

        self._slot_type = PoolSlot
        self._pool_base = pool_base
        self._ring_base = ring_base
        self._stride = stride
        self._queue = queue.SimpleQueue()
        self._stop_lock = threading.Lock()
        self._state = "new"
        self._finished = False
        self._catch_up = max(1, buffers // 2)
        self._counter = [0]  # frames the driver delivered: callbacks begun
        self._handed = 0
        self._failed = 0
        # Each count has one writer: += is no atomic step between threads.
        self._dropped = 0  # by the consumer
        self._trimmed = 0  # by the callback
        self._drained = 0  # by stop()
        self._callback_error = None
        self._t0 = time.monotonic()
        self._t1 = None
        self._callback = SnapCallback(self._make_callback(ring_base, pool_base, stride, frame_bytes, buffers))

    def _make_callback(self, ring_base, pool_base, stride, frame_bytes, buffers):
        # Everything the callback touches is bound here once, so that a frame
        # costs a few local look-ups rather than attribute searches.
        request = _QueryRequest()
        selector = ctypes.c_uint32(_SELECTOR_LAST_FRAME)
        result = ctypes.c_uint32(0)
        request.subCommand = _QUERY_STATUS
        request.selector = ctypes.pointer(selector)
        request.result = ctypes.pointer(result)
        request_size = ctypes.sizeof(request)
        size = ctypes.c_uint32(request_size)
        self._query = (request, selector, result, size)  # kept alive with the stream
        request_address = ctypes.addressof(request)
        size_pointer = ctypes.pointer(size)
        command = holding_gil(driver, "KXCommand")
        handle = self._handle
        u32_at = ctypes.c_uint32.from_address
        monotonic = time.monotonic
        put = self._queue.put
        pending = self._queue.qsize
        discard = self._queue.get_nowait
        counter = self._counter
        delivery_thread = _delivery_thread
        Empty = queue.Empty

        def on_frame(info):
            # First of all: once this count is up, the driver may write the
            # frame after the next into this frame's ring buffer (see get()).
            sequence = counter[0]
            counter[0] = sequence + 1
            try:
                if sequence >= _KEEP_AFTER and not hasattr(delivery_thread, "kept"):
                    _keep_thread_state()
                index = u32_at(info + _BUFFER_INDEX_OFFSET).value
                size.value = request_size
                rc = command(handle, _COMMAND_QUERY, request_address, size_pointer)
                status = result.value if rc == 0 else rc
                if status >= 0x80000000:
                    status -= 0x100000000
                if status != 0:
                    self._failed += 1
                # A consumer that has fallen a whole ring behind cannot take
                # the oldest queued frame any more: the driver overwrote it.
                # Counting it now keeps the queue (and stats) bounded. The
                # GIL may pass to the consumer between the look and the take,
                # and the consumer may empty the queue meanwhile.
                while pending() >= buffers:
                    try:
                        discard()
                    except Empty:
                        break
                    self._trimmed += 1
                put((sequence, index, status, monotonic()))
            except BaseException as e:  # never into the driver; raised by the consumer
                self._callback_error = e
            return 0

        return on_frame

    # --- running -------------------------------------------------------------

    def _start(self):
        # Each state is set before its call, not after: a KeyboardInterrupt
        # (Ctrl-C during a call is raised as soon as it returns) would
        # otherwise leave the channel open, or acquisition running into a
        # ring this stream no longer owns, with nothing left to undo it. An
        # undo of a call that never ran is refused by the driver, harmlessly;
        # a failed open is closed too, for the driver keeps its callback.
        # Ctrl-C waits until the start is done or undone; one held back until
        # then is raised to Camera.stream, which stops the stream again.
        with deferred():
            try:
                self._state = "open"
                errors.check(driver.KXOpenSnap(self._handle, self._callback, None), "stream: KXOpenSnap")
                self._state = "running"
                errors.check(driver.KXStartSnap(self._handle, self._ring_pointers, self.buffers),
                             "stream: KXStartSnap(%d buffers of %d bytes)" % (self.buffers, self.frame_bytes))
            except BaseException:
                self._stop_quietly()
                raise
        self._t0 = time.monotonic()

    @property
    def running(self):
        return self._state in ("open", "running")

    def _stop(self):
        """Stops acquisition and closes the channel; returns the two statuses."""
        # Ctrl-C waits until the channel is closed and the camera knows it.
        with deferred(), self._stop_lock:
            if self._state in ("new", "stopped"):
                return 0, 0
            started = self._state == "running"
            rc_stop = rc_close = 0
            # ctypes releases the GIL for both calls: a delivery that waits for
            # it can finish, and KXCloseSnap returns once none is in flight.
            # A KeyboardInterrupt (Ctrl-C during a call is raised as soon as
            # it returns) must not leave the channel open with the stream
            # marked stopped, nor the camera believing it still streams.
            try:
                self._state = "stopped"
                if started:
                    rc_stop = driver.KXStopSnap(self._handle)
            finally:
                try:
                    rc_close = driver.KXCloseSnap(self._handle)
                finally:
                    self._state = "stopped"
                    self._t1 = time.monotonic()
                    self._camera._stream_ended(self)
                    self._drain()
                    self._queue.put(_STOP)
            return rc_stop, rc_close

    def _drain(self):
        while True:
            try:
                item = self._queue.get_nowait()
            except queue.Empty:
                return
            if item is not _STOP:
                self._drained += 1

    def _stop_quietly(self):
        try:
            self._stop()
        except Exception:
            pass

    def stop(self):
        """Stops the stream; the loop over it ends. Safe from any thread, and more than once.

        No frame callback runs once it has returned. A camera that is gone
        (unplugged) stops without complaint; another refusal raises KXError."""
        rc_stop, rc_close = self._stop()
        for rc, name in ((rc_stop, "KXStopSnap"), (rc_close, "KXCloseSnap")):
            if rc not in (0, errors.STATUS["STATUS_HW_IO_ERROR"]):
                errors.check(rc, "stream: " + name)

    # --- consuming -----------------------------------------------------------

    def get(self, timeout=_DEFAULT):
        """The next Frame, or None once the stream has stopped.

        Waits at most timeout seconds (default: the stream's; None waits for
        ever) and raises HwIoTimeoutError when no frame came. A failed frame
        is handed out with its status; when the camera no longer answers after
        one (it was unplugged), the stream stops and HwIoError is raised."""
        wait = self.timeout if timeout is _DEFAULT else timeout
        deadline = None if wait is None else time.monotonic() + wait
        while True:
            if self._callback_error is not None:
                e, self._callback_error = self._callback_error, None
                self._stop_quietly()
                raise RuntimeError("stream: the frame callback failed") from e
            if self._finished:
                return None
            item = self._next_item(deadline, wait)
            if item is None:
                return None
            frame = self._take(*item)
            if frame is not None:
                self._handed += 1
                return frame

    def _next_item(self, deadline, wait):
        try:
            if self._state == "stopped":
                item = self._queue.get_nowait()
            elif deadline is None:
                item = self._queue.get()
            else:
                item = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            if self._state == "stopped":
                self._finished = True
                return None
            held = " (all %d pool slots are held by frames still referenced)" % self.pool_size \
                if not self._free else ""
            raise errors.error(errors.STATUS["STATUS_HW_IO_TIMEOUT"],
                               "stream: no frame within %g s%s" % (wait, held)) from None
        if item is _STOP:
            self._finished = True
            return None
        return item

    def _take(self, sequence, index, status, stamp):
        """The Frame of a queued delivery, copied into a pool slot; None if it was dropped.

        The copy is made here, on the consumer's thread, while the delivery
        thread goes on with the next frames: the two copies (the driver's into
        its ring, this one out of it) overlap. The driver writes frame
        sequence + buffers into this frame's ring buffer only after the
        callback of frame sequence + buffers - 1 has begun, and that callback
        first counts itself. So a copy made while the count is below
        sequence + buffers holds the frame intact; otherwise the frame was
        overrun before it could be taken and is dropped."""
        if status != 0:
            if status == errors.STATUS["STATUS_HW_IO_ERROR"] and self._camera._lost():
                self._dropped += 1
                self._stop_quietly()
                raise errors.error(status, "stream: frame %d failed and the camera no longer answers" % sequence)
            return Frame(None, status, index, sequence, stamp, self.width, self.height, self.pixel_format)
        limit = sequence + self.buffers
        counter = self._counter
        behind = counter[0] - sequence
        # A consumer more than half a ring behind, with newer frames queued,
        # skips to them: a copy of this one would likely be overrun midway,
        # work lost that the newer frames need.
        if counter[0] >= limit or index >= self.buffers or (behind > self._catch_up and self._queue.qsize()):
            self._dropped += 1
            return None
        try:
            slot = self._free.pop()  # the most recently freed slot: still in the cache
        except IndexError:
            self._dropped += 1
            return None
        address = self._pool_base + slot * self._stride
        ctypes.memmove(address, self._ring_base + index * self._stride, self.frame_bytes)  # without the GIL
        if counter[0] >= limit:
            self._free.append(slot)
            self._dropped += 1
            return None
        memory = self._slot_type.from_address(address)
        return Frame(memory, 0, index, sequence, stamp, self.width, self.height, self.pixel_format)

    def __iter__(self):
        try:
            while True:
                frame = self.get()
                if frame is None:
                    return
                yield frame
        finally:
            # The loop ended, was broken out of, or raised (KeyboardInterrupt too).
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
        end = self._t1 if self._t1 is not None else time.monotonic()
        seconds = max(end - self._t0, 1e-9)
        dropped = self._dropped + self._trimmed + self._drained
        return StreamStats(self._counter[0], self._handed, self._failed, dropped,
                           self._counter[0] / seconds, seconds)

    def __repr__(self):
        return "<kxcamdr.Stream %dx%d %s, %d buffers, pool %d, %s>" % (
            self.width, self.height, self.pixel_format.name if self.pixel_format else "?", self.buffers,
            self.pool_size, self._state)
