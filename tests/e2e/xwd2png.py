#!/usr/bin/python3
"""Converts a 24/32-bit xwd screen dump (stdin) into a PNG file (argv[1]); for looking at runs."""
import struct
import sys
import zlib

raw = sys.stdin.buffer.read()
header_size = struct.unpack(">I", raw[0:4])[0]
width, height = struct.unpack(">II", raw[16:24])
bpl = struct.unpack(">I", raw[48:52])[0]
ncolors = struct.unpack(">I", raw[76:80])[0]
data = raw[header_size + ncolors * 12:]
rows = bytearray()
for y in range(height):
    rows.append(0)
    row = data[y * bpl:(y + 1) * bpl]
    for x in range(width):
        b, g, r = row[x * 4], row[x * 4 + 1], row[x * 4 + 2]
        rows += bytes((r, g, b))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
