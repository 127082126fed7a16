#include "adjacency.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

namespace {

// Vertex data may sit at any byte offset, so positions are copied out, not
// dereferenced in place.
struct Float3 {
    float v[3];
    float operator[](int i) const { return v[i]; }
};
inline Float3 positionAt(const float* base, size_t stride, uint32_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(base) + size_t(v) * stride;
    Float3 p;  // per component: one 12-byte copy read back in pieces stalls
    std::memcpy(&p.v[0], b, 4);
    std::memcpy(&p.v[1], b + 4, 4);
    std::memcpy(&p.v[2], b + 8, 4);
    return p;
}

// Per-axis "one point" test; equality covers epsilon 0, and equal bit patterns
// make NaNs (and copies of a vertex with one) the same point.
inline bool near(float a, float b, double eps) {
    if (a == b || std::fabs(double(a) - double(b)) < eps) return true;
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// Grid cell of one coordinate. Coordinates so large that a cell number would not
// fit, infinities and NaNs get a cell of their own bit pattern: at that size
// neighbouring floats are far more than epsilon apart, so only equal values can
// be one point.
constexpr double kCellLimit = 1152921504606846976.0;  // 2^60
constexpr int64_t kHugeCellBase = int64_t(1) << 61;

struct AxisCells {
    int64_t lo, hi;  // cells touched by [p - eps, p + eps]; hi - lo <= 1
    int64_t own;     // the cell p itself is in
};

inline int64_t floorToInt(double q) {
    int64_t t = int64_t(q);
    return t - (double(t) > q);
}

inline AxisCells axisCells(float p, double eps, double inv) {
    // Multiplying by the inverse cell width instead of dividing: rounding is
    // monotonic, so a representative within epsilon of p still lands in a cell
    // between lo and hi.
    double q = double(p) * inv;
    if (!(std::fabs(q) < kCellLimit)) {
        uint32_t bits;
        std::memcpy(&bits, &p, 4);
        int64_t c = kHugeCellBase + int64_t(bits);
        return {c, c, c};
    }
    int64_t own = floorToInt(q);
    int64_t lo = floorToInt((double(p) - eps) * inv);
    int64_t hi = floorToInt((double(p) + eps) * inv);
    // Rounding near the limit can push lo/hi one cell out; clamp to the own cell's
    // neighbours, which is all a cell wider than two epsilons can need.
    lo = std::max(lo, own - 1);
    hi = std::min(hi, own + 1);
    return {lo, hi, own};
}

// 64-bit mix of a cell; cells are told apart by these 64 bits alone. Two cells
// with one hash would only share a chain, whose members are compared by position
// anyway, so a collision costs time, never a wrong weld.
inline uint64_t mixCell(int64_t x, int64_t y, int64_t z) {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 32) ^ uint64_t(y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29) ^ uint64_t(z)) * 0x165667B19E3779F9ull;
    return h ^ (h >> 32);
}

// Open-addressing map from a grid cell's hash to the chain of representatives in
// it, in index order (head and tail; the links live with the caller). 16-byte
// slots, at most half full.
class CellMap {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    explicit CellMap(uint32_t expected) {
        size_t cap = 16;
        while (cap < size_t(expected) * 2) cap <<= 1;
        reset(cap);
    }
    void prefetch(uint64_t h) const { __builtin_prefetch(&slots_[h & mask_]); }
    // Head of the cell's chain, or kEmpty.
    uint32_t find(uint64_t h) const {
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.head == kEmpty) return kEmpty;
            if (s.hash == h) return s.head;
        }
    }
    // Appends rep to the cell's chain; returns the previous tail, or kEmpty when
    // the cell was new. Grows the table to stay at most half full.
    uint32_t append(uint64_t h, uint32_t rep) {
        Slot& s = slotFor(h);
        if (s.head == kEmpty) {
            s = Slot{h, rep, rep};
            if (++size_ * 2 > mask_ + 1) grow();
            return kEmpty;
        }
        uint32_t tail = s.tail;
        s.tail = rep;
        return tail;
    }

