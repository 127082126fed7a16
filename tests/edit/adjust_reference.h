// Smooth Tangent Each's grouping rule as written, scanning every selected vertex
// for every selected vertex: the reference the grid lookup of
// smoothTangentsEach is checked against (tests and fuzzer). Quadratic; only for
// small meshes. Returns the tangents (3 floats per record) the command should
// leave.
#pragma once

#include <cstring>
#include <vector>

#include "edit/adjust_vertices.h"
#include "edit/same_position.h"
#include "edit/vec3f.h"
#include "mesh/cached_vertex.h"

inline std::vector<float> referenceSmoothEach(const std::vector<CachedVertex>& r, size_t n, float threshold) {
    std::vector<long> group(n, -1);
    std::vector<float> sum(n * 3, 0.0f), out(r.size() * 3);
    for (size_t i = 0; i < r.size(); ++i) std::memcpy(&out[i * 3], r[i].tangent, 12);
    auto selected = [&](size_t i) { return (r[i].flags & kVertexSelected) != 0; };
    for (size_t i = 0; i < n; ++i) {
        if (!selected(i)) continue;
        for (size_t j = 0; j < n; ++j)
            if (selected(j) && samePosition(r[j].position, r[i].position, kSmoothTangentTolerance)) {
                group[i] = long(j);
                for (int k = 0; k < 3; ++k) sum[j * 3 + k] += r[i].tangent[k];
                break;
            }
    }
    for (size_t k = 0; k < n; ++k) {
        if (group[k] < 0) continue;
        if (threshold > length3(&sum[k * 3])) {
            for (size_t m = 0; m < n; ++m)
                if (group[m] == long(k)) group[m] = -1;
        } else {
            normalize3(&sum[k * 3]);
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (selected(i) && group[i] >= 0) std::memcpy(&out[i * 3], &sum[size_t(group[i]) * 3], 12);
    return out;
}
