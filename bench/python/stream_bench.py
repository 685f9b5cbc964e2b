"""Frames per second through kxcamdr's Camera.stream() against the camera layer's own C stream, in one run.

    /usr/bin/python3 bench/python/stream_bench.py [--tree build/release] [--seconds 2] [--rounds 3]

Both sides consume the same layer stream (queue mode, a pool of twice the
ring) of the same replayed frames (simulator replay mode, byte i = i * 131 +
7) from a simulated mono camera at the simulator's fastest rate: the C side is
kxcamera_stream_rate (bench/layer_stream_rate.c, kxc_stream_wait and
kxc_frame_release in a loop that only counts), the Python side a for loop over
Camera.stream() that takes every frame and lets it go (`del`), as the C loop
releases it at once. A plain for loop keeps each frame under its name until
the next one has come, so the layer fills another pool frame meanwhile; its
rate is the last column. The rounds alternate the sides so a change in the
machine's load hits all; the medians are
printed as a Markdown table, with the machine's load average. The 64-byte
case at a paced rate gives the package's CPU cost per frame.

Needs a tree configured with -DKXCAMDR_BENCH=ON (for kxcamera_stream_rate)."""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

CASES = [  # label, width, height, PFNC, ring buffers
    ("64 B frames", 64, 1, 0x01080001, 8),
    ("640x480 Mono8", 640, 480, 0x01080001, 8),
    ("1920x1080 Mono8", 1920, 1080, 0x01080001, 8),
    ("1920x1080 Mono8, 32 buffers", 1920, 1080, 0x01080001, 32),
    ("2448x2048 Mono16", 2448, 2048, 0x01100007, 8),
]


# The cost of a frame: CPU time of the whole process per frame, at a rate
# both sides keep up with.
PACED_RATE = 5000


def _cpu_seconds():
    # getrusage counts in microseconds; os.times() in clock ticks (10 ms),
    # too coarse for a few microseconds a frame.
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def c_run(tree, width, height, pfnc, seconds, ring, rate=0):
    out = subprocess.run([os.path.join(tree, "bin", "kxcamera_stream_rate"), str(width), str(height), hex(pfnc),
                          str(seconds), str(ring), str(rate)], capture_output=True, text=True, check=True).stdout
    return {k: float(v) for k, v in (f.split("=") for f in out.split())}


def c_fps(tree, width, height, pfnc, seconds, ring):
    return c_run(tree, width, height, pfnc, seconds, ring)["fps"]


def python_fps(kxcamdr, sim, numpy, width, height, pfnc, seconds, ring, rate=0, cpu=False, let_go=True):
    """Frames handed to the loop per second, and frames the layer delivered per second
    (with cpu: the process' and the loop thread's CPU microseconds per handed frame
    instead of the second)."""
    sim.clear()
    camera = sim.plug("mono", "<TYPE>74</TYPE><SN>BENCH-PY</SN><INDEX>0</INDEX>")
    for address, value in ((0x218, width), (0x21C, height), (0x29C, pfnc)):
        camera.set_register(address, value)
    camera.set_frame_rate(rate)
    size = kxcamdr.pixel_formats.frame_bytes(width, height, pfnc)
    camera.set_replay_frame((numpy.arange(size, dtype=numpy.uint32) * 131 + 7).astype(numpy.uint8).tobytes())
    with kxcamdr.open(serial="BENCH-PY") as cam:
        with cam.stream(buffers=ring, timeout=10) as stream:
            frames = iter(stream)
            next(frames), next(frames)  # running
            before, t0, cpu0, thread0 = stream.stats, time.monotonic(), _cpu_seconds(), time.thread_time()
            count = 0
            if let_go:
                for frame in frames:
                    del frame  # as the C loop releases at once
                    count += 1
                    if not count & 63 and time.monotonic() - t0 >= seconds:
                        break
            else:
                for frame in frames:  # the loop's name keeps each frame until the next has come
                    count += 1
                    if not count & 63 and time.monotonic() - t0 >= seconds:
                        break
            after, t1, cpu1, thread1 = stream.stats, time.monotonic(), _cpu_seconds(), time.thread_time()
    handed = after.handed - before.handed
    if cpu:
        return handed / (t1 - t0), (cpu1 - cpu0) * 1e6 / max(handed, 1), (thread1 - thread0) * 1e6 / max(handed, 1)
    return handed / (t1 - t0), (after.delivered - before.delivered) / (t1 - t0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tree = os.path.abspath(args.tree)
    os.environ.setdefault("KXCAMDR_LIBRARY_DIR", os.path.join(tree, "lib"))
    sys.path.insert(0, os.path.join(ROOT, "python"))
    import numpy

    import kxcamdr
    from kxcamdr import sim

    print("Load average before: %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
    print()
    print("| Frames | ring | layer, C (fps) | Camera.stream() (fps) | delivered by the layer (fps) | ratio "
          "| loop keeping each frame (fps) | its ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for label, width, height, pfnc, ring in CASES:
        c, py, delivered, kept = [], [], [], []
        for _ in range(args.rounds):
            c.append(c_fps(tree, width, height, pfnc, args.seconds, ring))
            handed, got = python_fps(kxcamdr, sim, numpy, width, height, pfnc, args.seconds, ring)
            py.append(handed)
            delivered.append(got)
            kept.append(python_fps(kxcamdr, sim, numpy, width, height, pfnc, args.seconds, ring, let_go=False)[0])
        c_median, py_median, kept_median = statistics.median(c), statistics.median(py), statistics.median(kept)
        print("| %s | %d | %.0f | %.0f | %.0f | %.2f | %.0f | %.2f |" % (
            label, ring, c_median, py_median, statistics.median(delivered), py_median / c_median, kept_median,
            kept_median / c_median), flush=True)

    # 64-byte frames, what one frame costs: at a rate both keep up with, the
    # whole process' CPU; as fast as the simulator delivers, the consuming
    # thread's own (the layer in C against the package), and the rate a loop
    # that only counts frames gets.
    c_cpu, py_cpu, py_rate = [], [], []
    c_thread, py_thread, counting = [], [], []
    for _ in range(args.rounds):
        c_cpu.append(c_run(tree, 64, 1, 0x01080001, args.seconds, 8, PACED_RATE)["cpu_us_per_frame"])
        rate, cpu, _ = python_fps(kxcamdr, sim, numpy, 64, 1, 0x01080001, args.seconds, 8, PACED_RATE, cpu=True)
        py_rate.append(rate)
        py_cpu.append(cpu)
        c_thread.append(c_run(tree, 64, 1, 0x01080001, args.seconds, 8)["consumer_cpu_us_per_frame"])
        rate, _, thread = python_fps(kxcamdr, sim, numpy, 64, 1, 0x01080001, args.seconds, 8, cpu=True)
        counting.append(rate)
        py_thread.append(thread)
    print()
    print("64-byte frames at %d fps: CPU time per frame, layer in C %.1f us, Camera.stream() %.1f us "
          "(%.0f fps handed over): the package costs %.1f us a frame" % (
              PACED_RATE, statistics.median(c_cpu), statistics.median(py_cpu), statistics.median(py_rate),
              statistics.median(py_cpu) - statistics.median(c_cpu)))
    print("64-byte frames as fast as they come: the consuming thread's CPU per frame, layer in C %.2f us, "
          "Camera.stream() %.2f us: the package costs %.2f us a frame; a loop that only counts gets %.0f fps" % (
              statistics.median(c_thread), statistics.median(py_thread),
              statistics.median(py_thread) - statistics.median(c_thread), statistics.median(counting)))
    print("Load average after: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
