// Fuzzes optimise, simplify and N-patch tessellation, and the Edit commands that
// wrap them, with small meshes made straight from the input bytes:
//   byte 0: vertex count - 1 (mod 48);
//   byte 1: bit 0 32-bit indices; bits 1-2 segments - 1; bit 3 linear normals;
//           bits 4-7 the reduce target in sixteenths of the vertex count;
//   then 24 bytes per vertex (position and normal as raw floats, so NaN and
//   infinity come through); then 16-bit little-endian indices modulo
//   vertexCount + 1, so some are out of range; each face's material is its
//   first index mod 3.
// Invariants: no crash or hang; an operation fails exactly when an index is out
// of range (or, for tessellation, the 16-bit limit is passed); optimise keeps the
// multiset of faces and never adds vertices; simplify never adds faces or
// vertices and keeps every vertex's bytes; tessellation makes segments^2 faces
// per face; no index past the vertex count; no 16-bit mesh over 65535 vertices;
// after an Edit command the working copy matches the mesh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "edit/optimize_mesh.h"
#include "edit/reduce_mesh.h"
#include "edit/tessellate_mesh.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/npatch.h"
#include "platform/mesh/optimize.h"
#include "platform/mesh/simplify.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

using fuzz::check;

std::vector<std::string> faceSet(const MeshBuffer& m) {
    std::vector<std::string> out;
    for (uint32_t f = 0; f < m.faceCount(); ++f) {
        std::string s(reinterpret_cast<const char*>(&m.attributes()[f]), 4);
        for (uint32_t c = 0; c < 3; ++c)
            s.append(reinterpret_cast<const char*>(m.vertices() + size_t(m.index(f, c)) * m.vertexSize()), m.vertexSize());
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void checkIndices(const MeshBuffer& m) {
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) check(m.index(f, c) < m.vertexCount());
    check(m.has32BitIndices() || m.vertexCount() <= 65535);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t vertexCount = 1 + data[0] % 48;
    const uint8_t flags = data[1];
    const bool wide = flags & 1;
    const uint32_t segments = 1 + ((flags >> 1) & 3);
    const bool linear = flags & 8;
    const uint32_t target = vertexCount * (flags >> 4) / 16;
    data += 2;
    size -= 2;
    if (size < size_t(vertexCount) * 24) return 0;
    std::vector<float> attrs(size_t(vertexCount) * 6);
    std::memcpy(attrs.data(), data, attrs.size() * 4);
    data += attrs.size() * 4;
    size -= attrs.size() * 4;
    const uint32_t faceCount = uint32_t(std::min<size_t>(size / 6, 256));
    if (faceCount == 0) return 0;
    std::vector<uint32_t> idx(size_t(faceCount) * 3);
    bool inRange = true;
    for (size_t i = 0; i < idx.size(); ++i) {
        idx[i] = (data[i * 2] | (data[i * 2 + 1] << 8)) % (vertexCount + 1);
        inRange &= idx[i] < vertexCount;
    }

    // Layout 1: position, normal, texture coordinates (the vertex number, so every
    // vertex is distinct and the seams are everywhere the indices say).
    auto mesh = MeshBuffer::create(faceCount, vertexCount, wide ? uint32_t(kMeshIndex32) : 0u,
                                   standardLayout(false, false));
    check(mesh != nullptr);
    uint8_t* vb = mesh->lockVertices();
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::memcpy(vb + size_t(v) * 32, &attrs[size_t(v) * 6], 24);
        const float uv[2] = {float(v), 0.5f};
        std::memcpy(vb + size_t(v) * 32 + 24, uv, 8);
    }
    mesh->unlockVertices();
    fuzz::writeIndices(*mesh, idx);
    uint32_t* attr = mesh->lockAttributes();
    for (uint32_t f = 0; f < faceCount; ++f) attr[f] = idx[f * 3] % 3;
    mesh->unlockAttributes();

    OptimizeResult opt = optimizeMesh(*mesh);
    check(opt.ok == inRange);
    if (opt.ok) {
        checkIndices(*opt.mesh);
        check(opt.mesh->vertexCount() <= vertexCount);
        check(faceSet(*opt.mesh) == faceSet(*mesh));
    }

    SimplifyResult simp = simplifyMesh(*mesh, target);
    check(simp.ok == inRange);
    if (simp.ok) {
        const MeshBuffer& out = *simp.mesh;
        checkIndices(out);
        check(out.faceCount() <= faceCount && out.vertexCount() <= vertexCount);
        std::set<std::string> inputVertices;
        for (uint32_t v = 0; v < vertexCount; ++v)
            inputVertices.insert(std::string(reinterpret_cast<const char*>(mesh->vertices() + v * 32), 32));
        for (uint32_t v = 0; v < out.vertexCount(); ++v)
            check(inputVertices.count(std::string(reinterpret_cast<const char*>(out.vertices() + v * 32), 32)) == 1);
        check(simp.reachedTarget == (out.vertexCount() <= target));
    }

    const float requested = float(segments) + (flags & 0x40 ? 0.45f : -0.45f);  // rounds to `segments`
    NPatchResult tess = tessellateNPatches(*mesh, requested, !linear);
    check(tess.ok == inRange);  // 48 vertices and 256 faces at 4 segments stay far below 65535
    if (tess.ok) {
        checkIndices(*tess.mesh);
        check(tess.segments == segments);
        check(tess.mesh->faceCount() == faceCount * segments * segments);
    }

    // The Edit command chosen by the flags, on a working copy like the editor's.
    if (inRange) {
        PmMeshObj obj;
        MeshCache cache;
        LoadedMeshFlags loaded;
        obj.mesh = std::move(mesh);
        obj.materialCount = 3;
        obj.materials.resize(3);
        obj.xMaterials.resize(3);
        obj.textures.assign(3, nullptr);
        obj.materialDefs.assign(3, nullptr);
        if (!rebuildVertexCache(obj, cache, true)) return 0;  // 32-bit meshes are not edited
        EditContext ctx{obj, cache, loaded, [](const char*, const char*) {}};
        bool ok = false;
        switch ((flags >> 4) % 3) {
            case 0: ok = optimizeMesh(ctx); break;
            case 1: ok = reduceMesh(ctx, (flags >> 4) / 16.0); break;
            default: ok = tessellateMesh(ctx, requested, !linear); break;
        }
        (void)ok;
        checkIndices(*obj.mesh);
        check(uint32_t(cache.vertexCount) == obj.mesh->vertexCount());
        check(uint32_t(cache.faceCount) == obj.mesh->faceCount());
    }
    return 0;
}
