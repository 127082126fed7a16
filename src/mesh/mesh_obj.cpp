/*
 * Releases and measures the mesh object: each clear empties its own part and then the base, and
 * computeBoundingRadius scans the vertex positions.
 */
#include "mesh_obj.h"

#include <cmath>

#include "vertex_access.h"

// The qualified call runs the base clear; the derived destructor runs its own clear before this
// one.
MeshObj::~MeshObj() { MeshObj::clear(); }

void MeshObj::clear() {
    for (plat::Texture*& t : textures) plat::safeRelease(t);
    textures.clear();
    materials.clear();
    materialCount = 0;
    mesh.reset();
}

void MeshObj::computeBoundingRadius() {
    boundingRadius = 0;
    if (!mesh) return;
    VertexDataAccessor va;
    va.declaration = mesh->declaration();
    // Locked read-only and unlocked at the end whether or not a POSITION element exists.
    va.data = mesh->lockVertices(plat::kLockReadOnly | plat::kLockNoOverwrite);
    if (va.findElement(0, plat::UsagePosition, 0)) {
        for (uint32_t i = 0, n = mesh->vertexCount(); i < n; ++i) {
            float p[3];
            va.read(0, i, p, 3);
            float length = float(std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]));
            if (boundingRadius < length) boundingRadius = length;
        }
    }
    mesh->unlockVertices();
}

PmMeshObj::~PmMeshObj() { PmMeshObj::clear(); }

void PmMeshObj::clear() {
    // Without a render system the definitions are only dropped, not given back.
    if (renderSystem) {
        for (MaterialData*& m : materialDefs) {
            if (m) renderSystem->giveBack(m);
            m = nullptr;
        }
    }
    materialDefs.clear();
    xMaterials.clear();
    fileFormat = plat::XFormat::Text;
    MeshObj::clear();
}
