// "[M] Compute Normal": every normal of the mesh recomputed from its triangles,
// in place, with the user's thresholds.
//
// The tangent-frame service (platform/mesh/tangent_frame.h) computes the normals
// on the live mesh with the working copy's adjacency: one normal per existing
// vertex, nothing else in the mesh changes. Then the new normals are copied into
// the working copy; nothing else of it changes (positions, tangents, colours and
// the selection survive, and the adjacency stays valid because the faces do).
//
// Messages: "Error" (caption "Error") when the service fails; the mesh is then
// as the service left it (untouched) and the working copy unchanged.
#pragma once

#include "edit/edit_context.h"

// The dialog's fields, with its defaults.
struct ComputeNormalParams {
    float partialEdgeThreshold = -1.01f;
    float normalEdgeThreshold = -1.01f;
    float singularPointThreshold = -0.01f;
    bool weightByArea = false;
};

// True when the normals were computed.
bool computeNormals(EditContext& ctx, const ComputeNormalParams& params);

// Copies NORMAL 0 of every mesh vertex into the normal of the matching cache
// record (records past the mesh's vertex count are left alone). Nothing when the
// mesh has no FLOAT3 NORMAL 0.
void copyNormalsToCache(EditContext& ctx);

// The same for any FLOAT3 element (usage, index 0) and record field, through a
// read-only lock (copyTangentsToCache uses it too).
void copyElementToCache(EditContext& ctx, uint8_t usage, float (CachedVertex::*field)[3]);
