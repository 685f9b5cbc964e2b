"""The declaration table against the public header, the DLL's export table and the control API."""

import ctypes
import os
import re

import pytest

from kxcamdr import _declarations, _library

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def read(*path):
    with open(os.path.join(ROOT, *path)) as f:
        return f.read()


def normalise(c_type):
    c_type = " ".join(c_type.replace("*", " * ").split())
    return c_type.replace("* *", "**")


def parse_declarations(text, prefix):
    """(name, result, [argument types]) of every declaration starting with prefix."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))
    found = []
    pattern = r"^" + prefix + r"\s+([^;(]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;"
    for m in re.finditer(pattern, text, flags=re.S | re.M):
        result = normalise(m.group(1).replace("KXC_API", "").replace("KX_API", ""))
        args = [a.strip() for a in " ".join(m.group(3).split()).split(",") if a.strip() not in ("", "void")]
        # Drop the parameter name: the last identifier.
        types = [normalise(re.sub(r"\b\w+$", "", a)) for a in args]
        found.append((m.group(2), result, types))
    return found


def test_driver_table_is_the_header():
    header = parse_declarations(read("include", "kxcamdr.h"), "KX_EXPORT")
    assert len(header) == 42
    assert [(n, r, a) for n, r, a in header] == \
        [(n, normalise(r), [normalise(a) for a in args]) for n, r, args in _declarations.DRIVER_FUNCTIONS]


def test_layer_table_is_the_layer_header():
    header = parse_declarations(read("kxcamera", "include", "kxcamera.h"), "KXC_EXPORT")
    assert len(header) > 40
    assert header == \
        [(n, normalise(r), [normalise(a) for a in args]) for n, r, args in _declarations.LAYER_FUNCTIONS]


def test_layer_argument_bytes_match_the_dll_export_table():
    # kxcamera.def lists each export decorated with the bytes a 32-bit
    # stdcall caller pushes: the table must push the same.
    rows = {}
    for line in read("kxcamera", "kxcamera.def").splitlines():
        line = line.strip()
        if "@" in line and not line.startswith(";"):
            name, arg_bytes = line.split("@")
            rows[name] = int(arg_bytes)
    sizes = {"size_t": 4}
    table = {name: sum(sizes.get(a, 0) for a in args) + _library.argument_bytes_32bit(
        [a for a in args if a not in sizes]) for name, _, args in _declarations.LAYER_FUNCTIONS}
    assert table == rows


def parse_structures(text):
    """{name: [(field, type)]} of every typedef struct of a header."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    found = {}
    for m in re.finditer(r"typedef struct (\w+) \{(.*?)\} \1;", text, flags=re.S):
        fields = []
        for declaration in m.group(2).split(";"):
            declaration = " ".join(declaration.split())
            if not declaration:
                continue
            field = re.match(r"(.+?)\s*\b(\w+)(\[\d+\])?$", declaration)
            fields.append((field.group(2), normalise(field.group(1)) + (field.group(3) or "")))
        found[m.group(1)] = fields
    return found


def test_layer_structures_are_the_headers():
    header = parse_structures(read("kxcamera", "include", "kxcamera.h"))
    assert {name: fields for name, fields in _declarations.LAYER_STRUCTURES} == header


def test_layer_is_loaded_and_bound():
    assert _library.layer.kxc_version() == b"1.0.0"
    for name, result, args in _declarations.LAYER_FUNCTIONS:
        function = getattr(_library.layer, name)
        assert function.restype is _library.c_type(result)
        assert len(function.argtypes) == len(args)
    # The frame's layout as the header gives it on this Python.
    frame = _library.STRUCTURES["kxc_frame"]
    assert frame.data.offset == 48 and ctypes.sizeof(frame) == 48 + ctypes.sizeof(ctypes.c_void_p)


def test_sim_table_is_the_control_header():
    header = parse_declarations(read("sim", "include", "qmsim", "control.h"), "QMSIM_API")
    assert header == [(n, normalise(r), [normalise(a) for a in args]) for n, r, args in _declarations.SIM_FUNCTIONS]


def test_stdcall_argument_bytes_match_the_dll_export_table():
    # What each stdcall export removes from the stack on 32-bit Windows, as
    # the checked export table of KXCAMDR.dll lists it.
    rows = {}
    for line in read("tests", "windows", "export_table.txt").splitlines():
        if line.strip() and not line.startswith("#"):
            ordinal, name, arg_bytes, _ = line.split()
            rows[name] = int(arg_bytes)
    table = {name: _library.argument_bytes_32bit(args) for name, _, args in _declarations.DRIVER_FUNCTIONS}
    assert table == rows


