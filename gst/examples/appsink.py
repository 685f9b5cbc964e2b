#!/usr/bin/python3
"""appsink.py - frames from kxcamsrc as numpy arrays in a Python program.

    GST_PLUGIN_PATH=<build>/lib/gstreamer-1.0 /usr/bin/python3 appsink.py [FRAMES]

Needs Debian's python3-gi, gir1.2-gst-plugins-base-1.0 and python3-numpy.
"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402
import numpy as np  # noqa: E402


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    Gst.init(None)
    pipeline = Gst.parse_launch(
        "kxcamsrc name=src ! video/x-raw,format=GRAY8,width=640,height=480 "
        "! appsink name=sink max-buffers=4 drop=true sync=false")
    sink = pipeline.get_by_name("sink")
    pipeline.set_state(Gst.State.PLAYING)
    try:
        for n in range(frames):
            sample = sink.try_pull_sample(5 * Gst.SECOND)
            if sample is None:
                raise SystemExit(f"no frame {n}: {error_text(pipeline)}")
            caps = sample.get_caps().get_structure(0)
            width, height = caps.get_value("width"), caps.get_value("height")
            buffer = sample.get_buffer()
            ok, info = buffer.map(Gst.MapFlags.READ)
            # GRAY8 rows are padded to 4 bytes; 640 needs none.
            image = np.frombuffer(info.data, dtype=np.uint8, count=width * height).reshape(height, width).copy()
            buffer.unmap(info)
            print(f"frame {buffer.offset}: {width}x{height}, mean {image.mean():.1f}, "
                  f"pts {buffer.pts / Gst.SECOND:.3f} s")
    finally:
        pipeline.set_state(Gst.State.NULL)


def error_text(pipeline):
    message = pipeline.get_bus().pop_filtered(Gst.MessageType.ERROR)
    return message.parse_error()[0].message if message else "timed out"


if __name__ == "__main__":
    main()
