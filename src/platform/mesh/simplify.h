// Mesh simplification toward a vertex count.
//
// Method: quadric error metrics (Garland and Heckbert, "Surface Simplification
// Using Quadric Error Metrics", 1997) driving half-edge collapses: a vertex u
// moves onto a neighbouring vertex v and disappears; v does not move. Quadrics
// are area-weighted face planes accumulated per welded position; an indexed
// min-heap holds each movable position once, keyed by its cheapest collapse
// (refreshed lazily: an entry that turns out stale goes back with its true
// cost), and a collapse is checked when it is taken: the edge is manifold, the
// link condition holds (the two ends share exactly the two vertices opposite the
// edge), no remaining face flips its normal and no face would repeat another.
//
// Why our own collapse and not meshopt_simplify: meshoptimizer 0.18 can lock
// only open borders, not chosen vertices, so it would slide seams and material
// boundaries along themselves and could not tell a seam of material from one of
// texture; with our own collapse the rules below hold by construction, and the
// faces keep their identity, so every kept corner keeps its own vertex.
//
// What stays where it is: positions are welded (2^-22, as adjacency does), and a
// welded position may move only when it is "free": one vertex, or several equal
// in every byte (so no texture seam, normal crease or any other split passes
// through it), one material, every
// edge around it manifold with consistent winding, its faces forming one closed
// fan, finite coordinates and no degenerate face. Every other position is locked,
// so open borders, seams, creases and material boundaries keep their exact
// vertices and edges: a seam cannot tear open and a border cannot move inward.
// Vertices that remain keep their bytes (all elements) unchanged.
//
// Invariants: faces are only removed, never added; kept faces keep their
// attribute and input order, and their corners change only from a removed
// vertex to a neighbouring kept one; the result has no unused vertex, vertices
// in input order, same declaration and options. The vertex count is the target
// when the mesh allows it, otherwise as low as the rules allow (never more than
// the input's used vertices).
//
// Degenerate input: faces whose corners share a position, repeated faces,
// non-manifold edges and NaN or infinite coordinates only lock the positions
// they touch. An index past the vertex count or a missing FLOAT3 POSITION 0
// fails before anything is built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh_buffer.h"

namespace plat {

struct SimplifyResult {
    bool ok = false;
    std::unique_ptr<MeshBuffer> mesh;  // the simplified copy (ok only)
    bool reachedTarget = false;        // vertex count <= target
    std::string error;                 // why it failed
};

// Simplifies a copy of `mesh` toward targetVertexCount vertices. A target at or
// above the used vertex count only drops unused vertices.
SimplifyResult simplifyMesh(const MeshBuffer& mesh, uint32_t targetVertexCount);

// The collapse on plain arrays. indices: 3 per face, all < vertexCount (checked
// by the caller); attributes: one per face (null: one material); positions:
// x, y, z floats `stride` bytes apart; vertexClass: per vertex, equal numbers for
// vertices that are interchangeable (equal bytes), or null when none are.
// Writes into keptFaces the input numbers of
// the faces that remain (ascending) and into outIndices their 3 corners each
// (room for faceCount * 3). Returns the number of kept faces; usedVertices gets
// the number of distinct vertices they use.
uint32_t simplifyFaces(const uint32_t* indices, const uint32_t* attributes, uint32_t faceCount,
                       const float* positions, size_t stride, uint32_t vertexCount, const uint32_t* vertexClass,
                       uint32_t targetVertexCount, uint32_t* outIndices, uint32_t* keptFaces,
                       uint32_t* usedVertices);

}  // namespace plat
