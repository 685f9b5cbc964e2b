"""Finding and loading the driver and the simulated camera, and binding the declaration table.

Where the libraries come from (the first that exists wins):

1. the folder named by KXCAMDR_LIBRARY_DIR, for running against a build tree
   (the project's own tests do this); nothing else needs it;
2. the package's own ``_native`` folder, where ``pip install ./python`` puts
   the libraries it built (Linux) or where a Windows user copies the DLLs;
3. the system's search: the dynamic loader's paths on Linux, PATH on Windows.

On Linux the simulated camera library is loaded first, by its full path, so
the driver's dependency on it resolves to that very file and ``kxcamdr.sim``
scripts the cameras the driver sees.
"""

import ctypes
import ctypes.util
import os
import sys

from . import _declarations

# How each target names its files and calls its functions. The calling
# convention is the only difference between the two tables of prototypes.
TARGETS = {
    "win32": {"driver": "KXCAMDR.dll", "sim": "QMUSBBase.dll", "layer": "KXCAMERA.dll",
              "driver_convention": "stdcall", "search": "KXCAMDR"},
    "posix": {"driver": "libkxcamdr.so", "sim": "libqmusbbase.so", "layer": "libkxcamera.so.1",
              "driver_convention": "cdecl", "search": "kxcamdr"},
}

_NATIVE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_native")


def target_name(platform=None):
    """The target whose files and convention this Python uses."""
    platform = sys.platform if platform is None else platform
    return "win32" if platform == "win32" else "posix"


# C types of the tables, by the header's spelling.
_SCALARS = {
    "StatusCode": ctypes.c_int32,
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "int64_t": ctypes.c_int64,
    "uint64_t": ctypes.c_uint64,
    "uint16_t": ctypes.c_uint16,
    "uint8_t": ctypes.c_uint8,
    "double": ctypes.c_double,
    "DeviceHandle": ctypes.c_void_p,
    "void *": ctypes.c_void_p,
    "const void *": ctypes.c_void_p,
    "const char *": ctypes.c_char_p,
    # Buffers the bindings fill are passed as addresses or ctypes arrays.
    "char *": ctypes.c_void_p,
    "uint8_t *": ctypes.c_void_p,
    "uint16_t *": ctypes.c_void_p,
    "const uint16_t *": ctypes.c_void_p,
    "void **": ctypes.c_void_p,
    "SnapInfo *": ctypes.c_void_p,
    # The camera layer's: its opaque objects and its frames are addresses
    # (a frame pointer is kept as an int until someone reads the frame).
    "kxc_status": ctypes.c_int32,
    "size_t": ctypes.c_size_t,
    "void": None,
    "kxc_frame_callback": ctypes.c_void_p,
    "kxc_camera *": ctypes.c_void_p,
    "const kxc_camera *": ctypes.c_void_p,
    "kxc_camera **": ctypes.c_void_p,
    "kxc_stream *": ctypes.c_void_p,
    "const kxc_stream *": ctypes.c_void_p,
    "kxc_stream **": ctypes.c_void_p,
    "kxc_cancel *": ctypes.c_void_p,
    "const kxc_cancel *": ctypes.c_void_p,
    "kxc_cancel **": ctypes.c_void_p,
    "const kxc_frame *": ctypes.c_void_p,
    "const kxc_frame **": ctypes.c_void_p,
}


def c_type(spelling, callback=None):
    """The ctypes type of a C type as the tables spell it."""
    if spelling == "SnapCallback":
        return callback
    if spelling in _SCALARS:
        return _SCALARS[spelling]
    if spelling.endswith("]"):
        base, count = spelling[:-1].split("[")
        return {"char": ctypes.c_char}[base] * int(count)
    if spelling.endswith(" *"):
        base = spelling[:-2]
        if base.startswith("const ") and base[6:] in STRUCTURES:
            base = base[6:]
        if base in STRUCTURES:
            return ctypes.POINTER(STRUCTURES[base])
        return ctypes.POINTER(c_type(base))
    raise KeyError("no ctypes type for C type " + repr(spelling))


def argument_bytes_32bit(arguments):
    """Stack bytes a stdcall function with these arguments removes on 32-bit Windows.

    Every argument of the interface occupies one 4-byte slot there; the
    export table of the DLL lists the same figure (name@bytes)."""
    sizes = {"int64_t": 8, "uint64_t": 8, "double": 8}
    return sum(sizes.get(a, 4) for a in arguments)


