// Puts a mesh into the editor's mesh object as a load would leave it with one
// plain material, for the Edit tests, fuzzers and benchmarks (no test framework
// needed). The caller rebuilds the working copy.
#pragma once

#include <memory>

#include "mesh/mesh_obj.h"
#include "platform/mesh/mesh_buffer.h"

inline void adoptMesh(PmMeshObj& obj, std::unique_ptr<plat::MeshBuffer> mesh) {
    obj.mesh = std::move(mesh);
    obj.materialCount = 1;
    obj.materials.assign(1, {});
    obj.xMaterials.assign(1, {});
    obj.textures.assign(1, nullptr);
    obj.materialDefs.assign(1, nullptr);
}
