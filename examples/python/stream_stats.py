"""Stream for a few seconds with a live line of statistics, then a summary.

    python3 examples/python/stream_stats.py [seconds]

The loop body is where an application works on each frame; here it takes the
frame's mean. The stream stops when the loop ends (or on Ctrl-C)."""

import sys
import time

import numpy as np

import kxcamdr

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0

with kxcamdr.open() as cam:
    cam.window = (0, 0, 640, 480)
    last_print = start = time.monotonic()
    last_delivered = 0
    level = float("nan")  # until a good frame came: a failed one carries no pixels
    with cam.stream(buffers=8) as stream:
        for frame in stream:
            if frame.ok:
                level = np.asarray(frame).mean()
            now = time.monotonic()
            if now - last_print >= 0.5:
                stats = stream.stats
                rate = (stats.delivered - last_delivered) / (now - last_print)
                print("  %6d frames  %7.1f fps  mean %6.1f  %d failed  %d dropped" % (
                    stats.delivered, rate, level, stats.failed, stats.dropped), flush=True)
                last_print, last_delivered = now, stats.delivered
            if now - start >= seconds:
                break
    stats = stream.stats
    print("%d frames delivered, %d handed over, %d failed, %d dropped in %.2f s: %.1f fps" % (
        stats.delivered, stats.handed, stats.failed, stats.dropped, stats.seconds, stats.fps))
    assert stats.handed > 0 and stats.delivered == stats.handed + stats.dropped
