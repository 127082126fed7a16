// What the .x parser (x_read.cpp) hands to the assembler (x_assemble.cpp): each
// Mesh object's arrays as the file gave them, the Frame tree and the top-level
// named materials. Counts and indices in here are already checked against each
// other (face indices < vertex count, normal indices < normal count, DeclData
// and FVFData sizes match the vertex count); material references are not yet
// resolved and material indices not yet checked, the assembler does both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bulk_vector.h"
#include "x_file.h"

namespace plat {
namespace xfile {

// One element of a DeclData or FVFData block; data is packed in this order.
struct XElement {
    uint8_t type = 0, method = 0, usage = 0, usageIndex = 0;
    uint32_t offset = 0;  // bytes from the start of the block's vertex
};

struct XMaterialSlot {
    XMaterial material;
    std::string reference;  // non-empty: `{ name }`, resolved by the assembler
};

struct XParsedMesh {
    int32_t frame = -1;  // index into XParsedFile::frames, -1 at top level
    uint32_t vertexCount = 0;
    BulkVector<float> positions;     // 3 per vertex
    BulkVector<uint32_t> faceSizes;  // corners per polygon (>= 3)
    BulkVector<uint32_t> corners;    // vertex index per corner, polygon after polygon

    bool hasNormals = false;
    BulkVector<float> normals;            // 3 per normal
    BulkVector<uint32_t> normalCorners;   // normal index per corner; empty: normal i for vertex i

    bool hasTexCoords = false;
    BulkVector<float> texCoords;  // 2 per vertex

    bool hasColors = false;
    BulkVector<uint32_t> colors;  // packed ARGB per vertex

    std::vector<XElement> declElements;  // DeclData, in file order
    BulkVector<uint32_t> declData;      // declStride / 4 DWORDs per vertex
    uint32_t declStride = 0;

    std::vector<XElement> fvfElements;  // FVFData mapped onto elements
    BulkVector<uint32_t> fvfData;
    uint32_t fvfStride = 0;
    uint32_t fvfSkip = 0;  // bytes of position data at the start of each FVF vertex

    bool hasMaterialList = false;
    uint32_t materialCount = 0;             // nMaterials as declared
    std::vector<XMaterialSlot> materials;   // as listed (may be fewer than declared)
    BulkVector<uint32_t> polygonMaterials; // one per polygon

    bool hasAdjacency = false;
    BulkVector<uint32_t> adjacency;
};

struct XFrame {
    int32_t parent = -1;
    float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct XParsedFile {
    std::vector<XParsedMesh> meshes;
    std::vector<XFrame> frames;
    std::vector<std::pair<std::string, XMaterial>> namedMaterials;
};

// Turns parsed meshes into one MeshBuffer with its materials and adjacency.
// `parsed` is consumed (arrays are released as soon as they are copied).
bool assembleXMesh(XParsedFile& parsed, uint32_t options, XMeshData& out, std::string& error);

}  // namespace xfile
}  // namespace plat
