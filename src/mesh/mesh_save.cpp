/*
 * Saves the loaded mesh to a .x file through plat::saveXFile. Any failure, including having no
 * mesh, copies the message to `reason` and shows the same failure box.
 */
#include "mesh_save.h"

bool saveMesh(const EditContext& ctx, const char* path, plat::XFormat format, std::string* reason) {
    std::string error;
    const PmMeshObj& obj = ctx.mesh;
    bool ok = false;
    if (!obj.mesh) {
        error = "no mesh is loaded";
    } else {
        // The adjacency belongs to the mesh only while the working copy matches it.
        const std::vector<uint32_t>& adjacency = ctx.cache.adjacency;
        // Adjacency is passed only when it holds three entries per face. For example, 100 faces
        // need exactly 300 entries; any other size sends null.
        const bool current = adjacency.size() == size_t(obj.mesh->faceCount()) * 3;
        ok = plat::saveXFile(path, *obj.mesh, current ? adjacency.data() : nullptr, obj.xMaterials.data(),
                             uint32_t(obj.xMaterials.size()), format, error);
    }
    if (ok) return true;
    if (reason) *reason = error;
    ctx.show("Failed to Save mesh to X", "Failed");
    return false;
}
