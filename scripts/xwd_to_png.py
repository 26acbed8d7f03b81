#!/usr/bin/env python3
"""Converts an X window dump (what `xwd` writes: ZPixmap, 24 or 32 bits a pixel, true colour) to an
RGB PNG, with the standard library alone.

Usage: xwd_to_png.py IN.xwd OUT.png
"""
import os
import struct
import sys
import tempfile
import zlib


def read_xwd(data):
    # The header: 25 big-endian 32-bit fields (XWDFileHeader), then the window's name up to
    # header_size, then ncolors XWDColor records of 12 bytes, then the pixels.
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit,
     _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
     _bits_rgb, _cmap_entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit("xwd_to_png.py: not a true-colour ZPixmap dump of 24 or 32 bits a pixel")
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        out = bytearray()
        for x in range(width):
            raw = line[x * step:x * step + step]
            value = struct.unpack(order + "I", raw + b"\0" * (4 - step) if order == "<"
                                  else b"\0" * (4 - step) + raw)[0]
            out += bytes((value >> s) & 0xFF for s in shifts)
        rows.append(bytes(out))
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    data = open(sys.argv[1], "rb").read()
    image = png(*read_xwd(data))
    # Written whole to a new file beside the target, then moved over it.
    folder = os.path.dirname(os.path.abspath(sys.argv[2]))
    fd, temporary = tempfile.mkstemp(dir=folder, suffix=".png")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(image)
        os.chmod(temporary, 0o644)
        os.replace(temporary, sys.argv[2])
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main()
