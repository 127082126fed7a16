// Meshes with real normals, texture coordinates and materials for the
// optimise, simplify and tessellate tests, and the checks they share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mesh_fixtures.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/mesh_buffer.h"

namespace opsfix {

struct Vtx {
    float pos[3];
    float normal[3];
    float uv[2];
};

struct Mesh {
    std::vector<Vtx> v;
    std::vector<uint32_t> idx;
    std::vector<uint32_t> attr;  // empty: all 0
};

// POSITION, NORMAL, TEXCOORD 0 (32-byte vertices).
inline const plat::VertexElement* layout() {
    using namespace plat;
    static const VertexElement decl[] = {
        {0, 0, DeclFloat3, 0, UsagePosition, 0},
        {0, 12, DeclFloat3, 0, UsageNormal, 0},
        {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
        kDeclEnd,
    };
    return decl;
}

inline std::unique_ptr<plat::MeshBuffer> toBuffer(const Mesh& m, bool index32 = false,
                                                  const plat::VertexElement* decl = layout()) {
    using namespace plat;
    auto b = MeshBuffer::create(uint32_t(m.idx.size() / 3), uint32_t(m.v.size()),
                                index32 ? uint32_t(kMeshIndex32) : 0u, decl);
    if (!b) return b;
    uint8_t* vb = b->lockVertices();
    for (size_t i = 0; i < m.v.size(); ++i) std::memcpy(vb + i * b->vertexSize(), &m.v[i], sizeof(Vtx));
    b->unlockVertices();
    void* ib = b->lockIndices();
    for (size_t i = 0; i < m.idx.size(); ++i) {
        if (index32) static_cast<uint32_t*>(ib)[i] = m.idx[i];
        else static_cast<uint16_t*>(ib)[i] = uint16_t(m.idx[i]);
    }
    b->unlockIndices();
    uint32_t* a = b->lockAttributes();
    for (size_t f = 0; f < m.idx.size() / 3; ++f) a[f] = m.attr.empty() ? 0 : m.attr[f];
    b->unlockAttributes();
    return b;
}

inline const float* position(const plat::MeshBuffer& m, uint32_t v) {
    return reinterpret_cast<const float*>(m.vertices() + size_t(v) * m.vertexSize());
}

// A unit cube (corners at +-1) with a vertex per side and corner: split normals
// (the side's) and texture coordinates (the corner's square), so every edge is a
// hard edge and a seam.
inline Mesh splitCube() {
    fixtures::TestMesh t = fixtures::splitCube();
    Mesh m;
    m.idx = t.idx;
    for (uint32_t i = 0; i < t.vertexCount(); ++i) {
        Vtx x{};
        std::memcpy(x.pos, t.p(i), 12);
        m.v.push_back(x);
    }
    for (uint32_t f = 0; f < t.faceCount(); ++f) {
        float n[3];
        fixtures::faceNormal(t, f, n);
        for (int c = 0; c < 3; ++c) std::memcpy(m.v[t.idx[f * 3 + c]].normal, n, 12);
    }
    for (uint32_t i = 0; i < t.vertexCount(); ++i) {
        m.v[i].uv[0] = float(i % 4 >= 2);
        m.v[i].uv[1] = float(i % 4 == 1 || i % 4 == 2);
    }
    return m;
}

// A UV sphere with a texture seam column and split poles; normals are the
// unit positions (equal on both sides of the seam), u and v run with the grid.
inline Mesh seamSphere(uint32_t slices, uint32_t stacks) {
    fixtures::TestMesh t = fixtures::seamSphere(slices, stacks);
    Mesh m;
    m.idx = t.idx;
    for (uint32_t i = 0; i < t.vertexCount(); ++i) {
        Vtx x{};
        std::memcpy(x.pos, t.p(i), 12);
        std::memcpy(x.normal, t.p(i), 12);
        x.uv[0] = float(i % (slices + 1)) / slices;
        x.uv[1] = float(i / (slices + 1)) / stacks;
        m.v.push_back(x);
    }
    return m;
}

// A w x h grid of vertices in the xy plane with a gentle bump in z, normals +z,
// faces toward +z; an open sheet with a border.
inline Mesh grid(uint32_t w, uint32_t h) {
    Mesh m;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            Vtx v{};
            v.pos[0] = float(x);
            v.pos[1] = float(y);
            v.pos[2] = 0.3f * std::sin(x * 0.4f) * std::cos(y * 0.3f);
            v.normal[2] = 1;
            v.uv[0] = float(x) / (w - 1);
            v.uv[1] = float(y) / (h - 1);
            m.v.push_back(v);
        }
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            uint32_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            m.idx.insert(m.idx.end(), {a, b, d, a, d, c});
        }
    return m;
}

// Every face as text: attribute and its corners' vertex bytes in corner order;
// sorted, so two meshes with the same faces compare equal whatever the order.
inline std::vector<std::string> faceSet(const plat::MeshBuffer& m) {
    std::vector<std::string> out;
    const size_t vs = m.vertexSize();
    for (uint32_t f = 0; f < m.faceCount(); ++f) {
        std::string s(reinterpret_cast<const char*>(&m.attributes()[f]), 4);
        for (uint32_t c = 0; c < 3; ++c) s.append(reinterpret_cast<const char*>(m.vertices() + m.index(f, c) * vs), vs);
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Edges with no neighbour when vertices are joined by exactly equal positions.
inline uint32_t openEdges(const plat::MeshBuffer& m) {
    std::vector<uint32_t> adj;
    if (!plat::generateAdjacency(m, 0.0f, adj)) return ~0u;
    return uint32_t(std::count(adj.begin(), adj.end(), plat::kNoNeighbour));
}

inline uint32_t maxIndex(const plat::MeshBuffer& m) {
    uint32_t top = 0;
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) top = std::max(top, m.index(f, c));
    return top;
}

}  // namespace opsfix
