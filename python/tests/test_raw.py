"""Raw access: registers, memory, the FPGA/I2C/AD port, device information, commands, bytes and ints."""

import struct

import pytest

import kxcamdr
from kxcamdr import sim


def test_registers(mono):
    cam, simcam = mono
    assert cam.read_register(0x20) == b"QM-74M\0"
    assert cam.read_register(0x20, 3) == b"QM-"
    cam.write_register(0x470, struct.pack("<I", 77))
    assert simcam.get_register_u32(0x470) == 77 and cam.read_u32(0x470) == 77
    cam.write_u32(0x470, 78)
    assert cam.aec1 == 78
    assert cam.try_read_u32(0x12345) is None
    with pytest.raises(kxcamdr.NotSupportInterfaceError, match=r"KXGetFunction\(0x12345\)"):
        cam.read_register(0x12345)


def test_memory_and_parameter_port(mono):
    cam, simcam = mono
    cam.write_memory(100, b"hello camera")
    assert cam.read_memory(100, 12) == b"hello camera"
    assert cam.read_memory(0, 4) == b"\0\0\0\0"
    cam.write_fpga(0x10, [0x1234, 0xBEEF])
    assert cam.read_fpga(0x10, 2) == [0x1234, 0xBEEF]
    cam.write_i2c(0x4, [7])
    assert cam.read_i2c(0x4, 3) == [7, 0, 0]
    assert cam.read_fpga(0x4, 1) == [0]  # the port keeps the bytes per target
    with pytest.raises(ValueError):
        cam.write_fpga(0, [70000])
    sim.trace_clear()
    cam.write_ad(0x20, b"\x01\x02")
    assert [e["data"] for e in sim.trace() if e["op"] == "write"][-1] == "0102"


def test_device_info_commands_and_queries(mono):
    cam, _ = mono
    assert struct.unpack("<i", cam.device_info(0)) == (74,)
    assert cam.device_info(3).rstrip(b"\0") == b"PY-MONO"
    assert cam.device_info(7).rstrip(b"\0") == b"QM-74M"
    assert cam.command_value(0x50) == 100  # gain
    cam.command_value(0x57, 4)
    assert cam.command_value(0x58) == 4
    assert struct.unpack("<2i", cam.command(0x49, length=8)) == tuple(cam.exposure_limits)
    assert cam.query(14, 2) == 0 and cam.last_frame_status == 0
    assert cam.arrive_status == 1
    assert len(cam.device_control(1, bytes(8))) == 8
    cam.peripheral(2, 5)
    assert cam.read_u32(0x2148) == 5
    with pytest.raises(kxcamdr.ParameterOutOfBoundError):
        cam.device_info(99)