private:
    struct Slot {
        uint64_t hash;
        uint32_t head, tail;
    };
    void reset(size_t cap) {
        slots_.reset(new Slot[cap]);
        for (size_t i = 0; i < cap; ++i) slots_[i].head = kEmpty;
        mask_ = cap - 1;
    }
    Slot& slotFor(uint64_t h) {
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.head == kEmpty || s.hash == h) return s;
        }
    }
    void grow() {
        std::unique_ptr<Slot[]> old = std::move(slots_);
        size_t oldCap = mask_ + 1;
        reset(oldCap * 2);
        for (size_t i = 0; i < oldCap; ++i)
            if (old[i].head != kEmpty) slotFor(old[i].hash) = old[i];
    }
    std::unique_ptr<Slot[]> slots_;
    size_t mask_ = 0, size_ = 0;
};

// Fine cells are two epsilons wide, so representatives (pairwise at least
// epsilon apart on some axis) cannot crowd one beyond 2^3. Coarse cells are
// 2^kFineShift fine cells per axis: an epsilon box straddles a coarse border on
// about one axis in 2^(kFineShift - 1), so most vertices concern a single coarse
// cell.
constexpr int kFineShift = 8;
constexpr int64_t kFineMask = (int64_t(1) << kFineShift) - 1;

// Coarse cell of one coordinate (`own`), and whether its epsilon box reaches into
// a neighbouring coarse cell (`lo` and `hi` then differ). inv: 1 / fine width.
struct CoarseAxis {
    int64_t lo, own, hi;
};
inline CoarseAxis coarseAxis(float p, double eps, double inv) {
    double q = double(p) * inv;
    if (!(std::fabs(q) < kCellLimit)) {
        uint32_t bits;
        std::memcpy(&bits, &p, 4);
        int64_t c = (kHugeCellBase + int64_t(bits)) >> kFineShift;
        return {c, c, c};
    }
    int64_t fine = floorToInt(q), c = fine >> kFineShift;
    // The box spans at most one fine cell either way, so only the first and
    // last fine cells of a coarse one can straddle.
    if (((fine + 1) & kFineMask) > 1) return {c, c, c};
    AxisCells a = axisCells(p, eps, inv);
    return {a.lo >> kFineShift, c, a.hi >> kFineShift};
}

