#!/usr/bin/env python3
"""seeds.py - writes the hand-made seed inputs of every fuzz target.

    tests/fuzz/seeds.py [CORPUS_DIR]     (default: tests/fuzz/corpus)

Each seed is a well-formed camera in the target's input encoding (see
support/scripted_camera.cpp for the register encoding) or a known edge case,
named seed-<what>. Inputs found by fuzzing and regression inputs live beside
them; this script only rewrites its own seed-* files.
"""
import os
import struct
import sys


def value(v):
    """A present 4-byte register."""
    return b"\x01" + struct.pack("<I", v & 0xFFFFFFFF)


def block(data, flags=0):
    """A present register of len(data) bytes."""
    if len(data) < 256:
        return bytes([0x02 | flags]) + bytes([len(data)]) + data
    return bytes([0x03 | flags]) + struct.pack("<H", len(data)) + data


MISSING = b"\x00"
FAILING = b"\x05\x00" + struct.pack("<I", 1)  # a value whose reads fail with -7


def text_record(text):
    raw = text.encode()
    return raw + b"\0" * (768 - len(raw))


def descriptor_tags():
    yield "typical", text_record("<TYPE>74</TYPE><SN>mono-1</SN><INDEX>3</INDEX>")
    yield "reversed", text_record("</SN>abc<SN>def<INDEX>-12</INDEX>")
    yield "empty-values", text_record("<TYPE></TYPE><SN></SN><INDEX></INDEX>")
    yield "no-nul", (b"<SN>" + b"x" * 760 + b"</SN")[:768]
    yield "saturating", text_record("<TYPE>  -99999999999</TYPE><INDEX>+2147483648</INDEX>")
    yield "free-text", b"\x04\x05\x05<SN></SN>x<SN>123</SN>"


def enumeration():
    r1 = text_record("<TYPE>74</TYPE><SN>SN1</SN><INDEX>0</INDEX>")
    r2 = text_record("<TYPE>75</TYPE><SN>SN2</SN><INDEX>1</INDEX>")
    startup = value(1) + value(60000) + value(1) + value(640) + value(1) + value(480)
    records = r1 + r2
    two = b"\x00" + struct.pack("<H", 1536) + struct.pack("<H", len(records)) + records
    yield "two-cameras", two + b"\x00" + startup + b"\x03SN2" + b"\x01"
    yield "not-whole-records", b"\x00" + struct.pack("<H", 1000) + struct.pack("<H", 768) + r1 + b"\x00" + startup + b"\x03SN1\x01"
    yield "open-fails", two + b"\x01\x00" + startup + b"\x03SN1\x02"
    yield "close-fails", two + b"\x02\x00" + startup + b"\x03SN1\x01"
    yield "enumeration-fails", b"\x01\x00" + struct.pack("<H", 768) + b"\x00\x00"


def resolution_entry(a, b, width, height):
    return bytes(a) + bytes(b) + struct.pack("<II", width, height)


def camera_tables():
    resolutions = (resolution_entry((1, 2), (0, 0), 640, 480) + resolution_entry((0, 0), (1, 0), 1280, 960)
                   + resolution_entry((3, 4), (5, 6), 320, 240))
    modes = bytes([0, 1, 2, 3, 4, 5, 6, 7])
    guards = value(1) * 4 + value(8) + value(1) * 3
    startup = value(1) + value(640) + value(1) + value(480)
    window = value(8) + value(4) + value(1) + value(1) + value(8) + value(4)
    picks = b"\x01" + struct.pack("<IIII", 0, 0, 320, 240) + b"\x02" + struct.pack("<IIII", 8, 4, 64, 32)
    yield "three-resolutions", block(resolutions) + block(modes) + guards + startup + window + picks
    yield "ragged-sizes", block(resolutions[:30]) + block(modes[:7]) + guards + startup + window + picks
    big = resolution_entry((1, 1), (0, 0), 16, 16) * 130
    yield "too-many-entries", block(big) + block(modes * 40) + guards + startup + window + picks
    lying = bytes([0x12]) + bytes([12]) + resolutions[:12]  # 12-byte content, size query claims more
    yield "size-lies", lying[:1] + struct.pack("<H", 60000) + lying[1:] + block(modes) + guards + startup + window + picks
    yield "read-fails", bytes([0x46, 4]) + bytes([len(resolutions)]) + resolutions + bytes([len(resolutions)]) + resolutions + block(modes) + guards + startup + window + picks


