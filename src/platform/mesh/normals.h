// Vertex normals from the triangles, weighted by corner angle.
//
// Method: every usable face adds its unit normal times the angle of its corner
// (Thürmer and Wüthrich, "Computing vertex normals from polygonal facets", 1998)
// to the vertices of its corners. Vertices that share a position (welded with the
// adjacency epsilon) then take in each other's sums unless the two sums point more
// than the crease angle apart (60 degrees by default): a texture seam on a smooth
// surface does not show as a lighting seam, while a cube whose corners are split
// per side stays hard. Vertices that share an index are always smoothed together:
// sharing a vertex is how a mesh asks for a smooth corner. A position shared by
// more than 1024 vertices (no real mesh has one; a hostile file might) is smoothed
// through direction bins instead of pair by pair, so the work stays bounded: each
// vertex there takes in the whole bins (a cube map of 6 x 16 x 16) whose summed
// direction lies within the crease of its own.
//
// Speed: faces are done four at a time with SSE where the compiler offers it,
// with the very operations of the scalar code, so the results are the same bits.
//
// Winding: clockwise front faces (left-handed, as the renderer draws them), so
// the face normal of (p0, p1, p2) is normalize(cross(p1 - p0, p2 - p0)).
//
// Invariants: every written normal is unit length; vertex and face counts and
// orders never change; only the normal of each vertex is written.
//
// Degenerate input: faces of zero area or with a NaN or infinite position add
// nothing. A vertex with no usable face of its own keeps the normal it had when
// that is unit length (within 1e-3) and gets (0, 0, 1) otherwise. Indices out of
// range make the functions return false without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adjacency.h"
#include "mesh_buffer.h"

namespace plat {

struct NormalOptions {
    // Positions closer than this per axis are one point (see weldPositions).
    float weldEpsilon = kAdjacencyEpsilon;
    // Split vertices at one position are smoothed together when their own
    // normals differ by at most this many degrees; 0 never, 180 always.
    float creaseAngleDegrees = 60.0f;
};

// Computes one normal per vertex. `normals` (x, y, z floats `normalStride` bytes
// apart) is read for the fallback of vertices without a usable face and written
// for every vertex. pointRep: welded ids from weldPositions with the same epsilon,
// or null to weld here. Returns false, writing nothing, when an index is out of range.
bool computeNormals(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t positionStride,
                    uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options = {},
                    const uint32_t* pointRep = nullptr);
bool computeNormals(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t positionStride,
                    uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options = {},
                    const uint32_t* pointRep = nullptr);

// Writes the mesh's NORMAL 0 element. Needs POSITION 0 and NORMAL 0 as FLOAT3;
// false (mesh untouched) without them or when an index is out of range.
bool computeNormals(MeshBuffer& mesh, const NormalOptions& options = {});

}  // namespace plat
