// Fuzzes adjacency, validation, cleaning and normals with small meshes made
// straight from the input bytes (no file reader involved):
//   byte 0: vertex count - 1 (mod 64); byte 1: flags (bit 0: 32-bit indices,
//   bit 1: hand validation an adjacency made of input bytes, bit 2: simplification
//   cleaning instead of optimization); then 12 bytes per vertex (raw floats, so
//   NaN and infinity bit patterns come through); then 16-bit little-endian
//   indices taken modulo vertexCount + 2, so some are out of range.
// Invariants checked: no crash; cleaning keeps the face count, the attributes and
// what every face corner looks like; normals are unit length and leave the other
// vertex bytes alone; a mesh that validation calls usable can be cleaned unless
// the 16-bit limit stops it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mesh/adjacency.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/normals.h"
#include "platform/mesh/validate.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

using fuzz::check;

const VertexElement kDecl[] = {
    {0, 0, DeclFloat3, 0, UsagePosition, 0},
    {0, 12, DeclFloat3, 0, UsageNormal, 0},
    {0, 24, DeclFloat2, 0, UsageTexCoord, 0},
    kDeclEnd,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t vertexCount = 1 + data[0] % 64;
    const uint8_t flags = data[1];
    const bool wide = flags & 1;
    data += 2;
    size -= 2;
    if (size < size_t(vertexCount) * 12) return 0;
    std::vector<float> pos(size_t(vertexCount) * 3);
    std::memcpy(pos.data(), data, pos.size() * 4);
    data += pos.size() * 4;
    size -= pos.size() * 4;

    const uint32_t faceCount = uint32_t(std::min<size_t>(size / 6, 512));
    std::vector<uint32_t> idx(size_t(faceCount) * 3);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = (data[i * 2] | (data[i * 2 + 1] << 8)) % (vertexCount + 2);
    std::vector<uint16_t> idx16(idx.begin(), idx.end());
    bool inRange = true;
    for (uint32_t i : idx) inRange &= i < vertexCount;

    // Adjacency: both index widths agree, and it fails exactly on bad indices.
    std::vector<uint32_t> adj(idx.size()), adj16(idx.size());
    bool made = generateAdjacency(idx.data(), faceCount, pos.data(), 12, vertexCount, kAdjacencyEpsilon, adj.data());
    check(made == inRange);
    check(generateAdjacency(idx16.data(), faceCount, pos.data(), 12, vertexCount, kAdjacencyEpsilon, adj16.data()) ==
          inRange);
    check(adj == adj16);

    // Validation, with our adjacency or with garbage made of input bytes.
    std::vector<uint32_t> junk(idx.size());
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = idx[i] % 4 == 3 ? kNoNeighbour : idx[i] % (faceCount + 1);
    const uint32_t* given = (flags & 2) ? junk.data() : (made ? adj.data() : nullptr);
    ValidationResult valid = validateMesh(idx.data(), faceCount, pos.data(), 12, vertexCount, given);
    check(valid.usable == (inRange && faceCount > 0));
    check(valid.report.empty() == (valid.total() == 0 && valid.usable));

    if (faceCount == 0) return 0;
    auto mesh = MeshBuffer::create(faceCount, vertexCount, wide ? uint32_t(kMeshIndex32) : 0u, kDecl);
    check(mesh != nullptr);
    uint8_t* vb = mesh->lockVertices();
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::memcpy(vb + size_t(v) * 32, &pos[size_t(v) * 3], 12);
        float extra[5] = {0, 0, 0, float(v), -1};
        std::memcpy(vb + size_t(v) * 32 + 12, extra, sizeof extra);
    }
    mesh->unlockVertices();
    void* ib = mesh->lockIndices();
    for (size_t i = 0; i < idx.size(); ++i) {
        if (wide) static_cast<uint32_t*>(ib)[i] = idx[i];
        else static_cast<uint16_t*>(ib)[i] = idx16[i];
    }
    mesh->unlockIndices();
    uint32_t* attr = mesh->lockAttributes();
    for (uint32_t f = 0; f < faceCount; ++f) attr[f] = idx[f * 3] & 7;
    mesh->unlockAttributes();

    CleanResult clean = cleanMesh(*mesh, given, (flags & 4) ? kCleanSimplification : kCleanOptimization);
    check(clean.ok == valid.usable);  // 64 vertices never reach the 16-bit limit
    if (clean.ok) {
        const MeshBuffer& out = *clean.mesh;
        check(out.faceCount() == faceCount && out.vertexCount() >= vertexCount);
        check(clean.adjacency.size() == idx.size());
        check(out.vertexCount() == vertexCount + clean.backFacingCopies + clean.bowtieCopies);
        for (uint32_t f = 0; f < faceCount; ++f) {
            check(out.attributes()[f] == mesh->attributes()[f]);
            for (uint32_t c = 0; c < 3; ++c)
                check(std::memcmp(out.vertices() + size_t(out.index(f, c)) * 32,
                                  mesh->vertices() + size_t(mesh->index(f, c)) * 32, 32) == 0);
        }
        ValidationResult after = validateMesh(out, clean.adjacency.data());
        check(after.usable && after.count(IssueBadAdjacency) == 0 && after.count(IssueBackToBack) == 0);
        if (flags & 4) check(after.count(IssueBowtie) == 0);
    }

    bool normalsOk = computeNormals(*mesh);
    check(normalsOk == inRange);
    for (uint32_t v = 0; v < vertexCount && normalsOk; ++v) {
        float d[8];
        std::memcpy(d, mesh->vertices() + size_t(v) * 32, sizeof d);
        check(std::fabs(d[3] * d[3] + d[4] * d[4] + d[5] * d[5] - 1.0f) < 1e-3f);
        check(std::memcmp(d, &pos[size_t(v) * 3], 12) == 0);
        check(d[6] == float(v) && d[7] == -1);
    }
    return 0;
}
