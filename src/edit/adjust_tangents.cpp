#include "adjust_vertices.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "edit/adjust_selection.h"
#include "edit/same_position.h"
#include "edit/vec3f.h"

namespace {

bool tangentsUsable(const EditContext& ctx) { return ctx.flags.hasTangent && ctx.mesh.mesh; }

// For every selected vertex, the smallest selected index whose position
// samePosition-matches its own (2^-21), through a grid of cells 2^-16 wide.
//
// A match differs by less than 2^-21 per axis once the difference is rounded to
// float, hence by less than 2^-21 exactly (2^-21 is a float and rounding is
// monotonic), so it lies in the cells that [p - 2^-21, p + 2^-21] touches: one
// per axis, two near a border. Below 2^31 those bounds are exact in double
// (or, for |p| below 2^-50, off by far less than their distance to any border).
// From 2^31 on floats are 256 or more apart, only an equal coordinate matches,
// and each value gets a cell of its own.
//
// Cells are visited in the order they were made and each vertex first searches
// its own cell, which needs no lookup; only a vertex within 2^-21 of a border
// (about one in six) looks up the neighbouring cells. Chains run through the
// vertex indices in ascending order, so the first match in a chain is the
// smallest there.
class PositionGrid {
public:
    // group[i] = the smallest match of every selected i below n, -1 for none (a
    // NaN or infinite coordinate matches nothing, not even itself).
    static void group(const CachedVertex* records, uint32_t n, std::vector<int32_t>& group) {
        PositionGrid grid(records, n);
        for (const Cell& cell : grid.cells_)
            for (uint32_t i = cell.first; i != kEnd; i = grid.next_[i]) group[i] = int32_t(grid.smallestMatch(cell, i));
    }

private:
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct Cell {
        Key key;
        uint32_t first;  // chain through next_, ascending
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu, kEnd = 0xFFFFFFFFu;
    static constexpr double kCellsPerUnit = 65536.0;      // cells 2^-16 wide
    static constexpr double kReach = 4.76837158203125e-7;  // 2^-21
    static constexpr double kFar = 2147483648.0;           // 2^31

    // Vertices go in from the last to the first, each in front of its chain, so
    // chains ascend; cells_ then holds cells by descending first vertex.
    PositionGrid(const CachedVertex* records, uint32_t n) : records_(records) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) count += isSelected(records[i]) ? 1 : 0;
        size_t capacity = 16;
        while (capacity < size_t(count) * 2) capacity *= 2;
        slots_.assign(capacity, kEmpty);
        next_.assign(n, kEnd);
        cells_.reserve(count);
        for (uint32_t i = n; i-- > 0;) {
            const float* p = records[i].position;
            if (!isSelected(records[i]) || !finite(p)) continue;
            const Key key{axisCell(p[0]), axisCell(p[1]), axisCell(p[2])};
            uint32_t& slot = find(key);
            if (slot == kEmpty) {
                slot = uint32_t(cells_.size());
                cells_.push_back({key, i});
            } else {
                next_[i] = cells_[slot].first;
                cells_[slot].first = i;
            }
        }
    }

    // The first vertex of a chain, below `best`, that matches p; else best.
    uint32_t firstMatch(uint32_t from, const float* p, uint32_t best) const {
        for (uint32_t j = from; j != kEnd && j < best; j = next_[j])
            if (samePosition(records_[j].position, p, kSmoothTangentTolerance)) return j;
        return best;
    }

    uint32_t smallestMatch(const Cell& own, uint32_t i) {
        const float* p = records_[i].position;
        uint32_t best = firstMatch(own.first, p, i + 1);  // i itself at the latest
        int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) axisRange(p[k], lo[k], hi[k]);
        if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) return best;
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    const Key key{x, y, z};
                    if (key == own.key) continue;
                    const uint32_t slot = find(key);
                    if (slot != kEmpty) best = firstMatch(cells_[slot].first, p, best);
                }
        return best;
    }

    static bool finite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }
    // Grid cells stay within +-2^47; a far value's key is its bit pattern put
    // beyond that range, one key per float value.
    static int64_t farKey(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return (int64_t(1) << 56) + int64_t(bits);
    }
    // floor for |d| < 2^62 (here below 2^47), without a library call.
    static int64_t floorToInt(double d) {
        const int64_t t = int64_t(d);
        return double(t) > d ? t - 1 : t;
    }
    static int64_t axisCell(float v) {
        return std::fabs(double(v)) >= kFar ? farKey(v) : floorToInt(double(v) * kCellsPerUnit);
    }
    static void axisRange(float v, int64_t& lo, int64_t& hi) {
        if (std::fabs(double(v)) >= kFar) {
            lo = hi = farKey(v);
            return;
        }
        lo = floorToInt((double(v) - kReach) * kCellsPerUnit);
        hi = floorToInt((double(v) + kReach) * kCellsPerUnit);
    }
    uint32_t& find(const Key& key) {
        // Mix every bit into the low ones the mask keeps (splitmix64's
        // finalizer): neighbouring cells differ only in low bits.
        uint64_t h = uint64_t(key.x) * 0x9E3779B97F4A7C15ull + uint64_t(key.y) * 0xC2B2AE3D27D4EB4Full +
                     uint64_t(key.z) * 0x165667B19E3779F9ull;
        h ^= h >> 30;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 27;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 31;
        const size_t mask = slots_.size() - 1;
        for (size_t s = size_t(h) & mask;; s = (s + 1) & mask)
            if (slots_[s] == kEmpty || cells_[slots_[s]].key == key) return slots_[s];
    }

    const CachedVertex* records_;
    std::vector<uint32_t> slots_;  // open addressing into cells_
    std::vector<Cell> cells_;
    std::vector<uint32_t> next_;  // per vertex index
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
    uint32_t first = 0;
    while (first < n && !isSelected(records[first])) ++first;
    if (first == n) return false;

    // group[i]: the smallest matching selected index, -1 for none; sum[j]: the
    // tangents of the vertices that chose j, added in ascending order.
    std::vector<int32_t> group(n, -1);
    std::vector<float> sum(size_t(n) * 3, 0.0f);
    PositionGrid::group(records, n, group);
    for (uint32_t i = first; i < n; ++i) {
        if (group[i] < 0) continue;
        float* s = &sum[size_t(group[i]) * 3];
        s[0] += records[i].tangent[0], s[1] += records[i].tangent[1], s[2] += records[i].tangent[2];
    }

    // Every k still in a group, in ascending order: a group whose sum is shorter
    // than the threshold is left alone (its members leave it). A vertex that
    // chose a smaller j can itself have been chosen by later ones (the match is
    // not transitive), so k's own group decides whether k is still in one.
    // Instead of clearing every member of a group left alone, the group is
    // marked; a vertex is in a group when it has one that is not marked. Groups
    // below k are decided before k is looked at, so this reads the same.
    std::vector<uint8_t> leftAlone(n, 0);
    auto inGroup = [&](uint32_t i) { return group[i] >= 0 && !leftAlone[size_t(group[i])]; };
    for (uint32_t k = first; k < n; ++k) {
        if (!inGroup(k)) continue;
        float* s = &sum[size_t(k) * 3];
        if (threshold > length3(s)) leftAlone[k] = 1;
        else normalize3(s);
    }

    return writeBackSelected(ctx, AdjustTarget::Tangent, [&](uint32_t i, const CachedVertex&, float v[3]) {
        if (!inGroup(i)) return;
        const float* s = &sum[size_t(group[i]) * 3];
        v[0] = s[0], v[1] = s[1], v[2] = s[2];
    });
}