def test_structures_have_the_header_sizes_with_32_bit_pointers():
    # On 32-bit Windows every pointer is 4 bytes; the header asserts these sizes.
    def size_32bit(fields):
        size = 0
        for _, c_type in fields:
            if c_type.endswith("]"):
                size += int(c_type[:-1].split("[")[1])
            else:
                size += 4
        return size

    sizes = {name: size_32bit(fields) for name, fields in _declarations.STRUCTURES}
    assert sizes == {"DeviceDescriptor": 768, "SnapInfo": 16, "QueryRequest": 24}
    # And the running Python's layout follows its own pointer size.
    pointer = ctypes.sizeof(ctypes.c_void_p)
    assert ctypes.sizeof(_library.STRUCTURES["SnapInfo"]) == 8 + 2 * pointer
    assert _library.STRUCTURES["SnapInfo"].bufferIndex.offset == pointer + 4


@pytest.mark.parametrize("platform, driver, sim, convention", [
    ("win32", "KXCAMDR.dll", "QMUSBBase.dll", "stdcall"),
    ("linux", "libkxcamdr.so", "libqmusbbase.so", "cdecl"),
])
def test_each_platform_names_its_files_and_convention(platform, driver, sim, convention):
    target = _library.TARGETS[_library.target_name(platform)]
    assert (target["driver"], target["sim"], target["driver_convention"]) == (driver, sim, convention)


def test_every_c_type_of_the_tables_has_a_ctypes_type():
    callback = object()
    for _, result, args in _declarations.DRIVER_FUNCTIONS + _declarations.SIM_FUNCTIONS + \
            _declarations.LAYER_FUNCTIONS:
        for c_type in [result] + args:
            assert c_type == "void" or _library.c_type(c_type, callback) is not None
    assert _library.c_type("SnapCallback", callback) is callback


def test_every_export_is_bound_with_its_prototype():
    for name, result, args in _declarations.DRIVER_FUNCTIONS:
        function = getattr(_library.driver, name)
        assert function.restype is _library.c_type(result)
        assert len(function.argtypes) == len(args)


class _FakeFunction:
    restype = None
    argtypes = None


class _FakeLibrary:
    def __init__(self, path, **options):
        self._name = path
        self.options = options

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        function = _FakeFunction()
        setattr(self, name, function)
        return function


def test_the_windows_path_loads_the_dll_as_stdcall_and_the_simulator_as_cdecl(tmp_path, monkeypatch):
    # The Windows loader, followed on Linux with stand-ins for ctypes' Windows
    # pieces: which file, which convention, which prototypes.
    for name in ("KXCAMDR.dll", "QMUSBBase.dll", "KXCAMERA.dll"):
        (tmp_path / name).write_bytes(b"")
    monkeypatch.setenv("KXCAMDR_LIBRARY_DIR", str(tmp_path))
    loaded = []

    def win_dll(path, **options):
        loaded.append(("stdcall", path))
        return _FakeLibrary(path, **options)

    def c_dll(path, **options):
        loaded.append(("cdecl", path))
        return _FakeLibrary(path, **options)

    callback_types = []

    def winfunctype(result, *arguments):
        callback_types.append((result, arguments))
        return "stdcall callback type"

    driver, sim, layer = _library.load("win32", {"WinDLL": win_dll, "CDLL": c_dll, "WINFUNCTYPE": winfunctype,
                                          "CFUNCTYPE": None})
    assert loaded == [("stdcall", str(tmp_path / "KXCAMDR.dll")), ("cdecl", str(tmp_path / "QMUSBBase.dll")),
                      ("stdcall", str(tmp_path / "KXCAMERA.dll"))]
    assert layer.kxc_stream_wait.argtypes == [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p]
    assert callback_types == [(ctypes.c_int32, (ctypes.c_void_p,))]
    assert driver.SnapCallback == "stdcall callback type"
    assert driver.KXOpenSnap.argtypes == [ctypes.c_void_p, "stdcall callback type", ctypes.c_void_p]
    assert driver.KXGetErrorString.restype is ctypes.c_char_p
    for name, result, args in _declarations.DRIVER_FUNCTIONS:
        assert len(getattr(driver, name).argtypes) == len(args)
    assert sim.qmsim_frames_delivered.restype is ctypes.c_int64