// The greedy weld by hashed cells, for the vertices order[0..count) (increasing
// vertex indices): each is compared with the representatives found so far
// among them in the coarse cells its box touches; a coarse cell holding more
// than kCrowded representatives (only hostile point clouds do that) is searched
// through its fine cells instead of its chain.
void weldByCells(const float* positions, size_t stride, const uint32_t* order, uint32_t count, double eps,
                 uint32_t* pointRep) {
    constexpr uint32_t kCrowded = 24;
    const double inv = 1.0 / std::max(2.0 * eps, 0x1p-100);
    CellMap coarse(count), fine(64);
    // Representatives' positions with their chain links beside them, by place in
    // `order`. The head of a coarse chain also keeps the chain's tail and length.
    struct Node {
        Float3 p;
        uint32_t next, fineNext;
        uint32_t tail, count;
    };
    std::unique_ptr<Node[]> nodes(new Node[count ? count : 1]);
    // One bit per hashed coarse cell, set once the cell holds a representative:
    // most cells a box touches are empty, and the bits stay in cache.
    size_t bitCount = 1024;
    while (bitCount < size_t(count) * 16) bitCount <<= 1;
    std::vector<uint64_t> occupied(bitCount / 64, 0);
    const uint64_t bitMask = bitCount - 1;
    auto bitOf = [bitMask](uint64_t h) { return (h >> 24) & bitMask; };

    auto fineHash = [](int64_t x, int64_t y, int64_t z) { return mixCell(x, y, z) ^ 0x5851F42D4C957F2Dull; };
    auto addFine = [&](uint32_t r) {
        const Float3& p = nodes[r].p;
        uint64_t h = fineHash(axisCells(p[0], eps, inv).own, axisCells(p[1], eps, inv).own,
                              axisCells(p[2], eps, inv).own);
        nodes[r].fineNext = CellMap::kEmpty;
        uint32_t tail = fine.append(h, r);
        if (tail != CellMap::kEmpty) nodes[tail].fineNext = r;
    };

    // The coarse table may not fit in the first cache levels: the own cell of a
    // vertex a few steps ahead is hashed and its slot fetched while this one is
    // welded.
    constexpr uint32_t kAhead = 8;
    struct Pending {
        Float3 p;
        AxisCells a[3];  // fine cells
        uint64_t own;    // hash of the own coarse cell
    };
    Pending ring[kAhead];
    auto stage = [&](uint32_t i) {
        Pending& q = ring[i % kAhead];
        q.p = positionAt(positions, stride, order[i]);
        for (int k = 0; k < 3; ++k) q.a[k] = axisCells(q.p[k], eps, inv);
        q.own = mixCell(q.a[0].own >> kFineShift, q.a[1].own >> kFineShift, q.a[2].own >> kFineShift);
        coarse.prefetch(q.own);
    };
    for (uint32_t i = 0; i < std::min(kAhead, count); ++i) stage(i);

    for (uint32_t i = 0; i < count; ++i) {
        const Pending& q = ring[i % kAhead];
        const Float3 p = q.p;
        const AxisCells* a = q.a;
        uint32_t best = CellMap::kEmpty;
        auto scanFine = [&](int64_t cx, int64_t cy, int64_t cz) {
            // The fine cells of p's box inside this coarse cell.
            int64_t lo[3], hi[3];
            const int64_t c[3] = {cx, cy, cz};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::max(a[k].lo, c[k] * (kFineMask + 1));
                hi[k] = std::min(a[k].hi, c[k] * (kFineMask + 1) + kFineMask);
            }
            for (int64_t fx = lo[0]; fx <= hi[0]; ++fx)
                for (int64_t fy = lo[1]; fy <= hi[1]; ++fy)
                    for (int64_t fz = lo[2]; fz <= hi[2]; ++fz)
                        for (uint32_t r = fine.find(fineHash(fx, fy, fz)); r != CellMap::kEmpty && r < best;
                             r = nodes[r].fineNext) {
                            const Float3& o = nodes[r].p;
                            if (near(p[0], o[0], eps) && near(p[1], o[1], eps) && near(p[2], o[2], eps)) {
                                best = r;
                                break;
                            }
                        }
        };
        auto scanCoarse = [&](uint64_t h, int64_t cx, int64_t cy, int64_t cz) {
            const uint64_t bit = bitOf(h);
            if (!(occupied[bit >> 6] >> (bit & 63) & 1)) return;
            uint32_t head = coarse.find(h);
            if (head == CellMap::kEmpty) return;
            if (nodes[head].count > kCrowded) return scanFine(cx, cy, cz);
            // Chains are in index order: the first match is the cell's smallest.
            for (uint32_t r = head; r != CellMap::kEmpty && r < best; r = nodes[r].next) {
                const Float3& o = nodes[r].p;
                if (near(p[0], o[0], eps) && near(p[1], o[1], eps) && near(p[2], o[2], eps)) {
                    best = r;
                    break;
                }
            }
        };
        const int64_t ox = a[0].own >> kFineShift, oy = a[1].own >> kFineShift, oz = a[2].own >> kFineShift;
        scanCoarse(q.own, ox, oy, oz);
        const int64_t lx = a[0].lo >> kFineShift, ly = a[1].lo >> kFineShift, lz = a[2].lo >> kFineShift;
        const int64_t hx = a[0].hi >> kFineShift, hy = a[1].hi >> kFineShift, hz = a[2].hi >> kFineShift;
        if ((lx != hx) | (ly != hy) | (lz != hz))
            for (int64_t cx = lx; cx <= hx; ++cx)
                for (int64_t cy = ly; cy <= hy; ++cy)
                    for (int64_t cz = lz; cz <= hz; ++cz)
                        if (cx != ox || cy != oy || cz != oz) scanCoarse(mixCell(cx, cy, cz), cx, cy, cz);

        if (best != CellMap::kEmpty) {
            pointRep[order[i]] = order[best];
        } else {
            pointRep[order[i]] = order[i];
            Node& n = nodes[i];
            n.p = p;
            n.next = CellMap::kEmpty;
            n.count = 1;
            n.tail = i;
            const uint64_t bit = bitOf(q.own);
            occupied[bit >> 6] |= uint64_t(1) << (bit & 63);
            uint32_t head = coarse.find(q.own);
            if (head == CellMap::kEmpty) {
                coarse.append(q.own, i);
            } else {
                Node& h = nodes[head];
                nodes[h.tail].next = i;
                h.tail = i;
                if (++h.count > kCrowded) {
                    if (h.count == kCrowded + 1)  // just crowded: index the chain so far
                        for (uint32_t r = head; r != i; r = nodes[r].next) addFine(r);
                    addFine(i);
                }
            }
        }
        if (i + kAhead < count) stage(i + kAhead);
    }
}

}  // namespace

