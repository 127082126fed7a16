// Fuzzes the .x reader: any input must load or fail with a message, never crash,
// hang or allocate without bound. When it loads, the mesh is written in both
// encodings and read back, and must come back the same: declaration, vertex
// bytes (any NaN matches any NaN in template-carried floats, whose payload text
// cannot keep), indices, attributes, materials and adjacency.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mesh/x_file.h"
#include "fuzz_support.h"

using namespace plat;

namespace {

// Two four-byte floats match when their bits are equal or when both are NaN, so a NaN whose sign
// or payload changed on the way through the text encoding still counts as the same value; +0 and
// -0 still differ, because their bits do.
bool sameFloatBits(const uint8_t* a, const uint8_t* b) {
    float x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return std::memcmp(a, b, 4) == 0 || (std::isnan(x) && std::isnan(y));
}

// Compares the whole colour block as a run of floats, four bytes at a time, so NaN channels get
// the same tolerance as vertex floats.
bool sameColors(const MaterialColors& a, const MaterialColors& b) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(MaterialColors); i += 4)
        if (!sameFloatBits(pa + i, pb + i)) return false;
    return true;
}

using fuzz::check;

void compare(const XMeshData& a, const XMeshData& b) {
    const MeshBuffer& m = *a.mesh;
    const MeshBuffer& n = *b.mesh;
    // Counts and stride are checked first, so the per-vertex offsets below stay inside both
    // buffers.
    check(m.vertexCount() == n.vertexCount() && m.faceCount() == n.faceCount() && m.vertexSize() == n.vertexSize());
    const VertexElement* d = m.declaration();
    int len = declLength(d);
    check(len == declLength(n.declaration()));
    for (int i = 0; i < len; ++i) check(d[i] == n.declaration()[i]);
    for (uint32_t v = 0; v < m.vertexCount(); ++v)
        for (int i = 0; i < len; ++i) {
            const uint8_t* pa = m.vertices() + size_t(v) * m.vertexSize() + d[i].offset;
            const uint8_t* pb = n.vertices() + size_t(v) * n.vertexSize() + d[i].offset;
            uint32_t size = declTypeSize(d[i].type);
            // Element types up to DeclFloat4 are compared float by float with NaN tolerance; every
            // other type must survive the round trip byte for byte.
            if (d[i].type <= DeclFloat4) {
                for (uint32_t k = 0; k < size; k += 4) check(sameFloatBits(pa + k, pb + k));
            } else {
                check(std::memcmp(pa, pb, size) == 0);
            }
        }
    for (uint32_t f = 0; f < m.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c) check(m.index(f, c) == n.index(f, c));
    check(std::memcmp(m.attributes(), n.attributes(), size_t(m.faceCount()) * 4) == 0);
    check(a.materials.size() == b.materials.size());
    for (size_t i = 0; i < a.materials.size(); ++i) {
        check(sameColors(a.materials[i].colors, b.materials[i].colors));
        check(a.materials[i].hasTextureFile == b.materials[i].hasTextureFile);
        check(a.materials[i].textureFile == b.materials[i].textureFile);
    }
    // An empty adjacency is written as null, so the re-read mesh must come back with empty
    // adjacency as well.
    check(a.adjacency == b.adjacency);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XMeshData mesh;
    std::string error;
    // A failed load must give a message and must not leave a half-built mesh behind.
    if (!loadXMemory(data, size, kMeshManaged, mesh, error)) {
        check(!error.empty() && !mesh.mesh);
        return 0;
    }
    check(mesh.mesh && !mesh.materials.empty());
    // Each pass saves the mesh as first loaded, not the previous round trip, so each encoding is
    // checked against the source on its own.
    for (XFormat format : {XFormat::Text, XFormat::Binary}) {
        std::vector<uint8_t> bytes;
        check(saveXMemory(bytes, *mesh.mesh, mesh.adjacency.empty() ? nullptr : mesh.adjacency.data(),
                          mesh.materials.data(), uint32_t(mesh.materials.size()), format, error));
        XMeshData back;
        check(loadXMemory(bytes.data(), bytes.size(), kMeshManaged, back, error));
        compare(mesh, back);
    }
    return 0;
}
