#!/usr/bin/env python3
"""Writes the P/Invoke declarations of KxCamDr.Net.dll from the C headers.

Every export of include/kxcamdr.h and kxcamera/include/kxcamera.h, every
structure and every constant of their enums, turned into C# by one type
table: nothing is declared by hand, so the assembly cannot drift from the
headers. Each function is declared twice, once for the 32-bit Windows DLL
(stdcall) and once for the Linux library (the platform's C convention), and
a public method chooses between them when it runs.

    generate_interop.py kxcamdr.h kxcamera.h output.cs
"""

import re
import sys

# C scalar types of the headers and their C# spelling. Pointers to them
# become C# pointers to the same type; size_t is UIntPtr so that its width
# follows the process (4 bytes in the 32-bit DLL's process).
SCALARS = {
    "void": "void",
    "char": "byte",
    "int32_t": "int",
    "uint32_t": "uint",
    "int64_t": "long",
    "uint64_t": "ulong",
    "uint16_t": "ushort",
    "uint8_t": "byte",
    "double": "double",
    "size_t": "UIntPtr",
    "StatusCode": "int",
    "kxc_status": "int",
    "DeviceHandle": "IntPtr",
}
# Opaque types: only their addresses travel.
OPAQUE = {"kxc_camera", "kxc_stream", "kxc_cancel"}
# Function pointer types: passed as the address Marshal.GetFunctionPointerForDelegate gives.
CALLBACKS = {"SnapCallback", "kxc_frame_callback"}

LIBRARIES = [
    # (header, export macro, class, Windows DLL, Linux library)
    (0, "KX_EXPORT", "Driver", "KXCAMDR.dll", "libkxcamdr.so.1"),
    (1, "KXC_EXPORT", "Layer", "KXCAMERA.dll", "libkxcamera.so.1"),
]


def strip(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))


def cs_type(c_type, structs):
    c_type = " ".join(c_type.replace("*", " * ").split())
    c_type = re.sub(r"\bconst\b", "", c_type)
    c_type = re.sub(r"\bstruct\b", "", c_type)
    stars = c_type.count("*")
    base = c_type.replace("*", "").strip()
    if base in CALLBACKS and stars == 0:
        return "IntPtr"
    if base in OPAQUE:
        base, stars = "IntPtr", stars - 1
        if stars < 0:
            raise SystemExit("generate_interop: opaque type by value: " + c_type)
    elif base in SCALARS:
        base = SCALARS[base]
    elif base in structs:
        pass
    else:
        raise SystemExit("generate_interop: no C# type for '%s'" % c_type)
    return base + "*" * stars


def split_declarator(text):
    """'const char *name' -> ('const char *', 'name')."""
    m = re.match(r"^(.*?)(\w+)\s*$", text.strip(), flags=re.S)
    return m.group(1).strip(), m.group(2)


def functions(text, macro, structs):
    found = []
    pattern = r"^" + macro + r"\s+([^;(]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;"
    for m in re.finditer(pattern, text, flags=re.S | re.M):
        result = m.group(1).replace("KX_API", "").replace("KXC_API", "")
        params = []
        for arg in " ".join(m.group(3).split()).split(","):
            arg = arg.strip()
            if arg in ("", "void"):
                continue
            c_type, name = split_declarator(arg)
            params.append((c_type, name))
        found.append((m.group(2), result.strip(), params))
    return found


def structures(text):
    found = []
    for m in re.finditer(r"typedef struct (\w+)\s*\{(.*?)\}\s*(\w+)\s*;", text, flags=re.S):
        fields = []
        for decl in m.group(2).split(";"):
            decl = " ".join(decl.split())
            if not decl:
                continue
            array = re.match(r"^(.*?)(\w+)\[(\d+)\]$", decl)
            if array:
                fields.append((array.group(1).strip(), array.group(2), int(array.group(3))))
            else:
                c_type, name = split_declarator(decl)
                fields.append((c_type, name, 0))
        found.append((m.group(3), fields))
    return found


def constants(text):
    found = []
    for body in re.findall(r"\benum\s*\{(.*?)\}\s*;", text, flags=re.S):
        for name, value in re.findall(r"\b([A-Z][A-Z0-9_]+)\s*=\s*(-?\w+)", body):
            found.append((name, value))
    return found


