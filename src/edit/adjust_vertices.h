// The per-vertex commands of the Edit menu: they change the normals ("[N]") or
// the tangents ("[T]") of the selected vertices only.
//
// Method: values are read from the working copy (position, normal, tangent of
// each CachedVertex); the new vector is stored in the record and copied into the
// same vertex's NORMAL 0 ("[N]") or TANGENT 0 ("[T]") element of the live mesh
// (adjust_selection.h). Everything is single precision, every product and sum
// rounded to float before it is used further; normalize is normalize3
// (vec3f.h): v divided by its length, the zero vector stays zero.
//
// Invariants: a vertex whose selection bit is clear is never touched, in the
// record or the vertex buffer. Nothing else changes: no rebuild, colours and
// selection stay (adjustments can be chained on one selection), vertex and face
// counts, positions and the other element stay.
//
// Degenerate input: no selected vertex, no mesh, or a mesh without the FLOAT3
// element changes nothing. The "[T]" commands do nothing at all (and show
// nothing) unless the flags say the mesh has tangents. Parameters are used as
// they are (rates outside [0, 1], zero or NaN directions): the results are then
// whatever the formulas give, zero vectors included. No command shows a message.
//
// Each returns true when a record or a vertex element changed.
#pragma once

#include "edit/edit_context.h"

// "[N] Smooth Normal": s = normalize(sum of the selected normals, in index
// order); every selected normal = s (opposite normals give the zero vector).
bool smoothNormals(EditContext& ctx);

// "[N] Deflect Normal": k = 1 - rate; normal = normalize(rate*(x, y, z) + k*n).
// Rate 1 points every selected normal along (x, y, z) (the zero vector when that
// is zero); rate 0 only normalizes.
bool deflectNormals(EditContext& ctx, float x, float y, float z, float rate);

// "[N] Deflect Normal Radiate": c = (sum of the selected positions) * q with
// q = 1 / count (float); per vertex u = normalize(position - c), k = 1 - rate,
// normal = normalize(rate*u + k*n): the normals turn away from the centre of the
// selection, as on a sphere around it.
bool deflectNormalsRadiate(EditContext& ctx, float rate);

// "[N] Multiply Normal": normal = (n.x*x, n.y*y, n.z*z), not normalized.
bool multiplyNormals(EditContext& ctx, float x, float y, float z);

// "[N] Normalize Normal": normal = normalize(n).
bool normalizeNormals(EditContext& ctx);

// "[T] Smooth Tangent": smoothNormals on the tangents.
bool smoothTangents(EditContext& ctx);

// "[T] Deflect Tangent": deflectNormals on the tangents.
bool deflectTangents(EditContext& ctx, float x, float y, float z, float rate);

// "[T] Smooth Tangent Each" (threshold s): each selected vertex i joins the
// group of the smallest selected j with samePosition(position j, position i,
// 2^-21) (j <= i, as i matches itself); the group's tangents, summed in index
// order, become normalize(sum) for every member, unless the sum is shorter than
// s: the group then keeps its tangents. Coincident seams whose tangents agree are
// smoothed, mirrored seams (tangents that cancel) are kept; s <= 0 smooths every
// group. The match is not transitive, so a chain of points each within 2^-21 of
// the next is grouped exactly as the pairwise rule above says.
// A selected vertex with a NaN or infinite coordinate matches no vertex, not
// even itself, so it joins no group and keeps its tangent.
// Lookup: selected positions are bucketed in grid cells 2^-16 wide; a match lies
// in the one or two cells per axis that [p - 2^-21, p + 2^-21] touches, so each
// vertex looks at the few points of its cell instead of the whole selection
// (same groups as the scan of every pair, which the tests check). Points crowded
// closer than 2^-16 without matching each other cost time quadratic in their
// number (bounded by the 65535-vertex limit); real meshes have a handful per
// cell. 65535 selected vertices take about 3.5 ms.
bool smoothTangentsEach(EditContext& ctx, float threshold);

// The tolerance of smoothTangentsEach, per axis.
constexpr float kSmoothTangentTolerance = 4.76837158e-7f;  // 2^-21
