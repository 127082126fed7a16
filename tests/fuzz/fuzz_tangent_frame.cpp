// Fuzzes the tangent frame (normals in place, tangents into a new mesh with
// splits, tangents in place) and the tangent repair pass on small meshes made
// straight from the input bytes:
//   byte 0: vertex count - 1 (mod 64); byte 1: flags (bit 0: 32-bit indices,
//   bit 1: adjacency made of input bytes, bit 2: no adjacency (made inside),
//   bits 3-4: mode (normals, tangents into a new mesh, in place, in place from U),
//   bit 5: weight by area, bit 6: wrap U, bit 7: wrap V); bytes 2-13: the three
//   thresholds as raw floats; then 32 bytes per vertex (position, normal,
//   texture coordinate as raw floats, so NaN and infinity come through); then
//   16-bit little-endian indices modulo vertexCount + 2, so some are out of range.
// Invariants: no crash; success exactly when every index is in range; normals
// are unit length; only the element asked for changes; every index of a new
// mesh is below its vertex count, which is never below the input's nor (16-bit)
// above 65535, and each of its vertices repeats an input vertex; tangents are
// unit length or zero; the repair pass touches nothing but the tangents.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "edit/tangent_repair.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/tangent_frame.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

using fuzz::check;

const VertexElement kDecl[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0}, {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat3, 0, UsageTangent, 0}, {0, 36, DeclFloat2, 0, UsageTexCoord, 0}, kDeclEnd,
};
constexpr uint32_t kStride = 44;