def info_table_block(entries):
    body = b"".join(struct.pack("<hH", k, len(d)) + d for k, d in entries)
    return struct.pack("<I", 4 + len(body)) + body


def info_table():
    good = info_table_block([(1, b"ABCDE"), (0x100, b"camera"), (0x101, b"\x01\x02")])
    parse = struct.pack("<H", len(good)) + good
    device = value(1) + value(len(good)) + block(good)
    sizes = bytes([64, 64, 64, 2, 4, 8, 0, 255, 5])
    yield "three-entries", parse + device + sizes
    thirteen = info_table_block([(1, b"12345")])
    yield "single-entry", struct.pack("<H", 13) + thirteen + value(1) + value(13) + block(thirteen) + sizes
    dup = info_table_block([(0x100, b"old"), (0x100, b"newer"), (-1, b"x"), (7, b"")])
    yield "duplicate-keys", struct.pack("<H", len(dup)) + dup + value(1) + value(len(dup)) + block(dup) + sizes
    overrun = bytearray(good)
    overrun[6] = 0x40  # an entry whose data runs past the end
    yield "entry-overruns", struct.pack("<H", len(overrun)) + bytes(overrun) + value(1) + value(len(overrun)) + block(bytes(overrun)) + sizes
    changing = info_table_block([(1, b"XYZ"), (0x100, b"camera")])
    yield "layout-changes", parse + value(1) + value(len(good)) + bytes([0x43]) + struct.pack("<H", len(good)) + good + struct.pack("<H", len(changing)) + changing + sizes
    yield "size-zero", parse + value(1) + value(0) + block(good) + sizes


def device_info_blocks():
    regs = [
        block(b"74\0"),                       # 0x90 type text
        block(bytes(range(20))),              # 0x124
        block(b"ABCDEFGHI"),                  # 0x80, 9 bytes
        value(0x12345678),                    # 0x100
        block(b"ABC V2.10\0"),                # 0x104
        value(1), value(1),                   # blanking implemented
        value(0), value(1), value(100), value(200),  # ranges
        block(b"block20"), block(b"block70"), block(b"block00"), block(b"block60"), block(b"block114"),
        value(1), value(3),                   # layout
    ]
    sizes = bytes([4, 2, 8, 16, 2, 2, 7, 0, 7, 7, 4, 7, 8, 1, 1, 1]) + struct.pack("<I", 0xFFFFFFFF) + b"\x08"
    text = b"\x10" + b"V" * 16
    yield "typical", b"".join(regs) + sizes + text
    full = [block(b"1" * 20), regs[1], block(b"Z" * 20), regs[3], block(b"V" * 47 + b"9")] + regs[5:]
    yield "areas-filled", b"".join(full) + sizes + text
    over = [block(b"1" * 21), regs[1], block(b"Z" * 21), regs[3], block(b"V" * 49)] + regs[5:]
    yield "areas-exceeded", b"".join(over) + sizes + text
    empty = [block(b""), regs[1], block(b""), regs[3], block(b"")] + regs[5:15] + [value(1), value(9)]
    yield "empty-blocks", b"".join(empty) + sizes + text


def pixel_format():
    regs = value(0x01080001) + value(3) + value(0xFFFFFFFF) + value(0xFFFFFFFF) + value(1)
    tail = struct.pack("<I", 0x09) + b"\x03\x07" + struct.pack("<III", 0x85, 1, 0x010C0027)
    yield "colour-gr", regs + tail
    mono = value(0x01100007) + MISSING + value(0x104) + MISSING + MISSING
    yield "mono-no-layout", mono + struct.pack("<I", 0x00) + b"\x00\x01" + struct.pack("<III", 5, 0, 0x01100007)
    unknown = value(0x12345678) + value(7) + value(0) + value(0) + value(1)
    yield "unknown-codes", unknown + struct.pack("<I", 0x87) + b"\x02\x02" + struct.pack("<III", 1, 1, 1)
    yield "layout-read-fails", value(0x0110002F) + FAILING + value(0xFFFFFFFF) + value(0xFFFFFFFF) + value(1) + tail


