"""Run by test_stream.py: streams until SIGINT, then checks the stream ended cleanly.

With the argument "idle" the camera waits for software triggers that never
come, so the SIGINT lands while the loop waits on the layer for a frame."""

import sys
import time

import kxcamdr
from kxcamdr import sim

idle = sys.argv[1:] == ["idle"]
sim.clear()
simcam = sim.plug("mono", "<TYPE>74</TYPE><SN>PY-INT</SN><INDEX>0</INDEX>")
simcam.set_frame_rate(500)
cam = kxcamdr.open(serial="PY-INT")
cam.window = (0, 0, 64, 8)
if idle:
    cam.trigger = "software"
try:
    started = False
    stream = cam.stream(timeout=30)
    if idle:
        print("streaming", flush=True)
    for frame in stream:
        if not started:
            print("streaming", flush=True)
            started = True
except KeyboardInterrupt:
    interrupted = time.monotonic()
    assert not cam.streaming, "the stream still runs"
    cam.close()
    # The simulator counts a frame once the driver's callback returned: the
    # last one before the close may be counted just after it, and no more.
    delivered = simcam.frames_delivered
    count, deadline = delivered, time.monotonic() + 10
    while time.monotonic() < deadline:
        time.sleep(0.1)
        if simcam.frames_delivered == count:
            break
        count = simcam.frames_delivered
    assert count <= delivered + 1, "a frame was delivered after close"
    print("interrupted; stream stopped, no callback after close", flush=True)
    print("at %f" % interrupted, flush=True)
    sys.exit(0)
sys.exit("the stream ended without KeyboardInterrupt")
