#!/usr/bin/env python3
"""Writes Polymend's material samples into samples/: material definition files
(.udt), their texture maps and a mesh that shows one material type of each
family side by side. Everything is generated here (no third-party content).

  material_showcase.x   six spheres in a row, one subset each, with normals,
                        tangents and binormals and a second texture coordinate
                        set (each sphere has its own cell of the lightmap)
  materials/std_full.udt      StdFull: diffuse, normal, specular, emissive maps
  materials/char_midp.udt     CharMid+: skin with a rim (GPV)
  materials/map_full.udt      MapFull: the stone maps, lit by the extra texture
  materials/toon.udt          Toon: flat colours, toon ramp in the emissive alpha
  materials/hair2.udt         Hair2: streaked hair with its band highlight
  materials/plain_bright.udt  PlainBright: unlit, brightened by GPV
  materials/*.png             the maps: *_d diffuse, *_n tangent-space normal
                              (x right, y down the texture, z out), *_s specular
                              colour with the exponent in alpha, *_e emissive
                              with a toon ramp in alpha, lightmap.png for the
                              map family (load it with "Load ExtraTexture")

Run from anywhere: python3 tools/make_material_samples.py
"""
import math
import os
import struct

from png_file import write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
MAT = os.path.join(OUT, "materials")
SIZE = 128


def png(path, w, h, pixel):
    write_png(path, w, h, lambda x, y: clamp4(pixel(x, y)))


def clamp4(c):
    return [max(0, min(255, int(v))) for v in c]


# --- Height fields and the maps made from them ---------------------------------

def brick_height(x, y):
    """1 on a brick, falling to 0 in the mortar; bricks 32 x 16 texels, offset rows."""
    row = y // 16
    bx = (x + (16 if row % 2 else 0)) % 32
    by = y % 16
    d = min(bx, 31 - bx, by, 15 - by)
    return min(1.0, d / 3.0)


def scale_height(x, y):
    """Soft overlapping scales for the character's skin."""
    return 0.5 + 0.5 * math.sin(x / SIZE * 2 * math.pi * 6) * math.sin(y / SIZE * 2 * math.pi * 6)


def hair_height(x, y):
    """Strands running down the texture."""
    return 0.5 + 0.5 * math.sin(x * 0.9 + 2.0 * math.sin(y * 0.05))


def normal_map(height, strength):
    def pixel(x, y):
        dx = (height((x + 1) % SIZE, y) - height((x - 1) % SIZE, y)) * strength
        dy = (height(x, (y + 1) % SIZE) - height(x, (y - 1) % SIZE)) * strength
        n = (-dx, -dy, 1.0)
        length = math.sqrt(sum(c * c for c in n))
        return [(c / length * 0.5 + 0.5) * 255 for c in n] + [255]
    return pixel


def toon_ramp(x):
    """Three flat steps across the texture: shadow, mid tone, light."""
    return 60 if x < SIZE * 0.35 else 150 if x < SIZE * 0.7 else 240


