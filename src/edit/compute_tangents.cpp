/*
 * Builds tangent frames for the loaded mesh with the platform tangent-frame service and puts the
 * result into the edit context. computeTangents makes sure the mesh has a tangent element, asks
 * the service for a new mesh, optionally repairs it, installs it and then rebuilds the working
 * copy. computeTangentsOld always clones, computes on the clone with fixed thresholds, repairs it
 * and copies only the tangents into the cache. Both pass the cached adjacency when its size fits
 * the current mesh.
 */
#include "compute_tangents.h"

#include <algorithm>

#include "edit/compute_normals.h"
#include "edit/tangent_repair.h"
#include "mesh/vertex_access.h"
#include "platform/mesh/adjacency.h"
#include "platform/mesh/tangent_frame.h"

using namespace plat;

namespace {
// Passes the adjacency only when it holds exactly three entries per face of the current mesh, so
// an array of another size yields null instead. Example: a mesh of 100 faces needs 300 entries.
const uint32_t* cacheAdjacency(const EditContext& ctx) {
    const MeshBuffer& m = *ctx.mesh.mesh;
    return ctx.cache.adjacency.size() == size_t(m.faceCount()) * 3 ? ctx.cache.adjacency.data() : nullptr;
}

// Both callers read texture set 0 and write tangent set 0; only the option bits and the three
// thresholds differ between them.
TangentFrameRequest tangentRequest(uint32_t options, float partialEdge, float singularPoint, float normalEdge) {
    TangentFrameRequest r;
    r.texCoordIn = 0;
    r.tangentOut = 0;
    r.options = options;
    r.partialEdgeThreshold = partialEdge;
    r.singularPointThreshold = singularPoint;
    r.normalEdgeThreshold = normalEdge;
    return r;
}
}  // namespace

bool computeTangents(EditContext& ctx, const ComputeTangentParams& p) {
    if (!ctx.mesh.mesh) {
        ctx.show("Error", "Error");
        return false;
    }
    // The flag is raised before cloning and lowered again when the clone fails, so a failed clone
    // leaves the flags as they were.
    if (!ctx.flags.hasTangent) {
        ctx.flags.hasTangent = true;
        MeshBuffer& m = *ctx.mesh.mesh;
        std::unique_ptr<MeshBuffer> clone = m.clone(m.options(), standardLayout(true, ctx.flags.hasSecondTexCoord));
        if (!clone) {
            ctx.show("Failed to CloneMesh", "Failed");
            ctx.flags.hasTangent = false;
            return false;
        }
        ctx.mesh.mesh = std::move(clone);
    }
    // Example: wrapU and weightByArea set with wrapV clear gives kTangentWrapU |
    // kTangentWeightByArea.
    const uint32_t options = (p.wrapU ? kTangentWrapU : 0u) | (p.wrapV ? kTangentWrapV : 0u) |
                             (p.weightByArea ? kTangentWeightByArea : 0u);
    TangentFrameResult result =
        computeTangentFrame(*ctx.mesh.mesh, cacheAdjacency(ctx),
                            tangentRequest(options, p.partialEdgeThreshold, p.singularPointThreshold,
                                           p.normalEdgeThreshold));
    // The working copy holds 16-bit indices: a result it cannot describe is
    // refused before it replaces the mesh (only a mesh with 32-bit indices gets
    // past the service's own limit).
    if (!result.ok || result.mesh->vertexCount() > 65535) {
        ctx.show("Error", "Error");
        return false;
    }
    // The repair runs on the service's result before it becomes the mesh, so the rebuild below
    // already sees repaired tangents.
    if (p.extraFix) fixDegenerateTangents(*result.mesh);
    ctx.mesh.mesh = std::move(result.mesh);
    // A full rebuild is needed here because the service may have split vertices; if it fails, the
    // new mesh is already installed when false is returned.
    if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) {
        ctx.show("Error", "Error");
        return false;
    }
    // Colours are refreshed only after a successful rebuild.
    updateVertexColors(ctx.cache);
    return true;
}

bool computeTangentsOld(EditContext& ctx, bool wrap) {
    if (!ctx.mesh.mesh) {
        ctx.show("Error", "Error");
        return false;
    }
    // The earlier value is kept so a failed clone can restore it. This variant clones even when
    // tangents already exist.
    const bool hadTangent = ctx.flags.hasTangent;
    ctx.flags.hasTangent = true;
    MeshBuffer& m = *ctx.mesh.mesh;
    std::unique_ptr<MeshBuffer> clone = m.clone(m.options(), standardLayout(true, ctx.flags.hasSecondTexCoord));
    if (!clone) {
        ctx.show("Error", "Error");
        ctx.flags.hasTangent = hadTangent;
        return false;
    }
    // wrap turns on both texture axes together through kTangentWrapUV; the caller has no per-axis
    // choice.
    const uint32_t options = kTangentOrthogonalizeFromU | kTangentGenerateInPlace | (wrap ? kTangentWrapUV : 0u);
    // The result is not looked at: the repair pass deals with whatever the copy holds.
    computeTangentFrame(*clone, cacheAdjacency(ctx),
                        tangentRequest(options, kOldPartialEdgeThreshold, kOldSingularPointThreshold,
                                       kOldNormalEdgeThreshold));
    fixDegenerateTangents(*clone);
    ctx.mesh.mesh = std::move(clone);
    // Only the tangent element is copied into the existing cache records instead of rebuilding
    // them.
    copyTangentsToCache(ctx);
    return true;
}

// UsageTangent and the member pointer pick which mesh element is copied into which cache field.
void copyTangentsToCache(EditContext& ctx) { copyElementToCache(ctx, UsageTangent, &CachedVertex::tangent); }
