"""Ctrl-C at every point of opening, listing, closing, starting and stopping leaves nothing open
that no object owns, and is never lost.

A trace function follows the bytecodes the package runs and sends this process
SIGINT at the n-th point where Python would run the handler of a Ctrl-C that
arrived (as it does for the point's own handler, at once, unless the package
holds it back), for every n in turn. Afterwards the caller tidies only
through what it got back, and the camera must then open (or stream) again.
Last, real SIGINTs from another thread land at random in open, stream and
close loops, as a user's Ctrl-C does."""

import dis
import gc
import os
import random
import signal
import sys
import threading
import time

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import descriptor

PACKAGE = os.path.dirname(os.path.abspath(kxcamdr.__file__)) + os.sep
SERIAL = "PY-CTRLC"

# The points where the interpreter runs pending signal handlers: a function's
# start, right after a call returns (a Ctrl-C during a driver call lands
# there), and a loop's jump back. Nowhere else, so a KeyboardInterrupt never
# comes between a call's return and the store of its value.
_CALLS = {"CALL", "CALL_FUNCTION_EX", "CALL_KW"}
_points = {}


def handler_points(code):
    points = _points.get(code)
    if points is None:
        instructions = list(dis.get_instructions(code))
        points = {i.offset for i in instructions if i.opname == "RESUME"}
        for before, after in zip(instructions, instructions[1:]):
            if before.opname in _CALLS:
                points.add(after.offset)
        points |= {i.argval for i in instructions if i.opname.startswith("JUMP_BACKWARD")
                   and i.opname != "JUMP_BACKWARD_NO_INTERRUPT"}
        _points[code] = points
    return points


class SigintAt:
    """Sends SIGINT at the package's n-th handler point once tracing starts."""

    def __init__(self, n):
        self.n = n
        self.count = 0
        self.sent = False
        self.where = None

    def __call__(self, frame, event, arg):  # a new frame: traced when it is the package's
        # Python drops whatever a finalizer raises, a KeyboardInterrupt too:
        # that is the interpreter's way, not the package's.
        if not frame.f_code.co_filename.startswith(PACKAGE) or frame.f_code.co_name == "__del__":
            return None
        frame.f_trace_lines = False
        frame.f_trace_opcodes = True
        return self.opcode

    def opcode(self, frame, event, arg):
        if event == "opcode" and frame.f_lasti in handler_points(frame.f_code):
            if self.count == self.n:
                self.sent = True
                self.where = "%s:%s %s" % (os.path.basename(frame.f_code.co_filename), frame.f_lineno,
                                           frame.f_code.co_name)
                signal.raise_signal(signal.SIGINT)  # raises here unless held back
            self.count += 1
        return self.opcode


def interrupted_at(n, action, got):
    """Runs action(got) with SIGINT sent at point n; answers the tracer and the KeyboardInterrupt (or None)."""
    tracer = SigintAt(n)
    previous = sys.gettrace()
    caught = None
    sys.settrace(tracer)
    try:
        action(got)
    except KeyboardInterrupt as e:
        caught = e
    finally:
        sys.settrace(previous)
    return tracer, caught


# What is interrupted: action(got) appends each object it hands to the caller
# to got; tidy(got) is what the caller then does with them.
def open_close(**where):
    def action(got):
        cam = kxcamdr.open(**where)
        got.append(cam)
        cam.close()
    return action


def start_stop(cam):
    def action(got):
        stream = cam.stream(buffers=2, timeout=5)
        got.append(stream)
        stream.stop()
    return action


def tidy(got):
    for thing in got:
        if isinstance(thing, kxcamdr.Camera):
            thing.close()
        else:
            thing.stop()


