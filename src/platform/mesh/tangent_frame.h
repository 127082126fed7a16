// Tangent frames: vertex normals or tangents (the U partial derivative dP/du)
// from the triangles, grouped by edge neighbourhoods and thresholds.
//
// One entry point, computeTangentFrame, in three modes chosen by the request:
//
//   normals, in place (kTangentCalculateNormals | kTangentGenerateInPlace,
//   normalOut set): one normal per existing vertex; no vertex is added, moved or
//   reordered; only the NORMAL element is written.
//   tangents, new mesh (tangentOut and texCoordIn set, no kTangentGenerateInPlace):
//   a new mesh with the same declaration whose vertices are split where the
//   faces around one vertex disagree; only the TANGENT element differs from the
//   vertex it was copied from.
//   tangents, in place (tangentOut, texCoordIn, kTangentGenerateInPlace): one
//   tangent per existing vertex, nothing else written.
//
// Method. Every face gets a unit face normal (clockwise front faces, as in
// normals.h: normalize(cross(p1 - p0, p2 - p0))) and, with a texture input, a
// unit U partial: the plane through (P, u, v) of its three corners solved for
// dP/du (Lengyel, "Computing Tangent Space Basis Vectors for an Arbitrary
// Mesh", 2001; texture differences taken the short way round, into
// [-0.5, 0.5], on a wrapped axis). A face corner weighs its corner angle
// (Thürmer and Wüthrich, 1998), or half the face's area with
// kTangentWeightByArea. Corners are then joined into groups:
//   - corners of one vertex in one face always;
//   - across every edge the adjacency names (3 per face, kNoNeighbour for none):
//     the corners at the edge's two ends in the face and in its neighbour, when
//     the two faces are compatible: their unit normals' dot product is greater
//     than the normal-edge threshold and, where both faces have a U partial,
//     so is the dot product of their partials compared with the partial-edge
//     threshold. Tangent modes join only corners of the same vertex; normals mode
//     also joins the corners at the same position (within 2 adjacency epsilons)
//     across the edge, so vertices split at a seam share a normal.
//   - normals mode joins every corner of one vertex (a vertex has one normal);
//     tangent modes join two groups of one vertex that no edge joined (a pinch,
//     or no adjacency) when their summed partials and normals are compatible by
//     the same two tests.
// A group's direction is the weighted sum of its corners' unit face vectors
// (normals, or U partials). It is singular when the sum's length divided by the
// summed weights is at most the singular-point threshold (faces that cancel
// out, such as around the pole of a sphere).
//   normals: each vertex takes its group's direction, so with thresholds below
//     -1 on both edges and below 0 for singular points every vertex that the
//     adjacency joins at one position gets the same normal. A singular group, or
//     one whose sum vanishes (two sides of a sheet), gives each vertex the sum of
//     its own corners instead.
//   tangents, new mesh: each group of a vertex becomes a vertex; the first group
//     (in corner order) keeps the vertex's index, the others are appended in
//     vertex order. A singular group becomes one vertex per face instead.
//   tangents, in place: a vertex takes its heaviest group (the first on ties);
//     when that is singular, the partial of its heaviest corner.
// Tangents are then made perpendicular to the vertex's NORMAL 0 (or, without
// one, to the group's summed face normal) and normalized; with
// kTangentOrthogonalizeFromU the U partial is kept as it is, only normalized.
//
// Speed (tangent modes): the face pass sums each vertex's partials and notes how
// far its faces' normals and partials stray from its first face's. When every
// pair of them must agree (all within half the threshold angle of the first;
// thresholds of 0 or more, or below -1) and the sum is not singular, the rules
// above give one group whatever the edges, so the vertex takes its sum at once.
// Only the other vertices (mirrored mappings, hard edges, poles) are listed with
// their faces and grouped by the adjacency, which is built here only then when
// none was given. Faces go four at a time through SSE2 (eight through AVX where
// the processor has it, chosen at run time) and the agreeing vertices' tangents
// four at a time, with the very operations of the one-at-a-time code, so the
// results are the same bits on any x86-64. Corner angles come from a
// polynomial for atan (within 1e-5 radians), not from libm.
//
// Invariants: every written normal is unit length. Every written tangent is unit
// length, or zero where none can be formed (no face with a usable texture
// mapping, partials that cancel out to less than 1e-3 of their weight, or a
// partial parallel to the normal). Vertex and face counts, vertex
// order and faces are unchanged in place; in the new mesh the faces keep their
// order and attributes, the first vertexCount vertices keep their index, and
// every other element of every vertex is copied bit for bit.
//
// Degenerate input: faces of zero area or with NaN or infinite data add no normal
// and no weight; a face whose texture triangle has no area (or NaN) has no
// partial. A vertex of normals mode with nothing usable keeps its normal when
// that is unit length (within 1e-3), else takes the normal of its heaviest face
// or (0, 0, 1). Adjacency entries out of range, naming the face itself or a face
// that does not share that edge's corners are ignored; null adjacency is made
// here (when needed) with the loader's epsilon, and if it cannot be made a
// vertex's groups are joined only by the sums test. Failure (false with a one-line reason, nothing
// written): an index past the vertex count, a missing or non-FLOAT3 element (FLOAT2
// for the texture input), an unsupported combination of request fields, and in
// the new-mesh mode a result over 65535 vertices with 16-bit indices (or over
// MeshBuffer::kMaxVertices).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mesh_buffer.h"

namespace plat {

enum TangentFrameOptions : uint32_t {
    kTangentWrapU = 0x001,
    kTangentWrapV = 0x002,
    kTangentWrapUV = 0x003,
    kTangentOrthogonalizeFromU = 0x020,
    kTangentWeightByArea = 0x040,
    kTangentCalculateNormals = 0x200,
    kTangentGenerateInPlace = 0x400,
};

struct TangentFrameRequest {
    int texCoordIn = -1;  // usage index of the TEXCOORD input (FLOAT2), -1 for none;
                          // in normals mode it only feeds the partial-edge test
    int tangentOut = -1;  // usage index of the TANGENT output, -1 for none
    int normalOut = -1;   // usage index of the NORMAL output, -1 for none
    uint32_t options = 0;  // TangentFrameOptions
    // Cosines (or, for singular points, a length per unit weight): at or below
    // them two faces are not joined, or a group is singular.
    float partialEdgeThreshold = 0.01f;
    float singularPointThreshold = 0.25f;
    float normalEdgeThreshold = 0.01f;
};

struct TangentFrameResult {
    bool ok = false;
    std::unique_ptr<MeshBuffer> mesh;  // the new mesh (new-mesh mode only)
    std::string reason;                // why it failed
};

// `adjacency`: faceCount * 3 entries, or null to generate them.
TangentFrameResult computeTangentFrame(MeshBuffer& mesh, const uint32_t* adjacency, const TangentFrameRequest& request);

}  // namespace plat