void weldPositions(const float* positions, size_t stride, uint32_t vertexCount, float epsilon, uint32_t* pointRep) {
    const double eps = epsilon > 0 ? double(epsilon) : 0.0;  // NaN fails the test too
    const double inv = 1.0 / std::max(2.0 * eps, 0x1p-100);
    // Most vertices of a real mesh have their epsilon box inside one coarse cell
    // that holds no other vertex and that no other vertex's box reaches into:
    // such a vertex is a point of its own, and no other vertex can weld with it.
    // So vertices are first hashed into buckets by their coarse cell (32
    // buckets per vertex, as bits, so they stay in cache), each bucket noting
    // whether it holds more than one vertex and whether a box reaches into it
    // from a neighbouring cell. The vertices alone in a bucket nothing reaches
    // are settled there; the rest go through weldByCells together, in index
    // order, which gives them the same result as welding everything (their
    // candidates are all among them). Cells whose hashes collide only send
    // more vertices the long way.
    uint32_t bucketBits = 10;
    while (bucketBits < 32 && (uint64_t(1) << bucketBits) < uint64_t(vertexCount) * 32) ++bucketBits;
    const size_t words = (size_t(1) << bucketBits) / 64;
    auto bucketOf = [bucketBits](int64_t x, int64_t y, int64_t z) {
        return uint32_t(mixCell(x, y, z) >> (64 - bucketBits));
    };
    std::unique_ptr<uint64_t[]> seen(new uint64_t[words]()), shared(new uint64_t[words]());
    std::unique_ptr<uint32_t[]> bucket(new uint32_t[vertexCount ? vertexCount : 1]);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const Float3 p = positionAt(positions, stride, v);
        const CoarseAxis a[3] = {coarseAxis(p[0], eps, inv), coarseAxis(p[1], eps, inv), coarseAxis(p[2], eps, inv)};
        const uint32_t b = bucketOf(a[0].own, a[1].own, a[2].own);
        const uint64_t bit = uint64_t(1) << (b & 63);
        bucket[v] = b;
        shared[b >> 6] |= seen[b >> 6] & bit;
        seen[b >> 6] |= bit;
        if ((a[0].lo != a[0].hi) | (a[1].lo != a[1].hi) | (a[2].lo != a[2].hi))
            // Every bucket the box touches, its own included.
            for (int64_t cx = a[0].lo; cx <= a[0].hi; ++cx)
                for (int64_t cy = a[1].lo; cy <= a[1].hi; ++cy)
                    for (int64_t cz = a[2].lo; cz <= a[2].hi; ++cz) {
                        const uint32_t r = bucketOf(cx, cy, cz);
                        shared[r >> 6] |= uint64_t(1) << (r & 63);
                    }
    }
    std::vector<uint32_t> order;  // the vertices left to weldByCells
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint32_t b = bucket[v];
        if (shared[b >> 6] >> (b & 63) & 1)
            order.push_back(v);
        else
            pointRep[v] = v;
    }
    if (!order.empty()) weldByCells(positions, stride, order.data(), uint32_t(order.size()), eps, pointRep);
}

