#include "adjust_vertices.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "edit/adjust_selection.h"
#include "edit/same_position.h"
#include "edit/vec3f.h"

namespace {

bool tangentsUsable(const EditContext& ctx) { return ctx.flags.hasTangent && ctx.mesh.mesh; }

// Selected positions bucketed by grid cell, for "the smallest selected index
// whose position matches". A match differs by less than 2^-21 per axis once the
// difference is rounded to float, hence by less than 2^-21 exactly (2^-21 is a
// float and rounding is monotonic), so it lies in the cells that
// [p - 2^-20, p + 2^-20] touches: one or two per axis, as cells are 2^-16 wide.
// The reach is twice the tolerance so that rounding the bounds in double cannot
// lose a cell while |p| < 2^32. From 2^32 on, floats are 512 or more apart, only
// an equal coordinate matches, and each value gets a cell of its own.
class PositionGrid {
public:
    PositionGrid(const CachedVertex* records, const std::vector<uint32_t>& members)
        : records_(records), members_(members) {
        size_t capacity = 16;
        while (capacity < members.size() * 2) capacity *= 2;
        slots_.assign(capacity, kEmpty);
        next_.assign(members.size(), kEnd);
        cells_.reserve(members.size());
        for (size_t m = 0; m < members.size(); ++m) {
            const float* p = records[members[m]].position;
            if (!finite(p)) continue;  // matches nothing, not even itself
            Key key{axisCell(p[0]), axisCell(p[1]), axisCell(p[2])};
            uint32_t& slot = find(key);
            if (slot == kEmpty) {
                slot = uint32_t(cells_.size());
                cells_.push_back({key, uint32_t(m), uint32_t(m)});
            } else {
                next_[cells_[slot].last] = uint32_t(m);
                cells_[slot].last = uint32_t(m);
            }
        }
    }

    // The smallest member index whose position samePosition-matches p, or -1.
    int64_t smallestMatch(const float p[3]) {
        if (!finite(p)) return -1;
        int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) axisRange(p[k], lo[k], hi[k]);
        uint32_t best = kEnd;  // position in members, which ascend with it
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    const uint32_t slot = find(Key{x, y, z});
                    if (slot == kEmpty) continue;
                    for (uint32_t m = cells_[slot].first; m != kEnd && m < best; m = next_[m])
                        if (samePosition(records_[members_[m]].position, p, kSmoothTangentTolerance)) {
                            best = m;
                            break;
                        }
                }
        return best == kEnd ? -1 : int64_t(members_[best]);
    }

private:
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct Cell {
        Key key;
        uint32_t first, last;  // chain through next_, in ascending member order
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu, kEnd = 0xFFFFFFFFu;
    static constexpr double kCellsPerUnit = 65536.0;  // cells 2^-16 wide
    static constexpr double kReach = 9.5367431640625e-7;  // 2^-20
    static constexpr double kFar = 4294967296.0;          // 2^32

    static bool finite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
    // Grid cells stay within +-2^48; a far value's key is its bit pattern put
    // beyond that range, one key per float value.
    static int64_t farKey(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return (int64_t(1) << 56) + int64_t(bits);
    }
    static int64_t axisCell(float v) {
        return std::fabs(double(v)) >= kFar ? farKey(v) : int64_t(std::floor(double(v) * kCellsPerUnit));
    }
    static void axisRange(float v, int64_t& lo, int64_t& hi) {
        if (std::fabs(double(v)) >= kFar) {
            lo = hi = farKey(v);
            return;
        }
        lo = int64_t(std::floor((double(v) - kReach) * kCellsPerUnit));
        hi = int64_t(std::floor((double(v) + kReach) * kCellsPerUnit));
    }
    uint32_t& find(const Key& key) {
        uint64_t h = uint64_t(key.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(key.y) * 0xC2B2AE3D27D4EB4Full ^
                     uint64_t(key.z) * 0x165667B19E3779F9ull;
        h ^= h >> 29;
        const size_t mask = slots_.size() - 1;
        for (size_t s = size_t(h) & mask;; s = (s + 1) & mask)
            if (slots_[s] == kEmpty || cells_[slots_[s]].key == key) return slots_[s];
    }

    const CachedVertex* records_;
    const std::vector<uint32_t>& members_;  // selected indices, ascending
    std::vector<uint32_t> slots_;  // open addressing into cells_
    std::vector<Cell> cells_;
    std::vector<uint32_t> next_;  // per member
};

}  // namespace

bool smoothTangents(EditContext& ctx) {
    return tangentsUsable(ctx) && smoothSelected(ctx, AdjustTarget::Tangent);
}

bool deflectTangents(EditContext& ctx, float x, float y, float z, float rate) {
    return tangentsUsable(ctx) && deflectSelected(ctx, AdjustTarget::Tangent, x, y, z, rate);
}

bool smoothTangentsEach(EditContext& ctx, float threshold) {
    if (!tangentsUsable(ctx)) return false;
    const uint32_t n = adjustableCount(ctx);
    const CachedVertex* records = ctx.cache.vertexCache.data();
    std::vector<uint32_t> selected;
    for (uint32_t i = 0; i < n; ++i)
        if (isSelected(records[i])) selected.push_back(i);
    if (selected.empty()) return false;

    // group[i]: the smallest matching selected index, -1 for none; sum[j]: the
    // tangents of the vertices that chose j, added in ascending order.
    std::vector<int32_t> group(n, -1);
    std::vector<float> sum(size_t(n) * 3, 0.0f);
    PositionGrid grid(records, selected);
    for (uint32_t i : selected) {
        const int64_t j = grid.smallestMatch(records[i].position);
        if (j < 0) continue;
        group[i] = int32_t(j);
        float* s = &sum[size_t(j) * 3];
        s[0] += records[i].tangent[0], s[1] += records[i].tangent[1], s[2] += records[i].tangent[2];
    }

    // Members of each group, so that a group left alone is undone in time
    // proportional to its size.
    std::vector<uint32_t> start(size_t(n) + 1, 0), members(selected.size());
    for (uint32_t i : selected)
        if (group[i] >= 0) ++start[size_t(group[i]) + 1];
    for (uint32_t k = 0; k < n; ++k) start[k + 1] += start[k];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t i : selected)
            if (group[i] >= 0) members[fill[size_t(group[i])]++] = i;
    }
    // Every k still in a group, in ascending order (a vertex that chose a smaller
    // j can itself have been chosen by a later one: the match is not transitive).
    for (uint32_t k = 0; k < n; ++k) {
        if (group[k] < 0) continue;
        float* s = &sum[size_t(k) * 3];
        if (threshold > length3(s)) {
            for (uint32_t m = start[k]; m < start[k + 1]; ++m) group[members[m]] = -1;
        } else {
            normalize3(s);
        }
    }

    return writeBackSelected(ctx, AdjustTarget::Tangent, [&](uint32_t i, const CachedVertex&, float v[3]) {
        if (group[i] < 0) return;
        const float* s = &sum[size_t(group[i]) * 3];
        v[0] = s[0], v[1] = s[1], v[2] = s[2];
    });
}
