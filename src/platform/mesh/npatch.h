// N-patch tessellation: every triangle becomes a curved point-normal triangle
// (Vlachos, Peters, Boyd and Mitchell, "Curved PN Triangles", 2001) cut into
// segments x segments smaller triangles.
//
// Method: each face is a cubic Bezier triangle built from its corner positions
// and normals; the grid point (i, j, k) / n (barycentric weights of corners 0, 1,
// 2) of that patch is a new vertex. Normals follow the quadratic normal patch of
// the paper, or, on request, the corner normals interpolated linearly; both are
// renormalised. Every other element is interpolated with the same barycentric
// weights: float elements component-wise (unit vectors of NORMAL, TANGENT and
// BINORMAL renormalised), COLOR and the normalised integer types per component,
// rounded; elements that must not be blended (blend indices and other integer
// or half types) are taken from the nearest corner.
//
// A closed mesh stays closed. Edges are matched by welded position (2^-22, as
// adjacency does), not by vertex, and the points along an edge are computed once
// per edge from one set of control points, so both faces receive bit-identical
// positions, also across a texture seam or where the normals are split. An edge
// is curved when every face on it has the same normal (within about one degree,
// the first face's normals then shape the curve) at each of its two ends; where
// the normals differ (a hard edge) the edge stays straight, so hard edges keep
// their sharp line and nothing cracks open. Zero normals make an edge straight. Vertices with the same two
// vertex ends share their edge points; corners are the input vertices, verbatim.
//
// Segments: a fractional count is rounded to the nearest whole number, halves
// upward (1.5 gives 2, 2.49 gives 2). Counts that round below 1 (or NaN) and
// above kMaxNPatchSegments are refused; 1 returns the faces unchanged.
//
// Output layout: the input vertices first (unchanged, unused ones included),
// then the points inside each distinct vertex edge, then each face's interior
// points; faces in input order, each replaced by its n^2 triangles with the
// input's winding and attribute. Same declaration and options.
//
// Degenerate input: faces with repeated corners or zero area are tessellated
// like any other (their small triangles are degenerate too), so the face count
// is always n^2 times the input's; NaN coordinates spread only into the points
// computed from them; a missing NORMAL 0 counts as zero normals (flat patches).
// Refused before anything is built: no FLOAT3 POSITION 0, an index past the
// vertex count, a result over 65535 vertices with 16-bit indices (or over the
// container's limits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mesh_buffer.h"

namespace plat {

constexpr uint32_t kMaxNPatchSegments = 256;

// The whole number of segments per edge a requested count gives, or 0 when it
// is refused (see above).
uint32_t npatchSegmentCount(float segments);

struct NPatchResult {
    bool ok = false;
    std::unique_ptr<MeshBuffer> mesh;  // the tessellated copy (ok only)
    uint32_t segments = 0;             // segments per edge used
    std::string error;                 // why it failed
};

// Tessellates a copy of `mesh`. quadraticNormals: the paper's quadratic normal
// patch; false: corner normals blended linearly.
NPatchResult tessellateNPatches(const MeshBuffer& mesh, float segments, bool quadraticNormals);

}  // namespace plat
