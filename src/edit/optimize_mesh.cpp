/*
 * Cleans the mesh first, then lets finishCleanedEdit install the optimised mesh or report its
 * failure.
 */
#include "optimize_mesh.h"

#include "clean_mesh.h"
#include "platform/mesh/clean.h"
#include "platform/mesh/optimize.h"

bool optimizeMesh(EditContext& ctx) {
    if (!ctx.mesh.mesh) return false;
    cleanMesh(ctx, plat::kCleanOptimization);
    return finishCleanedEdit(ctx, plat::optimizeMesh(*ctx.mesh.mesh).mesh);
}
