"""KXError and its subclasses: one per status, raised with the status, its name and the operation."""

import pytest

import kxcamdr
from kxcamdr import sim

from conftest import plug


def test_each_status_has_a_class_named_after_it_and_the_driver_names_it():
    assert len(kxcamdr.ERROR_CLASSES) == 20 + len(kxcamdr.LAYER_STATUS_TABLE)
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
    # The layer's own statuses, each a class that is also the built-in
    # exception code catching a bad value or name expects.
    for code, name, _, class_name, builtin in kxcamdr.LAYER_STATUS_TABLE:
        cls = kxcamdr.ERROR_CLASSES[code]
        assert kxcamdr.status_name(code) == name and cls.__name__ == class_name
        assert getattr(kxcamdr, class_name) is cls and issubclass(cls, kxcamdr.KXError)
        assert builtin is None or issubclass(cls, builtin)
    assert issubclass(kxcamdr.BadValueError, ValueError) and issubclass(kxcamdr.ReadOnlyError, AttributeError)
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
    # The layer's words: which feature, which call of the driver, which status.
    assert str(info.value).startswith("aec1: aec1 cannot be read: KXGetFunction(0x470): %s (%d)" % (
        info.value.name, code))
    cam.close()


def test_refusals_of_the_driver_itself(no_cameras):
    cam, simcam = plug("mono", "PY-REFUSE")
    cases = [
        # Features are checked by the layer against the camera's range first.
        (kxcamdr.BadValueError, lambda: setattr(cam, "gain", 5000), "gain 5000 refused: above the maximum"),
        (kxcamdr.BadValueError, lambda: setattr(cam, "gain", 5), "gain 5 refused: off the step 4"),
        (kxcamdr.BadValueError, lambda: setattr(cam, "resolution", 9), "above the maximum of 0..3"),
        (kxcamdr.NoDeviceFoundError, lambda: kxcamdr.open(position=9), "kxc_open(9)"),
        (kxcamdr.NoDeviceFoundError, lambda: kxcamdr.open(serial="nobody"), "kxc_open_serial('nobody')"),
        (kxcamdr.InWorkError, lambda: kxcamdr.open(serial="PY-REFUSE"), "this process has the camera open already"),
        (kxcamdr.InWorkError, lambda: kxcamdr.open(position=1), "this process has the camera open already"),
        (kxcamdr.ParameterInvalidError, lambda: cam.command(0x50, length=2), "needs 4 bytes"),
    ]
    for cls, action, text in cases:
        with pytest.raises(cls) as info:
            action()
        assert text in str(info.value)
    with cam.stream():
        with pytest.raises(kxcamdr.InWorkError, match="window: .*cannot change while acquisition runs"):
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
    with pytest.raises(kxcamdr.NotSupportInterfaceError, match=r"^gain: gain 100 refused: KXAGCControl\(20\)"):
        cam.gain = 100
    with pytest.raises(kxcamdr.NotSupportInterfaceError, match=r"^gain: gain cannot be read: KXCommand\(0x50\)"):
        cam.gain
    assert cam.range("gain") is None
    cam.close()


# A value too wide for the driver's 32-bit parameter must be refused, never
# cut to its low bits (gain = 2**32 + 200 is not 200): features by the layer,
# the raw calls by the package before ctypes would cut it.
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
    feature = kxcamdr.features.find(operation) is not None
    with pytest.raises(kxcamdr.BadValueError if feature else kxcamdr.ParameterOutOfBoundError,
                       match="^%s: " % operation):
        action(cam)
    assert [e for e in sim.trace() if e["op"] == "write"] == []
    assert cam.gain == 100 and cam.exposure == 60
    cam.close()