@pytest.fixture
def ctrl_c_raises():
    """SIGINT raises KeyboardInterrupt, as in a plain script."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def every_point(action, check, limit=20000):
    """Interrupts action at each of its points in turn; check(got, caught, where) after each."""
    # A finalizer that the collector ran midway would take the Ctrl-C, which
    # Python drops there; objects that go at once still finalize in place.
    gc.collect()
    gc.disable()
    try:
        return _every_point(action, check, limit)
    finally:
        gc.enable()


def _every_point(action, check, limit):
    n = 0
    while n < limit:
        got = []
        tracer, caught = interrupted_at(n, action, got)
        if not tracer.sent:
            assert caught is None
            tidy(got)
            return n
        # The interrupt is raised, not swallowed, wherever it came.
        assert caught is not None, "the Ctrl-C sent at point %d (%s) was lost" % (n, tracer.where)
        check(got, caught, "%d (%s)" % (n, tracer.where))
        del caught
        tidy(got)
        n += 1
    pytest.fail("more than %d points" % limit)


@pytest.mark.parametrize("where", [{"serial": SERIAL}, {"position": 1}], ids=["by-serial", "by-position"])
def test_ctrl_c_anywhere_in_open_and_close_leaves_no_camera_open(no_cameras, ctrl_c_raises, where):
    simcam = sim.plug("mono", descriptor(SERIAL))

    def check(got, caught, n):
        # A Camera the caller never got cannot be closed by the caller: open()
        # has closed it already, while its frames (in the traceback) live on.
        if not got:
            assert not simcam.is_open, "open() interrupted at point %s left the camera open" % n
        tidy(got)
        assert not simcam.is_open, "close() interrupted at point %s left the camera open" % n
        kxcamdr.open(**where).close()

    assert every_point(open_close(**where), check) > 10  # the tracer does follow the package


def test_ctrl_c_anywhere_in_cameras_leaves_no_camera_open(no_cameras, ctrl_c_raises):
    simcam = sim.plug("mono", descriptor(SERIAL))

    def check(got, caught, n):
        assert not simcam.is_open, "cameras() interrupted at point %s left the camera open" % n

    every_point(lambda got: kxcamdr.cameras(), check)
    assert kxcamdr.cameras()[0].serial == SERIAL


@pytest.fixture
def streaming_camera(no_cameras):
    simcam = sim.plug("mono", descriptor(SERIAL))
    simcam.set_frame_rate(2000)
    cam = kxcamdr.open(serial=SERIAL)
    cam.window = (0, 0, 64, 8)
    yield cam, simcam
    cam.close()


def test_ctrl_c_anywhere_in_a_stream_start_and_stop_leaves_no_channel_open(streaming_camera, ctrl_c_raises):
    cam, _ = streaming_camera

    def check(got, caught, n):
        # A Stream the caller never got is stopped already; one it got stops on stop().
        if not got:
            assert not cam.streaming, "stream() interrupted at point %s left it streaming" % n
        tidy(got)
        assert not cam.streaming and not any(s.running for s in got)
        try:
            with cam.stream(buffers=2, timeout=5) as again:  # the driver has no channel left open
                assert again.get().ok
        except kxcamdr.KXError as e:
            pytest.fail("after an interrupt at point %s the camera streams no more: %s" % (n, e))

    every_point(start_stop(cam), check)


def test_ctrl_c_anywhere_in_a_snapshot_leaves_no_channel_open(streaming_camera, ctrl_c_raises):
    cam, _ = streaming_camera
    cam.trigger = "software"

    def check(got, caught, n):
        assert not cam.streaming, "snap() interrupted at point %s left it streaming" % n
        try:
            assert cam.snap(timeout=5).ok
        except kxcamdr.KXError as e:
            pytest.fail("after an interrupt at point %s the camera snaps no more: %s" % (n, e))

    every_point(lambda got: cam.snap(timeout=5), check)


def test_ctrl_c_anywhere_in_taking_a_frame_gives_no_pool_frame_away(streaming_camera, ctrl_c_raises):
    # The layer hands a frame out as the wait returns; a Ctrl-C before its
    # Frame holds it must give it back, or the pool is one frame short for good.
    cam, _ = streaming_camera
    stream = cam.stream(buffers=2, pool=2, timeout=5)

    def check(got, caught, n):
        # What the interrupted call held lives on in the traceback's frames
        # (a Frame that took the frame over already, which goes back with them).
        caught.__traceback__ = None
        try:
            both = [stream.get(), stream.get()]  # the whole pool, held at once
        except kxcamdr.KXError as e:
            pytest.fail("after an interrupt at point %s a pool frame was lost: %s" % (n, e))
        assert all(f.ok for f in both)

    try:
        assert every_point(lambda got: stream.get(), check, limit=2000) > 3
    finally:
        stream.stop()


def test_ctrl_c_anywhere_in_closing_a_streaming_camera_closes_it(no_cameras, ctrl_c_raises):
    simcam = sim.plug("mono", descriptor(SERIAL))
    simcam.set_frame_rate(2000)
    cams = []

    def action(got):
        cams[-1].close()

    def fresh():
        cam = kxcamdr.open(serial=SERIAL)
        cam.window = (0, 0, 64, 8)
        cam.stream(buffers=2, timeout=5)
        cams.append(cam)

    def check(got, caught, n):
        cams[-1].close()  # the caller closes again
        assert not simcam.is_open, "close() interrupted at point %s left the camera open" % n
        fresh()

    fresh()
    every_point(action, check)
    cams[-1].close()


def test_ctrl_c_at_random_in_open_stream_close_loops_leaves_nothing_open(no_cameras, ctrl_c_raises):
    simcam = sim.plug("mono", descriptor(SERIAL))
    simcam.set_frame_rate(2000)
    shots = 300
    rng = random.Random(20270102)
    ready = threading.Event()
    main = threading.main_thread().ident

    def shoot():  # one SIGINT each time the loop is running again, at a random moment of it
        for _ in range(shots):
            if not ready.wait(10):
                return
            ready.clear()
            time.sleep(rng.uniform(0, 0.002))
            signal.pthread_kill(main, signal.SIGINT)

    shooter = threading.Thread(target=shoot, daemon=True)
    shooter.start()
    # Nothing is dropped while a SIGINT may come: Python drops a Ctrl-C that
    # lands in a finalizer, and this loop would then wait for it in vain.
    kept = []
    gc.disable()
    try:
        for shot in range(shots):
            deadline = time.monotonic() + 10
            got = []
            try:
                ready.set()
                while time.monotonic() < deadline:
                    got = []
                    kept.append(got)
                    cam = kxcamdr.open(serial=SERIAL)
                    got.append(cam)
                    cam.window = (0, 0, 64, 8)
                    got.append(cam.stream(buffers=2, timeout=5))
                    got[-1].stop()
                    cam.close()
                pytest.fail("no SIGINT came")
            except KeyboardInterrupt:
                pass
            tidy(reversed(got))
            assert not simcam.is_open, "Ctrl-C %d left the camera open" % (shot + 1)
            del kept[:]
    finally:
        gc.enable()
    shooter.join(10)
