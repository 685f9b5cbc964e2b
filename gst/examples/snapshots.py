#!/usr/bin/python3
"""snapshots.py - a PNG file for every software trigger.

    GST_PLUGIN_PATH=<build>/lib/gstreamer-1.0 /usr/bin/python3 snapshots.py [COUNT [FOLDER]]

The camera waits in software trigger mode; each emission of kxcamsrc's
software-trigger signal makes one frame, which pngenc writes as
FOLDER/snapshot-N.png. Needs Debian's python3-gi.
"""
import os
import sys
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    folder = sys.argv[2] if len(sys.argv) > 2 else "."
    Gst.init(None)
    pipeline = Gst.parse_launch(
        "kxcamsrc name=src trigger=software ! video/x-raw,width=640,height=480 ! pngenc "
        f"! multifilesink name=files location={os.path.join(folder, 'snapshot-%d.png')} post-messages=true")
    src = pipeline.get_by_name("src")
    bus = pipeline.get_bus()
    pipeline.set_state(Gst.State.PLAYING)
    try:
        for n in range(count):
            if not src.emit("software-trigger"):
                raise SystemExit("the camera refused the trigger")
            # multifilesink posts a message for each file it wrote.
            deadline = time.monotonic() + 5
            while True:
                message = bus.timed_pop_filtered(
                    max(0, int((deadline - time.monotonic()) * Gst.SECOND)),
                    Gst.MessageType.ELEMENT | Gst.MessageType.ERROR)
                if message is None:
                    raise SystemExit(f"snapshot {n} was not written")
                if message.type == Gst.MessageType.ERROR:
                    raise SystemExit(message.parse_error()[0].message)
                structure = message.get_structure()
                if structure and structure.get_name() == "GstMultiFileSink":
                    print(structure.get_string("filename"))
                    break
    finally:
        pipeline.set_state(Gst.State.NULL)


if __name__ == "__main__":
    main()
