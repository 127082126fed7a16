// The editor's working copy of the mesh, and the steps of loading that decide
// what the mesh needs.
//
// MeshCache mirrors the live mesh: one CachedVertex per vertex in vertex order,
// the face indices (16-bit, 3 per face) and the edge adjacency (3 per face,
// kNoNeighbour for an open edge). It is rebuilt as a whole after every load and
// every command that replaces the mesh; per-vertex edits write both the cache and
// the vertex buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "cached_vertex.h"
#include "mesh_obj.h"

struct MeshCache {
    std::vector<CachedVertex> vertexCache;
    std::vector<uint16_t> faceIndices;  // 3 per face
    std::vector<uint32_t> adjacency;    // 3 per face
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    float modelScale = 1.0f;
    // Changes whenever the arrays may have changed: clear(), a rebuild and
    // updateVertexColors set it anew; code that writes the arrays in place
    // calls touch(). Process-unique, so a new cache never repeats an old
    // cache's value; 0 only before the first change. Views keep what they
    // build from the cache (overlays) until it changes. modelScale is not
    // covered: readers compare it themselves.
    uint64_t revision = 0;

    // Drops every array and count (the mesh was unloaded).
    void clear();
    // Marks the arrays as changed (a new revision).
    void touch();
};

// Rebuilds the cache from obj.mesh: adjacency (epsilon 2^-22), then positions,
// normals and tangents through a layout-3 copy, colour packColor(1, 1, 1, 0.5),
// no flags; with resetScale, modelScale = 160 / (bounding radius + mean distance
// of the vertices from the origin), which is infinite when every vertex sits at
// the origin. Returns false when the copy cannot be made: the arrays are then
// sized but not filled and the scale is left alone (the caller reports "Error").
bool rebuildVertexCache(PmMeshObj& obj, MeshCache& cache, bool resetScale);

// Vertex point colours from the selection bits: selected (0.4, 1, 0.2, 1), others
// (1, 0.5, 0, 1).
void updateVertexColors(MeshCache& cache);

// What a loaded declaration carries, read up to its end marker (at most 65 entries).
struct DeclarationScan {
    bool hasTangent = false;         // a TANGENT FLOAT3
    bool hasSecondTexCoord = false;  // TEXCOORD 1 FLOAT2
    bool hasNormal = false;          // a NORMAL FLOAT3
    bool hasTexCoord = false;        // TEXCOORD 0 FLOAT2
    bool hasUnsupported = false;     // usages or types the editor does not handle
};
DeclarationScan scanDeclaration(const plat::VertexElement* decl);

// Fills obj with the built-in double-sided preview plate (8 vertices, 4 faces in
// layout 4, one white material with an empty texture name) and its bounding
// radius. usesMaterialFiles is left as it was. False when the mesh cannot be made.
bool fillPreviewPlate(PmMeshObj& obj);
