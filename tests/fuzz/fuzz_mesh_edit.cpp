// Fuzzes the whole-mesh edits that need no search of their own beyond the merge:
// Swap Y/Z, the texture-coordinate merge and the Metasequoia writer, on small
// meshes made straight from the input bytes (no file reader involved):
//   byte 0: vertex count - 1 (mod 64); byte 1: face count - 1 (mod 64);
//   byte 2: flags (bit 0: tangents, bit 1: the second model has one face more,
//   bit 2: its faces are shuffled, bit 3: 32-bit indices in the second model,
//   bits 4-5: texture set to export (2 and 3 are out of range), bit 6: mirror z);
//   then per vertex: a selector byte (bit 0 raw floats, else small integers, so
//   positions repeat and faces match) and 5 floats (position, TEXCOORD 0); then
//   the mesh's indices (one byte each, modulo vertexCount + 1, so some are out
//   of range); then per face of the second model a byte choosing a corner
//   rotation and a nudge of 2^-23 or 2^-22, and its texture coordinates.
// Missing bytes read as zero.
// Invariants: no crash; swap twice gives back every vertex byte and once gives
// (-x, z, y); the merge's grid lookup gives what the scan of every face gives; a
// merge that succeeds leaves 16-bit indices all below a vertex count of at most
// 65535, keeps every corner's position, TEXCOORD 0 and the attributes, and gives
// layout 2 or 4; one that fails changes nothing; the .mqo document is refused
// exactly when the texture set or an index is out of range and otherwise has one
// CR LF line per vertex and face plus the fixed lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../edit/merge_reference.h"
#include "edit/merge_texcoords.h"
#include "edit/swap_yz.h"
#include "mesh/mqo_export.h"
#include "mesh/vertex_access.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

using fuzz::check;

using fuzz::Reader;

