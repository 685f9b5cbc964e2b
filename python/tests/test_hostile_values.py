"""Values C would read differently are refused in Python: NULs, ints too wide, NaN, sizes that cannot be.

Each refusal leaves the camera as it was and starts nothing."""

import copy
import math
import pickle

import pytest

import kxcamdr

NUL_FEATURE_VALUES = [
    ("gain", "100\0junk"),
    ("pixel_format", "Mono8\0x"),
    ("window", "0,0,64,8\0,1"),
]


@pytest.mark.parametrize("name, value", NUL_FEATURE_VALUES)
def test_a_feature_text_with_a_nul_is_refused_and_nothing_changes(mono, name, value):
    cam, _ = mono
    cam.gain, cam.pixel_format = 40, "Mono12"  # neither what the text before the NUL says
    before = cam.settings()
    with pytest.raises(ValueError, match="NUL"):
        setattr(cam, name, value)
    assert cam.settings() == before


def test_a_feature_name_with_a_nul_is_no_feature(mono):
    cam, _ = mono
    with pytest.raises(KeyError):
        cam.get("gain\0x")
    with pytest.raises(AttributeError):
        getattr(cam, "gain\0")
    with pytest.raises(AttributeError):
        setattr(cam, "gain\0", 8)


def test_a_serial_with_a_nul_opens_nothing(mono):
    cam, simcam = mono
    cam.close()
    with pytest.raises(ValueError, match="NUL"):
        kxcamdr.open(serial="PY-MONO\0other")
    assert not simcam.is_open


@pytest.mark.parametrize("call", ["save_settings", "load_settings"])
def test_a_settings_file_name_with_a_nul_touches_no_file(mono, tmp_path, call):
    cam, _ = mono
    cut = tmp_path / "x"
    if call == "load_settings":
        cam.save_settings(cut)  # a valid file where the name before the NUL points
    before = cam.settings()
    with pytest.raises(ValueError, match="NUL"):
        getattr(cam, call)(str(cut) + "\0y")
    assert cut.exists() == (call == "load_settings")
    assert cam.settings() == before


def test_settings_text_with_a_nul_is_refused(mono):
    cam, _ = mono
    text = cam.settings_text()
    with pytest.raises(ValueError, match="NUL"):
        cam.apply_settings_text(text + "\0junk")


def test_an_int_too_large_for_a_float_is_the_layers_refusal(mono):
    cam, _ = mono
    with pytest.raises(kxcamdr.BadValueError):
        cam.exposure = 10 ** 400
    assert math.isfinite(cam.exposure)


STREAM_REFUSALS = [
    (dict(buffers=2.5), ValueError),
    (dict(buffers=(1 << 32) + 2), ValueError),  # the low 32 bits would be a ring of 2
    (dict(pool=(1 << 32) + 1), ValueError),
    (dict(timeout=float("nan")), ValueError),
    (dict(timeout=-1), ValueError),
    (dict(timeout="5"), TypeError),
]


@pytest.mark.parametrize("arguments, error", STREAM_REFUSALS)
def test_stream_arguments_that_cannot_be_are_refused_before_it_starts(mono, arguments, error):
    cam, _ = mono
    with pytest.raises(error):
        cam.stream(**arguments)
    assert not cam.streaming


def test_timeouts_of_infinity_wait_for_ever_and_bad_ones_are_refused(mono):
    cam, _ = mono
    with cam.stream(timeout=float("inf")) as stream:
        assert stream.timeout is None and stream.get().ok
        assert stream.get(timeout=float("inf")).ok
        with pytest.raises(ValueError):
            stream.get(timeout=float("nan"))
        with pytest.raises(ValueError):
            stream.timeout = -0.5
    with pytest.raises(ValueError):
        cam.snap(timeout=float("nan"))
    with pytest.raises(ValueError):
        cam.snap(count=1 << 32, timeout=5)  # its pool would be cut to 1 frame
    assert not cam.streaming


@pytest.mark.parametrize("call", [
    lambda cam: cam.read_memory(0, 1 << 40),
    lambda cam: cam.read_register(0x20, 1 << 40),
    lambda cam: cam.read_fpga(0, 1 << 40),
    lambda cam: cam.command(0x100, b"", 1 << 40),
    lambda cam: cam.read_memory(0, -1),
])
def test_raw_lengths_beyond_32_bits_are_refused_before_a_buffer_is_made(mono, call):
    cam, _ = mono
    with pytest.raises(kxcamdr.ParameterOutOfBoundError, match="32 bits"):
        call(cam)


def test_a_frame_is_never_duplicated(mono):
    # Two Frames of one layer frame would release it twice: the pool would
    # hand it out again while the first still shows its pixels.
    cam, _ = mono
    frame = cam.snap()
    assert copy.copy(frame) is frame and copy.deepcopy(frame) is frame
    with pytest.raises(TypeError, match="frame.copy"):
        pickle.dumps(frame)
    with pytest.raises(TypeError):
        kxcamdr.Frame(0)
