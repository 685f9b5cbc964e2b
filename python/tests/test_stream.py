"""Streams: ring order, the hold rule under a slow consumer, stopping from anywhere, unplugging.

Every wait is bounded (the stream's timeout, thread joins with a timeout), so
a hang fails the test instead of stalling the suite."""

import os
import selectors
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import kxcamdr
from kxcamdr import sim

HERE = os.path.dirname(os.path.abspath(__file__))


def intact(frame, simcam):
    """The frame holds exactly the ramp frame its sequence number names."""
    return bytes(frame.data) == simcam.render_frame(sim.frame_sequence(frame.data))


def settled_count(simcam):
    """The simulator's count of delivered frames once it stops changing.

    The simulator counts a frame once the driver's callback for it returned,
    so the last frame before a stop may be counted just after the stop. A
    stream that went on delivering would never settle (frames every
    millisecond) and the count would run away from the stop's."""
    deadline = time.monotonic() + 10
    count = simcam.frames_delivered
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = simcam.frames_delivered
        if now == count:
            break
        count = now
    return count


def test_frames_come_in_ring_order_with_counts_and_timestamps(mono):
    cam, simcam = mono
    cam.trigger = "software"  # one frame per trigger: none can be skipped, whatever the machine's load
    frames = []
    with cam.stream(buffers=3, pool=8, timeout=5) as stream:
        for _ in range(7):
            cam.trigger_shot()
            frames.append(stream.get())
    assert [f.buffer_index for f in frames] == [0, 1, 2, 0, 1, 2, 0]
    assert [f.delivered_before for f in frames] == list(range(7))
    first = sim.frame_sequence(frames[0].data)
    assert [sim.frame_sequence(f.data) - first for f in frames] == list(range(7))
    assert all(intact(f, simcam) for f in frames)
    stamps = [f.timestamp for f in frames]
    assert stamps == sorted(stamps) and stamps[-1] - stamps[0] < 5
    assert not cam.streaming and not stream.running
    stats = stream.stats
    assert stats.delivered == stats.handed + stats.dropped and stats.failed == 0 and stats.fps > 0


def test_held_frames_never_change_under_a_slow_consumer(mono):
    cam, simcam = mono
    simcam.set_frame_rate(2000)
    with cam.stream(buffers=4, pool=4, timeout=5) as stream:
        held = [stream.get() for _ in range(3)]
        kept_array = np.asarray(stream.get())  # the Frame itself is gone, its array stays
        expected = [bytes(f.data) for f in held] + [kept_array.tobytes()]
        # Hundreds of frames go through the driver's ring meanwhile, counted
        # as dropped, not lost: every slot is held. However slow the machine,
        # the wait ends once they have.
        deadline = time.monotonic() + 30
        while stream.stats.dropped <= 100 and time.monotonic() < deadline:
            time.sleep(0.01)
        assert [bytes(f.data) for f in held] + [kept_array.tobytes()] == expected
        assert all(intact(f, simcam) for f in held)
        assert stream.stats.dropped > 100
        for f in held:
            f.release()
        del f
        for _ in range(20):  # three slots are free again, one is still the array's
            assert intact(stream.get(), simcam)
        assert kept_array.tobytes() == expected[3]
    stats = stream.stats
    assert stats.delivered == stats.handed + stats.dropped
    assert stats.handed == 24


def test_a_loop_that_lets_each_frame_go_holds_none_while_it_waits(mono):
    # With a pool of one, a frame kept anywhere during the wait for the next
    # (by the iterator itself, say) leaves the layer no frame to fill: every
    # delivery would be dropped and the wait would time out.
    cam, simcam = mono
    simcam.set_frame_rate(1000)
    count = 0
    with cam.stream(buffers=2, pool=1, timeout=5) as stream:
        for frame in stream:
            assert intact(frame, simcam)
            del frame
            count += 1
            if count == 10:
                break
    assert count == 10 and stream.stats.handed == 10


