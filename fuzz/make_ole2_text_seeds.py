#!/usr/bin/env python3
"""Writes seeds of fuzz_ole2_text for the older forms: a Word 6/95 document (selector 0), an Excel 5/95
workbook (1), an EMF and a WMF drawing text (3), and a VBA project's dir and module streams (4)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ole2_text_seeds")


def emf_record(kind, body):
    body += b"\0" * (-(len(body) + 8) % 4)
    return struct.pack("<II", kind, len(body) + 8) + body


def emf():
    out = emf_record(1, b"\0" * 32 + struct.pack("<II", 0x464D4520, 0x10000) + b"\0" * 48)
    font = bytearray(struct.pack("<I", 1) + b"\0" * 92)
    font[4 + 23] = 134
    out += emf_record(82, bytes(font))
    for y, text in ((10, "the sec"), (10, "ret"), (40, "\u673a\u5bc6")):
        data = text.encode("utf-16-le")
        body = b"\0" * 16 + struct.pack("<I", 1) + b"\0" * 8 + struct.pack("<iiIII", 0, y, len(text), 76, 0)
        out += emf_record(84, body + b"\0" * 16 + struct.pack("<I", 0) + data)
    out += emf_record(83, b"\0" * 16 + struct.pack("<I", 1) + b"\0" * 8 + struct.pack("<iiIII", 0, 60, 4, 76, 0)
                      + b"\0" * 20 + "机密".encode("gbk"))
    return out + emf_record(14, b"\0" * 12)


def wmf_record(function, params):
    params += b"\0" * (len(params) % 2)
    return struct.pack("<IH", (len(params) + 6) // 2, function) + params


def wmf():
    out = struct.pack("<I", 0x9AC6CDD7) + b"\0" * 18 + struct.pack("<HHHIHIH", 1, 9, 0x300, 0, 1, 0, 0)
    font = bytearray(b"\0" * 18 + b"Arial")
    font[13] = 134
    out += wmf_record(0x02FB, bytes(font))
    text = b"secret"
    out += wmf_record(0x0521, struct.pack("<H", len(text)) + text + struct.pack("<HH", 5, 0))
    gbk = "机密".encode("gbk")
    out += wmf_record(0x0A32, struct.pack("<HHHH", 9, 0, len(gbk), 4) + b"\0" * 8 + gbk)
    return out + wmf_record(0, b"")


def word6():
    text = "one\x0c".encode() + "机密 two\r".encode("gbk") + b"note\r"
    doc = bytearray(0x200)
    struct.pack_into("<HHH", doc, 0, 0xA5EC, 0x65, 0)
    struct.pack_into("<H", doc, 6, 0x0804)
    struct.pack_into("<II", doc, 0x18, 0x200, 0x200 + len(text))
    struct.pack_into("<II", doc, 0x34, len(text) - 5, 5)
    return bytes(doc) + text


def biff_record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def biff5():
    def bof(kind):
        return biff_record(0x0809, struct.pack("<HH", 0x0500, kind) + b"\0" * 4)
    eof = biff_record(0x000A, b"")
    head = bof(0x0005) + biff_record(0x0042, struct.pack("<H", 936))
    sheet = lambda offset: biff_record(0x0085, struct.pack("<IH", offset, 0) + b"\x05Sheet")
    offset = len(head) + len(sheet(0)) + len(eof)
    label = "机密".encode("gbk")
    cells = (biff_record(0x0204, struct.pack("<HHHH", 0, 0, 15, len(label)) + label)
             + biff_record(0x0014, b"\x08&Cheader") + biff_record(0x001C, struct.pack("<HHH", 0, 0, 4) + b"note"))
    return head + sheet(offset) + eof + bof(0x0010) + cells + eof


def vba_compress(data):
    """Literal-only chunks of the VBA container (each flag byte 0, then eight bytes)."""
    out = b"\x01"
    for start in range(0, len(data), 4096):
        chunk = data[start:start + 4096]
        body = b"".join(b"\0" + chunk[i:i + 8] for i in range(0, len(chunk), 8))
        out += struct.pack("<H", 0xB000 | (len(body) - 1)) + body
    return out


def vba():
    def record(kind, data):
        return struct.pack("<HI", kind, len(data)) + data
    pcode = b"\x7f" * 16
    directory = (record(0x0003, struct.pack("<H", 1252)) + struct.pack("<HIIH", 0x0009, 4, 0, 6)
                 + record(0x0019, b"Module1") + record(0x001A, b"Module1") + record(0x0031, struct.pack("<I", len(pcode)))
                 + record(0x002B, b"") + record(0x0010, b""))
    module = pcode + vba_compress(b'Sub A()\r\n  pwd = "secret secret secret"\r\nEnd Sub\r\n')
    return vba_compress(directory) + b"\x00NXS\x00" + module


for name, selector, data in (("vba_project", 4, vba()), ("word6_gbk", 0, word6()), ("biff5_gbk", 1, biff5()),
                             ("metafile_emf", 3, emf()), ("metafile_wmf", 3, wmf())):
    with open(os.path.join(HERE, name), "wb") as seed:
        seed.write(bytes([selector]) + data)
