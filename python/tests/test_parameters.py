"""Parameters as attributes: each one set and read back, ranges, names, and what reached the camera."""

import numpy as np
import pytest

import kxcamdr
from kxcamdr import sim

ROUND_TRIPS = [
    ("window", (8, 2, 640, 480), kxcamdr.Window(8, 2, 640, 480)),
    ("resolution", 2, 2),
    ("blanking", (32, 16), kxcamdr.Blanking(32, 16)),
    ("mirror1", True, True),
    ("mirror2", True, True),
    ("trigger", "software", "software"),
    ("trigger", "external", "external"),
    ("trigger", "free", "free"),
    ("snap_mode", 1, 1),
    ("trigger_polarity", 1, 1),
    ("strobe_polarity", 1, 1),
    ("strobe", (1, 1), kxcamdr.Strobe(1, 1)),
    ("snap_speed_value", 5, 5),
    ("exposure", 20, 20),
    ("aec1", 100, 100),
    ("gain", 200, 200),
    ("adc0", 12, 12),
    ("adc1", 0, 0),
    ("adc1", 1, 1),
    ("pixel_format", "Mono12Packed", "Mono12Packed"),
    ("pixel_format", "mono16", "Mono16"),
    ("buffer_size", 1, 1),
    ("agc16", 10, 10),
    ("agc19", 11, 11),
    ("adc16", 300, 300),
    ("adc20", 7, 7),
]


@pytest.mark.parametrize("name, value, expected", ROUND_TRIPS, ids=["%s=%s" % (r[0], r[1]) for r in ROUND_TRIPS])
def test_set_and_read_back(mono, name, value, expected):
    cam, _ = mono
    setattr(cam, name, value)
    assert getattr(cam, name) == expected
    assert cam.get(name.replace("_", "-")) == expected


def test_ranges_are_the_cameras(mono):
    cam, simcam = mono
    assert cam.range("gain") == kxcamdr.Range(0, 1600, 4)
    assert cam.range("adc0") == kxcamdr.Range(8, 12, 2)
    assert cam.range("exposure") == kxcamdr.Range(0.01, 10000.0, 0.01)  # ms, the layer's unit
    assert cam.range("pixel_format") == ("Mono8", "Mono16", "Mono10", "Mono10Packed", "Mono12", "Mono12Packed")
    assert cam.range("window").width == kxcamdr.Range(8, 2448, 8)
    assert cam.range("blanking").second == kxcamdr.Range(8, 2048, 4)
    simcam.set_register(0x72C, 800)  # the camera's own maximum register
    assert cam.range("gain").max == 800
    with pytest.raises(kxcamdr.BadValueError, match="800"):  # refused by the layer, naming the limit
        cam.gain = 804
    ranges = cam.ranges()
    assert ranges["snap_speed_value"] == kxcamdr.Range(0, 10, 1)
    assert "reading0" not in ranges


def test_exposure_is_milliseconds_as_a_float_with_no_unit_to_toggle(mono):
    cam, simcam = mono
    cam.exposure = 20
    assert simcam.get_register_u32(0x458) == 20000  # the camera's microseconds
    assert cam.exposure == 20.0 and isinstance(cam.exposure, float)
    cam.exposure = 1.5
    assert simcam.get_register_u32(0x458) == 1500
    assert cam.exposure == 1.5 and cam.ExposureTime == 1500.0
    assert cam.describe("exposure").unit == "ms" and cam.describe("ExposureTime").unit == "us"
    sim.trace_clear()
    with pytest.raises(AttributeError, match="exposure_unit"):
        cam.exposure_unit = 1  # there is none: the old toggle changed the camera's unit
    assert [e for e in sim.trace() if e["op"] == "write"] == []
    assert cam.exposure == 1.5


TYPOS = [("exposur", 10), ("Gain_", 5), ("windw", (0, 0, 64, 8)), ("trigger_mode", "software")]


