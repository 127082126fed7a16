/*
 * Cleans the mesh, then simplifies it toward a target taken from the pre-clean vertex count;
 * finishCleanedEdit installs the result or reports failure.
 */
#include "reduce_mesh.h"

#include <cmath>

#include "clean_mesh.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/simplify.h"

uint32_t reduceTarget(int32_t vertexCount, double rate) {
    // For example, 7 vertices at rate 0.5 give trunc(3.5) = 3; at rate 2.0 the 14 is capped to 7.
    const double target = std::trunc(double(vertexCount) * rate);
    if (!(target > 0)) return 0;
    return target >= double(vertexCount) ? uint32_t(vertexCount > 0 ? vertexCount : 0) : uint32_t(target);
}

bool reduceMesh(EditContext& ctx, double rate) {
    if (!ctx.mesh.mesh) return false;
    const int32_t vertexCount = ctx.cache.vertexCount;  // the working copy's, before the clean adds any
    cleanMesh(ctx, plat::kCleanSimplification);
    std::unique_ptr<plat::MeshBuffer> result;
    // A non-finite rate leaves result null, which is reported as a failure.
    if (std::isfinite(rate)) result = plat::simplifyMesh(*ctx.mesh.mesh, reduceTarget(vertexCount, rate)).mesh;
    return finishCleanedEdit(ctx, std::move(result));
}