def hostile_camera():
    # model, register edits, faults, then the values of the exports (zeros
    # where the seed ends).
    yield "mono-as-built", b"\x00\x00\x00" + bytes(range(64))
    yield "color-as-built", b"\x01\x00\x00" + bytes(range(64))
    yield "blank", b"\x02\x00\x00"
    # Every 7th read fails from the 20th on; a write to 0x404 fails once.
    faults = b"\x02" + b"\x01\x00" + b"\x00" + bytes([20]) + b"\x00" + b"\x02\x01\x80" + struct.pack("<I", 0x404) + b"\x00\x00\x01"
    yield "faults", b"\x00\x00" + faults + bytes(range(64))
    # Tables replaced: a ragged resolution table, an empty snap-mode table,
    # an information table of 9 bytes.
    edits = bytes([3])
    edits += b"\x80" + struct.pack("<I", 0x5060) + b"\x03" + bytes([13]) + bytes(13)
    edits += b"\x80" + struct.pack("<I", 0x5064) + b"\x03" + bytes([0])
    edits += b"\x80" + struct.pack("<I", 0x2130) + b"\x03" + bytes([9]) + struct.pack("<I", 9) + b"\x01\x00\x01\x00\x41"
    yield "odd-tables", b"\x00" + edits + b"\x00" + bytes(range(64))
    # Texts that fill their areas without a terminating zero.
    edits = bytes([2])
    edits += b"\x80" + struct.pack("<I", 0x90) + b"\x03" + bytes([20]) + b"9" * 20
    edits += b"\x80" + struct.pack("<I", 0x104) + b"\x03" + bytes([48]) + b"V" * 48
    yield "full-texts", b"\x01" + edits + b"\x00" + bytes(range(64))


def settings_text():
    """Settings texts as the camera layer writes them, and the hostile kinds it must refuse."""
    yield "saved", (b'{\n  "kxcamera-settings": 1,\n  "model": "QM-74M",\n  "vendor": "QM Imaging",\n'
                    b'  "serial": "M1",\n  "features": {\n    "pixel-format": "Mono12",\n    "resolution": 0,\n'
                    b'    "window": "0,0,640,480",\n    "mirror1": 0,\n    "exposure": 12.34,\n    "gain": 200\n  }\n}\n')
    yield "standard-names", b'{"kxcamera-settings":1,"features":{"Width":640,"ExposureTime":500.5,"ReverseX":true,"TriggerMode":"Software"}}'
    yield "wrong-types", b'{"kxcamera-settings":1,"features":{"gain":[1],"window":{"x":0},"exposure":null}}'
    yield "huge-numbers", b'{"kxcamera-settings":1,"features":{"gain":1e400,"exposure":123456789012345678901234567890}}'
    yield "deep", b'{"kxcamera-settings":1,"features":{"gain":' + b"[" * 64 + b"]" * 64 + b"}}"
    yield "not-json", b"gain = 300\n"
    yield "bad-utf8", b'{"kxcamera-settings":1,"model":"\xff\xfe","features":{}}'


def value_text():
    """A scale byte (1, 10, 1000, 1000000), then a value as set takes it."""
    for scale, text in [(0, b"1600"), (0, b"-0x7fffffff"), (2, b"12.345"), (2, b"1e-3"), (1, b"100.0"),
                        (0, b"0,0,640,480"), (0, b"8,2,2448,2048"), (3, b"9223372036854775808"), (0, b"on"),
                        (2, b" 0.0105 "), (0, b"1e400"), (0, b"nan")]:
        name = text.decode().strip().replace(",", "_").replace(" ", "") or "blank"
        yield "s%d-%s" % (scale, name), bytes([scale]) + text


def pixel_convert():
    # Format index (table order), width, height, then the frame's bytes.
    def frame(index, width, height, data):
        return bytes([index]) + struct.pack("<HH", width - 1, height - 1) + data
    yield "mono8-whole", frame(0, 4, 3, bytes(range(12)))
    yield "mono12packed-odd-width", frame(21, 3, 3, bytes(range(0, 255, 19))[:14])
    yield "mono10packed-short", frame(11, 5, 2, b"\xff\x03\xaa")
    yield "bayergr16-whole", frame(6, 4, 4, bytes(range(32)))
    yield "bayerbg12packed-wide", frame(29, 299, 2, bytes((i * 7) & 0xFF for i in range(897)))
    yield "bayerrg8-one-line", frame(3, 8, 1, bytes(8))
    yield "bayergb10-empty", frame(14, 6, 6, b"")


TARGETS = {
    "descriptor_tags": descriptor_tags,
    "enumeration": enumeration,
    "camera_tables": camera_tables,
    "info_table": info_table,
    "device_info_blocks": device_info_blocks,
    "pixel_format": pixel_format,
    "hostile_camera": hostile_camera,
    "settings_text": settings_text,
    "value_text": value_text,
    "pixel_convert": pixel_convert,
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
