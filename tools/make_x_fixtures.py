#!/usr/bin/env python3
"""Writes the binary and compressed .x fixtures under tests/fixtures/x/.

Text fixtures are written by hand; the ones here need exact bytes:
  binary64.x        "0064" binary: float lists of 8-byte doubles, one integer
                    list spanning several members, a material with a texture
  binary_tokens.x   "0032" binary with template declarations, an unknown object
                    holding nested lists and strings, IndexedColor members split
                    over int and float lists, a reference to a top-level material
  tzip_blocks.x     text body over 32 KB, MSZIP-compressed in blocks that use the
                    previous block as dictionary
Run from anywhere: python3 tools/make_x_fixtures.py
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "x")


class Bin:
    def __init__(self, header, doubles=False):
        self.b = bytearray(header.encode())
        self.doubles = doubles

    def tok(self, t):
        self.b += struct.pack("<H", t)

    def name(self, s):
        self.tok(1)
        self.b += struct.pack("<I", len(s)) + s.encode()

    def string(self, s):
        self.tok(2)
        self.b += struct.pack("<I", len(s)) + s.encode()
        self.tok(20)

    def guid(self, raw16):
        self.tok(5)
        self.b += raw16

    def ints(self, vals):
        self.tok(6)
        self.b += struct.pack("<I", len(vals)) + b"".join(struct.pack("<I", v) for v in vals)

    def floats(self, vals):
        self.tok(7)
        fmt = "<d" if self.doubles else "<f"
        self.b += struct.pack("<I", len(vals)) + b"".join(struct.pack(fmt, v) for v in vals)

    def open(self, ident, nm=None):
        self.name(ident)
        if nm:
            self.name(nm)
        self.tok(10)

    def close(self):
        self.tok(11)


def binary64():
    w = Bin("xof 0303bin 0064", doubles=True)
    w.open("Mesh", "Quad")
    w.ints([4])
    w.floats([0, 0, 0, 1, 0, 0, 1, 1, 0, 0.1, 1, 0])
    w.ints([1, 4, 0, 1, 2, 3])
    w.open("MeshNormals")
    w.ints([1])
    w.floats([0, 0, -1])
    w.ints([1, 4, 0, 0, 0, 0])
    w.close()
    w.open("MeshTextureCoords")
    w.ints([4])
    w.floats([0, 0, 1, 0, 1, 1, 0, 1])
    w.close()
    w.open("MeshMaterialList")
    w.ints([1, 1, 0])
    w.open("Material")
    w.floats([0.25, 0.5, 0.75, 1, 8, 0.1, 0.2, 0.3, 0, 0, 0])
    w.open("TextureFilename")
    w.string("tex\\quad.png")
    w.close()
    w.close()
    w.close()
    w.close()
    return bytes(w.b)


def binary_tokens():
    w = Bin("xof 0302bin 0032")
    # template Vector { <guid> FLOAT x; FLOAT y; FLOAT z; }
    w.tok(31)
    w.name("Vector")
    w.tok(10)
    w.guid(bytes(range(16)))
    for m in "xyz":
        w.tok(42)
        w.name(m)
        w.tok(20)
    w.close()
    w.open("Material", "Lib")
    w.floats([1, 0.5, 0.25, 1, 2, 0, 0, 0, 0, 0, 0])
    w.close()
    w.open("SomethingUnknown")
    w.ints([1, 2, 3])
    w.floats([1.5])
    w.string("}{")
    w.open("Nested")
    w.ints([7])
    w.close()
    w.close()
    w.open("Mesh")
    # Vertex count and positions in one float list would be odd; keep ints apart.
    w.ints([3])
    w.floats([0, 0, 0, 1, 0, 0, 0, 1, 0])
    w.ints([1, 3, 0, 1, 2])
    w.open("MeshVertexColors")
    w.ints([3, 0])
    w.floats([1, 0, 0, 1])
    w.ints([1])
    w.floats([0, 1, 0, 1])
    w.ints([2])
    w.floats([0, 0, 1, 1])
    w.close()
    w.open("MeshMaterialList")
    w.ints([1, 1, 0])
    w.tok(10)
    w.name("Lib")
    w.tok(11)
    w.close()
    w.close()
    return bytes(w.b)


def tzip_blocks():
    n = 1200
    lines = ["Mesh Strip {", "%d;" % (2 * n)]
    verts = []
    for i in range(n):
        verts.append("%d.5;0;0;" % i)
        verts.append("%d.5;1;0;" % i)
    lines.append(",\n".join(verts) + ";")
    faces = ["3;%d,%d,%d;" % (2 * i, 2 * i + 1, 2 * i + 2) for i in range(n - 1)]
    lines.append("%d;" % len(faces))
    lines.append(",\n".join(faces) + ";")
    lines.append("}")
    body = ("\n".join(lines) + "\n").encode()
    assert len(body) > 40000
    out = bytearray(b"xof 0303tzip0032")
    out += struct.pack("<I", len(body) + 16)
    prev = b""
    for start in range(0, len(body), 32768):
        chunk = body[start:start + 32768]
        c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=prev[-32768:]) if prev else zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = c.compress(chunk) + c.flush()
        out += struct.pack("<HH", len(chunk), len(packed) + 2) + b"CK" + packed
        prev += chunk
    return bytes(out)


def main():
    for name, data in (("binary64.x", binary64()), ("binary_tokens.x", binary_tokens()), ("tzip_blocks.x", tzip_blocks())):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
