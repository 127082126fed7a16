// The working copy of one vertex that the editor keeps beside the mesh.
//
// The record has the size of standard layout 3 (44 bytes) because it is filled
// from a layout-3 clone of the mesh. Record i describes mesh vertex i between two
// rebuilds of the cache; edits write both the record and the vertex buffer.
#pragma once

#include <cstdint>

struct CachedVertex {
    float position[3];
    float normal[3];
    float tangent[3];  // zero when the mesh has none
    uint32_t colour;   // ARGB of the vertex point in the view
    uint32_t flags;    // kVertexSelected; other bits 0
};
static_assert(sizeof(CachedVertex) == 44, "CachedVertex must match the 44-byte layout-3 vertex");

constexpr uint32_t kVertexSelected = 1u;
