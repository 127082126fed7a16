// The benchmarks' large .x file: a 255 x 257 grid (65535 vertices, 130048
// triangles) of a gently waved surface with normals and texture coordinates,
// written by our own writer in text and binary.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mesh/x_file.h"

// Builds the grid once in memory and saves it twice. The binary save runs only when the text save
// succeeded, and either failure prints the error and returns false.
inline bool writeBenchGrid(const std::string& textPath, const std::string& binaryPath) {
    using namespace plat;
    // 255 x 257 gives 65535 vertices, so the largest index, 65534, fits the 16-bit index buffer
    // filled below; the faces are 254 x 256 quads of two triangles each, 130048.
    const uint32_t nx = 255, ny = 257, nv = nx * ny, nf = (nx - 1) * (ny - 1) * 2;
    // Eight floats per vertex: position at byte 0, normal at 12, texture coordinates at 24, which
    // is why each vertex is addressed as v + index * 8.
    const VertexElement decl[] = {{0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
                                  {0, 24, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd};
    auto mesh = MeshBuffer::create(nf, nv, 0, decl);
    float* v = reinterpret_cast<float*>(mesh->lockVertices());
    for (uint32_t j = 0; j < ny; ++j)
        for (uint32_t i = 0; i < nx; ++i) {
            // x runs from -12.7 to 12.7 and z from -12.8 to 12.8 in steps of 0.1.
            float x = float(i) * 0.1f - 12.7f, z = float(j) * 0.1f - 12.8f;
            float h = std::sin(x * 0.7f) * std::cos(z * 0.3f);
            // dx and dz are the slopes of h along x and z; the normal is (-dx, 1, -dz) scaled to
            // unit length by len.
            float dx = 0.7f * std::cos(x * 0.7f) * std::cos(z * 0.3f), dz = -0.3f * std::sin(x * 0.7f) * std::sin(z * 0.3f);
            float len = std::sqrt(dx * dx + 1 + dz * dz);
            float* p = v + size_t(j * nx + i) * 8;
            p[0] = x, p[1] = h, p[2] = z;
            p[3] = -dx / len, p[4] = 1 / len, p[5] = -dz / len;
            p[6] = float(i) / float(nx - 1), p[7] = float(j) / float(ny - 1);
        }
    mesh->unlockVertices();
    uint16_t* ib = static_cast<uint16_t*>(mesh->lockIndices());
    for (uint32_t j = 0, f = 0; j + 1 < ny; ++j)
        for (uint32_t i = 0; i + 1 < nx; ++i, f += 2) {
            // a and b are neighbours in row j, c and d the same columns in row j + 1; each quad
            // becomes triangles a-c-b and b-c-d.
            uint16_t a = uint16_t(j * nx + i), b = uint16_t(a + 1), c = uint16_t(a + nx), d = uint16_t(c + 1);
            uint16_t t[6] = {a, c, b, b, c, d};
            std::memcpy(ib + size_t(f) * 3, t, sizeof t);
        }
    mesh->unlockIndices();
    XMaterial mat;
    mat.colors.diffuse = {1, 1, 1, 1};
    mat.hasTextureFile = true;
    mat.textureFile = "grid.png";
    std::string error;
    bool ok = saveXFile(textPath.c_str(), *mesh, nullptr, &mat, 1, XFormat::Text, error) &&
              saveXFile(binaryPath.c_str(), *mesh, nullptr, &mat, 1, XFormat::Binary, error);
    if (!ok) std::fprintf(stderr, "cannot write the bench files: %s\n", error.c_str());
    return ok;
}

