// Mesh validation: a short report, for an artist, of what is wrong with a mesh.
//
// Checks, each naming the face or vertex at fault, one line each: indices out of
// range; faces that use one vertex twice or have no area (two corners at one
// welded point, or corners in a line); NaN or infinite positions; adjacency that
// does not match the faces (a neighbour that does not exist, is the face itself,
// does not share the edge's two points or does not list the face back); edges
// shared by more than two faces (the two sides of a two-sided sheet count as one
// there); bowties (a vertex whose faces form fans that do
// not touch); duplicate faces and back-to-back faces (same three vertex indices in
// the same or the reversed order; faces that merely share positions through
// separate vertices are legitimate two-sided geometry and are not reported).
//
// Method: positions are welded and paired as in adjacency.h; fans are found with
// a union-find over face corners joined across edges at that corner; repeated
// faces by bucketing faces on their smallest index. Linear in the mesh size; the
// per-call arrays share one allocation.
//
// Report: kinds appear in the order above; at most kReportLinesPerKind lines per
// kind, then one "... and N more" line. Empty for a clean mesh.
//
// Degenerate input: a mesh is unusable (usable == false) only when it has no
// vertices or no faces or an index is out of range; then the report names the
// bad indices and nothing else is checked. Everything else is a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adjacency.h"
#include "mesh_buffer.h"

namespace plat {

enum MeshIssue : int {
    IssueIndexOutOfRange,
    IssueRepeatedIndex,
    IssueZeroArea,
    IssueNonFinitePosition,
    IssueBadAdjacency,
    IssueNonManifoldEdge,
    IssueBowtie,
    IssueDuplicateFace,
    IssueBackToBack,
    kMeshIssueKinds
};

constexpr uint32_t kReportLinesPerKind = 50;

struct ValidationResult {
    bool usable = false;            // false: the mesh cannot be used at all
    std::string report;             // one line per problem ("\n" after each); empty when clean
    std::string byKind[kMeshIssueKinds];    // the report's lines of each kind
    uint32_t counts[kMeshIssueKinds] = {};  // problems found per kind, including lines left out
    uint32_t count(MeshIssue kind) const { return counts[kind]; }
    uint32_t total() const;
};

// Validates a mesh. adjacency: 3 entries per face to check against the faces, or
// null to skip that check. epsilon welds positions for the geometric checks
// (edges, zero-area faces, bowties), as adjacency generation does.
ValidationResult validateMesh(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                              uint32_t vertexCount, const uint32_t* adjacency, float epsilon = kAdjacencyEpsilon);
ValidationResult validateMesh(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                              uint32_t vertexCount, const uint32_t* adjacency, float epsilon = kAdjacencyEpsilon);
// What validation worked out on the way, for callers that go on to mend the mesh
// (cleaning); filled only when the mesh is usable.
struct MeshAnalysis {
    uint32_t* indices = nullptr;      // 3 per face, widened to 32 bits (a copy, free to change)
    uint32_t* pointRep = nullptr;     // weldPositions, 1 per vertex
    uint32_t* adjacency = nullptr;    // generated from pointRep, 3 per face
    uint32_t* fan = nullptr;          // findCornerFans with that adjacency, 3 per face
    uint32_t* repeatOf = nullptr;     // findRepeatedFaces, 1 per face
    uint8_t* repeatKind = nullptr;    // 1 per face
    std::unique_ptr<uint32_t[]> storage;  // holds all of the above
};

// The same on a mesh; a mesh without a FLOAT3 POSITION 0 is unusable. analysis
// may be null.
ValidationResult validateMesh(const MeshBuffer& mesh, const uint32_t* adjacency, float epsilon = kAdjacencyEpsilon,
                              MeshAnalysis* analysis = nullptr);

// Building blocks shared with cleaning. Indices must be in range.

// Fan of every corner: fan[f*3+c] is the smallest corner of the set of corners of
// the same vertex index that are joined through neighbouring faces across an edge
// at that corner. adjacency must be symmetric (as generated): each pair is read
// from its lower face only. A vertex with corners in more than one fan is a bowtie.
void findCornerFans(const uint32_t* indices, uint32_t faceCount, const uint32_t* adjacency, uint32_t* fan);

// Faces that repeat an earlier face's three vertex indices. For every face:
//   kind kFaceRepeatNone: no earlier face has the same indices (repeatOf = kNoNeighbour);
//   kFaceRepeatSame: repeatOf = the first earlier face with the same winding;
//   kFaceRepeatReversed: repeatOf = the first face with those indices, which has
//     the opposite winding, and no earlier face has this face's winding.
// Faces that use one index twice are never repeats.
enum FaceRepeat : uint8_t { kFaceRepeatNone, kFaceRepeatSame, kFaceRepeatReversed };
void findRepeatedFaces(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount, uint32_t* repeatOf,
                       uint8_t* kind);

}  // namespace plat
