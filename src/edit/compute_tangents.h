// "[M] Compute Tangent" and "[M] Compute Tangent OLD": tangents (TANGENT 0) from
// the first texture coordinates, finished by the repair pass of tangent_repair.h.
//
// computeTangents: a mesh without tangents is first copied into the standard
// layout with a TANGENT element (3, or 4 with a second texture set). The
// tangent-frame service then makes a new mesh, splitting vertices whose faces
// disagree (its vertex count may grow; over 65535 vertices it refuses); with
// extraFix the repair pass runs on it; it replaces the mesh and the working
// copy is rebuilt (scale kept, selection cleared, colours updated).
//   "Failed to CloneMesh" ("Failed"): the layout copy failed; nothing changed.
//   "Error" ("Error"): the service failed, or its result has more vertices
//   than the working copy's 16-bit indices address; a layout copy made first
//   stays the mesh with zero tangents, hasTangent stays set, the working copy is
//   not rebuilt (it has the same vertices). Also when the rebuild itself fails.
//
// computeTangentsOld: always copies the mesh into layout 3 (4 with a second
// texture set), computes tangents in place with fixed thresholds and the U
// partial kept as it is (not made perpendicular to the normal), always runs the
// repair pass, and copies the tangents into the working copy, whose selection
// and colours survive. "Error" ("Error") when the copy fails; hasTangent keeps
// its earlier value. A failed tangent computation is not reported: the copy
// becomes the mesh with the repair pass applied to what it holds.
#pragma once

#include "edit/edit_context.h"

// The dialog's fields, with its defaults.
struct ComputeTangentParams {
    bool wrapU = false;
    bool wrapV = false;
    float partialEdgeThreshold = 0.01f;
    float normalEdgeThreshold = 0.01f;
    float singularPointThreshold = 0.10f;
    bool weightByArea = false;
    bool extraFix = true;  // "Extra Fix Function"
};

// The fixed thresholds of the OLD variant.
constexpr float kOldPartialEdgeThreshold = -1.01f;
constexpr float kOldNormalEdgeThreshold = -1.01f;
constexpr float kOldSingularPointThreshold = -0.01f;

bool computeTangents(EditContext& ctx, const ComputeTangentParams& params);
// wrap: the answer to "Wrap?" (both texture axes wrap).
bool computeTangentsOld(EditContext& ctx, bool wrap);

// Copies TANGENT 0 of every mesh vertex into the tangent of the matching cache
// record (records past the mesh's vertex count are left alone). Nothing when the
// mesh has no FLOAT3 TANGENT 0.
void copyTangentsToCache(EditContext& ctx);
