/*
 * Keeps the editor's per-vertex cache in step with the mesh object. rebuildVertexCache clears the
 * cache, fills adjacency from the live mesh, then copies records out of a layout-3 clone.
 * updateVertexColors later recolours the records from their selection bits. Every change ends in
 * touch(). scanDeclaration finds what a loaded declaration lacks, and fillPreviewPlate swaps in a
 * fixed two-sided plate.
 */
#include "mesh_cache.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "color.h"
#include "platform/mesh/adjacency.h"
#include "vertex_access.h"

using namespace plat;

void MeshCache::touch() {
    // All caches share one counter starting at 1, so no two revisions repeat and 0 keeps meaning
    // unchanged; only uniqueness matters, hence relaxed order.
    static std::atomic<uint64_t> next{1};
    revision = next.fetch_add(1, std::memory_order_relaxed);
}

void MeshCache::clear() {
    vertexCache.clear();
    faceIndices.clear();
    adjacency.clear();
    vertexCount = 0;
    faceCount = 0;
    touch();
}

bool rebuildVertexCache(PmMeshObj& obj, MeshCache& cache, bool resetScale) {
    cache.clear();
    if (!obj.mesh) return false;
    const MeshBuffer& mesh = *obj.mesh;
    cache.vertexCount = int32_t(mesh.vertexCount());
    cache.faceCount = int32_t(mesh.faceCount());
    cache.vertexCache.assign(mesh.vertexCount(), CachedVertex{});
    cache.faceIndices.assign(size_t(mesh.faceCount()) * 3, 0);
    // This is sized before generateAdjacency writes into it, so edges that get no neighbour keep
    // kNoNeighbour.
    cache.adjacency.assign(size_t(mesh.faceCount()) * 3, kNoNeighbour);
    // Out-of-range indices leave every edge open; validation reports them.
    generateAdjacency(mesh, kAdjacencyEpsilon, cache.adjacency);

    // The cache keeps 16-bit indices; a mesh that needs more cannot be edited.
    std::unique_ptr<MeshBuffer> copy =
        mesh.has32BitIndices() ? nullptr : mesh.clone(0, standardLayout(true, false));
    if (!copy) return false;

    const uint32_t colour = packColor(1, 1, 1, 0.5f);
    double meanDistance = 0;
    const uint8_t* v = copy->vertices();
    for (uint32_t i = 0; i < copy->vertexCount(); ++i, v += 44) {
        CachedVertex& c = cache.vertexCache[i];
        // Copies nine floats; colour and flags come from the cache, not the copy.
        std::memcpy(c.position, v, 36);  // position, normal, tangent
        c.colour = colour;
        c.flags = 0;
        float len = float(std::sqrt(double(c.position[0]) * c.position[0] + double(c.position[1]) * c.position[1] +
                                    double(c.position[2]) * c.position[2]));
        // Each length is divided by the count before adding: lengths 1 and 3 give 0.5 + 1.5 = 2.
        meanDistance += double(len / float(copy->vertexCount()));
    }
    // The clone exists only for meshes without 32-bit indices, so it holds faceCount * 3 16-bit
    // values.
    std::memcpy(cache.faceIndices.data(), copy->indices(), cache.faceIndices.size() * sizeof(uint16_t));
    cache.touch();
    // Example: radius 2 and mean distance 1.5 give 160 / 3.5, about 45.7.
    if (resetScale) cache.modelScale = 160.0f / (obj.boundingRadius + float(meanDistance));
    return true;
}

void updateVertexColors(MeshCache& cache) {
    const uint32_t selected = packColor(0.4f, 1.0f, 0.2f, 1.0f), other = packColor(1.0f, 0.5f, 0.0f, 1.0f);
    for (CachedVertex& v : cache.vertexCache) v.colour = (v.flags & kVertexSelected) ? selected : other;
    cache.touch();
}

