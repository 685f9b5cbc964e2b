"""Run by test_stream.py: streams until SIGINT, then checks the stream ended cleanly."""

import sys
import time

import kxcamdr
from kxcamdr import sim

sim.clear()
simcam = sim.plug("mono", "<TYPE>74</TYPE><SN>PY-INT</SN><INDEX>0</INDEX>")
simcam.set_frame_rate(500)
cam = kxcamdr.open(serial="PY-INT")
cam.window = (0, 0, 64, 8)
try:
    started = False
    for frame in cam.stream(timeout=30):
        if not started:
            print("streaming", flush=True)
            started = True
except KeyboardInterrupt:
    assert not cam.streaming, "the stream still runs"
    cam.close()
    delivered = simcam.frames_delivered
    time.sleep(0.1)
    assert simcam.frames_delivered == delivered, "a frame was delivered after close"
    print("interrupted; stream stopped, no callback after close", flush=True)
    sys.exit(0)
sys.exit("the stream ended without KeyboardInterrupt")
