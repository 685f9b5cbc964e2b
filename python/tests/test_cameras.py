"""Enumeration and opening against both built-in models."""

import threading

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import descriptor


def test_cameras_lists_both_models_with_serials(no_cameras):
    sim.plug("mono", descriptor("SER-M"))
    sim.plug("color", descriptor("SER-C", 1))
    found = kxcamdr.cameras()
    assert [(c.position, c.type, c.serial, c.is_open) for c in found] == [
        (1, 74, "SER-M", False), (2, 74, "SER-C", False)]
    with kxcamdr.open(position=2) as cam:
        assert cam.serial == "SER-C" and cam.position == 2 and cam.is_open
        assert [c.is_open for c in kxcamdr.cameras()] == [False, True]
        assert kxcamdr.cameras()[1].serial == "SER-C"
    assert not cam.is_open
    assert [c.is_open for c in kxcamdr.cameras()] == [False, False]


@pytest.mark.parametrize("model, serial, layout, fmt, size", [
    ("mono", "M-1", None, "Mono8", (2448, 2048)),
    ("color", "C-1", "RG", "BayerRG8", (1920, 1200)),
])
def test_open_by_serial_or_position_gives_the_model(no_cameras, model, serial, layout, fmt, size):
    sim.plug(model, descriptor(serial))
    with kxcamdr.open(serial=serial) as by_serial:
        assert by_serial.bayer_layout == layout
        assert by_serial.pixel_format == fmt
        assert tuple(by_serial.window[2:]) == size
    with kxcamdr.open() as by_position:
        assert by_position.serial == serial
        assert sim.cameras()[0].is_open
    assert not sim.cameras()[0].is_open


def test_open_takes_one_selector(no_cameras):
    with pytest.raises(ValueError):
        kxcamdr.open(position=1, serial="x")


def test_close_is_idempotent_and_context_manager_closes_on_error(no_cameras):
    sim.plug("mono", descriptor("CTX"))
    with pytest.raises(RuntimeError):
        with kxcamdr.open() as cam:
            raise RuntimeError("inside")
    assert not cam.is_open
    cam.close()
    assert not sim.cameras()[0].is_open


@pytest.mark.parametrize("call, use", [
    ("kxc_feature_get_number", lambda cam: cam.gain),
    ("kxc_feature_set_text", lambda cam: setattr(cam, "gain", 8)),
    ("kxc_feature_range", lambda cam: cam.range("exposure")),
    ("kxc_trigger", lambda cam: cam.trigger_shot()),
])
def test_a_close_from_another_thread_waits_for_a_call_in_progress(mono, monkeypatch, call, use):
    # The layer frees the camera in kxc_close: a call still on it would use freed memory.
    cam, _ = mono
    cam.trigger = "software"  # a trigger is a call the camera takes
    layer = kxcamdr._library.layer
    events = []
    inside, leave = threading.Event(), threading.Event()
    real, real_close = getattr(layer, call), layer.kxc_close

    def held_up(*args):
        events.append("call")
        inside.set()
        leave.wait(30)
        if "close" in events:  # too late: the camera is gone, do not touch it
            return kxcamdr.STATUS["STATUS_DEVICE_HANDLE_INVALID"]
        events.append("returned")
        return real(*args)

    monkeypatch.setattr(layer, call, held_up)
    monkeypatch.setattr(layer, "kxc_close", lambda camera: events.append("close") or real_close(camera))
    user = threading.Thread(target=use, args=(cam,))
    user.start()
    assert inside.wait(30)
    closer = threading.Thread(target=cam.close)
    closer.start()
    closer.join(0.2)  # time for a close that does not wait to go ahead; one that waits just waits
    leave.set()
    user.join(30)
    closer.join(30)
    assert not user.is_alive() and not closer.is_alive()
    assert events == ["call", "returned", "close"] and not cam.is_open
    with pytest.raises(kxcamdr.DeviceHandleInvalidError):
        use(cam)