@pytest.mark.parametrize("how", ["stop", "close"])
def test_stop_or_close_from_inside_the_loop(mono, how):
    cam, simcam = mono
    stream = cam.stream(timeout=5)
    seen = seen_at_stop = 0
    kept = None
    for frame in stream:
        seen += 1
        if frame.delivered_before >= 3:
            kept = frame
            (stream.stop if how == "stop" else cam.close)()
            seen_at_stop = seen
    assert seen == seen_at_stop > 0 and not cam.streaming  # not one frame after it
    assert cam.is_open == (how == "stop")
    delivered = simcam.frames_delivered
    assert settled_count(simcam) <= delivered + 1  # no frame reaches the channel after it returned
    assert intact(kept, simcam)  # a frame held past the end of its stream (and camera) stays as it was
    assert stream.get() is None


@pytest.mark.parametrize("how", ["stop", "close"])
def test_stop_or_close_from_another_thread(mono, how):
    cam, simcam = mono
    stream = cam.stream(timeout=5)
    ended = threading.Event()
    first = threading.Event()
    returned = {}

    def stopper():
        first.wait(30)  # a frame came (or the loop timed out): stop at any moment after it
        (stream.stop if how == "stop" else cam.close)()
        returned["delivered"] = simcam.frames_delivered
        ended.set()

    thread = threading.Thread(target=stopper)
    thread.start()
    count = 0
    for _ in stream:
        count += 1
        first.set()
    thread.join(10)
    assert not thread.is_alive() and ended.is_set()
    assert count > 0 and not cam.streaming
    assert settled_count(simcam) <= returned["delivered"] + 1  # no callback after it returned
    assert cam.is_open == (how == "stop")


def loop_that_raises(stream):
    for _ in stream:
        raise RuntimeError("in the loop body")


def test_break_and_raise_stop_the_stream_without_a_with(mono):
    cam, _ = mono
    for _ in cam.stream(timeout=5):
        break
    assert not cam.streaming
    with pytest.raises(RuntimeError):
        loop_that_raises(cam.stream(timeout=5))
    assert not cam.streaming
    assert cam.snap().ok  # the channel is free again


def test_failed_frames_carry_their_status(mono):
    cam, simcam = mono
    simcam.fail_every(3, kxcamdr.STATUS["STATUS_HW_IO_TIMEOUT"])
    cam.trigger = "software"
    frames = []
    with cam.stream(timeout=5) as stream:
        for _ in range(9):
            cam.trigger_shot()
            frames.append(stream.get())
    statuses = [f.status for f in frames]
    assert statuses.count(-8) == 3 and statuses.count(0) == 6
    failed = next(f for f in frames if not f.ok)
    with pytest.raises(ValueError, match="status -8"):
        np.asarray(failed)
    assert failed._repr_png_() is None  # a notebook shows its repr, not a traceback
    assert stream.stats.failed >= 3


def test_no_frame_within_the_timeout(mono):
    cam, _ = mono
    cam.trigger = "software"
    with cam.stream(timeout=0.2) as stream:
        with pytest.raises(kxcamdr.HwIoTimeoutError, match="no frame within 0.2 s"):
            stream.get()
        cam.trigger_shot()
        assert stream.get(timeout=5).ok


def test_unplug_during_a_stream_raises(mono):
    cam, simcam = mono
    threading.Timer(0.2, simcam.unplug).start()
    start = time.monotonic()
    with pytest.raises(kxcamdr.HwIoError, match="no longer answers"):
        for _ in cam.stream(timeout=60):
            pass
    assert time.monotonic() - start < 30  # not the stream's timeout, however loaded the machine
    assert not cam.streaming
    cam.close()


def test_unplug_during_a_snapshot_raises(mono):
    cam, simcam = mono
    cam.trigger = "external"  # the snapshot waits for a pulse that never comes
    threading.Timer(0.2, simcam.unplug).start()
    with pytest.raises(kxcamdr.HwIoError, match="snap: frame 1 of 1"):
        cam.snap(timeout=10)
    with pytest.raises(kxcamdr.HwIoError):
        cam.aec1
    cam.close()


