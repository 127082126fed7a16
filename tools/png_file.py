"""Minimal PNG encoder for the generator scripts: 8-bit RGBA, no filtering,
zlib level 9, so the same pixels always give the same bytes (the outputs are
committed and diffed)."""
import struct
import zlib


def png_bytes(w, h, pixel):
    """The PNG of a w x h image; pixel(x, y) gives (r, g, b, a) in 0..255."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def write_png(path, w, h, pixel):
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, pixel))
