#include "reduce_mesh.h"

#include <cmath>

#include "clean_mesh.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/simplify.h"

uint32_t reduceTarget(int32_t vertexCount, double rate) {
    const double target = std::trunc(double(vertexCount) * rate);
    if (!(target > 0)) return 0;
    return target >= double(vertexCount) ? uint32_t(vertexCount > 0 ? vertexCount : 0) : uint32_t(target);
}

bool reduceMesh(EditContext& ctx, double rate) {
    if (!ctx.mesh.mesh) return false;
    const int32_t vertexCount = ctx.cache.vertexCount;  // the working copy's, before the clean adds any
    cleanMesh(ctx, plat::kCleanSimplification);
    plat::SimplifyResult r;
    if (std::isfinite(rate)) r = plat::simplifyMesh(*ctx.mesh.mesh, reduceTarget(vertexCount, rate));
    if (r.ok) ctx.mesh.mesh = std::move(r.mesh);
    else ctx.show("Error", "Error");
    // The clean only appends vertices: where it added any, a working copy left
    // as it was would no longer describe the mesh.
    if (r.ok || uint32_t(ctx.cache.vertexCount) != ctx.mesh.mesh->vertexCount()) {
        if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) ctx.show("Error", "Error");
        updateVertexColors(ctx.cache);
    }
    return r.ok;
}
