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