@pytest.mark.parametrize("mode", ["frames", "idle"])
def test_keyboard_interrupt_during_a_stream_ends_cleanly(mode):
    # idle: the loop waits on the layer for a frame that never comes; the
    # wait's short slices let Python raise the interrupt at once.
    child = subprocess.Popen([sys.executable, os.path.join(HERE, "interrupted_stream.py")] +
                             (["idle"] if mode == "idle" else []),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        # Bounded: a child that hangs before it streams fails the test.
        ready = selectors.DefaultSelector()
        ready.register(child.stdout, selectors.EVENT_READ)
        assert ready.select(60), "the child never started streaming"
        assert child.stdout.readline().strip() == "streaming"
        time.sleep(0.2)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err
    assert "interrupted; stream stopped, no callback after close" in out
    raised = float(out.split("at ")[-1])
    assert raised - sent < 15  # the interrupt, not the stream's 30 s timeout, however loaded the machine


def _interrupt_after(monkeypatch, call):
    """Makes the layer's call raise KeyboardInterrupt once it has returned, as
    a Ctrl-C pressed during a foreign call is raised."""
    real = getattr(kxcamdr._library.layer, call)

    def interrupted(*args):
        real(*args)
        raise KeyboardInterrupt

    monkeypatch.setattr(kxcamdr._library.layer, call, interrupted)


@pytest.mark.parametrize("call", ["kxc_stream_stop", "kxc_stream_close"])
def test_keyboard_interrupt_landing_inside_stop_still_ends_the_stream(mono, monkeypatch, call):
    cam, _ = mono
    stream = cam.stream(timeout=5)
    assert stream.get().ok
    _interrupt_after(monkeypatch, call)
    with pytest.raises(KeyboardInterrupt):
        stream.stop()
    monkeypatch.undo()
    assert not cam.streaming and not stream.running
    delivered = stream.stats.delivered
    time.sleep(0.05)
    assert stream.stats.delivered == delivered  # the channel is closed: no callback runs
    assert stream.get(timeout=1) is None
    with cam.stream(timeout=5) as again:  # and the camera streams again
        assert again.get().ok


@pytest.mark.parametrize("call", ["kxc_stream_stop", "kxc_stream_close"])
def test_keyboard_interrupt_landing_inside_close_still_closes_the_camera(mono, monkeypatch, call):
    cam, simcam = mono
    stream = cam.stream(timeout=5)
    assert stream.get().ok
    _interrupt_after(monkeypatch, call)
    with pytest.raises(KeyboardInterrupt):
        cam.close()
    monkeypatch.undo()
    assert not cam.is_open and not stream.running and not simcam.is_open
    with kxcamdr.open(serial="PY-MONO") as again:  # the camera is free for the next user
        assert again.snap(timeout=5).ok


def test_a_frame_longer_than_the_window_is_a_failed_frame_and_the_ring_stays_whole(mono):
    cam, simcam = mono  # 64 x 8 Mono8: 512-byte frames
    simcam.set_replay_frame(b"")
    cam.trigger = "software"  # no frames of its own: only those handed over
    with cam.stream(buffers=8, timeout=5) as stream:  # three frames stay within half a ring
        simcam.deliver_frame(bytes([7] * 512))
        simcam.deliver_frame(bytes([8] * 513))  # one byte too many for the ring's buffers
        simcam.deliver_frame(bytes([9] * 512))
        frames = [stream.get() for _ in range(3)]
    assert [f.status for f in frames] == [0, kxcamdr.STATUS["STATUS_INTERNAL_ERROR"], 0]
    assert bytes(frames[0].data) == bytes([7] * 512) and bytes(frames[2].data) == bytes([9] * 512)
    with pytest.raises(ValueError, match="carries no pixels"):
        np.asarray(frames[1])


@pytest.mark.parametrize("call", ["kxc_stream_open", "kxc_stream_start"])
@pytest.mark.parametrize("how", ["stream", "snap"])
def test_keyboard_interrupt_landing_inside_the_start_leaves_no_acquisition_behind(mono, monkeypatch, call, how):
    cam, _ = mono
    _interrupt_after(monkeypatch, call)
    with pytest.raises(KeyboardInterrupt):
        cam.stream(timeout=5) if how == "stream" else cam.snap(timeout=5)
    monkeypatch.undo()
    assert not cam.streaming
    # Nothing of the stream the user never got runs on: the camera starts anew.
    assert cam.snap(timeout=5).ok
    with cam.stream(timeout=5) as stream:
        assert stream.get().ok
