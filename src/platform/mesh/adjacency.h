// Face adjacency: the three neighbouring faces of every triangle.
//
// Method: positions are first welded into point ids (weldPositions, below), then
// every edge becomes a half-edge keyed by its two welded points, bucketed by the
// smaller point id and two bits of the larger (counting sort) and paired inside
// its bucket. Time and memory are linear in the vertex and face counts for real
// meshes.
//
// Welding: vertices are hashed by a coarse grid cell (512 epsilons wide). A vertex
// alone in its cell, whose epsilon box reaches into no other cell and which no
// other box reaches, is a point of its own; that settles nearly every vertex of a
// real mesh from two bit sets. The rest go, in index order, through a hash grid
// of the same coarse cells whose chains of representatives are searched by
// position; a coarse cell holding more than 24 representatives (only hostile
// point clouds do that) is searched through fine cells two epsilons wide, which
// cannot hold more than 8. The result never depends on hashing: a vertex takes
// the smallest earlier representative within epsilon, as a scan of them all would.
//
// Conventions: edge k of face f runs from corner k to corner (k+1)%3 and its
// neighbour is adjacency[f*3+k]; kNoNeighbour marks an open edge. Two vertices are
// one point when every axis differs by less than epsilon (or not at all), so faces
// across a texture or normal seam are neighbours.
//
// Pairing policy, deterministic for any input: the half-edges of one undirected
// edge are taken in face order; each half-edge a->b pairs with the first unpaired
// b->a half-edge; the half-edges left over (same direction, i.e. inconsistent
// winding) pair two by two in face order; a face never pairs with itself; any
// half-edge still left is open. On a non-manifold edge (more than two faces) this
// keeps pairs of opposite winding together and leaves the odd face open.
//
// Degenerate input: an edge whose two ends weld to the same point is open;
// a vertex with a NaN or infinite coordinate welds only with vertices of the very
// same bit pattern (its copies), never by distance; indices out of
// range make the array functions return false without writing (validate reports
// them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh_buffer.h"

namespace plat {

// 2^-22: the position tolerance the loader uses for adjacency.
constexpr float kAdjacencyEpsilon = 2.38418579e-7f;
constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;

// Welds positions that lie within epsilon per axis. pointRep[v] = the smallest
// vertex index of v's point, so pointRep[pointRep[v]] == pointRep[v] and
// pointRep[v] <= v. A vertex is compared with the representatives found so far
// (in index order), so a point is never wider than 2 epsilons and the result
// does not depend on hashing. positions: x, y, z floats, `stride` bytes apart.
// epsilon < 0 or NaN counts as 0 (exact equality).
void weldPositions(const float* positions, size_t stride, uint32_t vertexCount, float epsilon, uint32_t* pointRep);

// Edges shared by more than two faces, found while pairing. Faces over the same
// three points (both sides of a two-sided sheet) count as one shape here, so
// only edges with more than two distinct shapes are listed.
struct AdjacencyStats {
    struct Edge {
        uint32_t halfEdge;   // face*3+edge of its first half-edge in face order
        uint32_t faceCount;  // faces on the edge
    };
    std::vector<Edge> nonManifoldEdges;  // in face order
};

// Adjacency from welded point ids (pointRep from weldPositions, or any id per
// vertex). Writes faceCount*3 entries. Returns false without writing when an
// index is >= vertexCount. stats may be null.
bool adjacencyFromPointReps(const uint16_t* indices, uint32_t faceCount, const uint32_t* pointRep,
                            uint32_t vertexCount, uint32_t* adjacency, AdjacencyStats* stats = nullptr);
bool adjacencyFromPointReps(const uint32_t* indices, uint32_t faceCount, const uint32_t* pointRep,
                            uint32_t vertexCount, uint32_t* adjacency, AdjacencyStats* stats = nullptr);

// Welds, then pairs. Returns false without writing `adjacency` when an index is
// out of range.
bool generateAdjacency(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                       uint32_t vertexCount, float epsilon, uint32_t* adjacency, AdjacencyStats* stats = nullptr);
bool generateAdjacency(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                       uint32_t vertexCount, float epsilon, uint32_t* adjacency, AdjacencyStats* stats = nullptr);

// The same on a mesh (POSITION 0 must be FLOAT3; else false). `adjacency` is
// resized to faceCount*3 on success (its memory reused, so a caller that keeps
// the vector saves the allocation) and left alone on failure.
bool generateAdjacency(const MeshBuffer& mesh, float epsilon, std::vector<uint32_t>& adjacency,
                       AdjacencyStats* stats = nullptr);

// Byte offset of the FLOAT3 element with this usage and usage index in the mesh's
// vertex, or -1 when there is none (shared by the mesh algorithms).
int float3Offset(const MeshBuffer& mesh, uint8_t usage, uint8_t usageIndex);

// The largest of `count` indices (0 for none), for range checks: one pass
// without an early exit, vectorized (shared by the mesh algorithms).
uint32_t largestIndex(const uint16_t* indices, size_t count);
uint32_t largestIndex(const uint32_t* indices, size_t count);

}  // namespace plat
