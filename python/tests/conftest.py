"""Fixtures: simulated cameras scripted through kxcamdr.sim, opened through the package.

Tests run against the libraries of a build tree (ctest sets KXCAMDR_LIBRARY_DIR
and PYTHONPATH); test_install.py checks the installed package on its own."""

import pytest

import kxcamdr
from kxcamdr import sim


def descriptor(serial, index=0):
    return "<TYPE>74</TYPE><SN>%s</SN><INDEX>%d</INDEX>" % (serial, index)


def close_all():
    for cam in list(kxcamdr.camera._open_cameras):
        cam.close()


@pytest.fixture
def no_cameras():
    """The simulator with no camera; everything closed and the default cameras back afterwards."""
    close_all()
    sim.clear()
    yield
    close_all()
    sim.reset()


def plug(model, serial, rate=1000, window=None):
    """A simulated camera sending the ramp, and the same camera opened through the package."""
    simcam = sim.plug(model, descriptor(serial))
    simcam.set_frame_content("ramp")
    simcam.set_frame_rate(rate)
    cam = kxcamdr.open(serial=serial)
    if window is not None:
        cam.window = window
    return cam, simcam


@pytest.fixture
def mono(no_cameras):
    cam, simcam = plug("mono", "PY-MONO", window=(0, 0, 64, 8))
    yield cam, simcam
    cam.close()


@pytest.fixture
def color(no_cameras):
    cam, simcam = plug("color", "PY-COLOR", window=(0, 0, 64, 8))
    yield cam, simcam
    cam.close()
