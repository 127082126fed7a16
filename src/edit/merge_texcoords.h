// mergeTexCoords ("Merge TexCoord"): takes the first texture coordinates of a
// second model of the same shape and stores them as the mesh's second set.
//
// Method: the mesh's faces are visited in order; each takes the first face of the
// second model, in that model's face order and not taken before, whose three
// corners lie on its own corner by corner (samePosition, 2^-22 per axis; the
// corner order must agree, so a rotated or flipped face does not match). Each
// corner then gives its mesh vertex the second model's TEXCOORD 0 as TEXCOORD 1.
// A vertex that already took a different coordinate (|du| or |dv| not below
// 2^-22) is split: a new vertex copies it with the new coordinate and that corner
// of that face is pointed at it. The comparison is always against the vertex's
// first coordinate, so every face that disagrees with it makes its own copy, even
// when several such faces agree with each other.
//
// Lookup: the second model's faces are bucketed by the grid cell (2^-16 wide) of
// their first corner, so a face is found among the few faces of one cell (up to
// eight near cell borders) instead of all of them. The result is the one the
// plain scan of every face in order gives (a face within 2^-22 of a point lies in
// a cell that the point's 2^-21 box touches), which the tests check against that
// scan.
//
// Limits and degenerate input: the mesh keeps 16-bit indices and the editor's
// 65535-vertex limit, so a merge that would need more than 65535 vertices is
// declined before anything changes (no index is ever truncated). A face of the
// mesh that uses a vertex past its vertex count makes the merge fail; a face of
// the second model that does is skipped (it matches nothing). NaN or infinite
// positions never match. Vertices that no face gives a coordinate report
// "Invalid vertex exception %d" (caption "Error") one message each and keep
// (0, 0); the merge goes on.
//
// State: on success the mesh is replaced by one in standard layout 2 (layout 4
// when the flags say it has tangents), with as many vertices as records; every
// other element of the old layout is dropped; hasSecondTexCoord becomes true and
// the working copy is rebuilt (the zoom kept, the selection cleared). On failure
// the mesh, the working copy (face indices included) and the flags are unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/edit_context.h"
#include "platform/mesh/mesh_buffer.h"

// One vertex of the merged mesh.
struct MergeRecord {
    uint16_t source;  // mesh vertex whose position, normal, TEXCOORD 0 and tangent it copies
    float uv[2];      // its TEXCOORD 1
    bool assigned;    // uv came from the second model
};

// The largest vertex count a merged mesh may have (the editor's load limit).
constexpr uint32_t kMaxMergeRecords = 65535;

// Per-axis tolerance of the merge, for positions and texture coordinates.
constexpr float kMergeTolerance = 2.38418579e-7f;  // 2^-22

// The second model as the matching step reads it: `faceCount` faces of three
// indices, positions (x, y, z) and TEXCOORD 0 (u, v) of `vertexCount` vertices,
// each array `stride` bytes per vertex.
struct MergeSource {
    const uint32_t* indices = nullptr;
    uint32_t faceCount = 0;
    const float* positions = nullptr;
    const float* texCoords = nullptr;
    size_t stride = 0;
    uint32_t vertexCount = 0;
};

enum class MergePlanStatus {
    Ok,
    FaceCountDiffers,  // the two face counts differ, or the working copy's arrays are short
    BadMeshIndex,      // a face of the mesh uses a vertex past the vertex count
    TooManyVertices,   // the splits would pass kMaxMergeRecords
};

// The matching and splitting step, on the working copy alone: `records` gets one
// record per mesh vertex plus one per split, `faceIndices` the mesh's face
// indices with split corners re-pointed. The working copy is not changed.
MergePlanStatus planTexCoordMerge(const MeshCache& cache, const MergeSource& second, std::vector<MergeRecord>& records,
                                  std::vector<uint16_t>& faceIndices);

// The command: loads the .x file at `path` and merges its TEXCOORD 0 in. On false
// it has shown "Failed to Merge" (caption "Failed") through ctx.show, and
// `reason` (may be null) says why in one line.
bool mergeTexCoords(EditContext& ctx, const char* path, std::string* reason = nullptr);
// The same with the second model already in memory.
bool mergeTexCoordsFrom(EditContext& ctx, const plat::MeshBuffer& second, std::string* reason = nullptr);
