// Mesh cleaning: makes a mesh safe for reordering and simplification by
// duplicating vertices, never by touching faces.
//
// Method: validate first (validate.h) and refuse an unusable mesh. Then
//   - back-to-back faces (kCleanBackFacing): the faces whose three indices repeat
//     an earlier face's in the reversed winding, and duplicates of those, move to
//     copies of their vertices; one copy per original vertex, shared by all such
//     faces, so a two-sided sheet built on shared vertices gets a connected back;
//   - bowties (kCleanBowties): a vertex whose faces form several fans that do not
//     touch keeps the fan with the lowest face corner and gives every other fan a
//     copy of its own.
// A copy is the vertex's bytes verbatim (all elements), appended after the
// existing vertices in the order the copies are made.
//
// Invariants: same face count and order, same attributes, the same position and
// attributes at every face corner, same declaration and options; only vertices
// are added. Positions do not change, so adjacency does not either: the input
// adjacency is handed back when it passed validation, otherwise a generated one.
//
// Failure policy: returns ok == false with a reason in `report` and no mesh when
// the mesh is unusable (validation), has no FLOAT3 POSITION 0, or would need more
// vertices than its index size can address (65535 with 16-bit indices).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adjacency.h"
#include "mesh_buffer.h"

namespace plat {

enum CleanFlags : uint32_t {
    kCleanBackFacing = 0x1,     // separate back-to-back faces
    kCleanBowties = 0x2,        // split bowtie vertices
    kCleanOptimization = 0x1,   // what reordering needs
    kCleanSimplification = 0x3, // what simplification needs
};

struct CleanResult {
    bool ok = false;
    std::unique_ptr<MeshBuffer> mesh;  // the cleaned copy (ok only)
    std::vector<uint32_t> adjacency;   // 3 per face of the cleaned mesh (ok only)
    // What was changed, then the problems validation found that cleaning did not
    // mend (capped as in validate.h); on failure the reason. Empty when a clean
    // mesh needed nothing.
    std::string report;
    uint32_t backFacingCopies = 0;  // vertices added for back-to-back faces
    uint32_t bowtieCopies = 0;      // vertices added for bowties
};

// Cleans a copy of `mesh`. adjacency: 3 entries per face, or null to generate it
// with `epsilon`. flags: CleanFlags.
CleanResult cleanMesh(const MeshBuffer& mesh, const uint32_t* adjacency, uint32_t flags,
                      float epsilon = kAdjacencyEpsilon);

}  // namespace plat