# C# keywords a parameter of the headers might be named.
KEYWORDS = {"object", "string", "base", "params", "event", "operator", "checked", "fixed", "lock", "out", "ref"}


def ident(name):
    return "@" + name if name in KEYWORDS else name


def main():
    texts = [strip(open(path).read()) for path in sys.argv[1:3]]
    struct_rows = structures(texts[0]) + structures(texts[1])
    structs = {name for name, _ in struct_rows}
    out = []
    w = out.append
    w("// Interop.g.cs - written by dotnet/tools/generate_interop.py from kxcamdr.h and kxcamera.h; do not edit.")
    w("using System;")
    w("using System.Runtime.InteropServices;")
    w("using System.Security;")
    w("")
    w("namespace KxCamDr.Native")
    w("{")
    w("    /// <summary>The constants of the driver's and the layer's headers, under their C names.</summary>")
    w("    public static class Constants")
    w("    {")
    for name, value in constants(texts[0]) + constants(texts[1]):
        w("        /// <summary>The header's <c>%s</c>.</summary>" % name)
        w("        public const int %s = %s;" % (name, value))
    w("    }")
    w("")
    for name, fields in struct_rows:
        w("    /// <summary>The header's <c>%s</c>, field for field.</summary>" % name)
        w("    [StructLayout(LayoutKind.Sequential)]")
        w("    public unsafe struct %s" % name)
        w("    {")
        for c_type, field, count in fields:
            t = cs_type(c_type, structs)
            if count:
                w("        /// <summary>The header's <c>%s</c>.</summary>" % field)
                w("        public fixed %s %s[%d];" % (t, ident(field), count))
            else:
                w("        /// <summary>The header's <c>%s</c>.</summary>" % field)
                w("        public %s %s;" % (t, ident(field)))
        w("    }")
        w("")
    for index, macro, cls, dll, so in LIBRARIES:
        rows = functions(texts[index], macro, structs)
        w("    /// <summary>Every export of %s (%s on Windows, %s on Linux), as the header declares it.</summary>"
          % (["kxcamdr.h", "kxcamera.h"][index], dll, so))
        w("    /// <remarks>Each call goes to the stdcall declaration on Windows and to the C one elsewhere;")
        w("    /// on Windows a 64-bit process is refused with <see cref=\"KxCamDr.PlatformMismatchException\"/> first.</remarks>")
        w("    public static unsafe partial class %s" % cls)
        w("    {")
        w("        /// <summary>The export names, in the header's order.</summary>")
        w("        public static readonly string[] ExportNames = {")
        for name, _, _ in rows:
            w("            \"%s\"," % name)
        w("        };")
        w("")
        for name, result, params in rows:
            r = cs_type(result, structs)
            decl = ", ".join("%s %s" % (cs_type(t, structs), ident(n)) for t, n in params)
            args = ", ".join(ident(n) for _, n in params)
            ret = "" if r == "void" else "return "
            w("        /// <summary>The export <c>%s</c>.</summary>" % name)
            w("        public static %s %s(%s)" % (r, name, decl))
            w("        {")
            w("            if (KxCamDr.Platform.IsWindows)")
            w("            {")
            w("                KxCamDr.Platform.RequireProcessFitsDll();")
            w("                %sWin32.%s(%s);" % (ret, name, args))
            w("            }")
            w("            else")
            w("            {")
            w("                %sPosix.%s(%s);" % (ret, name, args))
            w("            }")
            w("        }")
        w("")
        for sub, lib, conv in (("Win32", dll, "StdCall"), ("Posix", so, "Cdecl")):
            w("        [SuppressUnmanagedCodeSecurity]")
            w("        internal static class %s" % sub)
            w("        {")
            w("            internal const string Library = \"%s\";" % lib)
            for name, result, params in rows:
                decl = ", ".join("%s %s" % (cs_type(t, structs), ident(n)) for t, n in params)
                w("            [DllImport(Library, CallingConvention = CallingConvention.%s, ExactSpelling = true)]" % conv)
                w("            internal static extern %s %s(%s);" % (cs_type(result, structs), name, decl))
            w("        }")
            w("")
        w("    }")
        w("")
    w("}")
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