def main():
    os.makedirs(MAT, exist_ok=True)
    maps = {
        "stone_d": lambda x, y: (lambda h: [90 + 90 * h, 60 + 60 * h, 45 + 40 * h, 255])(brick_height(x, y)),
        "stone_n": normal_map(brick_height, 2.0),
        # Shiny bricks (exponent 48), dull mortar (exponent 6).
        "stone_s": lambda x, y: (lambda h: [120 * h + 20, 110 * h + 20, 100 * h + 20, 6 + 42 * h])(brick_height(x, y)),
        # Mid grey (no emission) with glowing veins along the mortar; toon ramp in alpha.
        "glow_e": lambda x, y: ([128, 128, 128] if brick_height(x, y) > 0.4 else [255, 200, 140]) + [toon_ramp(x)],
        "skin_d": lambda x, y: [225, 180, 150 + 20 * scale_height(x, y), 255],
        "skin_n": normal_map(scale_height, 1.5),
        "skin_s": lambda x, y: [70, 60, 60, 12 + 10 * scale_height(x, y)],
        "toon_d": lambda x, y: [250, 120, 90, 255] if (y // 32) % 2 == 0 else [250, 220, 120, 255],
        "toon_s": lambda x, y: [255, 255, 255, 30],
        # Darker outline colour toward the bottom; ramp in alpha for the toon shading.
        "toon_e": lambda x, y: [128 - 40 * (y > SIZE - 12)] * 3 + [toon_ramp(x)],
        "hair_d": lambda x, y: [70 + 50 * hair_height(x, y), 45 + 30 * hair_height(x, y), 25, 255],
        "hair_n": normal_map(hair_height, 0.8),
        "hair_s": lambda x, y: [200, 180, 150, 60],
        # Lightmap: a warm light from the upper left of each cell, a cool fill below.
        "lightmap": lambda x, y: (lambda u, v: [255 * (0.35 + 0.65 * (1 - v) * (1 - 0.5 * u)),
                                                 255 * (0.35 + 0.55 * (1 - v)),
                                                 255 * (0.45 + 0.4 * v), 255])(x / (SIZE - 1), y / (SIZE - 1)),
    }
    for name, pixel in maps.items():
        png(os.path.join(MAT, name + ".png"), SIZE, SIZE, pixel)

    materials = [
        # file, type, ambient, specular, power, gpv, diffuse, normal, specular, emissive
        ("std_full", "StdFull", 0.8, (0.5, 0.5, 0.5), 24, 0, "stone_d.png", "stone_n.png", "stone_s.png", "glow_e.png"),
        ("char_midp", "CharMid+", 0.9, (0.3, 0.3, 0.3), 16, 0.6, "skin_d.png", "skin_n.png", "skin_s.png", "!"),
        ("map_full", "MapFull", 0.7, (0.5, 0.5, 0.5), 24, 0, "stone_d.png", "stone_n.png", "stone_s.png",
         "glow_e.png"),
        ("toon", "Toon", 1.0, (0.6, 0.6, 0.6), 12, 0.45, "toon_d.png", "!", "toon_s.png", "toon_e.png"),
        ("hair2", "Hair2", 0.8, (0.6, 0.5, 0.4), 40, 0.5, "hair_d.png", "hair_n.png", "hair_s.png", "!"),
        ("plain_bright", "PlainBright", 1.0, (0.0, 0.0, 0.0), 1, 1.3, "toon_d.png", "!", "!", "!"),
    ]
    for m in materials:
        name, kind, ambient, specular, power, gpv = m[:6]
        lines = ["Material", kind, "%g" % ambient, "%g,%g,%g" % specular, "%g" % power, "%g" % gpv] + list(m[6:]) + ["eof"]
        with open(os.path.join(MAT, name + ".udt"), "w", newline="\r\n") as f:  # written as on Windows
            f.write("\n".join(lines) + "\n")

    write_showcase(os.path.join(OUT, "material_showcase.x"), [m[0] for m in materials])


def f32_bits(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def fmt(v):
    s = "%.6f" % v
    s = s.rstrip("0").rstrip(".")
    return s if s not in ("", "-0") else "0"


def write_showcase(path, material_names, slices=32, stacks=16, r=40.0, spacing=100.0):
    pos, nrm, uv, tan, bin_, uv2, faces, face_mat = [], [], [], [], [], [], [], []
    count = len(material_names)
    for s in range(count):
        cx = (s - (count - 1) / 2) * spacing
        base = len(pos)
        cell = (s % 3, s // 3)
        for j in range(stacks + 1):
            phi = math.pi * j / stacks
            for i in range(slices + 1):
                th = 2 * math.pi * i / slices
                n = (math.sin(phi) * math.cos(th), math.cos(phi), math.sin(phi) * math.sin(th))
                pos.append((cx + r * n[0], r * n[1], r * n[2]))
                nrm.append(n)
                u, v = i / slices, j / stacks
                uv.append((2 * u, v))  # the maps repeat twice around
                # Tangent: direction of growing u; binormal: growing v (down the texture).
                t = (-math.sin(th), 0.0, math.cos(th))
                b = (math.cos(phi) * math.cos(th), -math.sin(phi), math.cos(phi) * math.sin(th))
                tan.append(t)
                bin_.append(b)
                uv2.append(((cell[0] + 0.05 + 0.9 * u) / 3, (cell[1] + 0.05 + 0.9 * v) / 2))
        w = slices + 1
        for j in range(stacks):
            for i in range(slices):
                a, b_, c, d = base + j * w + i, base + j * w + i + 1, base + (j + 1) * w + i + 1, base + (j + 1) * w + i
                if j != 0:
                    faces.append((a, b_, c))
                    face_mat.append(s)
                if j != stacks - 1:
                    faces.append((a, c, d))
                    face_mat.append(s)

    def listing(items, per, last=";"):
        return [("  " + per(it) + ("," if k + 1 < len(items) else last)) for k, it in enumerate(items)]

    out = ["xof 0303txt 0032",
           "// Material showcase: one sphere per material family (Std, Char, Map, Toon, Hair, Plain).",
           "// The Map sphere needs an extra texture: load materials/lightmap.png with \"Load ExtraTexture\".",
           "", "Mesh Showcase {", "  %d;" % len(pos)]
    out += listing(pos, lambda p: "%s;%s;%s;" % tuple(fmt(c) for c in p))
    out.append("  %d;" % len(faces))
    out += listing(faces, lambda f: "3;%d,%d,%d;" % f)
    out += ["  MeshNormals {", "  %d;" % len(nrm)]
    out += listing(nrm, lambda p: "%s;%s;%s;" % tuple(fmt(c) for c in p))
    out.append("  %d;" % len(faces))
    out += listing(faces, lambda f: "3;%d,%d,%d;" % f)
    out.append("  }")
    out += ["  MeshTextureCoords {", "  %d;" % len(uv)]
    out += listing(uv, lambda t: "%s;%s;" % tuple(fmt(c) for c in t))
    out.append("  }")
    # DeclData: TANGENT and BINORMAL (FLOAT3) and TEXCOORD 1 (FLOAT2), method 0.
    data = []
    for t, b, t2 in zip(tan, bin_, uv2):
        data += [f32_bits(v) for v in t + b + t2]
    out += ["  DeclData {", "  3;", "  2;0;6;0;,", "  2;0;7;0;,", "  1;0;5;1;;", "  %d;" % len(data)]
    out += ["  " + ",".join(str(v) for v in data[k:k + 8]) + ("," if k + 8 < len(data) else ";")
            for k in range(0, len(data), 8)]
    out.append("  }")
    out += ["  MeshMaterialList {", "  %d;" % len(material_names), "  %d;" % len(faces)]
    out += listing(face_mat, lambda m: "%d" % m, ";;")
    for name in material_names:
        out += ["  Material {", "   1.0;1.0;1.0;1.0;;", "   16.0;", "   0.3;0.3;0.3;;", "   0.0;0.0;0.0;;",
                '   TextureFilename { "materials\\\\%s.udt"; }' % name, "  }"]
    out += ["  }", "}", ""]
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
