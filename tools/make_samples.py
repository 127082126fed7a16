#!/usr/bin/env python3
"""Writes Polymend's sample assets into samples/: small .x meshes and their
textures, all made here (no third-party content).

  cube_textured.x   a cube with split corners, normals, UVs and a checker texture
  sphere_seam.x     a UV sphere whose texture seam splits vertices (smooth shading
                    must hide the seam); normals and UVs
  torus_nonormals.x a torus with UVs but no normals (the editor adds them)

Run from anywhere: python3 tools/make_samples.py
"""
import math
import os

from png_file import write_png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if v != 0 else "0.0"


def write_x(path, comment, verts, faces, normals=None, uvs=None, texture=None):
    out = ["xof 0303txt 0032", "// " + comment, "", "Mesh {", "  %d;" % len(verts)]
    out += ["  %s; %s; %s;%s" % (fmt(p[0]), fmt(p[1]), fmt(p[2]), "," if i + 1 < len(verts) else ";")
            for i, p in enumerate(verts)]
    out.append("  %d;" % len(faces))
    out += ["  3;%d,%d,%d;%s" % (f[0], f[1], f[2], "," if i + 1 < len(faces) else ";") for i, f in enumerate(faces)]
    if normals is not None:
        out += ["  MeshNormals {", "    %d;" % len(normals)]
        out += ["    %s; %s; %s;%s" % (fmt(n[0]), fmt(n[1]), fmt(n[2]), "," if i + 1 < len(normals) else ";")
                for i, n in enumerate(normals)]
        out.append("    %d;" % len(faces))
        out += ["    3;%d,%d,%d;%s" % (f[0], f[1], f[2], "," if i + 1 < len(faces) else ";")
                for i, f in enumerate(faces)]
        out.append("  }")
    if uvs is not None:
        out += ["  MeshTextureCoords {", "    %d;" % len(uvs)]
        out += ["    %s; %s;%s" % (fmt(t[0]), fmt(t[1]), "," if i + 1 < len(uvs) else ";") for i, t in enumerate(uvs)]
        out.append("  }")
    out += ["  MeshMaterialList {", "    1;", "    %d;" % len(faces)]
    out += ["    0%s" % ("," if i + 1 < len(faces) else ";;") for i in range(len(faces))]
    out += ["    Material {", "      1.0; 1.0; 1.0; 1.0;;", "      16.0;", "      0.3; 0.3; 0.3;;", "      0.0; 0.0; 0.0;;"]
    if texture:
        out.append('      TextureFilename { "%s"; }' % texture)
    out += ["    }", "  }", "}", ""]
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out))


def cube():
    verts, normals, uvs, faces = [], [], [], []
    # Each side: normal, and the two axes spanning it (u to the right, v down as seen from outside).
    sides = [((0, 0, -1), (1, 0, 0), (0, -1, 0)), ((0, 0, 1), (-1, 0, 0), (0, -1, 0)),
             ((1, 0, 0), (0, 0, 1), (0, -1, 0)), ((-1, 0, 0), (0, 0, -1), (0, -1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1))]
    for n, u, v in sides:
        base = len(verts)
        for (su, sv) in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            verts.append(tuple(50 * (n[k] + su * u[k] + sv * v[k]) for k in range(3)))
            normals.append(n)
            uvs.append(((su + 1) / 2, (sv + 1) / 2))
        faces += [(base, base + 1, base + 2), (base, base + 2, base + 3)]  # clockwise seen from outside
    return verts, faces, normals, uvs


def sphere(slices=48, stacks=24, r=60.0):
    verts, normals, uvs, faces = [], [], [], []
    for j in range(stacks + 1):
        phi = math.pi * j / stacks
        for i in range(slices + 1):  # the last column repeats the first: the texture seam
            th = 2 * math.pi * i / slices
            n = (math.sin(phi) * math.cos(th), math.cos(phi), math.sin(phi) * math.sin(th))
            verts.append(tuple(r * c for c in n))
            normals.append(n)
            uvs.append((i / slices, j / stacks))
    w = slices + 1
    for j in range(stacks):
        for i in range(slices):
            a, b, c, d = j * w + i, j * w + i + 1, (j + 1) * w + i + 1, (j + 1) * w + i
            if j != 0:
                faces.append((a, b, c))
            if j != stacks - 1:
                faces.append((a, c, d))
    return verts, faces, normals, uvs


def torus(major=45.0, minor=18.0, nu=40, nv=20):
    verts, uvs, faces = [], [], []
    for j in range(nv + 1):
        b = 2 * math.pi * j / nv
        for i in range(nu + 1):
            a = 2 * math.pi * i / nu
            rr = major + minor * math.cos(b)
            verts.append((rr * math.cos(a), minor * math.sin(b), rr * math.sin(a)))
            uvs.append((3 * i / nu, j / nv))
    w = nu + 1
    for j in range(nv):
        for i in range(nu):
            a, b_, c, d = j * w + i, j * w + i + 1, (j + 1) * w + i + 1, (j + 1) * w + i
            faces += [(a, c, b_), (a, d, c)]
    return verts, faces, uvs


def main():
    os.makedirs(os.path.join(OUT, "textures"), exist_ok=True)
    write_png(os.path.join(OUT, "textures", "checker.png"), 64, 64,
        lambda x, y: (230, 230, 230, 255) if (x // 8 + y // 8) % 2 == 0 else (60, 90, 160, 255))
    write_png(os.path.join(OUT, "textures", "bands.png"), 128, 64,
        lambda x, y: (int(40 + 200 * y / 63), int(120 + 100 * math.sin(x / 128 * 2 * math.pi * 4) ** 2),
                      int(220 - 180 * y / 63), 255) if x % 16 else (20, 20, 20, 255))
    write_png(os.path.join(OUT, "textures", "stripes.png"), 64, 64,
        lambda x, y: (200, 120, 40, 255) if (x // 8) % 2 else (250, 220, 150, 255))
    v, f, n, t = cube()
    write_x(os.path.join(OUT, "cube_textured.x"), "A textured cube; every side has its own four vertices.",
            v, f, n, t, "textures/checker.png")
    v, f, n, t = sphere()
    write_x(os.path.join(OUT, "sphere_seam.x"), "A UV sphere; the texture seam splits its vertices.",
            v, f, n, t, "textures\\bands.png")
    v, f, t = torus()
    write_x(os.path.join(OUT, "torus_nonormals.x"), "A torus with texture coordinates and no normals.",
            v, f, None, t, "textures/stripes.png")


if __name__ == "__main__":
    main()
