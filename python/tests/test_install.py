"""The README's install: a fresh venv, pip install ./python, import kxcamdr from another folder.

Runs without conftest.py (pytest --noconftest): it needs no kxcamdr importable here.

Uses the source tree this file is in. The native build tree is kept in
KXCAMDR_TEST_NATIVE_BUILD_DIR when set (ctest sets it inside the build tree,
so later runs rebuild only what changed)."""

import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def test_install_into_a_fresh_venv_and_import_from_anywhere(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("KXCAMDR_", "PYTHON", "QMSIM_"))}
    if os.environ.get("KXCAMDR_TEST_NATIVE_BUILD_DIR"):
        env["KXCAMDR_NATIVE_BUILD_DIR"] = os.environ["KXCAMDR_TEST_NATIVE_BUILD_DIR"]
    env["KXCAMDR_JOBS"] = os.environ.get("KXCAMDR_JOBS", "2")
    subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "--quiet",
                    os.path.join(ROOT, "python")], check=True, env=env, cwd=str(tmp_path))
    # From another folder, with no variable pointing anywhere.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env.pop("KXCAMDR_NATIVE_BUILD_DIR", None)
    script = ("import kxcamdr, numpy; print(kxcamdr.__file__); print(kxcamdr.library_path);"
              "print(kxcamdr.layer_path);"
              "cams = kxcamdr.cameras(); print([(c.position, c.serial) for c in cams]);"
              "cam = kxcamdr.open(serial='QM74C0002'); cam.window = (0, 0, 64, 8);"
              "print(numpy.asarray(cam.snap()).shape, cam.pixel_format); cam.close()")
    run = subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=str(elsewhere), env=env,
                         capture_output=True, text=True, check=True)
    package_file, library, layer, cameras, snap = run.stdout.splitlines()
    assert package_file.startswith(str(venv)) and library.startswith(str(venv))
    assert layer.startswith(str(venv)) and layer.endswith("libkxcamera.so.1")
    assert cameras == "[(1, 'QM74M0001'), (2, 'QM74C0002')]"
    assert snap == "(8, 64) BayerRG8"