float length3(const uint8_t* p) {
    float v[3];
    std::memcpy(v, p, 12);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Every byte outside [from, from + 12) of each vertex equals the reference's vertex `source[v]`.
void checkOnly(const MeshBuffer& m, const MeshBuffer& ref, uint32_t from, const std::vector<uint32_t>& source) {
    for (uint32_t v = 0; v < m.vertexCount(); ++v) {
        const uint8_t* a = m.vertices() + size_t(v) * kStride;
        const uint8_t* b = ref.vertices() + size_t(source[v]) * kStride;
        check(std::memcmp(a, b, from) == 0);
        check(std::memcmp(a + from + 12, b + from + 12, kStride - from - 12) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 14) return 0;
    const uint32_t vertexCount = 1 + data[0] % 64;
    const uint8_t flags = data[1];
    const bool wide = flags & 1;
    float thresholds[3];
    std::memcpy(thresholds, data + 2, 12);
    data += 14;
    size -= 14;
    if (size < size_t(vertexCount) * 32) return 0;
    std::vector<uint8_t> vertices(size_t(vertexCount) * kStride, 0);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::memcpy(&vertices[size_t(v) * kStride], data + size_t(v) * 32, 24);
        std::memcpy(&vertices[size_t(v) * kStride + 36], data + size_t(v) * 32 + 24, 8);
        std::memcpy(&vertices[size_t(v) * kStride + 24], data + size_t(v) * 32 + 4, 12);  // some tangent
    }
    data += size_t(vertexCount) * 32;
    size -= size_t(vertexCount) * 32;
    const uint32_t faceCount = uint32_t(std::min<size_t>(size / 6, 512));
    if (faceCount == 0) return 0;
    std::vector<uint32_t> idx(size_t(faceCount) * 3);
    bool inRange = true;
    for (size_t i = 0; i < idx.size(); ++i) {
        idx[i] = (data[i * 2] | (data[i * 2 + 1] << 8)) % (vertexCount + 2);
        inRange &= idx[i] < vertexCount;
    }

    auto mesh = MeshBuffer::create(faceCount, vertexCount, wide ? uint32_t(kMeshIndex32) : 0u, kDecl);
    check(mesh != nullptr);
    std::memcpy(mesh->lockVertices(), vertices.data(), vertices.size());
    mesh->unlockVertices();
    fuzz::writeIndices(*mesh, idx);
    uint32_t* attr = mesh->lockAttributes();
    for (uint32_t f = 0; f < faceCount; ++f) attr[f] = idx[f * 3] & 7;
    mesh->unlockAttributes();
    auto reference = mesh->clone(mesh->options(), kDecl);

    std::vector<uint32_t> adj;
    if (flags & 2) {
        adj.resize(idx.size());
        for (size_t i = 0; i < adj.size(); ++i) adj[i] = idx[i] % 5 == 4 ? kNoNeighbour : idx[i] % (faceCount + 1);
    } else if (!(flags & 4) && !generateAdjacency(*mesh, kAdjacencyEpsilon, adj)) {
        check(!inRange);
    }
    const uint32_t* given = adj.size() == idx.size() ? adj.data() : nullptr;

    TangentFrameRequest r;
    const int mode = (flags >> 3) & 3;
    r.options = ((flags & 32) ? uint32_t(kTangentWeightByArea) : 0u) | ((flags & 64) ? uint32_t(kTangentWrapU) : 0u) |
                ((flags & 128) ? uint32_t(kTangentWrapV) : 0u);
    if (mode == 0) {
        r.normalOut = 0;
        r.options |= kTangentCalculateNormals | kTangentGenerateInPlace;
        if (flags & 64) r.texCoordIn = 0;  // partials for the partial-edge test
    } else {
        r.texCoordIn = 0, r.tangentOut = 0;
        if (mode >= 2) r.options |= kTangentGenerateInPlace;
        if (mode == 3) r.options |= kTangentOrthogonalizeFromU;
    }
    r.partialEdgeThreshold = thresholds[0], r.singularPointThreshold = thresholds[1];
    r.normalEdgeThreshold = thresholds[2];

    TangentFrameResult result = computeTangentFrame(*mesh, given, r);
    check(result.ok == inRange);
    check(mesh->openLocks() == 0);
    std::vector<uint32_t> identity(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) identity[v] = v;
    if (!result.ok) {
        check(std::memcmp(mesh->vertices(), reference->vertices(), vertices.size()) == 0);
        return 0;
    }
    MeshBuffer* out = mesh.get();
    std::vector<uint32_t> source = identity;
    if (mode == 0) {
        checkOnly(*mesh, *reference, 12, identity);
        for (uint32_t v = 0; v < vertexCount; ++v) check(std::fabs(length3(mesh->vertices() + v * kStride + 12) - 1) < 1e-3f);
    } else {
        if (mode == 1) {
            check(result.mesh != nullptr);
            out = result.mesh.get();
            check(out->vertexCount() >= vertexCount && out->faceCount() == faceCount);
            check(out->has32BitIndices() == wide && (wide || out->vertexCount() <= 65535));
            // Each corner keeps what its vertex looked like, and its vertex repeats the input's.
            source.resize(out->vertexCount(), kNoNeighbour);
            for (uint32_t f = 0; f < faceCount; ++f) {
                check(out->attributes()[f] == reference->attributes()[f]);
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint32_t o = out->index(f, c), s = idx[f * 3 + c];
                    check(o < out->vertexCount());
                    check(o < vertexCount ? o == s : (source[o] == kNoNeighbour || source[o] == s));
                    source[o] = s;
                }
            }
            for (uint32_t v = vertexCount; v < out->vertexCount(); ++v) check(source[v] != kNoNeighbour);
        }
        checkOnly(*out, *reference, 24, source);
        for (uint32_t v = 0; v < out->vertexCount(); ++v) {
            const float l = length3(out->vertices() + v * kStride + 24);
            check(l == 0 || std::fabs(l - 1) < 1e-3f);
        }
    }
    // The repair pass changes tangents only.
    std::vector<uint8_t> before(out->vertices(), out->vertices() + size_t(out->vertexCount()) * kStride);
    check(fixDegenerateTangents(*out));
    check(out->openLocks() == 0);
    for (uint32_t v = 0; v < out->vertexCount(); ++v) {
        check(std::memcmp(out->vertices() + v * kStride, before.data() + v * kStride, 24) == 0);
        check(std::memcmp(out->vertices() + v * kStride + 36, before.data() + v * kStride + 36, 8) == 0);
    }
    return 0;
}
