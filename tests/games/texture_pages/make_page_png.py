#!/usr/bin/env python3
# Writes page.png: an 8 x 8 RGBA page, blue on its left half and yellow on its right half.
import struct
import zlib


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


rows = b"".join(b"\x00" + (b"\x00\x00\xff\xff" * 4) + (b"\xff\xff\x00\xff" * 4) for _ in range(8))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
with open(__file__.rsplit("/", 1)[0] + "/page.png", "wb") as out:
    out.write(png)
