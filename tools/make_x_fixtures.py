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
  cube_text.x, cube_binary.x, cube_binary64.x, cube_bzip.x
                    one cube in four encodings (text, binary with 32- and 64-bit
                    floats, MSZIP-compressed binary): templates, a top-level
                    material referenced by name, a root frame that swaps y and z,
                    normals, texture coordinates; every float exact in binary32 so
                    all four give bit-identical vertices
  cube_colors.x     the cube with one vertex colour per vertex
  cube_textured.x   the cube with DeclData tangents and binormals and a material
                    whose texture is written Windows-style (".\\\\cube_textured.png"),
                    beside cube_textured.png (a 4x4 RGBA checker)
Run from anywhere: python3 tools/make_x_fixtures.py
"""
import os
import struct
import zlib

from png_file import png_bytes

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
    return mszip("xof 0303tzip0032", body)


def mszip(header, body):
    """MSZIP framing of a body: the 16-byte header with its format word, the
    uncompressed size plus 16, then blocks of at most 32 KB, each "CK" + raw
    deflate that may refer back to the previous block."""
    out = bytearray(header.encode())
    out += struct.pack("<I", len(body) + 16)
    prev = b""
    for start in range(0, len(body), 32768):
        chunk = body[start:start + 32768]
        c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=prev[-32768:]) if prev else zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = c.compress(chunk) + c.flush()
        out += struct.pack("<HH", len(chunk), len(packed) + 2) + b"CK" + packed
        prev += chunk
    return bytes(out)


# --- One object tree, written in every encoding -------------------------------
# A node is (type, name or None, items); items are ("i", [ints]), ("f", [floats]),
# ("s", text), ("ref", name) or a child node.

def cube_tree(colors=False, textured=False):
    # Six faces, four own vertices each (corners split so normals stay hard).
    faces = [((0, 0, 1), (1, 0, 0)), ((0, 0, -1), (-1, 0, 0)), ((1, 0, 0), (0, 0, -1)),
             ((-1, 0, 0), (0, 0, 1)), ((0, 1, 0), (1, 0, 0)), ((0, -1, 0), (1, 0, 0))]
    pos, nrm, uv, tan, bin_, col, idx = [], [], [], [], [], [], []
    for n, t in faces:
        b = (n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0])
        base = len(pos)
        for (su, sv) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            pos.append(tuple(n[k] + su * t[k] + sv * b[k] for k in range(3)))
            nrm.append(n)
            uv.append(((su + 1) * 0.5, (1 - sv) * 0.5))
            tan.append(t)
            bin_.append(b)
            col.append((0.25 * (base // 4 % 4), 0.5, 1.0 - 0.125 * (base // 4), 1.0))
        idx += [(base, base + 2, base + 1), (base, base + 3, base + 2)]
    mesh = []
    mesh.append(("i", [len(pos)]))
    mesh.append(("f", [c for p in pos for c in p]))
    mesh.append(("i", [len(idx)] + [v for f in idx for v in (3,) + f]))
    mesh.append(("MeshNormals", None, [("i", [len(nrm)]), ("f", [c for p in nrm for c in p]),
                                      ("i", [len(idx)] + [v for f in idx for v in (3,) + f])]))
    mesh.append(("MeshTextureCoords", None, [("i", [len(uv)]), ("f", [c for p in uv for c in p])]))
    if colors:
        items = [("i", [len(col)])]
        for i, c in enumerate(col):
            items += [("i", [i]), ("f", list(c))]
        mesh.append(("MeshVertexColors", None, items))
    if textured:
        # Two FLOAT3 elements (TANGENT, BINORMAL), method 0: type 2, method 0, usage, index.
        decl = [2, 2, 0, 6, 0, 2, 0, 7, 0]  # count, (type, method, usage, index) x 2
        data = []
        for t, b in zip(tan, bin_):
            data += [struct.unpack("<I", struct.pack("<f", v))[0] for v in t + b]
        mesh.append(("DeclData", None, [("i", decl + [len(data)] + data)]))
    mat_items = [("i", [1, len(idx)] + [0] * len(idx))]
    if textured:
        mat_items.append(("Material", "Checker", [("f", [1, 1, 1, 1, 16, 0.5, 0.5, 0.5, 0, 0, 0]),
                                                   ("TextureFilename", None, [("s", ".\\\\cube_textured.png")])]))
    else:
        mat_items.append(("ref", "Grey"))
    mesh.append(("MeshMaterialList", None, mat_items))
    swap = [1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1]
    top = [("template", "Vector", None)]
    if not textured:
        top.append(("Material", "Grey", [("f", [0.5, 0.5, 0.5, 1, 32, 0.25, 0.25, 0.25, 0, 0, 0])]))
    top.append(("Frame", "Root", [("FrameTransformMatrix", None, [("f", swap)]), ("Mesh", "Cube", mesh)]))
    return top


def fmt_float(v):
    return repr(float(v)).rstrip("0").rstrip(".") if "." in repr(float(v)) else repr(float(v))


def write_text(nodes):
    out = ["xof 0303txt 0032"]

    def node(n, depth):
        kind, name, items = n
        pad = " " * depth
        if kind == "template":
            out.append(pad + "template %s {\n%s <3d82ab5e-62da-11cf-ab39-0020af71e433>\n%s FLOAT x;\n%s FLOAT y;\n"
                       "%s FLOAT z;\n%s}" % (name, pad, pad, pad, pad, pad))
            return
        out.append(pad + kind + (" " + name if name else "") + " {")
        for it in items:
            if it[0] == "i":
                out.append(pad + " " + ";".join(str(v) for v in it[1]) + ";")
            elif it[0] == "f":
                out.append(pad + " " + ";".join(fmt_float(v) for v in it[1]) + ";")
            elif it[0] == "s":
                out.append(pad + ' "' + it[1] + '";')
            elif it[0] == "ref":
                out.append(pad + " { " + it[1] + " }")
            else:
                node(it, depth + 1)
        out.append(pad + "}")

    for n in nodes:
        node(n, 0)
    return ("\n".join(out) + "\n").encode()


def write_binary(nodes, doubles):
    w = Bin("xof 0303bin " + ("0064" if doubles else "0032"), doubles=doubles)

    def node(n):
        kind, name, items = n
        if kind == "template":
            w.tok(31)
            w.name(name)
            w.tok(10)
            w.guid(bytes.fromhex("5eab823dda62cf11ab390020af71e433"))
            for m in "xyz":
                w.tok(42)
                w.name(m)
                w.tok(20)
            w.close()
            return
        w.open(kind, name)
        for it in items:
            if it[0] == "i":
                w.ints(it[1])
            elif it[0] == "f":
                w.floats(it[1])
            elif it[0] == "s":
                # Binary strings hold the characters themselves: "\\" in the text
                # encoding is one backslash here.
                w.string(it[1].replace("\\\\", "\\"))
            elif it[0] == "ref":
                w.tok(10)
                w.name(it[1])
                w.tok(11)
            else:
                node(it)
        w.close()

    for n in nodes:
        node(n)
    return bytes(w.b)


def main():
    cube = cube_tree()
    binary = write_binary(cube, False)
    files = (("binary64.x", binary64()), ("binary_tokens.x", binary_tokens()), ("tzip_blocks.x", tzip_blocks()),
             ("cube_text.x", write_text(cube)), ("cube_binary.x", binary),
             ("cube_binary64.x", write_binary(cube, True)), ("cube_bzip.x", mszip("xof 0303bzip0032", binary[16:])),
             ("cube_colors.x", write_text(cube_tree(colors=True))),
             ("cube_textured.x", write_text(cube_tree(textured=True))),
             ("cube_textured.png", png_bytes(4, 4, lambda x, y: (255, 255, 255, 255) if (x + y) % 2 else (200, 40, 40, 255))))
    for name, data in files:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
