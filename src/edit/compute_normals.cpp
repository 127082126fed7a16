/*
 * Recomputes normals on the live mesh through the tangent-frame service, then copies them into the
 * cache records. The copy goes through a generic routine that reads any FLOAT3 element, at usage
 * index 0, from a read-only lock via a VertexDataAccessor.
 */
#include "compute_normals.h"

#include <algorithm>

#include "mesh/vertex_access.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/tangent_frame.h"

using namespace plat;

namespace {
// The working copy's adjacency when it describes this mesh's faces, else null
// (the service then builds its own).
const uint32_t* cacheAdjacency(const EditContext& ctx) {
    // Dereferences without a check. computeNormals calls this only after it has confirmed that a
    // mesh exists.
    const MeshBuffer& m = *ctx.mesh.mesh;
    return ctx.cache.adjacency.size() == size_t(m.faceCount()) * 3 ? ctx.cache.adjacency.data() : nullptr;
}
}  // namespace

bool computeNormals(EditContext& ctx, const ComputeNormalParams& p) {
    if (!ctx.mesh.mesh) {
        ctx.show("Error", "Error");
        return false;
    }
    TangentFrameRequest r;
    r.normalOut = 0;
    // The service is asked to calculate normals in place. Area weighting is added only when the
    // dialog asks for it.
    r.options = kTangentCalculateNormals | kTangentGenerateInPlace | (p.weightByArea ? kTangentWeightByArea : 0u);
    r.partialEdgeThreshold = p.partialEdgeThreshold;
    r.singularPointThreshold = p.singularPointThreshold;
    r.normalEdgeThreshold = p.normalEdgeThreshold;
    TangentFrameResult result = computeTangentFrame(*ctx.mesh.mesh, cacheAdjacency(ctx), r);
    if (!result.ok) {
        ctx.show("Error", "Error");
        return false;
    }
    copyNormalsToCache(ctx);
    return true;
}

void copyNormalsToCache(EditContext& ctx) { copyElementToCache(ctx, UsageNormal, &CachedVertex::normal); }

void copyElementToCache(EditContext& ctx, uint8_t usage, float (CachedVertex::*field)[3]) {
    if (!ctx.mesh.mesh) return;
    MeshBuffer& m = *ctx.mesh.mesh;
    // Returns before locking when the element is missing or not FLOAT3, so the accessor never
    // looks for an absent element.
    if (float3Offset(m, usage, 0) < 0) return;
    VertexElement decl[kMaxDeclElements];
    m.getDeclaration(decl);
    VertexDataAccessor acc;
    acc.declaration = decl;
    acc.data = m.lockVertices(kLockReadOnly | kLockNoOverwrite);
    acc.findElement(0, usage, 0);
    // A negative record count clamps to 0. For example, a mesh of 10 and a count of 12 give 10,
    // and an array of only 8 records then stops the loop at 8.
    const uint32_t count = std::min<uint32_t>(m.vertexCount(), uint32_t(std::max<int32_t>(ctx.cache.vertexCount, 0)));
    for (uint32_t i = 0; i < count && i < ctx.cache.vertexCache.size(); ++i)
        acc.read(0, i, ctx.cache.vertexCache[i].*field, 3);
    // Releases the lock taken above after all reads.
    m.unlockVertices();
}