@pytest.mark.parametrize("name, value", TYPOS, ids=[t[0] for t in TYPOS])
def test_assigning_a_name_that_is_no_feature_raises_and_changes_nothing(mono, name, value):
    cam, _ = mono
    sim.trace_clear()
    with pytest.raises(AttributeError, match=name):
        setattr(cam, name, value)
    assert [e for e in sim.trace() if e["op"] == "write"] == []
    assert not hasattr(cam, name)
    assert name not in vars(cam)
    with pytest.raises(AttributeError, match="no attribute"):
        getattr(cam, name)


def test_standard_names_and_layer_names_reach_the_same_feature(mono):
    cam, simcam = mono
    cam.Gain = 300
    assert cam.gain == 300 and cam.get("Gain") == 300
    cam.set("pixel-format", "Mono12")
    assert cam.PixelFormat == "Mono12"
    cam.Width = 32
    assert cam.window.width == 32 and simcam.get_register_u32(0x218) == 32


def test_color_camera_formats_follow_its_filter(color):
    cam, _ = color
    assert cam.bayer_layout == "RG"
    assert set(cam.range("pixel_format")) == {"BayerRG8", "BayerRG10", "BayerRG12", "BayerRG10Packed",
                                              "BayerRG12Packed", "BayerRG16"}
    cam.pixel_format = "BayerRG12Packed"
    assert cam.pixel_format == "BayerRG12Packed"
    with pytest.raises(ValueError, match="use BayerRG8"):
        cam.pixel_format = "BayerGR8"
    with pytest.raises(ValueError, match="unknown pixel format"):
        cam.pixel_format = "Mono9"
    with pytest.raises(TypeError):
        cam.window = 5
    with pytest.raises(ValueError, match="expected 4"):
        cam.window = (0, 0, 8)
    with pytest.raises(ValueError, match="trigger"):
        cam.trigger = "sometimes"
    with pytest.raises(AttributeError, match="read-only"):
        cam.resolutions = []


def test_window_reaches_the_camera_as_its_registers(mono):
    cam, simcam = mono
    sim.trace_clear()
    cam.window = (16, 4, 128, 32)
    writes = {e["address"]: e["data"] for e in sim.trace() if e["op"] == "write"}
    assert {a: writes[a] for a in ("0x210", "0x214", "0x218", "0x21C")} == {
        "0x210": "10000000", "0x214": "04000000", "0x218": "80000000", "0x21C": "20000000"}
    assert simcam.frame_size == 128 * 32


def test_names_list_settings_and_resolutions(mono):
    cam, _ = mono
    names = kxcamdr.Camera.parameters()
    for expected in ("window", "exposure", "gain", "pixel_format", "trigger", "snap_speed", "strobe_polarity",
                     "trigger_polarity", "blanking", "mirror1", "adc0", "agc16", "resolution"):
        assert expected in names
    assert cam.resolutions == [(2448, 2048), (1280, 1024), (640, 480), (1920, 1080)]
    settings = cam.settings()
    assert settings["pixel_format"] == "Mono8" and settings["trigger"] == "free"
    assert settings["reading0"] == pytest.approx(42.5)
    with pytest.raises(KeyError):
        cam.get("no-such-thing")


# A number with a fraction is refused, as exposure refuses it, rather than cut
# to the integer below it: blanking = (32.5, 16) is not (32, 16).
FRACTIONS = [
    ("gain", 200.5),
    ("aec1", 100.25),
    ("snap_speed_value", 2.5),
    ("snap_speed", 1.5),
    ("window", (0, 0, 64.5, 8)),
    ("blanking", (32.5, 16)),
    ("gain_limits", (1.5, 10)),
]


@pytest.mark.parametrize("name, value", FRACTIONS, ids=[f[0] for f in FRACTIONS])
def test_a_number_with_a_fraction_is_refused_not_cut(mono, name, value):
    cam, _ = mono
    sim.trace_clear()
    with pytest.raises(ValueError, match="^%s: .*whole number" % name):
        setattr(cam, name, value)
    assert [e for e in sim.trace() if e["op"] == "write"] == []


def test_whole_numbers_of_other_types_are_taken(mono):
    cam, _ = mono
    cam.gain = 200.0
    assert cam.gain == 200
    cam.gain = np.int64(204)
    assert cam.gain == 204
    cam.window = np.array([0, 0, 128, 16])
    assert cam.window == (0, 0, 128, 16)
