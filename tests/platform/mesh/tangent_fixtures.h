// Meshes with normals and texture coordinates for the tangent-frame tests, the
// edit tests and the tangent benchmark: plain arrays, and a MeshBuffer in the
// editor's layout 3 (POSITION, NORMAL, TANGENT zero, TEXCOORD 0; 44 bytes).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh_fixtures.h"
#include "platform/mesh/mesh_buffer.h"

namespace fixtures {

struct FrameMesh {
    std::vector<float> pos, nrm, uv;  // 3, 3 and 2 per vertex
    std::vector<uint32_t> idx;

    uint32_t vertexCount() const { return uint32_t(pos.size() / 3); }
    uint32_t faceCount() const { return uint32_t(idx.size() / 3); }
    uint32_t add(const float p[3], const float n[3], float u, float v) {
        pos.insert(pos.end(), p, p + 3);
        nrm.insert(nrm.end(), n, n + 3);
        uv.insert(uv.end(), {u, v});
        return vertexCount() - 1;
    }

    static const plat::VertexElement* layout() {
        using namespace plat;
        static const VertexElement decl[] = {
            {0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
            {0, 24, DeclFloat3, 0, UsageTangent, 0}, {0, 36, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd,
        };
        return decl;
    }
    std::unique_ptr<plat::MeshBuffer> toBuffer(bool index32 = false) const {
        using namespace plat;
        auto m = MeshBuffer::create(faceCount(), vertexCount(),
                                    uint32_t(kMeshManaged) | (index32 ? uint32_t(kMeshIndex32) : 0u), layout());
        if (!m) return m;
        uint8_t* vb = m->lockVertices();
        for (uint32_t i = 0; i < vertexCount(); ++i) {
            std::memcpy(vb + size_t(i) * 44, &pos[size_t(i) * 3], 12);
            std::memcpy(vb + size_t(i) * 44 + 12, &nrm[size_t(i) * 3], 12);
            std::memcpy(vb + size_t(i) * 44 + 36, &uv[size_t(i) * 2], 8);
        }
        m->unlockVertices();
        void* ib = m->lockIndices();
        for (size_t i = 0; i < idx.size(); ++i) {
            if (index32) static_cast<uint32_t*>(ib)[i] = idx[i];
            else static_cast<uint16_t*>(ib)[i] = uint16_t(idx[i]);
        }
        m->unlockIndices();
        uint32_t* attr = m->lockAttributes();
        for (uint32_t f = 0; f < faceCount(); ++f) attr[f] = f % 2;
        m->unlockAttributes();
        return m;
    }
};

// Two faces toward -Z over the unit square, sharing the diagonal A(0,0,0)-C(1,1,0).
// Face 0 (A, C, B) maps u = x; face 1 (A, D, C) maps u = 2y - x, so its dP/du is
// -x: a mirrored mapping on the shared vertices A and C. v = y on both.
inline FrameMesh mirroredQuad() {
    FrameMesh m;
    const float n[3] = {0, 0, -1};
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {1, 1, 0}, d[3] = {0, 1, 0};
    m.add(a, n, 0, 0);
    m.add(b, n, 1, 0);
    m.add(c, n, 1, 1);
    m.add(d, n, 2, 1);
    m.idx = {0, 2, 1, 0, 3, 2};
    return m;
}

// The exporters' UV sphere of mesh_fixtures.h (seam column, a pole vertex per
// column) with radial normals and u = column / slices, v = row / stacks. With
// `mirrored`, u runs back down on the second half (u = 1 - |2c/slices - 1|), so
// the middle and seam columns hold mirrored faces on shared vertices.
inline FrameMesh uvSphere(uint32_t slices, uint32_t stacks, float radius = 1.0f, bool mirrored = false) {
    const TestMesh s = seamSphere(slices, stacks, radius);
    FrameMesh m;
    for (uint32_t i = 0; i < s.vertexCount(); ++i) {
        const uint32_t r = i / (slices + 1), c = i % (slices + 1);
        const float* p = s.p(i);
        float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const float n[3] = {p[0] / len, p[1] / len, p[2] / len};
        float u = float(c) / float(slices);
        if (mirrored) u = 1.0f - std::fabs(2.0f * u - 1.0f);
        m.add(p, n, u, float(r) / float(stacks));
    }
    m.idx = s.idx;
    return m;
}

}  // namespace fixtures
