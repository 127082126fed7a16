// The texture-coordinate merge's matching rule as written, scanning every face of
// the second model in order for every face of the mesh: the reference the grid
// lookup of planTexCoordMerge is checked against (tests and fuzzer). No vertex
// limit; only for small meshes.
#pragma once

#include <cmath>
#include <vector>

#include "edit/merge_texcoords.h"
#include "edit/same_position.h"

inline void referenceMergePlan(const MeshCache& cache, const MergeSource& s, std::vector<MergeRecord>& records,
                               std::vector<uint16_t>& faces) {
    auto at = [&](const float* base, uint32_t v) {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(base) + size_t(v) * s.stride);
    };
    records.clear();
    for (int v = 0; v < cache.vertexCount; ++v) records.push_back({uint16_t(v), {0, 0}, false});
    faces = cache.faceIndices;
    std::vector<bool> used(s.faceCount);
    for (int f = 0; f < cache.faceCount; ++f) {
        const uint16_t* a = &cache.faceIndices[size_t(f) * 3];
        for (uint32_t g = 0; g < s.faceCount; ++g) {
            const uint32_t* b = &s.indices[size_t(g) * 3];
            if (used[g] || b[0] >= s.vertexCount || b[1] >= s.vertexCount || b[2] >= s.vertexCount) continue;
            bool match = true;
            for (int c = 0; c < 3 && match; ++c)
                match = samePosition(at(s.positions, b[c]), cache.vertexCache[a[c]].position, kMergeTolerance);
            if (!match) continue;
            used[g] = true;
            for (int c = 0; c < 3; ++c) {
                const float* uv = at(s.texCoords, b[c]);
                MergeRecord& r = records[a[c]];
                if (!r.assigned) {
                    r = {r.source, {uv[0], uv[1]}, true};
                } else if (!(std::fabs(r.uv[0] - uv[0]) < kMergeTolerance &&
                             std::fabs(r.uv[1] - uv[1]) < kMergeTolerance)) {
                    faces[size_t(f) * 3 + c] = uint16_t(records.size());
                    records.push_back({a[c], {uv[0], uv[1]}, true});
                }
            }
            break;
        }
    }
}