std::vector<uint8_t> bytesOf(const MeshBuffer& m) {
    return {m.vertices(), m.vertices() + size_t(m.vertexCount()) * m.vertexSize()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Reader in{data, size};
    const uint32_t nv = 1 + in.byte() % 64, nf = 1 + in.byte() % 64;
    const uint8_t flags = in.byte();
    const bool tangents = flags & 1;

    // Layout 3 or 1; tangent (1, 0, 0) where there is one.
    const VertexElement* decl = standardLayout(tangents, false);
    std::vector<float> pos(size_t(nv) * 3), uv(size_t(nv) * 2);
    for (uint32_t v = 0; v < nv; ++v) {
        const bool raw = in.byte() & 1;
        for (int k = 0; k < 5; ++k) {
            float f = raw ? in.raw() : float(int(in.byte() % 5) - 2);
            (k < 3 ? pos[v * 3 + k] : uv[v * 2 + k - 3]) = f;
        }
    }
    std::vector<uint16_t> idx(size_t(nf) * 3);
    for (uint16_t& i : idx) i = uint16_t(in.byte() % (nv + 1));

    PmMeshObj obj;
    MeshCache cache;
    LoadedMeshFlags meshFlags;
    meshFlags.hasTangent = tangents;
    size_t invalidVertices = 0, failures = 0;
    EditContext ctx{obj, cache, meshFlags, [&](const char* text, const char* caption) {
                        if (!std::strncmp(text, "Invalid vertex exception ", 25)) ++invalidVertices;
                        if (!std::strcmp(caption, "Failed")) ++failures;
                    }};
    obj.mesh = MeshBuffer::create(nf, nv, kMeshManaged, decl);
    check(obj.mesh != nullptr);
    VertexDataAccessor acc;
    acc.declaration = obj.mesh->declaration();
    acc.data = obj.mesh->lockVertices();
    acc.findElement(0, UsagePosition, 0);
    acc.findElement(1, UsageTexCoord, 0);
    acc.findElement(2, UsageTangent, 0);
    for (uint32_t v = 0; v < nv; ++v) {
        acc.write(0, v, &pos[v * 3], 3);
        acc.write(1, v, &uv[v * 2], 2);
        const float t[3] = {1, 0, 0};
        if (tangents) acc.write(2, v, t, 3);
    }
    obj.mesh->unlockVertices();
    std::memcpy(obj.mesh->lockIndices(), idx.data(), idx.size() * 2);
    obj.mesh->unlockIndices();
    uint32_t* attr = obj.mesh->lockAttributes();
    for (uint32_t f = 0; f < nf; ++f) attr[f] = f % 2;
    obj.mesh->unlockAttributes();
    obj.materialCount = 2;
    obj.xMaterials.resize(2);
    obj.xMaterials[0].hasTextureFile = true;
    obj.xMaterials[0].textureFile = "a.png";
    obj.xMaterials[1].colors.diffuse = {pos[0], uv[0], pos[1], 1};
    obj.materials.resize(2);
    obj.textures.assign(2, nullptr);
    obj.materialDefs.assign(2, nullptr);
    check(rebuildVertexCache(obj, cache, true));
    const bool indicesInRange = std::all_of(idx.begin(), idx.end(), [&](uint16_t i) { return i < nv; });

    // Swap Y/Z: once turns, twice restores every byte.
    const std::vector<uint8_t> original = bytesOf(*obj.mesh);
    check(swapYZ(ctx));
    acc.data = const_cast<uint8_t*>(obj.mesh->vertices());
    for (uint32_t v = 0; v < nv; ++v) {
        float p[3];
        acc.read(0, v, p, 3);
        const float* o = &pos[v * 3];
        const float want[3] = {-o[0], o[2], o[1]};
        check(std::memcmp(p, want, sizeof p) == 0);
    }
    check(swapYZ(ctx));
    check(bytesOf(*obj.mesh) == original);
    check(cache.vertexCount == int32_t(nv) && cache.faceIndices == idx);

    // The Metasequoia document, in memory.
    MqoExportOptions options;
    options.texCoordSet = (flags >> 4) & 3;
    options.mirrorZ = flags & 64;
    options.scale = pos[0];
    std::string doc;
    bool written = writeMetasequoia(obj, cache, false, options, doc);
    check(written == (options.texCoordSet == 0 && indicesInRange));
    if (written) {
        size_t lines = 0;
        for (size_t i = 0; i < doc.size(); ++i)
            if (doc[i] == '\n') check(i > 0 && doc[i - 1] == '\r'), ++lines;
        check(lines == 15 + 2 + nv + nf + 3);
        check(doc.size() >= 5 && doc.compare(doc.size() - 5, 5, "Eof\r\n") == 0);
    }

    // The second model: the mesh's faces (maybe shuffled and with one more),
    // corners rotated or nudged, fresh texture coordinates.
    const uint32_t nf2 = nf + ((flags & 2) ? 1 : 0);
    std::vector<uint32_t> order(nf2);
    for (uint32_t g = 0; g < nf2; ++g) order[g] = g % nf;
    if (flags & 4)
        for (uint32_t g = nf2 - 1; g > 0; --g) std::swap(order[g], order[in.byte() % (g + 1)]);
    const uint32_t nv2 = nf2 * 3;
    auto second = MeshBuffer::create(nf2, nv2, (flags & 8) ? uint32_t(kMeshIndex32) : 0u, standardLayout(false, false));
    check(second != nullptr);
    float* sv = reinterpret_cast<float*>(second->lockVertices());
    for (uint32_t g = 0; g < nf2; ++g) {
        const uint8_t how = in.byte();
        for (uint32_t c = 0; c < 3; ++c) {
            uint16_t a = idx[order[g] * 3 + (c + how % 3) % 3];
            float* out = sv + size_t(g * 3 + c) * 8;
            if (a < nv) std::memcpy(out, &pos[a * 3], 12);
            if (c == 0 && (how & 4)) out[how & 8 ? 1 : 0] += std::ldexp(1.0f, (how & 16) ? -22 : -23);
            out[6] = (how & 32) ? in.raw() : float(in.byte() % 3);
            out[7] = 0.5f;
        }
    }
    second->unlockVertices();
    void* ib = second->lockIndices();
    for (uint32_t i = 0; i < nv2; ++i) {
        if (flags & 8) static_cast<uint32_t*>(ib)[i] = i;
        else static_cast<uint16_t*>(ib)[i] = uint16_t(i);
    }
    second->unlockIndices();

    // The grid lookup against the scan of every face.
    if (nf2 == nf) {
        std::vector<uint32_t> sidx(nv2);
        for (uint32_t i = 0; i < nv2; ++i) sidx[i] = i;
        const float* base = reinterpret_cast<const float*>(second->vertices());
        MergeSource src{sidx.data(), nf2, base, base + 6, 32, nv2};
        std::vector<MergeRecord> got, want;
        std::vector<uint16_t> gotFaces, wantFaces;
        MergePlanStatus status = planTexCoordMerge(cache, src, got, gotFaces);
        check(status == (indicesInRange ? MergePlanStatus::Ok : MergePlanStatus::BadMeshIndex));
        if (status == MergePlanStatus::Ok) {
            referenceMergePlan(cache, src, want, wantFaces);
            check(got.size() == want.size() && gotFaces == wantFaces);
            for (size_t r = 0; r < got.size(); ++r)
                check(got[r].source == want[r].source && got[r].assigned == want[r].assigned &&
                      std::memcmp(got[r].uv, want[r].uv, 8) == 0);
        }
    }

    const MeshBuffer* before = obj.mesh.get();
    const std::vector<uint32_t> attributes(obj.mesh->attributes(), obj.mesh->attributes() + nf);
    const bool merged = mergeTexCoordsFrom(ctx, *second);
    check(merged == (nf2 == nf && indicesInRange));
    if (!merged) {
        check(obj.mesh.get() == before && cache.faceIndices == idx && !meshFlags.hasSecondTexCoord && failures == 1);
        return 0;
    }
    const MeshBuffer& m = *obj.mesh;
    check(!m.has32BitIndices() && m.vertexCount() >= nv && m.vertexCount() <= kMaxMergeRecords);
    check(m.faceCount() == nf && meshFlags.hasSecondTexCoord && failures == 0);
    check(invalidVertices <= m.vertexCount());
    const VertexElement* want = standardLayout(tangents, true);
    for (int e = 0; !isDeclEnd(want[e]); ++e) check(m.declaration()[e] == want[e]);
    VertexDataAccessor out;
    out.declaration = m.declaration();
    out.data = const_cast<uint8_t*>(m.vertices());
    out.findElement(0, UsagePosition, 0);
    out.findElement(1, UsageTexCoord, 0);
    for (uint32_t f = 0; f < nf; ++f) {
        check(m.attributes()[f] == attributes[f]);
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t v = m.index(f, c), a = idx[f * 3 + c];
            check(v < m.vertexCount() && uint32_t(cache.faceIndices[f * 3 + c]) == v);
            float p[3], t[2];
            out.read(0, v, p, 3);
            out.read(1, v, t, 2);
            check(std::memcmp(p, &pos[a * 3], 12) == 0 && std::memcmp(t, &uv[a * 2], 8) == 0);
        }
    }
    // With a second set the writer takes set 1 as well.
    options.texCoordSet = 1;
    check(writeMetasequoia(obj, cache, true, options, doc));
    return 0;
}
