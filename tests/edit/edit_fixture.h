// A small live mesh with its working copy and flags, for the Edit command tests:
// vertices given one by one (position, normal, tangent), faces (3k, 3k+1, 3k+2)
// over them, the working copy rebuilt from the mesh as a load does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/edit_context.h"
#include "edit_state.h"
#include "mesh/vertex_access.h"

struct TestVertex {
    float position[3];
    float normal[3];
    float tangent[3];
};

struct EditFixture {
    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags flags;
    std::vector<std::string> messages;  // "caption: text"
    EditContext ctx{obj, cache, flags,
                    [this](const char* text, const char* caption) { messages.push_back(std::string(caption) + ": " + text); }};

    // tangents: layout 3 (hasTangent set), else layout 1.
    EditFixture(const std::vector<TestVertex>& vertices, bool tangents) {
        const uint32_t n = uint32_t(vertices.size());
        const uint32_t faces = n >= 3 ? n / 3 : 1;
        adoptMesh(obj, plat::MeshBuffer::create(faces, n, plat::kMeshManaged, standardLayout(tangents, false)));
        flags.hasTangent = tangents;
        uint16_t* ib = static_cast<uint16_t*>(obj.mesh->lockIndices());
        for (uint32_t k = 0; k < faces * 3; ++k) ib[k] = uint16_t(k % n);
        obj.mesh->unlockIndices();
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        acc.data = obj.mesh->lockVertices();
        acc.findElement(0, plat::UsagePosition, 0);
        acc.findElement(1, plat::UsageNormal, 0);
        const bool t = acc.findElement(2, plat::UsageTangent, 0);
        for (uint32_t i = 0; i < n; ++i) {
            acc.write(0, i, vertices[i].position, 3);
            acc.write(1, i, vertices[i].normal, 3);
            if (t) acc.write(2, i, vertices[i].tangent, 3);
        }
        obj.mesh->unlockVertices();
        obj.computeBoundingRadius();
        EXPECT_TRUE(rebuildVertexCache(obj, cache, true));
        updateVertexColors(cache);
    }

    void select(std::initializer_list<uint32_t> indices) {
        for (uint32_t i : indices) cache.vertexCache[i].flags |= kVertexSelected;
        updateVertexColors(cache);
    }
    void selectAll() {
        for (CachedVertex& v : cache.vertexCache) v.flags |= kVertexSelected;
        updateVertexColors(cache);
    }

    // Three floats of an element of mesh vertex i (zeros when it is missing).
    std::vector<float> element(uint32_t i, uint8_t usage) const {
        VertexDataAccessor acc;
        acc.declaration = obj.mesh->declaration();
        acc.data = const_cast<uint8_t*>(obj.mesh->vertices());
        std::vector<float> f(3, 0.0f);
        if (acc.findElement(0, usage, 0)) acc.read(0, i, f.data(), 3);
        return f;
    }
    std::vector<uint8_t> meshBytes() const {
        return {obj.mesh->vertices(), obj.mesh->vertices() + size_t(obj.mesh->vertexCount()) * obj.mesh->vertexSize()};
    }
    std::vector<uint8_t> cacheBytes() const {
        const auto* p = reinterpret_cast<const uint8_t*>(cache.vertexCache.data());
        return {p, p + cache.vertexCache.size() * sizeof(CachedVertex)};
    }
};

inline std::vector<float> vec(const float* v) { return {v[0], v[1], v[2]}; }
