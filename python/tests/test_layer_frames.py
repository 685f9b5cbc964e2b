"""Frames over the camera layer: numpy views of the layer's pool frames, released when nothing
refers to them, never changed while held, and a delivery thread that never needs the GIL."""

import ctypes
import sys
import time

import cv2
import numpy as np
import pytest

import kxcamdr
from kxcamdr import _library, sim


def intact(data, simcam):
    return bytes(data) == simcam.render_frame(sim.frame_sequence(data))


def test_arrays_are_views_of_the_layers_frame_and_packed_formats_conversions(mono):
    cam, _ = mono
    frame = cam.snap()
    address = _library.STRUCTURES["kxc_frame"].from_address(frame._address).data
    pixels = np.asarray(frame)
    assert pixels.ctypes.data == address  # no copy
    assert not pixels.flags.writeable
    with pytest.raises(ValueError):
        pixels[0, 0] = 1
    cam.pixel_format = "Mono12"
    assert np.asarray(cam.snap()).base is not None
    cam.pixel_format = "Mono12Packed"
    packed = cam.snap()
    unpacked = np.asarray(packed)
    assert unpacked.dtype == np.uint16 and unpacked.ctypes.data != packed._address  # kxc_unpack16's own array


def pool_is_full(stream, frames=10):
    """Whether the layer drops frames for want of a free pool frame (counted, with frames arriving)."""
    before = stream.stats.dropped
    deadline = time.monotonic() + 5
    while stream.stats.dropped < before + frames and time.monotonic() < deadline:
        time.sleep(0.01)
    return stream.stats.dropped >= before + frames


def test_a_frame_goes_back_to_the_pool_when_no_object_refers_to_it(mono):
    cam, simcam = mono
    simcam.set_frame_rate(2000)
    with cam.stream(buffers=2, pool=3, timeout=5) as stream:
        frame = stream.get()
        view = np.asarray(frame)[2:4]      # a view of a view
        memory = stream.get().data         # the raw bytes alone
        held = stream.get()
        del frame
        assert pool_is_full(stream)        # the view, the memoryview and the Frame hold all three
        expected = view.tobytes(), bytes(memory)
        del held
        assert intact(stream.get().data, simcam)  # one is free again
        assert (view.tobytes(), bytes(memory)) == expected
        del view, memory
        frames = [stream.get() for _ in range(3)]  # all three are free again
        assert all(intact(f.data, simcam) for f in frames)
        for f in frames:
            f.release()
            f.release()  # released once, however often asked
        del f, frames
        assert all(intact(stream.get().data, simcam) for _ in range(10))


def test_held_frames_never_change_across_restarts_and_close(mono):
    cam, simcam = mono
    simcam.set_frame_rate(2000)
    with cam.stream(buffers=4, timeout=5) as stream:
        held = [stream.get() for _ in range(3)]
        arrays = [np.asarray(stream.get()) for _ in range(2)]
    expected = [bytes(f.data) for f in held] + [a.tobytes() for a in arrays]
    for _ in range(3):  # restarts: each stream of its own runs hundreds of frames
        with cam.stream(buffers=2, pool=2, timeout=5) as again:
            for _, frame in zip(range(50), again):
                assert intact(frame.data, simcam)
        cam.snap()
    cam.close()
    assert [bytes(f.data) for f in held] + [a.tobytes() for a in arrays] == expected
    assert all(intact(f.data, simcam) for f in held)


def holding_gil(function):
    """A second prototype of a bound layer function whose calls keep the GIL (ctypes' own release it)."""
    flags = ctypes._FUNCFLAG_PYTHONAPI
    flags |= ctypes._FUNCFLAG_STDCALL if _library.target_name() == "win32" else ctypes._FUNCFLAG_CDECL

    class Prototype(ctypes._CFuncPtr):
        _flags_ = flags
        _restype_ = function.restype
        _argtypes_ = function.argtypes

    return Prototype(ctypes.cast(function, ctypes.c_void_p).value)


def test_the_delivery_thread_never_takes_the_gil(mono):
    cam, simcam = mono
    simcam.set_frame_rate(1000)
    # A stats read that keeps the GIL: this thread never gives it up below,
    # and the switch interval is longer than the loop, so a delivery thread
    # that asked for the GIL would wait until the loop ended.
    stats_get = holding_gil(_library.layer.kxc_stream_stats_get)
    counts = _library.STRUCTURES["kxc_stream_stats"]()
    interval = sys.getswitchinterval()
    with cam.stream(buffers=4, pool=4, timeout=5) as stream:
        assert stream.get().ok
        handle = stream._handle
        sys.setswitchinterval(30)
        try:
            stats_get(handle, ctypes.byref(counts))
            first = counts.delivered
            end = time.perf_counter() + 1.0
            while time.perf_counter() < end:  # busy: no bytecode here releases the GIL
                pass
            stats_get(handle, ctypes.byref(counts))
            during = counts.delivered - first
        finally:
            sys.setswitchinterval(interval)
    # About 1000 at 1000 frames/s, counted by the layer while Python held the
    # GIL; a delivery thread that waited for the GIL would count at most 1.
    # The bound is low so a loaded two-core machine cannot fail it.
    assert during >= 10


@pytest.mark.parametrize("name, dtype", [("Mono8", np.uint8), ("Mono12", np.uint16), ("Mono12Packed", np.uint16),
                                         ("Mono16", np.uint16)])
def test_save_writes_png_of_the_formats_depth(mono, tmp_path, name, dtype):
    cam, _ = mono
    cam.pixel_format = name
    frame = cam.snap()
    path = tmp_path / "frame.png"
    frame.save(path)
    back = cv2.imread(str(path), cv2.IMREAD_UNCHANGED)
    assert back.dtype == dtype and back.shape == (8, 64)
    bits = kxcamdr.pixel_formats.by_name(name).bits
    # The top bits are the pixel's value (scaled to the full range by the layer).
    assert np.array_equal(back >> (dtype(0).itemsize * 8 - bits), np.asarray(frame) & ((1 << bits) - 1))
    assert frame._repr_png_()[:8] == b"\x89PNG\r\n\x1a\n"
    assert cv2.imdecode(np.frombuffer(frame._repr_png_(), np.uint8), cv2.IMREAD_UNCHANGED).dtype == dtype


def test_a_bayer_frame_saves_demosaiced(color, tmp_path):
    cam, _ = color
    frame = cam.snap()
    frame.save(tmp_path / "rgb.png")
    back = cv2.imread(str(tmp_path / "rgb.png"), cv2.IMREAD_UNCHANGED)
    assert back.shape == (8, 64, 3) and np.array_equal(back[:, :, ::-1], frame.to_rgb())