namespace {

template <typename Index>
bool indicesInRange(const Index* indices, uint32_t faceCount, uint32_t vertexCount) {
    return faceCount == 0 || largestIndex(indices, size_t(faceCount) * 3) < vertexCount;
}

// A half-edge in its bucket: the larger point id, and face*3+edge with the
// direction (smaller id first or not) in the top bit.
struct HalfEdge {
    uint32_t hi;
    uint32_t code;
};
constexpr uint32_t kReversed = 0x80000000u;

// The pairing proper, once indices and point ids are known to be in range and
// face*3+edge fits in 31 bits.
template <typename Index>
void pairChecked(const Index* indices, uint32_t faceCount, const uint32_t* pointRep, uint32_t vertexCount,
                 uint32_t* adjacency, AdjacencyStats* stats) {
    const size_t corners = size_t(faceCount) * 3;
    if (stats) stats->nonManifoldEdges.clear();

    // Counting sort of the half-edges by their smaller point id and the two low
    // bits of the larger one (kSplit buckets per point: smaller buckets to
    // search, and the half-edges of one undirected edge still share one);
    // stable, so each bucket is in face order; bucket k ends up as
    // [start[k], start[k + 1]). Points are looked up again rather than kept:
    // the lookups stay in cache, an array of them would not.
    constexpr uint32_t kSplit = 4;
    const size_t buckets = size_t(vertexCount) * kSplit;
    auto bucketOf = [](uint32_t a, uint32_t b) {
        return size_t(std::min(a, b)) * kSplit + (std::max(a, b) & (kSplit - 1));
    };
    std::unique_ptr<uint32_t[]> start(new uint32_t[buckets + 2]());
    uint32_t* const count = start.get() + 2;  // bucket k counted in start[k + 2]
    for (size_t f = 0; f < corners; f += 3) {
        uint32_t p0 = pointRep[indices[f]], p1 = pointRep[indices[f + 1]], p2 = pointRep[indices[f + 2]];
        count[bucketOf(p0, p1)] += p0 != p1;
        count[bucketOf(p1, p2)] += p1 != p2;
        count[bucketOf(p2, p0)] += p2 != p0;
        adjacency[f] = adjacency[f + 1] = adjacency[f + 2] = kNoNeighbour;
    }
    // Now start[k + 1] is the start of bucket k, advanced as it fills, so that
    // it ends as bucket k's end while start[k] stays its start.
    for (size_t k = 2; k <= buckets + 1; ++k) start[k] += start[k - 1];
    const uint32_t total = start[buckets + 1];
    uint32_t* const end = start.get() + 1;
    std::unique_ptr<HalfEdge[]> edges(new HalfEdge[total ? total : 1]);
    {
        auto put = [&](uint32_t a, uint32_t b, size_t he) {
            if (a == b) return;
            edges[end[bucketOf(a, b)]++] = HalfEdge{std::max(a, b), uint32_t(he) | (a > b ? kReversed : 0)};
        };
        for (size_t f = 0; f < corners; f += 3) {
            uint32_t p0 = pointRep[indices[f]], p1 = pointRep[indices[f + 1]], p2 = pointRep[indices[f + 2]];
            put(p0, p1, f);
            put(p1, p2, f + 1);
            put(p2, p0, f + 2);
        }
    }

    std::vector<uint32_t> forward, backward;
    std::vector<std::array<uint32_t, 3>> shapes;
    // Pairs the half-edges of one undirected edge, g[0..n) in face order.
    auto pairGroup = [&](const HalfEdge* g, size_t n) {
        if (n == 2) {
            uint32_t h0 = g[0].code & ~kReversed, h1 = g[1].code & ~kReversed;
            if (h0 / 3 != h1 / 3) {
                adjacency[h0] = h1 / 3;
                adjacency[h1] = h0 / 3;
            }
            return;
        }
        forward.clear();
        backward.clear();
        for (const HalfEdge* h = g; h < g + n; ++h) {
            uint32_t he = h->code & ~kReversed;
            // Both half-edges of one (degenerate) face sit side by side: they
            // stay open.
            if (h + 1 < g + n && (h[1].code & ~kReversed) / 3 == he / 3) {
                ++h;
                continue;
            }
            (h->code & kReversed ? backward : forward).push_back(he);
        }
        if (stats && forward.size() + backward.size() > 2) {
            // Faces that cover the same three points (the two sides of a
            // two-sided sheet) count once: such an edge is still a surface.
            shapes.clear();
            for (const std::vector<uint32_t>* list : {&forward, &backward})
                for (uint32_t he : *list) {
                    const Index* c = indices + size_t(he / 3) * 3;
                    uint32_t p[3] = {pointRep[c[0]], pointRep[c[1]], pointRep[c[2]]};
                    std::sort(p, p + 3);
                    shapes.push_back({p[0], p[1], p[2]});
                }
            std::sort(shapes.begin(), shapes.end());
            if (std::unique(shapes.begin(), shapes.end()) - shapes.begin() > 2)
                stats->nonManifoldEdges.push_back({g->code & ~kReversed, uint32_t(forward.size() + backward.size())});
        }
        size_t pairs = std::min(forward.size(), backward.size());
        for (size_t i = 0; i < pairs; ++i) {
            adjacency[forward[i]] = backward[i] / 3;
            adjacency[backward[i]] = forward[i] / 3;
        }
        std::vector<uint32_t>& rest = forward.size() > pairs ? forward : backward;
        for (size_t i = pairs; i + 1 < rest.size(); i += 2) {
            adjacency[rest[i]] = rest[i + 1] / 3;
            adjacency[rest[i + 1]] = rest[i] / 3;
        }
    };

    constexpr size_t kSmallBucket = 16;
    for (size_t k = 0; k < buckets; ++k) {
        HalfEdge* first = edges.get() + start[k];
        HalfEdge* last = edges.get() + start[k + 1];
        const size_t n = size_t(last - first);
        if (n < 2) continue;
        if (n == 2) {  // the usual: one edge's two half-edges
            if (first[0].hi == first[1].hi) pairGroup(first, 2);
            continue;
        }
        if (n <= kSmallBucket) {
            // Each half-edge not yet taken looks for the later ones with the
            // same other end; the bucket is in face order, so a group found so
            // is too.
            uint32_t taken = 0;
            for (size_t i = 0; i + 1 < n; ++i) {
                if (taken >> i & 1) continue;
                uint32_t same = 0;
                for (size_t j = i + 1; j < n; ++j) same |= uint32_t(first[j].hi == first[i].hi) << j;
                if (!same) continue;
                taken |= same;
                if (!(same & (same - 1))) {
                    const HalfEdge pair[2] = {first[i], first[__builtin_ctz(same)]};
                    pairGroup(pair, 2);
                    continue;
                }
                HalfEdge group[kSmallBucket];
                size_t members = 0;
                group[members++] = first[i];
                for (uint32_t m = same; m; m &= m - 1) group[members++] = first[__builtin_ctz(m)];
                pairGroup(group, members);
            }
            continue;
        }
        // Group by the other end; the bucket is in face order already, so a
        // stable sort on the other end alone keeps face order inside a group.
        std::stable_sort(first, last, [](const HalfEdge& x, const HalfEdge& y) { return x.hi < y.hi; });
        for (HalfEdge* g = first; g < last;) {
            HalfEdge* gEnd = g + 1;
            while (gEnd < last && gEnd->hi == g->hi) ++gEnd;
            if (gEnd - g >= 2) pairGroup(g, size_t(gEnd - g));
            g = gEnd;
        }
    }
    if (stats)
        std::sort(stats->nonManifoldEdges.begin(), stats->nonManifoldEdges.end(),
                  [](const AdjacencyStats::Edge& a, const AdjacencyStats::Edge& b) { return a.halfEdge < b.halfEdge; });
}

// Face*3+edge must fit in 31 bits, and every index name a vertex.
template <typename Index>
bool pairable(const Index* indices, uint32_t faceCount, uint32_t vertexCount) {
    return size_t(faceCount) * 3 < kReversed && indicesInRange(indices, faceCount, vertexCount);
}

template <typename Index>
bool pairEdges(const Index* indices, uint32_t faceCount, const uint32_t* pointRep, uint32_t vertexCount,
               uint32_t* adjacency, AdjacencyStats* stats) {
    if (!pairable(indices, faceCount, vertexCount)) return false;
    if (vertexCount && largestIndex(pointRep, vertexCount) >= vertexCount) return false;
    pairChecked(indices, faceCount, pointRep, vertexCount, adjacency, stats);
    return true;
}

// Welds, then pairs; the faces must be pairable().
template <typename Index>
void generateChecked(const Index* indices, uint32_t faceCount, const float* positions, size_t stride,
                     uint32_t vertexCount, float epsilon, uint32_t* adjacency, AdjacencyStats* stats) {
    // Every entry is written by weldPositions (and is below vertexCount).
    std::unique_ptr<uint32_t[]> reps(new uint32_t[vertexCount ? vertexCount : 1]);
    weldPositions(positions, stride, vertexCount, epsilon, reps.get());
    pairChecked(indices, faceCount, reps.get(), vertexCount, adjacency, stats);
}

template <typename Index>
bool generate(const Index* indices, uint32_t faceCount, const float* positions, size_t stride, uint32_t vertexCount,
              float epsilon, uint32_t* adjacency, AdjacencyStats* stats) {
    if (!pairable(indices, faceCount, vertexCount)) return false;
    generateChecked(indices, faceCount, positions, stride, vertexCount, epsilon, adjacency, stats);
    return true;
}

}  // namespace

