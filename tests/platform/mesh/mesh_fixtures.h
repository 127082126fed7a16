// Tiny named meshes for the mesh algorithm tests (and the normals benchmark):
// positions and 32-bit indices as plain arrays, with conversions to 16-bit
// indices and to a MeshBuffer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/mesh/mesh_buffer.h"

namespace fixtures {

struct TestMesh {
    std::vector<float> pos;  // x, y, z per vertex
    std::vector<uint32_t> idx;

    uint32_t vertexCount() const { return uint32_t(pos.size() / 3); }
    uint32_t faceCount() const { return uint32_t(idx.size() / 3); }
    uint32_t addVertex(float x, float y, float z) {
        pos.insert(pos.end(), {x, y, z});
        return vertexCount() - 1;
    }
    void addFace(uint32_t a, uint32_t b, uint32_t c) { idx.insert(idx.end(), {a, b, c}); }
    std::vector<uint16_t> idx16() const { return std::vector<uint16_t>(idx.begin(), idx.end()); }
    const float* p(uint32_t v) const { return &pos[size_t(v) * 3]; }

    // POSITION, NORMAL (zero), TEXCOORD 0 (u = vertex index, v = 0.5) in a
    // MeshBuffer; the texture coordinates let tests see that other elements survive.
    std::unique_ptr<plat::MeshBuffer> toBuffer(bool index32 = false) const {
        using namespace plat;
        static const VertexElement decl[] = {
            {0, 0, DeclFloat3, 0, UsagePosition, 0},
            {0, 12, DeclFloat3, 0, UsageNormal, 0},
            {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
            kDeclEnd,
        };
        auto m = MeshBuffer::create(faceCount(), vertexCount(), uint32_t(kMeshManaged) | (index32 ? uint32_t(kMeshIndex32) : 0u), decl);
        if (!m) return m;
        uint8_t* v = m->lockVertices();
        for (uint32_t i = 0; i < vertexCount(); ++i) {
            float data[8] = {pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2], 0, 0, 0, float(i), 0.5f};
            std::memcpy(v + size_t(i) * 32, data, sizeof data);
        }
        m->unlockVertices();
        void* ib = m->lockIndices();
        for (size_t i = 0; i < idx.size(); ++i) {
            if (index32)
                static_cast<uint32_t*>(ib)[i] = idx[i];
            else
                static_cast<uint16_t*>(ib)[i] = uint16_t(idx[i]);
        }
        m->unlockIndices();
        uint32_t* attr = m->lockAttributes();
        for (uint32_t f = 0; f < faceCount(); ++f) attr[f] = f % 3;
        m->unlockAttributes();
        return m;
    }
};

// The front of the preview plate: two faces toward -Z.
inline TestMesh quad() {
    TestMesh m;
    m.pos = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
    m.idx = {0, 1, 2, 2, 3, 0};
    return m;
}

// The whole preview plate: the quad's front faces and back faces on separate
// vertices at the same positions (a legitimate two-sided sheet).
inline TestMesh plate() {
    TestMesh m = quad();
    m.pos.insert(m.pos.end(), {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0});
    m.idx.insert(m.idx.end(), {6, 5, 4, 4, 7, 6});
    return m;
}

// A unit cube with its corners split per side (24 vertices, 4 per side), faces
// wound with outward normals.
inline TestMesh splitCube() {
    TestMesh m;
    // Each side: outward axis n, and two tangents u, v with cross(v, u) = n, so
    // corners (-u-v, -u+v, +u+v, +u-v) ... are wound the renderer's way.
    const float sides[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& s : sides) {
        const float* n = s[0];
        const float* u = s[1];
        const float* v = s[2];
        uint32_t base = m.vertexCount();
        const float cs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : cs)
            m.addVertex(n[0] + c[0] * u[0] + c[1] * v[0], n[1] + c[0] * u[1] + c[1] * v[1],
                        n[2] + c[0] * u[2] + c[1] * v[2]);
        // Orientation is fixed up below so each face's normal points along n.
        m.addFace(base, base + 1, base + 2);
        m.addFace(base, base + 2, base + 3);
        for (int f = 0; f < 2; ++f) {
            uint32_t* t = &m.idx[m.idx.size() - 6 + f * 3];
            const float *a = m.p(t[0]), *b = m.p(t[1]), *c = m.p(t[2]);
            float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            if (cr[0] * n[0] + cr[1] * n[1] + cr[2] * n[2] < 0) std::swap(t[1], t[2]);
        }
    }
    return m;
}

// A UV sphere as exporters write it: (slices + 1) columns (the last repeats the
// first at the texture seam) by (stacks + 1) rows (a pole vertex per column), one
// triangle per quad at the poles and two elsewhere, wound outward. Poles on y.
inline TestMesh seamSphere(uint32_t slices, uint32_t stacks, float radius = 1.0f) {
    TestMesh m;
    const double pi = 3.14159265358979323846;
    for (uint32_t r = 0; r <= stacks; ++r) {
        double theta = pi * r / stacks;
        for (uint32_t c = 0; c <= slices; ++c) {
            double phi = 2 * pi * (c % slices) / slices;  // the seam column repeats column 0 exactly
            double st = (r == 0 || r == stacks) ? 0.0 : std::sin(theta);
            m.addVertex(float(radius * st * std::cos(phi)), float(radius * std::cos(theta)),
                        float(radius * st * std::sin(phi)));
        }
    }
    auto at = [&](uint32_t r, uint32_t c) { return r * (slices + 1) + c; };
    for (uint32_t r = 0; r < stacks; ++r)
        for (uint32_t c = 0; c < slices; ++c) {
            // With phi growing from +x toward +z and rows going down (-y), the
            // outward order is (top-left, top-right, bottom-left).
            if (r != 0) m.addFace(at(r, c), at(r, c + 1), at(r + 1, c));
            if (r + 1 != stacks) m.addFace(at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
        }
    return m;
}

inline void faceNormal(const TestMesh& m, uint32_t f, float out[3]) {
    const float *a = m.p(m.idx[f * 3]), *b = m.p(m.idx[f * 3 + 1]), *c = m.p(m.idx[f * 3 + 2]);
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = e1[1] * e2[2] - e1[2] * e2[1];
    out[1] = e1[2] * e2[0] - e1[0] * e2[2];
    out[2] = e1[0] * e2[1] - e1[1] * e2[0];
    float l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int i = 0; i < 3; ++i) out[i] /= l;
}

}  // namespace fixtures
