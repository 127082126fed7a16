// Mesh optimisation: compaction, material sort and vertex-cache order, in the
// manner of an in-place reorder (the caller swaps the result in).
//
// Method:
//   1. faces are sorted by attribute (material), stably (counting sort); inside a
//      material they keep their order, or go in order of their smallest vertex
//      when the vertex numbering follows the surface and that order reuses a
//      FIFO cache clearly better (a shuffled face list): only the optimiser's
//      input order, which sets its speed and where it restarts after a dead end;
//   2. each material's run of faces is reordered for the post-transform vertex
//      cache with meshoptimizer's meshopt_optimizeVertexCache (Forsyth-style
//      scoring, "Tom Forsyth, Linear-Speed Vertex Cache Optimisation"); the run is
//      renumbered to local vertex ids (in order of first use) first, so the cost
//      is linear in the run and not in the whole vertex count;
//   3. vertices are renumbered in order of first use by the new face order
//      (meshopt_optimizeVertexFetchRemap), which also drops every vertex no face
//      uses.
// Faces of different materials keep sharing their vertices: a vertex is never
// split per material, so the vertex count never rises (a 16-bit mesh of 65535
// vertices stays storable).
//
// Invariants: the same multiset of faces, each with its attribute and its three
// corners' vertex bytes in the same winding and corner order (the corner order
// of a face is never rotated); vertex count = number of distinct vertices the
// faces use (<= input); same declaration and options; attributes ascending.
//
// Degenerate input: positions are never read, so NaN or infinite coordinates do
// not matter; degenerate and repeated faces are kept like any other. An index
// past the vertex count makes the call fail before anything is built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh_buffer.h"

namespace plat {

struct OptimizeResult {
    bool ok = false;
    std::unique_ptr<MeshBuffer> mesh;  // the reordered, compacted copy (ok only)
    std::vector<uint32_t> vertexRemap; // input vertex -> new vertex, kNoVertex when dropped (ok only)
    std::string error;                 // why it failed
};

constexpr uint32_t kNoVertex = 0xFFFFFFFFu;

// Optimises a copy of `mesh`; the input is not changed.
OptimizeResult optimizeMesh(const MeshBuffer& mesh);

// The same reorder on plain arrays: `indices` (3 per face, all < vertexCount) and
// `attributes` (one per face) are rewritten in place and vertexRemap (vertexCount
// entries, kNoVertex for a vertex no face uses) is written. Returns the new
// vertex count. Moving the vertex data is the caller's (old v becomes new
// vertexRemap[v]).
uint32_t optimizeFaceOrder(uint32_t* indices, uint32_t* attributes, uint32_t faceCount, uint32_t vertexCount,
                           uint32_t* vertexRemap);

}  // namespace plat
