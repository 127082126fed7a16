/*
 * Turns each vertex's FLOAT3 position, normal, binormal and flagged tangent in place by (x, y, z)
 * to (-x, z, y), then rebuilds the working copy.
 */
#include "swap_yz.h"

#include <cstring>

#include "platform/mesh/vertex_decl.h"

using namespace plat;

namespace {

// Byte offset of a FLOAT3 element, or -1.
int float3Element(const VertexElement* decl, uint8_t usage) {
    int e = declFind(decl, usage, 0);
    return e >= 0 && decl[e].type == DeclFloat3 ? decl[e].offset : -1;
}

}  // namespace

bool swapYZ(EditContext& ctx) {
    if (!ctx.mesh.mesh) return false;
    MeshBuffer& mesh = *ctx.mesh.mesh;
    const VertexElement* decl = mesh.declaration();
    // An absent or non-FLOAT3 element gets offset -1 and is skipped.
    int offsets[4] = {float3Element(decl, UsagePosition), float3Element(decl, UsageNormal),
                      float3Element(decl, UsageBinormal), ctx.flags.hasTangent ? float3Element(decl, UsageTangent) : -1};
    const size_t stride = mesh.vertexSize();
    uint8_t* v = mesh.lockVertices();
    for (uint32_t i = 0; i < mesh.vertexCount(); ++i, v += stride) {
        for (int offset : offsets) {
            if (offset < 0) continue;
            float p[3];
            // Copied through a local array, so the element's offset needs no float alignment.
            std::memcpy(p, v + offset, sizeof p);
            const float turned[3] = {-p[0], p[2], p[1]};
            std::memcpy(v + offset, turned, sizeof turned);
        }
    }
    mesh.unlockVertices();

    // A failed rebuild only shows a message; the vertices are already turned, so the result stays
    // true.
    if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) ctx.show("Error", "Error");
    updateVertexColors(ctx.cache);
    return true;
}
