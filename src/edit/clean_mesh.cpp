/*
 * Cleaning step run before an edit, and the ending step for such an edit. cleanMesh swaps in the
 * cleaned mesh and its adjacency. finishCleanedEdit installs the edit's result and keeps the
 * working copy consistent with whatever mesh ends up live.
 */
#include "clean_mesh.h"

#include "platform/mesh/clean.h"

bool cleanMesh(EditContext& ctx, uint32_t type) {
    if (!ctx.mesh.mesh) return false;
    const plat::MeshBuffer& mesh = *ctx.mesh.mesh;
    // Passed only when there are three entries per face (100 faces need 300). Otherwise null is
    // passed.
    const uint32_t* adjacency =
        ctx.cache.adjacency.size() == size_t(mesh.faceCount()) * 3 ? ctx.cache.adjacency.data() : nullptr;
    plat::CleanResult clean = plat::cleanMesh(mesh, adjacency, type);
    if (!clean.ok) return false;
    if (!clean.report.empty()) ctx.show(clean.report.c_str(), "Mesh errors and warnings");
    ctx.mesh.mesh = std::move(clean.mesh);
    ctx.cache.adjacency = std::move(clean.adjacency);
    return true;
}

bool finishCleanedEdit(EditContext& ctx, std::unique_ptr<plat::MeshBuffer> result) {
    const bool ok = result != nullptr;
    if (ok) ctx.mesh.mesh = std::move(result);
    else ctx.show("Error", "Error");
    // On success the copy is always rebuilt. On failure it is rebuilt only when the counts differ,
    // for example a working copy of 100 against a cleaned mesh of 104.
    if (ok || uint32_t(ctx.cache.vertexCount) != ctx.mesh.mesh->vertexCount()) {
        if (!rebuildVertexCache(ctx.mesh, ctx.cache, false)) ctx.show("Error", "Error");
        updateVertexColors(ctx.cache);
    }
    return ok;
}
