#!/usr/bin/env python3
"""Writes the metafile seeds of fuzz_ole2_text (selector byte 3): an EMF and a WMF drawing text."""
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


for name, data in (("metafile_emf", emf()), ("metafile_wmf", wmf())):
    with open(os.path.join(HERE, name), "wb") as seed:
        seed.write(b"\x03" + data)
