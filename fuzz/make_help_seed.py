#!/usr/bin/env python3
"""Writes fuzz/archive_seeds/chm: a compiled HTML help file of two uncompressed pages (format id 23, index 15)."""
import os
import struct


def encint(value):
    out = bytes([value & 0x7F])
    value >>= 7
    while value:
        out = bytes([0x80 | (value & 0x7F)]) + out
        value >>= 7
    return out


files = [(b"/#SYSTEM", b"internal"), (b"/index.htm", b"<p>secret page</p>"), (b"/a/b.txt", b"secret")]
entries, content = b"", b""
for name, data in files:
    entries += encint(len(name)) + name + encint(0) + encint(len(content)) + encint(len(data))
    content += data
chunk = (b"PMGL" + struct.pack("<IIii", 4096 - 0x14 - len(entries), 0, -1, -1) + entries).ljust(4096, b"\0")
directory = b"ITSP" + struct.pack("<IIIIIIiIiIiI", 1, 0x54, 0x0A, 4096, 2, 1, -1, 0, -1, 1, -1, 0x409) + b"\0" * 32 + chunk
header, section0 = 0x60, 0x18
directory_at = header + section0
content_at = directory_at + len(directory)
itsf = b"ITSF" + struct.pack("<IIIII", 3, header, 1, 0, 0x409) + b"\0" * 32 + struct.pack(
    "<QQQQQ", header, section0, directory_at, len(directory), content_at)
sizes = struct.pack("<IIQQ", 0x01FE, 0, content_at + len(content), 0)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "archive_seeds", "chm")
with open(path, "wb") as seed:
    seed.write(bytes([15]) + itsf + sizes + directory + content)
