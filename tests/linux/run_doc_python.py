"""run_doc_python.py - runs the ctypes example of docs/windows.md against the Linux library.

    python3 run_doc_python.py docs/windows.md /path/to/libkxcamdr.so.1

The block is written for Windows; on Linux the two stdcall-only names become
their cdecl equivalents (the calling convention is the platform's there) and
the DLL's name the library's path. Everything else runs as written, so a
wrong structure, argument type or callback declaration fails here.
"""
import re
import sys


def main():
    doc, library = sys.argv[1], sys.argv[2]
    text = open(doc, encoding="utf-8").read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    if len(blocks) != 1:
        sys.exit("run_doc_python: expected one python block in %s, found %d" % (doc, len(blocks)))
    code = blocks[0]
    for windows, linux in (("ctypes.WinDLL(", "ctypes.CDLL("), ("ctypes.WINFUNCTYPE(", "ctypes.CFUNCTYPE("),
                           ('"KXCAMDR.dll"', repr(library))):
        if windows not in code:
            sys.exit("run_doc_python: the block no longer uses %s" % windows)
        code = code.replace(windows, linux)
    scope = {"__name__": "__main__"}
    exec(compile(code, doc + " (python block)", "exec"), scope)
    if scope.get("frames", 0) < 10:
        sys.exit("run_doc_python: the callback saw %s frames" % scope.get("frames"))


if __name__ == "__main__":
    main()