bool adjacencyFromPointReps(const uint16_t* indices, uint32_t faceCount, const uint32_t* pointRep,
                            uint32_t vertexCount, uint32_t* adjacency, AdjacencyStats* stats) {
    return pairEdges(indices, faceCount, pointRep, vertexCount, adjacency, stats);
}
bool adjacencyFromPointReps(const uint32_t* indices, uint32_t faceCount, const uint32_t* pointRep,
                            uint32_t vertexCount, uint32_t* adjacency, AdjacencyStats* stats) {
    return pairEdges(indices, faceCount, pointRep, vertexCount, adjacency, stats);
}

bool generateAdjacency(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                       uint32_t vertexCount, float epsilon, uint32_t* adjacency, AdjacencyStats* stats) {
    return generate(indices, faceCount, positions, stride, vertexCount, epsilon, adjacency, stats);
}
bool generateAdjacency(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                       uint32_t vertexCount, float epsilon, uint32_t* adjacency, AdjacencyStats* stats) {
    return generate(indices, faceCount, positions, stride, vertexCount, epsilon, adjacency, stats);
}

// SSE2 compares signed lanes only: flipping the top bit makes them order as
// unsigned ones.
uint32_t largestIndex(const uint16_t* indices, size_t count) {
    size_t i = 0;
    uint32_t largest = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i m = flip;  // 0 after flipping
    for (; i + 8 <= count; i += 8)
        m = _mm_max_epi16(m, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(m, flip));
    for (uint16_t l : lanes) largest = std::max<uint32_t>(largest, l);
#endif
    for (; i < count; ++i) largest = std::max<uint32_t>(largest, indices[i]);
    return largest;
}

