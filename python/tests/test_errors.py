"""KXError and its subclasses: one per status, raised with the status, its name and the operation."""

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import plug


def test_each_status_has_a_class_named_after_it_and_the_driver_names_it():
    assert len(kxcamdr.ERROR_CLASSES) == 20
    for code, name, _ in kxcamdr.STATUS_TABLE:
        assert kxcamdr.status_name(code) == name
        if code == 0:
            continue
        cls = kxcamdr.ERROR_CLASSES[code]
        assert issubclass(cls, kxcamdr.KXError)
        assert getattr(kxcamdr, cls.__name__) is cls
        e = kxcamdr.error(code, "some_call(1)")
        assert type(e) is cls and e.status == code and e.name == name
        assert str(e).startswith("some_call(1): %s (%d): " % (name, code))
    assert kxcamdr.ParameterOutOfBoundError is kxcamdr.ERROR_CLASSES[-13]
    assert kxcamdr.HwIoError is kxcamdr.ERROR_CLASSES[-7]
    assert issubclass(kxcamdr.HwIoTimeoutError, TimeoutError)
    unknown = kxcamdr.error(-99, "x")
    assert type(unknown) is kxcamdr.KXError and unknown.status == -99


# Every status the USB layer can answer reaches the application as its own
# class: the simulated camera fails the register read behind the parameter.
@pytest.mark.parametrize("code", [c for c, _, _ in kxcamdr.STATUS_TABLE if c != 0])
def test_a_failing_register_read_raises_the_class_of_its_status(no_cameras, code):
    cam, simcam = plug("mono", "PY-ERR")
    sim.add_fault("read", code, camera=simcam.id, address=0x470)
    with pytest.raises(kxcamdr.ERROR_CLASSES[code]) as info:
        cam.aec1
    assert info.value.status == code
    assert str(info.value).startswith("aec1: KXGetFunction(0x470): %s (%d)" % (info.value.name, code))
    cam.close()


def test_refusals_of_the_driver_itself(no_cameras):
    cam, simcam = plug("mono", "PY-REFUSE")
    cases = [
        (kxcamdr.ParameterOutOfBoundError, lambda: setattr(cam, "gain", 5000), "KXAGCControl(20, 5000)"),
        (kxcamdr.ParameterInvalidError, lambda: setattr(cam, "gain", 5), "KXAGCControl(20, 5)"),
        (kxcamdr.ParameterOutOfBoundError, lambda: setattr(cam, "resolution", 9), "KXSetResolution(9)"),
        (kxcamdr.NoDeviceFoundError, lambda: kxcamdr.open(position=9), "BeginKXDevice(9)"),
        (kxcamdr.NoDeviceFoundError, lambda: kxcamdr.open(serial="nobody"), "BeginKXDeviceEx('nobody')"),
        (kxcamdr.InWorkError, lambda: kxcamdr.open(serial="PY-REFUSE"), "BeginKXDeviceEx"),
        (kxcamdr.ParameterInvalidError, lambda: cam.command(0x50, length=2), "needs 4 bytes"),
    ]
    for cls, action, text in cases:
        with pytest.raises(cls) as info:
            action()
        assert text in str(info.value)
    with cam.stream():
        with pytest.raises(kxcamdr.InWorkError, match=r"window: KXSetOutputWindow\(0, 0, 64, 8\)"):
            cam.window = (0, 0, 64, 8)
        with pytest.raises(kxcamdr.InWorkError, match="streaming already"):
            cam.stream()
    cam.close()
    with pytest.raises(kxcamdr.DeviceHandleInvalidError, match="closed"):
        cam.gain
    blank = sim.plug("blank")
    assert blank.id > 0
    kxcamdr.camera_count()


def test_a_feature_the_camera_lacks(no_cameras):
    cam, simcam = plug("mono", "PY-ABSENT")
    simcam.set_register(0x10088, 0)  # gain not implemented
    with pytest.raises(kxcamdr.NotSupportInterfaceError, match=r"^gain: KXAGCControl\(20, 100\)"):
        cam.gain = 100
    with pytest.raises(kxcamdr.NotSupportInterfaceError, match=r"^gain: KXCommand\(0x50, 4 bytes\)"):
        cam.gain
    assert cam.range("gain") is None
    cam.close()


# ctypes cuts an int too wide for its C parameter to the parameter's width
# without a word: gain = 2**32 + 200 would set 200. Such a value is outside
# every camera's range, so it is refused before it reaches the driver.
TOO_WIDE = [
    ("gain", lambda cam: setattr(cam, "gain", 2**32 + 200)),
    ("exposure", lambda cam: setattr(cam, "exposure", 2**32 + 5)),
    ("snap_mode", lambda cam: setattr(cam, "snap_mode", 2**32 + 1)),
    ("strobe_polarity", lambda cam: setattr(cam, "strobe_polarity", -2**31 - 1)),
    ("window", lambda cam: setattr(cam, "window", (2**32, 0, 64, 8))),
    ("gain_limits", lambda cam: setattr(cam, "gain_limits", (2**40, 1))),
    ("rectangle", lambda cam: setattr(cam, "rectangle", (0, 0, 2**31, 8))),
    ("snap_speed_value", lambda cam: setattr(cam, "snap_speed_value", 2**32 + 5)),
    ("read_register", lambda cam: cam.read_register(2**32 + 0x208)),
    ("write_u32", lambda cam: cam.write_u32(0x470, 2**32 + 77)),
    ("read_memory", lambda cam: cam.read_memory(2**32, 4)),
    ("command", lambda cam: cam.command_value(2**32 + 0x50)),
    ("query", lambda cam: cam.query(2**32 + 14, 2)),
]


@pytest.mark.parametrize("operation, action", TOO_WIDE, ids=[t[0] for t in TOO_WIDE])
def test_a_value_too_wide_for_the_call_is_refused_not_cut(no_cameras, operation, action):
    cam, _ = plug("mono", "PY-WIDE")
    sim.trace_clear()
    with pytest.raises(kxcamdr.ParameterOutOfBoundError, match="^%s: " % operation):
        action(cam)
    assert [e for e in sim.trace() if e["op"] == "write"] == []
    assert cam.gain == 100 and cam.exposure == 60
    cam.close()
