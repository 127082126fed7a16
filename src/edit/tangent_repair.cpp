#include "tangent_repair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "edit/same_position.h"
#include "mesh/vertex_access.h"

using namespace plat;

namespace {

// In place; a zero vector stays zero.
void normalize3(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0) return;
    v[0] /= len, v[1] /= len, v[2] /= len;
}

void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool hasElement(const MeshBuffer& mesh, uint8_t usage, uint8_t type) {
    int e = declFind(mesh.declaration(), usage, 0);
    return e >= 0 && mesh.declaration()[e].type == type;
}

// Grid cell of a position: four tolerances wide, so any two positions that
// samePosition matches lie in the same or a neighbouring cell. Coordinates far
// outside the grid's range share the edge cells (slower, never wrong).
struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};
// Cells to the vertices in them: open addressing over a power-of-two table,
// each cell's vertices chained in ascending order through `next`.
class CellGrid {
public:
    explicit CellGrid(uint32_t vertexCount) : next_(vertexCount, kEnd) {
        size_t size = 16;
        while (size < size_t(vertexCount) * 2) size *= 2;
        keys_.resize(size);
        head_.assign(size, kEnd);
        mask_ = size - 1;
    }
    // Vertices must come in descending order, so that chains ascend.
    void insert(const Cell& c, uint32_t v) {
        size_t slot = hash(c) & mask_;
        while (head_[slot] != kEnd && !(keys_[slot] == c)) slot = (slot + 1) & mask_;
        if (head_[slot] == kEnd) keys_[slot] = c;
        next_[v] = head_[slot];
        head_[slot] = v;
    }
    // First vertex of the cell, then next(v), until kEnd.
    uint32_t first(const Cell& c) const {
        for (size_t slot = hash(c) & mask_; head_[slot] != kEnd; slot = (slot + 1) & mask_)
            if (keys_[slot] == c) return head_[slot];
        return kEnd;
    }
    uint32_t next(uint32_t v) const { return next_[v]; }
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;

private:
    static size_t hash(const Cell& c) {
        uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full ^
                     uint64_t(c.z) * 0x165667B19E3779F9ull;
        return size_t(h ^ (h >> 29));
    }
    std::vector<Cell> keys_;
    std::vector<uint32_t> head_, next_;
    size_t mask_ = 0;
};

int64_t cellOf(double x) {
    const double c = std::floor(x / (4.0 * double(kRepairPositionTolerance)));
    const double lim = 4.0e18;
    return int64_t(std::max(-lim, std::min(lim, c)));
}

}  // namespace

bool faceTangent(const TangentCorner& v0, const TangentCorner& v1, const TangentCorner& v2, float tangent[3]) {
    float e1p[3], e2p[3];
    for (int k = 0; k < 3; ++k) e1p[k] = v1.position[k] - v0.position[k], e2p[k] = v2.position[k] - v1.position[k];
    const float e1u = v1.uv[0] - v0.uv[0], e1v = v1.uv[1] - v0.uv[1];
    const float e2u = v2.uv[0] - v1.uv[0], e2v = v2.uv[1] - v1.uv[1];
    const float a = e1u * e2v, b = e1v * e2u;
    const float det = a - b;
    if (!(det > kUvDeterminantFloor)) return false;
    float t[3];
    for (int k = 0; k < 3; ++k) {
        const float p = e1p[k] * e2v, q = e1v * e2p[k];
        t[k] = (p - q) / det;
    }
    normalize3(t);
    if (!std::isfinite(t[0]) || !std::isfinite(t[1]) || !std::isfinite(t[2])) return false;
    std::memcpy(tangent, t, sizeof t);
    return true;
}

