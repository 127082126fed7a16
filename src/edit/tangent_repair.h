// The tangent repair pass ("Extra Fix Function") and its triangle rule.
//
// fixDegenerateTangents replaces every tangent shorter than 0.5 with one rebuilt
// from the triangles around its vertex (faceTangent, summed over the faces that
// use the vertex) plus the unit tangents of the other vertices at the same
// position (samePosition, 2^-22 per axis) whose normal agrees (dot >= 0.999),
// then made perpendicular to the vertex's normal without normalizing again:
//   t = normalize(normalize(faceSum) + neighbourSum)
//   W = t x (n - t);  t = n x (W - n)      (= t - n (n . t) for a unit n)
// All arithmetic is single precision, in this order, so results are the bits the
// editor has always produced. Effects on vertices that are not broken: a
// matching neighbour's tangent is normalized in place when it is summed.
//
// Invariants: only TANGENT 0 is written; counts, faces and every other element
// stay. A broken vertex with no contributing face and no matching neighbour ends
// as the zero vector. A length that is NaN counts as not broken.
//
// Degenerate input: a mesh without POSITION 0, NORMAL 0, TANGENT 0 (each FLOAT3)
// or TEXCOORD 0 (FLOAT2) is left alone (false); a face with an index past the
// vertex count adds nothing.
//
// Neighbours are found through a hash grid of cells four tolerances wide: the
// same pairs, in the same order, as comparing every vertex with every broken
// one. Broken vertices crowded on one point cost the square of their number;
// the search stops once kRepairComparisonBudget candidates have been looked at
// (only a hostile file gets there: tens of thousands of broken vertices on one
// point), and the broken vertices after that take their tangent from their own
// faces alone, so the pass always ends in bounded time.
#pragma once

#include "platform/mesh/mesh_buffer.h"

constexpr float kShortTangent = 0.5f;
constexpr float kUvDeterminantFloor = 1.1920929e-7f;  // 2^-23
constexpr float kRepairPositionTolerance = 2.3841858e-7f;  // 2^-22
constexpr float kNormalAgreement = 0.999f;
constexpr unsigned long long kRepairComparisonBudget = 1ull << 25;

// One corner of a face for faceTangent.
struct TangentCorner {
    float position[3];
    float uv[2];
};

// The unit tangent (dP/du) of one face, single precision throughout:
// e1 = V1 - V0, e2 = V2 - V1; det = e1.u e2.v - e1.v e2.u; fails unless
// det > 2^-23 (mirrored, degenerate or NaN texture mappings never contribute);
// T_k = (e1.P_k e2.v - e1.v e2.P_k) / det; returns normalize(T) (zero stays
// zero). Also fails when T is not finite (infinite or NaN positions).
bool faceTangent(const TangentCorner& v0, const TangentCorner& v1, const TangentCorner& v2, float tangent[3]);

// The repair pass on a mesh; false (nothing changed) when an element is missing.
bool fixDegenerateTangents(plat::MeshBuffer& mesh);