DeclarationScan scanDeclaration(const VertexElement* decl) {
    DeclarationScan s;
    for (int i = 0; i < kMaxDeclElements && !isDeclEnd(decl[i]); ++i) {
        // A POSITION FLOAT3 or TEXCOORD 2 FLOAT2 row reaches the empty branch and sets no flag.
        const VertexElement& e = decl[i];
        // The first row that matches applies.
        if (e.usage == UsageTangent && e.type == DeclFloat3) s.hasTangent = true;
        else if (e.usage == UsageTexCoord && e.usageIndex == 0 && e.type == DeclFloat2) s.hasTexCoord = true;
        else if (e.usage == UsageTexCoord && e.usageIndex == 1 && e.type == DeclFloat2) s.hasSecondTexCoord = true;
        else if (e.usage == UsageNormal && e.type == DeclFloat3) s.hasNormal = true;
        else if ((e.usage == UsagePosition || e.usage == UsageNormal || e.usage == UsageTangent ||
                  e.usage == UsageTexCoord) &&
                 (e.type == DeclFloat2 || e.type == DeclFloat3)) {
        } else {
            // Reached by any other usage, or by a listed usage in a type other than FLOAT2 or
            // FLOAT3.
            s.hasUnsupported = true;
        }
    }
    return s;
}

bool fillPreviewPlate(PmMeshObj& obj) {
    struct PlateVertex {
        float pos[3], normal[3], tangent[3], uv0[2], uv1[2];
    };
    // Front faces toward -z; the back side tiles its first texture set three times.
    static const PlateVertex kVerts[8] = {
        {{-1, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0}, {0, 0}},  {{1, 1, 0}, {0, 0, -1}, {1, 0, 0}, {1, 0}, {1, 0}},
        {{1, -1, 0}, {0, 0, -1}, {1, 0, 0}, {1, 1}, {1, 1}},  {{-1, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1}, {0, 1}},
        {{-1, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {3, 0}, {1, 0}},  {{1, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0}, {0, 0}},
        {{1, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 3}, {0, 1}},  {{-1, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {3, 3}, {1, 1}},
    };
    // Two triangles per side; the back pair runs in the reverse order of the front pair.
    static const uint16_t kIndices[12] = {0, 1, 2, 2, 3, 0, 6, 5, 4, 4, 7, 6};
    static_assert(sizeof(PlateVertex) == 52, "layout 4 vertex");

    // Four faces and eight vertices; layout 4's vertex matches the 52-byte PlateVertex.
    std::unique_ptr<MeshBuffer> mesh = MeshBuffer::create(4, 8, kMeshManaged, standardLayout(true, true));
    if (!mesh) return false;
    std::memcpy(mesh->lockVertices(), kVerts, sizeof kVerts);
    mesh->unlockVertices();
    std::memcpy(mesh->lockIndices(), kIndices, sizeof kIndices);
    mesh->unlockIndices();
    // Zeroed attributes put all four faces in subset 0, the single material.
    std::memset(mesh->lockAttributes(), 0, 4 * sizeof(uint32_t));
    mesh->unlockAttributes();

    bool keepMaterialFiles = obj.usesMaterialFiles;
    // Gives back the material definitions and releases the textures and the old mesh before the
    // plate takes their place.
    obj.clear();
    obj.usesMaterialFiles = keepMaterialFiles;
    obj.mesh = std::move(mesh);
    obj.materialCount = 1;
    XMaterial m;
    m.colors.diffuse = {1, 1, 1, 1};
    m.colors.ambient = {0.3f, 0.3f, 0.3f, 1};
    m.colors.specular = {0.25f, 0.25f, 0.25f, 1};
    m.colors.emissive = {0, 0, 0, 1};
    m.colors.power = 32;
    m.hasTextureFile = true;  // an empty name, not none
    obj.materials.assign(1, m.colors);
    obj.xMaterials.assign(1, m);
    obj.textures.assign(1, nullptr);
    obj.materialDefs.assign(1, nullptr);
    obj.directory.clear();
    obj.computeBoundingRadius();
    return true;
}