def _structure(name, fields):
    return type(name, (ctypes.Structure,), {"_fields_": [(f, c_type(t)) for f, t in fields]})


STRUCTURES = {}
for _name, _fields in _declarations.STRUCTURES + _declarations.LAYER_STRUCTURES:
    STRUCTURES[_name] = _structure(_name, _fields)


class Library:
    """A loaded library with every function of a declaration table bound."""

    def __init__(self, handle, table, callback_type=None):
        self.handle = handle
        self.path = getattr(handle, "_name", None)
        for name, result, arguments in table:
            function = getattr(handle, name)
            function.restype = c_type(result)
            function.argtypes = [c_type(a, callback_type) for a in arguments]
            setattr(self, name, function)


def _candidate_dirs():
    explicit = os.environ.get("KXCAMDR_LIBRARY_DIR")
    dirs = []
    if explicit:
        dirs.append(explicit)
    dirs.append(_NATIVE_DIR)
    return dirs


def _find(file_name, search_name):
    for folder in _candidate_dirs():
        path = os.path.join(folder, file_name)
        if os.path.exists(path):
            return path
    found = ctypes.util.find_library(search_name)
    if found:
        return found
    return None


def load(platform=None, loaders=None):
    """Finds and loads the driver, the simulated camera and the camera layer; answers (driver, sim, layer).

    loaders names the ctypes pieces of the target ("WinDLL", "CDLL",
    "WINFUNCTYPE", "CFUNCTYPE"); the defaults are ctypes' own. A test passes
    stand-ins to follow the Windows path on Linux."""
    name = target_name(platform)
    target = TARGETS[name]
    pieces = {"CDLL": ctypes.CDLL, "CFUNCTYPE": ctypes.CFUNCTYPE}
    if name == "win32" and loaders is None:
        pieces.update(WinDLL=ctypes.WinDLL, WINFUNCTYPE=ctypes.WINFUNCTYPE)
    pieces.update(loaders or {})
    driver_path = _find(target["driver"], target["search"])
    if driver_path is None:
        raise ImportError(
            "kxcamdr: cannot find %s (looked in %s and the system's search path); "
            "install the package with pip install ./python from the source tree, or put the "
            "library beside the package" % (target["driver"], ", ".join(_candidate_dirs())))
    folder = os.path.dirname(driver_path)
    sim_path = os.path.join(folder, target["sim"]) if folder else target["sim"]
    if not os.path.exists(sim_path):
        sim_path = target["sim"]
    if name == "win32":
        if ctypes.sizeof(ctypes.c_void_p) != 4 and loaders is None:
            raise ImportError("kxcamdr: KXCAMDR.dll is a 32-bit DLL; it loads only into a 32-bit Python")
        # A full path lets Windows find QMUSBBase.dll beside the driver; its
        # control functions are cdecl, the driver's exports stdcall.
        driver_handle = pieces["WinDLL"](driver_path)
        sim_handle = _try(lambda: pieces["CDLL"](sim_path))
        make_function_type = pieces["WINFUNCTYPE"]
    else:
        sim_handle = _try(lambda: pieces["CDLL"](sim_path, mode=ctypes.RTLD_GLOBAL))
        driver_handle = pieces["CDLL"](driver_path)
        make_function_type = pieces["CFUNCTYPE"]
    callback_type = make_function_type(
        c_type(_declarations.SNAP_CALLBACK[0]), *[c_type(a) for a in _declarations.SNAP_CALLBACK[1]])
    driver = Library(driver_handle, _declarations.DRIVER_FUNCTIONS, callback_type)
    driver.SnapCallback = callback_type
    sim = None
    if sim_handle is not None and hasattr(sim_handle, "qmsim_reset"):
        sim = Library(sim_handle, _declarations.SIM_FUNCTIONS)
    # The layer beside the driver it was loaded with, loaded after it: its
    # dependency on the driver resolves to the file already in the process.
    layer_path = os.path.join(folder, target["layer"]) if folder else target["layer"]
    if not os.path.exists(layer_path):
        layer_path = _find(target["layer"], "kxcamera") or target["layer"]
    try:
        layer_handle = pieces["WinDLL" if name == "win32" else "CDLL"](layer_path)
    except OSError as e:
        raise ImportError("kxcamdr: cannot load the camera layer %s beside the driver (%s)" % (layer_path, e))
    layer = Library(layer_handle, _declarations.LAYER_FUNCTIONS)
    return driver, sim, layer


def _try(load):
    try:
        return load()
    except OSError:
        return None


driver, sim, layer = load()
