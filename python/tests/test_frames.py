"""Frames as numpy arrays: every pixel format of both models bit-exact against the simulator's ramp."""

import threading

import numpy as np
import pytest

import kxcamdr
from kxcamdr import pixel_formats, sim

MONO = ["Mono8", "Mono10", "Mono10Packed", "Mono12", "Mono12Packed", "Mono16"]
COLOR = ["BayerRG8", "BayerRG10", "BayerRG10Packed", "BayerRG12", "BayerRG12Packed", "BayerRG16"]


def reference_pixels(raw, width, height, name):
    """The PFNC layout, one pixel at a time: the slow statement of what the package must give."""
    fmt = pixel_formats.by_name(name)
    n = width * height
    if fmt.bits == 8:
        values = list(raw[:n])
    elif fmt.packing is None:
        values = [raw[2 * i] | raw[2 * i + 1] << 8 for i in range(n)]
    else:
        low = 4 if fmt.packing == "12Packed" else 2
        mask = (1 << low) - 1
        values = []
        for i in range(n):
            b = raw[3 * (i // 2): 3 * (i // 2) + 3]
            if i % 2 == 0:
                values.append(b[0] << low | (b[1] & mask))
            else:
                values.append(b[2] << low | (b[1] >> 4) & mask)
    return np.array(values, np.uint8 if fmt.bits == 8 else np.uint16).reshape(height, width)


@pytest.mark.parametrize("model, name", [("mono", f) for f in MONO] + [("color", f) for f in COLOR])
def test_every_format_is_bit_exact_against_the_render(request, model, name):
    cam, simcam = request.getfixturevalue(model)
    cam.pixel_format = name
    frame = cam.snap()
    sequence = sim.frame_sequence(frame.data)
    expected = simcam.render_frame(sequence)
    assert bytes(frame.data) == expected
    pixels = np.asarray(frame)
    assert pixels.shape == (8, 64)
    assert pixels.dtype == (np.uint8 if name.endswith("8") else np.uint16)
    assert np.array_equal(pixels, reference_pixels(expected, 64, 8, name))
    assert frame.format_name == name and frame.ok


def test_the_layers_unpacking_of_odd_pixel_counts_and_known_values():
    # Two pixels in three bytes; the last half group of an odd count.
    raw = bytes([0xAB, 0xCD, 0xEF, 0x12, 0x34])
    p12 = pixel_formats.unpack16(raw, 3, 1, pixel_formats.by_name("Mono12Packed"))
    assert p12.tolist() == [[0xABD, 0xEFC, 0x124]]
    p10 = pixel_formats.unpack16(raw, 3, 1, pixel_formats.by_name("Mono10Packed"))
    assert p10.tolist() == [[0xAB << 2 | 0x1, 0xEF << 2 | 0x0, 0x12 << 2 | 0x0]]
    for name in ("Mono12Packed", "Mono10Packed"):
        data = bytes(np.random.default_rng(1).integers(0, 256, 3 * 50 + 2, dtype=np.uint8))
        assert np.array_equal(pixel_formats.unpack16(data, 101, 1, pixel_formats.by_name(name)),
                              reference_pixels(data, 101, 1, name))


def test_the_format_table_is_the_layers():
    assert [f.name for f in pixel_formats.FORMATS][:2] == ["Mono8", "Mono16"]
    assert len(pixel_formats.FORMATS) == 30
    assert pixel_formats.by_name("bayerrg12packed").packing == "12Packed"
    assert pixel_formats.frame_bytes(3, 1, pixel_formats.by_name("Mono12Packed").pfnc) == 5


def test_bayer_frames_stay_mosaics_and_demosaic(color):
    cam, _ = color
    frame = cam.snap()
    rgb = frame.to_rgb()
    assert rgb.shape == (8, 64, 3) and rgb.dtype == np.uint8
    cam.pixel_format = "BayerRG12"
    assert cam.snap().to_rgb().dtype == np.uint16



def test_a_mono_frame_does_not_demosaic(mono):
    cam, _ = mono
    with pytest.raises(ValueError, match="not a Bayer"):
        cam.snap().to_rgb()


def test_snap_count_gives_intact_frames_in_order(mono):
    cam, simcam = mono
    frames = cam.snap(3)
    sequences = [sim.frame_sequence(f.data) for f in frames]
    assert sequences == sorted(set(sequences))
    for f, s in zip(frames, sequences):
        assert bytes(f.data) == simcam.render_frame(s)
    assert not cam.streaming


def test_snap_in_trigger_modes(mono):
    cam, simcam = mono
    cam.trigger = "software"
    assert cam.snap().ok  # the snap triggers each frame itself
    cam.trigger = "external"
    # Pulses until the snap has its frame: one pulse sent before a loaded
    # machine had the snap's stream running would find no one waiting.
    snapped = threading.Event()

    def pulses():
        while not snapped.wait(0.05):
            simcam.external_trigger()

    pulser = threading.Thread(target=pulses)
    pulser.start()
    try:
        assert cam.snap(timeout=30).ok
    finally:
        snapped.set()
        pulser.join(30)
    with pytest.raises(kxcamdr.HwIoTimeoutError, match="no frame within 0.2 s"):
        cam.snap(timeout=0.2)


def test_a_failed_frame_fails_the_snap_with_its_status(mono):
    cam, simcam = mono
    cam.trigger = "software"  # the snapshot's own trigger makes the one frame that fails
    simcam.fail_next(kxcamdr.STATUS["STATUS_HW_IO_TIMEOUT"])
    with pytest.raises(kxcamdr.HwIoTimeoutError, match="snap: frame 1 of 1"):
        cam.snap()
    assert cam.snap().ok


@pytest.mark.parametrize("name", [f.name for f in pixel_formats.FORMATS])
def test_every_format_of_the_layers_table_is_bit_exact_through_the_layer(mono, name):
    # The camera's format register set directly, so that every format the
    # layer knows, the Bayer layouts this model does not offer too, comes
    # through the layer's stream and its conversions.
    cam, simcam = mono
    fmt = pixel_formats.by_name(name)
    simcam.set_register(0x29C, fmt.pfnc)
    frame = cam.snap()
    assert frame.format_name == name
    expected = simcam.render_frame(sim.frame_sequence(frame.data))
    assert bytes(frame.data) == expected
    assert np.array_equal(np.asarray(frame), reference_pixels(expected, 64, 8, name))
    if fmt.layout is not None:
        assert frame.to_rgb().shape == (8, 64, 3)
