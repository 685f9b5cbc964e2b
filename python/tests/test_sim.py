"""kxcamdr.sim: the simulated camera's control API as tests and demos use it."""

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import descriptor


def test_plug_unplug_replug_and_enumeration(no_cameras):
    assert sim.available and sim.camera_count() == 0
    a = sim.plug("mono", descriptor("S-A"))
    b = sim.plug("color", descriptor("S-B", 1))
    assert sim.cameras() == [a, b] and kxcamdr.camera_count() == 2
    a.unplug()
    assert sim.cameras() == [b] and [c.serial for c in kxcamdr.cameras()] == ["S-B"]
    a.replug()
    assert kxcamdr.camera_count() == 2
    with pytest.raises(kxcamdr.ParameterInvalidError, match="sim.plug"):
        sim.plug("no-such-model")


def test_model_files_registers_and_faults(no_cameras):
    cams = sim.load_config({"cameras": [{"model": "mono", "descriptor": descriptor("S-CFG"),
                                         "registers": {"0x458": 20000}, "content": "ramp"}]})
    assert len(cams) == 1 and cams[0].get_register_u32(0x458) == 20000
    with pytest.raises(kxcamdr.FileInvalidError, match="cameras"):
        sim.load_config('{"cameras": [{"model": "mono", "bogus": 1}]}')
    assert "bogus" in sim.last_error()
    cam = kxcamdr.open(serial="S-CFG")
    assert cam.exposure == 20
    cams[0].set_register(0x20, b"OTHER\0")
    assert cam.read_register(0x20) == b"OTHER\0" == cams[0].get_register(0x20)
    sim.add_fault("read", -9, address=0x470, times=1)
    with pytest.raises(kxcamdr.HwAccessError):
        cam.aec1
    assert cam.aec1 == 128
    sim.clear_faults()
    cam.close()


def test_trace_records_what_reached_the_camera(no_cameras):
    simcam = sim.plug("mono", descriptor("S-TRACE"))
    with kxcamdr.open(serial="S-TRACE") as cam:
        sim.trace_clear()
        cam.gain = 200
        entries = sim.trace()
    assert {"op": "write", "camera": simcam.id, "address": "0x704", "length": 4, "status": 0,
            "data": "c8000000"} in entries


def test_frames_render_replay_and_deliver(no_cameras):
    simcam = sim.plug("mono", descriptor("S-FRAMES"))
    simcam.set_frame_content("ramp")
    with kxcamdr.open(serial="S-FRAMES") as cam:
        cam.window = (0, 0, 16, 2)
        assert simcam.frame_size == 32
        assert sim.frame_sequence(simcam.render_frame(5)) == 5
        simcam.set_replay_frame(bytes(range(32)))
        assert bytes(cam.snap().data) == bytes(range(32))
        simcam.set_replay_frame(b"")
        cam.trigger = "software"  # no frames of its own: only those handed over
        with cam.stream(timeout=5) as stream:
            simcam.deliver_frame(bytes([9] * 32))
            assert bytes(stream.get().data) == bytes([9] * 32)
        assert simcam.frames_delivered >= 2