uint32_t largestIndex(const uint32_t* indices, size_t count) {
    size_t i = 0;
    uint32_t largest = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u));
    __m128i m = flip;
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), flip);
        __m128i greater = _mm_cmpgt_epi32(x, m);
        m = _mm_or_si128(_mm_and_si128(greater, x), _mm_andnot_si128(greater, m));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(m, flip));
    for (uint32_t l : lanes) largest = std::max(largest, l);
#endif
    for (; i < count; ++i) largest = std::max(largest, indices[i]);
    return largest;
}

int float3Offset(const MeshBuffer& mesh, uint8_t usage, uint8_t usageIndex) {
    int e = declFind(mesh.declaration(), usage, usageIndex);
    if (e < 0 || mesh.declaration()[e].type != DeclFloat3) return -1;
    return mesh.declaration()[e].offset;
}

bool generateAdjacency(const MeshBuffer& mesh, float epsilon, std::vector<uint32_t>& adjacency,
                       AdjacencyStats* stats) {
    int pos = float3Offset(mesh, UsagePosition, 0);
    if (pos < 0) return false;
    const float* positions = reinterpret_cast<const float*>(mesh.vertices() + pos);
    const uint32_t faceCount = mesh.faceCount(), vertexCount = mesh.vertexCount();
    const void* indices = mesh.indices();
    // Every way the pairing can fail is checked first, so that the result can go
    // straight into the caller's vector (its memory reused) and a failure still
    // leaves it alone.
    const bool ok = mesh.has32BitIndices() ? pairable(static_cast<const uint32_t*>(indices), faceCount, vertexCount)
                                           : pairable(static_cast<const uint16_t*>(indices), faceCount, vertexCount);
    if (!ok) return false;
    adjacency.resize(size_t(faceCount) * 3);
    if (mesh.has32BitIndices())
        generateChecked(static_cast<const uint32_t*>(indices), faceCount, positions, mesh.vertexSize(), vertexCount,
                        epsilon, adjacency.data(), stats);
    else
        generateChecked(static_cast<const uint16_t*>(indices), faceCount, positions, mesh.vertexSize(), vertexCount,
                        epsilon, adjacency.data(), stats);
    return true;
}

}  // namespace plat
