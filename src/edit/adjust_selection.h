// The write-back shared by the per-vertex normal and tangent commands: each
// selected vertex gets a new vector, stored in its working-copy record and in
// the same vertex's NORMAL 0 or TANGENT 0 element of the live mesh.
//
// The working copy is the source: a command reads the records (position,
// normal, tangent) and never the vertex buffer. Vertices whose record is not
// selected are never touched, in either place.
//
// Which vertices: record i and mesh vertex i for i below the smallest of the
// working copy's count, its array size and the mesh's vertex count, so a working
// copy that does not match its mesh cannot send a write past either of them.
//
// Nothing is locked or written when the mesh is missing, the element is not a
// FLOAT3 of the mesh, or no vertex in range is selected.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "edit/edit_context.h"
#include "platform/mesh/adjacency.h"

enum class AdjustTarget { Normal, Tangent };

// The number of records a per-vertex command may look at (see above).
inline uint32_t adjustableCount(const EditContext& ctx) {
    if (!ctx.mesh.mesh || ctx.cache.vertexCount <= 0) return 0;
    size_t n = std::min<size_t>(size_t(ctx.cache.vertexCount), ctx.cache.vertexCache.size());
    return uint32_t(std::min<size_t>(n, ctx.mesh.mesh->vertexCount()));
}

inline bool isSelected(const CachedVertex& v) { return (v.flags & kVertexSelected) != 0; }

inline float* targetOf(CachedVertex& v, AdjustTarget t) { return t == AdjustTarget::Normal ? v.normal : v.tangent; }

// Calls newValue(i, record, out[3]) for every selected record i in ascending
// order; out starts as the record's current vector. Returns true when a record
// or a vertex element got different bytes.
template <class NewValue>
bool writeBackSelected(EditContext& ctx, AdjustTarget target, NewValue newValue) {
    const uint32_t n = adjustableCount(ctx);
    if (n == 0) return false;
    plat::MeshBuffer& mesh = *ctx.mesh.mesh;
    const int offset = plat::float3Offset(mesh, target == AdjustTarget::Normal ? plat::UsageNormal : plat::UsageTangent, 0);
    if (offset < 0) return false;
    CachedVertex* records = ctx.cache.vertexCache.data();
    uint32_t first = 0;
    while (first < n && !isSelected(records[first])) ++first;
    if (first == n) return false;

    const size_t stride = mesh.vertexSize();
    uint8_t* base = mesh.lockVertices() + offset;
    bool changed = false;
    for (uint32_t i = first; i < n; ++i) {
        CachedVertex& r = records[i];
        if (!isSelected(r)) continue;
        float* field = targetOf(r, target);
        float value[3] = {field[0], field[1], field[2]};
        newValue(i, static_cast<const CachedVertex&>(r), value);
        uint8_t* element = base + size_t(i) * stride;
        changed = changed || std::memcmp(field, value, sizeof value) != 0 || std::memcmp(element, value, sizeof value) != 0;
        std::memcpy(field, value, sizeof value);
        std::memcpy(element, value, sizeof value);
    }
    mesh.unlockVertices();
    if (changed) ctx.cache.touch();  // views built from the working copy (overlays) are stale
    return changed;
}

// The two formulas that the normal and tangent commands share (adjust_normals.cpp):
// smoothNormals / smoothTangents and deflectNormals / deflectTangents.
bool smoothSelected(EditContext& ctx, AdjustTarget target);
bool deflectSelected(EditContext& ctx, AdjustTarget target, float x, float y, float z, float rate);
