// The mesh object: the loaded mesh with its materials and textures.
//
// MeshObj holds the mesh container, one lighting material and one texture per
// subset, and the bounding radius. PmMeshObj adds what the application's material
// system needs: the materials as the file gave them (file names exactly as
// written), the material definitions borrowed from the material pool, and the
// folder of the mesh file. Empty: no mesh, every count 0. Filled: a mesh and
// materialCount >= 1 entries in every per-material array.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mesh/mesh_buffer.h"
#include "platform/mesh/x_file.h"
#include "platform/resource.h"

class MeshObj {
public:
    MeshObj() = default;
    MeshObj(const MeshObj&) = delete;
    MeshObj& operator=(const MeshObj&) = delete;
    virtual ~MeshObj();

    // Releases every texture and the mesh; every count back to 0. Safe to repeat.
    void clear();

    // boundingRadius = the largest distance of a vertex position from the origin
    // (0 for an empty mesh or one without POSITION).
    void computeBoundingRadius();

    std::unique_ptr<plat::MeshBuffer> mesh;
    uint32_t materialCount = 0;
    std::vector<plat::MaterialColors> materials;  // materialCount entries
    std::vector<plat::Texture*> textures;         // materialCount entries; non-null ones owned
    float boundingRadius = 0;
};

struct MaterialData;  // a material definition; owned by the material pool

// Where borrowed material definitions go back to (the renderer's material pool).
class MaterialLender {
public:
    virtual ~MaterialLender() = default;
    virtual void giveBack(MaterialData* material) = 0;
    // One more reference to a material already lent (the undo history keeps
    // the definitions of the states it holds); given back like any other.
    virtual void retain(MaterialData* material) = 0;
};

class PmMeshObj : public MeshObj {
public:
    ~PmMeshObj() override;

    // Gives the material definitions back, drops the file's materials, then
    // clears the base part.
    void clear();

    MaterialLender* renderSystem = nullptr;   // not owned; set once the renderer has started
    bool usesMaterialFiles = false;           // the materials name material definition files
    std::vector<MaterialData*> materialDefs;  // materialCount entries, borrowed from renderSystem
    std::vector<plat::XMaterial> xMaterials;  // materialCount entries, as the file gave them
    std::string directory;                    // folder of the mesh file ending in "/", or empty
    plat::XFormat fileFormat = plat::XFormat::Text;  // the encoding the file was read from
};
