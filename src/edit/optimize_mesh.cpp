#include "optimize_mesh.h"

#include "clean_mesh.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/optimize.h"

bool optimizeMesh(EditContext& ctx) {
    if (!ctx.mesh.mesh) return false;
    cleanMesh(ctx, plat::kCleanOptimization);
    plat::OptimizeResult r = plat::optimizeMesh(*ctx.mesh.mesh);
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