bool fixDegenerateTangents(MeshBuffer& mesh) {
    if (!hasElement(mesh, UsagePosition, DeclFloat3) || !hasElement(mesh, UsageNormal, DeclFloat3) ||
        !hasElement(mesh, UsageTangent, DeclFloat3) || !hasElement(mesh, UsageTexCoord, DeclFloat2))
        return false;
    const uint32_t n = mesh.vertexCount(), faces = mesh.faceCount();
    VertexElement decl[kMaxDeclElements];
    mesh.getDeclaration(decl);
    VertexDataAccessor acc;
    acc.declaration = decl;
    acc.findElement(0, UsagePosition, 0);
    acc.findElement(1, UsageNormal, 0);
    acc.findElement(2, UsageTangent, 0);
    acc.findElement(3, UsageTexCoord, 0);
    const void* indices = mesh.lockIndices(kLockReadOnly);
    acc.data = mesh.lockVertices(0);

    auto vec = [&](int slot, uint32_t i, float* out, int count) { acc.read(slot, i, out, count); };
    std::vector<uint8_t> broken(n, 0);
    std::vector<float> sum;  // 3 per vertex, used only for broken ones
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        float t[3];
        vec(2, i, t, 3);
        const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (len < kShortTangent) {
            broken[i] = 1;
            any = true;
            const float zero[3] = {0, 0, 0};
            acc.write(2, i, zero, 3);
        }
    }
    if (any) {
        sum.assign(size_t(n) * 3, 0.0f);
        // Face tangents into the broken corners (twice for a face that names one twice).
        for (uint32_t f = 0; f < faces; ++f) {
            uint32_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = mesh.has32BitIndices() ? static_cast<const uint32_t*>(indices)[size_t(f) * 3 + k]
                                              : static_cast<const uint16_t*>(indices)[size_t(f) * 3 + k];
            if (c[0] >= n || c[1] >= n || c[2] >= n) continue;
            if (!broken[c[0]] && !broken[c[1]] && !broken[c[2]]) continue;
            TangentCorner corner[3];
            for (int k = 0; k < 3; ++k) vec(0, c[k], corner[k].position, 3), vec(3, c[k], corner[k].uv, 2);
            float ft[3];
            if (!faceTangent(corner[0], corner[1], corner[2], ft)) continue;
            for (int k = 0; k < 3; ++k) {
                if (!broken[c[k]]) continue;
                float t[3];
                vec(2, c[k], t, 3);
                t[0] += ft[0], t[1] += ft[1], t[2] += ft[2];
                acc.write(2, c[k], t, 3);
            }
        }
        // Neighbours at the same position with an agreeing normal, in vertex order.
        CellGrid grid(n);
        for (uint32_t j = n; j-- > 0;) {
            float p[3];
            vec(0, j, p, 3);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;  // never matches
            grid.insert(Cell{cellOf(p[0]), cellOf(p[1]), cellOf(p[2])}, j);
        }
        std::vector<uint32_t> candidates;
        uint64_t budget = kRepairComparisonBudget;
        for (uint32_t i = 0; i < n; ++i) {
            if (!broken[i]) continue;
            float pi[3], ni[3];
            vec(0, i, pi, 3);
            vec(1, i, ni, 3);
            if (!std::isfinite(pi[0]) || !std::isfinite(pi[1]) || !std::isfinite(pi[2])) continue;
            // The cells that a box of two tolerances around pi reaches (a
            // matching position is less than one tolerance away, give or take
            // the rounding of the difference): one to eight of them.
            const double r = 2.0 * double(kRepairPositionTolerance);
            const Cell lo{cellOf(pi[0] - r), cellOf(pi[1] - r), cellOf(pi[2] - r)};
            const Cell hi{cellOf(pi[0] + r), cellOf(pi[1] + r), cellOf(pi[2] + r)};
            candidates.clear();
            for (int64_t x = lo.x; x <= hi.x; ++x)
                for (int64_t y = lo.y; y <= hi.y; ++y)
                    for (int64_t z = lo.z; z <= hi.z; ++z) {
                        for (uint32_t j = grid.first(Cell{x, y, z}); j != CellGrid::kEnd; j = grid.next(j))
                            candidates.push_back(j);
                    }
            if (candidates.size() > budget) break;  // a crowded point: own faces only from here on
            budget -= candidates.size();
            std::sort(candidates.begin(), candidates.end());  // cells are disjoint: no repeats
            float* s = &sum[size_t(i) * 3];
            for (uint32_t j : candidates) {
                float pj[3], nj[3];
                vec(0, j, pj, 3);
                if (!samePosition(pj, pi, kRepairPositionTolerance)) continue;
                vec(1, j, nj, 3);
                const float d = ni[0] * nj[0] + ni[1] * nj[1] + ni[2] * nj[2];
                if (!(d >= kNormalAgreement) || j == i) continue;
                float tj[3];
                vec(2, j, tj, 3);
                normalize3(tj);
                acc.write(2, j, tj, 3);
                s[0] += tj[0], s[1] += tj[1], s[2] += tj[2];
            }
        }
        // Rebuild each broken tangent and make it perpendicular to the normal.
        for (uint32_t i = 0; i < n; ++i) {
            if (!broken[i]) continue;
            float t[3], nrm[3];
            vec(2, i, t, 3);
            vec(1, i, nrm, 3);
            const float* s = &sum[size_t(i) * 3];
            normalize3(t);
            t[0] = t[0] + s[0], t[1] = t[1] + s[1], t[2] = t[2] + s[2];
            normalize3(t);
            const float nt[3] = {nrm[0] - t[0], nrm[1] - t[1], nrm[2] - t[2]};
            float w[3];
            cross3(t, nt, w);
            const float wn[3] = {w[0] - nrm[0], w[1] - nrm[1], w[2] - nrm[2]};
            cross3(nrm, wn, t);
            acc.write(2, i, t, 3);
        }
    }
    mesh.unlockIndices();
    mesh.unlockVertices();
    return true;
}
