/*
 * Replaces the mesh with its N-patch tessellation, or shows an error and leaves both the mesh and
 * the working copy untouched.
 */
#include "tessellate_mesh.h"

#include "platform/mesh/npatch.h"

bool tessellateMesh(EditContext& ctx, float segments, bool quadratic) {
    if (!ctx.mesh.mesh) return false;
    plat::NPatchResult r = plat::tessellateNPatches(*ctx.mesh.mesh, segments, quadratic);
    if (!r.ok) {
        ctx.show("Error", "Error");
        return false;
    }
    // Moved in before the rebuild, which reads ctx.mesh.
    ctx.mesh.mesh = std::move(r.mesh);
    if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) ctx.show("Error", "Error");
    updateVertexColors(ctx.cache);
    return true;
}
