"""Builds the kxcamdr package, with the native libraries it loads.

On Linux the install builds the driver (libkxcamdr.so), the camera layer
(libkxcamera.so.1) and the simulated camera library (libqmusbbase.so) from
this source tree with CMake and Ninja, the project's own build, and puts them
into kxcamdr/_native/, where the package finds them: no environment variable
and no system install needed. The driver goes in under its file name and its
SONAME (libkxcamdr.so.1), which the layer names as its dependency.
The build tree is ../build/python-native (KXCAMDR_NATIVE_BUILD_DIR moves it)
and is reused, so a second install rebuilds only what changed.

Elsewhere (a Windows user's 32-bit Python) nothing is compiled: libraries
already in kxcamdr/_native/ (KXCAMDR.dll, KXCAMERA.dll and QMUSBBase.dll
copied there by hand) are packaged as they are, and without them the package finds the DLLs
on PATH at import.
"""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LINUX_LIBRARIES = ("libkxcamdr.so", "libkxcamdr.so.1", "libkxcamera.so.1", "libqmusbbase.so")


def build_native(staging):
    """Configures, builds and installs driver, layer and simulator; answers the library paths."""
    build_dir = os.environ.get("KXCAMDR_NATIVE_BUILD_DIR", os.path.join(ROOT, "build", "python-native"))
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                               "-DKXCAMDR_TESTS=OFF", "-DKXCAMDR_TOOLS=OFF", "-DKXCAMDR_BENCH=OFF"])
    jobs = os.environ.get("KXCAMDR_JOBS") or str(max(2, os.cpu_count() or 2))
    subprocess.check_call(["cmake", "--build", build_dir, "-j", jobs, "--target", "kxcamdr", "qmsim", "kxcamera"])
    # The installed libraries find each other by $ORIGIN, not by the build tree.
    subprocess.check_call(["cmake", "--install", build_dir, "--prefix", staging])
    found = []
    for name in LINUX_LIBRARIES:
        matches = glob.glob(os.path.join(staging, "lib*", name))
        if not matches:
            raise RuntimeError("kxcamdr: the native build installed no " + name)
        found.append(matches[0])
    return found


class BuildPyWithNative(build_py):
    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "kxcamdr", "_native")
        os.makedirs(target, exist_ok=True)
        if sys.platform.startswith("linux"):
            staging = os.path.join(self.build_lib, "..", "native-install")
            for path in build_native(os.path.abspath(staging)):
                shutil.copy2(path, os.path.join(target, os.path.basename(path)))
        else:
            for path in glob.glob(os.path.join(HERE, "kxcamdr", "_native", "*.dll")):
                shutil.copy2(path, target)


class NativeDistribution(Distribution):
    # The package carries native libraries: the wheel is platform-specific.
    def has_ext_modules(self):
        return True


setup(
    name="kxcamdr",
    version="1.0.0",
    description="The KXCAMDR USB camera driver from Python: frames as numpy arrays, streams as iterators",
    packages=["kxcamdr"],
    package_data={"kxcamdr": ["_native/*"]},
    python_requires=">=3.8",
    install_requires=["numpy"],
    cmdclass={"build_py": BuildPyWithNative},
    distclass=NativeDistribution,
    zip_safe=False,
)
