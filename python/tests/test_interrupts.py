"""Ctrl-C at every point of opening, listing, closing, starting and stopping leaves nothing open
that no object owns, and is never lost.

A trace function counts the bytecodes the package runs and sends this process
SIGINT before the n-th, for every n: the handler runs as it would for a
Ctrl-C arriving there (at once, or when the package lets it). Afterwards the
camera is tidied only through what the caller got back, and must then open
(or stream) again."""

import dis
import gc
import os
import signal
import sys

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import descriptor

PACKAGE = os.path.dirname(os.path.abspath(kxcamdr.__file__)) + os.sep
SERIAL = "PY-CTRLC"


# Python runs no handler while a frame hands back its value: the next chance
# is in the caller, where the value is dropped (and finalized) if it raises.
RETURNS = {dis.opmap[name] for name in ("RETURN_VALUE", "RETURN_CONST") if name in dis.opmap}


class SigintAt:
    """Sends SIGINT before the package's n-th bytecode once tracing starts."""

    def __init__(self, n):
        self.n = n
        self.count = 0
        self.sent = False

    def __call__(self, frame, event, arg):  # a new frame: traced when it is the package's
        if not frame.f_code.co_filename.startswith(PACKAGE):
            return None
        frame.f_trace_lines = False
        frame.f_trace_opcodes = True
        return self.opcode

    def opcode(self, frame, event, arg):
        if event == "opcode" and frame.f_code.co_code[frame.f_lasti] not in RETURNS:
            if self.count == self.n:
                self.sent = True
                self.where = "%s:%s %s" % (os.path.basename(frame.f_code.co_filename), frame.f_lineno,
                                           frame.f_code.co_name + "@%d" % frame.f_lasti)
                signal.raise_signal(signal.SIGINT)  # raises here unless held back
            self.count += 1
        return self.opcode


def interrupted_at(n, action, got):
    """Runs action(got) with SIGINT sent at bytecode n; answers (sent, the KeyboardInterrupt or None)."""
    tracer = SigintAt(n)
    previous = sys.gettrace()
    caught = None
    # A finalizer that the collector runs midway would take the Ctrl-C, which
    # Python drops there; objects that go at once still finalize in place.
    gc.collect()
    gc.disable()
    sys.settrace(tracer)
    try:
        action(got)
    except KeyboardInterrupt as e:
        caught = e
    finally:
        sys.settrace(previous)
        gc.enable()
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


def close_streaming(cam):
    def action(got):
        cam.close()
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
    """Interrupts action at each of its bytecodes in turn; check(got, caught) after each."""
    n = 0
    while n < limit:
        got = []
        tracer, caught = interrupted_at(n, action, got)
        if not tracer.sent:
            assert caught is None
            tidy(got)
            return n
        # The interrupt is raised, not swallowed, wherever it came.
        assert caught is not None, "the Ctrl-C sent at bytecode %d (%s) was lost" % (n, tracer.where)
        check(got, caught, "%d (%s)" % (n, tracer.where))
        del caught
        tidy(got)
        n += 1
    pytest.fail("more than %d bytecodes" % limit)


@pytest.mark.parametrize("where", [{"serial": SERIAL}, {"position": 1}], ids=["by-serial", "by-position"])
def test_ctrl_c_anywhere_in_open_and_close_leaves_no_camera_open(no_cameras, ctrl_c_raises, where):
    simcam = sim.plug("mono", descriptor(SERIAL))

    def check(got, caught, n):
        # A Camera the caller never got cannot be closed by the caller: open()
        # has closed it already, while its frames (in the traceback) live on.
        if not got:
            assert not simcam.is_open, "open() interrupted at bytecode %s left the camera open" % n
        tidy(got)
        assert not simcam.is_open, "close() interrupted at bytecode %s left the camera open" % n
        kxcamdr.open(**where).close()

    points = every_point(open_close(**where), check)
    assert points > 50


def test_ctrl_c_anywhere_in_cameras_leaves_no_camera_open(no_cameras, ctrl_c_raises):
    simcam = sim.plug("mono", descriptor(SERIAL))

    def check(got, caught, n):
        assert not simcam.is_open, "cameras() interrupted at bytecode %s left the camera open" % n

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
            assert not cam.streaming, "stream() interrupted at bytecode %s left it streaming" % n
        tidy(got)
        assert not cam.streaming and not any(s.running for s in got)
        with cam.stream(buffers=2, timeout=5) as again:  # the driver has no channel left open
            assert again.get().ok

    every_point(start_stop(cam), check)


def test_ctrl_c_anywhere_in_closing_a_streaming_camera_closes_it(no_cameras, ctrl_c_raises):
    simcam = sim.plug("mono", descriptor(SERIAL))
    simcam.set_frame_rate(2000)
    cams = []

    def action(got):
        cams[-1].close()

    def fresh():
        cam = kxcamdr.open(serial=SERIAL)
        cam.stream(buffers=2, timeout=5)
        cams.append(cam)

    def check(got, caught, n):
        cams[-1].close()  # the caller closes again
        assert not simcam.is_open, "close() interrupted at bytecode %s left the camera open" % n
        fresh()

    fresh()
    every_point(action, check)
    cams[-1].close()
