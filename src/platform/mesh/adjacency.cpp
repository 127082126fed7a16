#include "adjacency.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

inline AxisCells axisCells(float p, double eps, double cell) {
    double q = double(p) / cell;
    if (!(std::fabs(q) < kCellLimit)) {
        uint32_t bits;
        std::memcpy(&bits, &p, 4);
        int64_t c = kHugeCellBase + int64_t(bits);
        return {c, c, c};
    }
    int64_t own = floorToInt(q);
    int64_t lo = floorToInt((double(p) - eps) / cell);
    int64_t hi = floorToInt((double(p) + eps) / cell);
    // Rounding near the limit can push lo/hi one cell out; clamp to the own cell's
    // neighbours, which is all a cell wider than two epsilons can need.
    lo = std::max(lo, own - 1);
    hi = std::min(hi, own + 1);
    return {lo, hi, own};
}

inline uint64_t mixCell(int64_t x, int64_t y, int64_t z) {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h >> 32);
    return h ^ (h >> 31);
}

// Open-addressing map from a grid cell to the first representative in it; the
// representatives of one cell are chained through `next` in index order. Slots
// hold 32 bits of the hash and the chain's head (8 bytes, so the table stays in
// cache); the cell itself is kept once per chain and compared only when those
// 32 bits agree.
class CellMap {
public:
    explicit CellMap(uint32_t expected) {
        size_t cap = 16;
        while (cap < size_t(expected) * 2) cap <<= 1;
        slots_.assign(cap, Slot{0, kEmpty});
        mask_ = cap - 1;
        cells_.reserve(expected);
    }
    struct Cell {
        int64_t x, y, z;
        uint32_t head, tail;
    };
    // Starts loading the slot where the cell's search begins.
    void prefetch(int64_t x, int64_t y, int64_t z) const {
        __builtin_prefetch(&slots_[mixCell(x, y, z) & mask_]);
    }
    // Head of the cell's chain, or kEmpty.
    uint32_t find(int64_t x, int64_t y, int64_t z) const {
        uint64_t h = mixCell(x, y, z);
        uint32_t tag = uint32_t(h >> 32);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.cell == kEmpty) return kEmpty;
            if (s.tag == tag) {
                const Cell& c = cells_[s.cell];
                if (c.x == x && c.y == y && c.z == z) return c.head;
            }
        }
    }
    // Appends rep to the cell's chain.
    void insert(int64_t x, int64_t y, int64_t z, uint32_t rep, std::vector<uint32_t>& next) {
        uint64_t h = mixCell(x, y, z);
        uint32_t tag = uint32_t(h >> 32);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.cell == kEmpty) {
                s = Slot{tag, uint32_t(cells_.size())};
                cells_.push_back(Cell{x, y, z, rep, rep});
                return;
            }
            if (s.tag == tag) {
                Cell& c = cells_[s.cell];
                if (c.x == x && c.y == y && c.z == z) {
                    next[c.tail] = rep;
                    c.tail = rep;
                    return;
                }
            }
        }
    }
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

private:
    struct Slot {
        uint32_t tag;
        uint32_t cell;  // index into cells_, kEmpty for a free slot
    };
    std::vector<Slot> slots_;
    std::vector<Cell> cells_;
    size_t mask_ = 0;
};

}  // namespace

void weldPositions(const float* positions, size_t stride, uint32_t vertexCount, float epsilon, uint32_t* pointRep) {
    const double eps = epsilon > 0 ? double(epsilon) : 0.0;  // NaN fails the test too
    // 8 epsilons per cell: an epsilon box straddles a border on a quarter of the
    // axes, so most vertices look at one or two cells; and points that are
    // pairwise apart cannot crowd a cell beyond 9^3, which bounds the chains a
    // hostile file could build (64 000 points packed 1.1 epsilon apart weld in
    // well under a second).
    const double cell = std::max(8.0 * eps, 0x1p-100);
    CellMap map(vertexCount);
    std::vector<uint32_t> next(vertexCount, CellMap::kEmpty);

    // The table does not fit in cache: look a few vertices ahead so their slots
    // are on the way when they are needed.
    constexpr uint32_t kAhead = 12;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        if (v + kAhead < vertexCount) {
            Float3 a = positionAt(positions, stride, v + kAhead);
            map.prefetch(axisCells(a[0], eps, cell).own, axisCells(a[1], eps, cell).own,
                         axisCells(a[2], eps, cell).own);
        }
        Float3 p = positionAt(positions, stride, v);
        AxisCells ax = axisCells(p[0], eps, cell), ay = axisCells(p[1], eps, cell), az = axisCells(p[2], eps, cell);
        uint32_t best = CellMap::kEmpty;
        for (int64_t cx = ax.lo; cx <= ax.hi; ++cx)
            for (int64_t cy = ay.lo; cy <= ay.hi; ++cy)
                for (int64_t cz = az.lo; cz <= az.hi; ++cz) {
                    // Chains are in index order: the first match is the cell's smallest.
                    for (uint32_t r = map.find(cx, cy, cz); r != CellMap::kEmpty && r < best; r = next[r]) {
                        Float3 q = positionAt(positions, stride, r);
                        if (near(p[0], q[0], eps) && near(p[1], q[1], eps) && near(p[2], q[2], eps)) {
                            best = r;
                            break;
                        }
                    }
                }
        if (best != CellMap::kEmpty) {
            pointRep[v] = best;
        } else {
            pointRep[v] = v;
            map.insert(ax.own, ay.own, az.own, v, next);
        }
    }
}

namespace {

template <typename Index>
bool indicesInRange(const Index* indices, uint32_t faceCount, uint32_t vertexCount) {
    for (size_t i = 0, n = size_t(faceCount) * 3; i < n; ++i)
        if (indices[i] >= vertexCount) return false;
    return true;
}

// A half-edge in its bucket: the larger point id, and face*3+edge with the
// direction (smaller id first or not) in the top bit.
struct HalfEdge {
    uint32_t hi;
    uint32_t code;
};
constexpr uint32_t kReversed = 0x80000000u;

template <typename Index>
bool pairEdges(const Index* indices, uint32_t faceCount, const uint32_t* pointRep, uint32_t vertexCount,
               uint32_t* adjacency, AdjacencyStats* stats) {
    if (size_t(faceCount) * 3 >= kReversed) return false;  // face*3+edge must fit in 31 bits
    if (!indicesInRange(indices, faceCount, vertexCount)) return false;
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (pointRep[v] >= vertexCount) return false;

    const size_t corners = size_t(faceCount) * 3;
    std::fill(adjacency, adjacency + corners, kNoNeighbour);
    if (stats) stats->nonManifoldEdges.clear();

    // Point of every corner, looked up once.
    std::vector<uint32_t> point(corners);
    for (size_t i = 0; i < corners; ++i) point[i] = pointRep[indices[i]];

    // Counting sort of the half-edges by their smaller point id; stable, so each
    // bucket is in face order.
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    for (size_t f = 0; f < corners; f += 3) {
        uint32_t p0 = point[f], p1 = point[f + 1], p2 = point[f + 2];
        start[std::min(p0, p1) + 1] += p0 != p1;
        start[std::min(p1, p2) + 1] += p1 != p2;
        start[std::min(p2, p0) + 1] += p2 != p0;
    }
    for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<HalfEdge> edges(start[vertexCount]);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        auto put = [&](uint32_t a, uint32_t b, size_t he) {
            if (a == b) return;
            edges[fill[std::min(a, b)]++] = HalfEdge{std::max(a, b), uint32_t(he) | (a > b ? kReversed : 0)};
        };
        for (size_t f = 0; f < corners; f += 3) {
            uint32_t p0 = point[f], p1 = point[f + 1], p2 = point[f + 2];
            put(p0, p1, f);
            put(p1, p2, f + 1);
            put(p2, p0, f + 2);
        }
    }

    std::vector<uint32_t> forward, backward;
    std::vector<std::array<uint32_t, 3>> shapes;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        HalfEdge* first = edges.data() + start[v];
        HalfEdge* last = edges.data() + start[v + 1];
        size_t n = size_t(last - first);
        if (n < 2) continue;
        // Group by the other end, keeping face order inside a group.
        auto less = [](const HalfEdge& x, const HalfEdge& y) {
            return x.hi != y.hi ? x.hi < y.hi : (x.code & ~kReversed) < (y.code & ~kReversed);
        };
        if (n <= 16) {
            for (HalfEdge* i = first + 1; i < last; ++i)
                for (HalfEdge* j = i; j > first && less(*j, j[-1]); --j) std::swap(*j, j[-1]);
        } else {
            std::sort(first, last, less);
        }

        for (HalfEdge* g = first; g < last;) {
            HalfEdge* gEnd = g + 1;
            while (gEnd < last && gEnd->hi == g->hi) ++gEnd;
            size_t count = size_t(gEnd - g);
            if (count == 2) {
                uint32_t h0 = g[0].code & ~kReversed, h1 = g[1].code & ~kReversed;
                if (h0 / 3 != h1 / 3) {
                    adjacency[h0] = h1 / 3;
                    adjacency[h1] = h0 / 3;
                }
            } else if (count > 2) {
                forward.clear();
                backward.clear();
                for (HalfEdge* h = g; h < gEnd; ++h) {
                    uint32_t he = h->code & ~kReversed;
                    // Both half-edges of one (degenerate) face sit side by side:
                    // they stay open.
                    if (h + 1 < gEnd && (h[1].code & ~kReversed) / 3 == he / 3) {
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
                        stats->nonManifoldEdges.push_back(
                            {g->code & ~kReversed, uint32_t(forward.size() + backward.size())});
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
            }
            g = gEnd;
        }
    }
    if (stats)
        std::sort(stats->nonManifoldEdges.begin(), stats->nonManifoldEdges.end(),
                  [](const AdjacencyStats::Edge& a, const AdjacencyStats::Edge& b) { return a.halfEdge < b.halfEdge; });
    return true;
}

template <typename Index>
bool generate(const Index* indices, uint32_t faceCount, const float* positions, size_t stride, uint32_t vertexCount,
              float epsilon, uint32_t* adjacency, AdjacencyStats* stats) {
    if (!indicesInRange(indices, faceCount, vertexCount)) return false;
    std::vector<uint32_t> reps(vertexCount);
    weldPositions(positions, stride, vertexCount, epsilon, reps.data());
    return pairEdges(indices, faceCount, reps.data(), vertexCount, adjacency, stats);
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

int float3Offset(const MeshBuffer& mesh, uint8_t usage, uint8_t usageIndex) {
    int e = declFind(mesh.declaration(), usage, usageIndex);
    if (e < 0 || mesh.declaration()[e].type != DeclFloat3) return -1;
    return mesh.declaration()[e].offset;
}

bool generateAdjacency(const MeshBuffer& mesh, float epsilon, std::vector<uint32_t>& adjacency,
                       AdjacencyStats* stats) {
    int pos = float3Offset(mesh, UsagePosition, 0);
    if (pos < 0) return false;
    std::vector<uint32_t> out(size_t(mesh.faceCount()) * 3);
    const float* positions = reinterpret_cast<const float*>(mesh.vertices() + pos);
    bool ok = mesh.has32BitIndices()
                  ? generate(static_cast<const uint32_t*>(mesh.indices()), mesh.faceCount(), positions,
                             mesh.vertexSize(), mesh.vertexCount(), epsilon, out.data(), stats)
                  : generate(static_cast<const uint16_t*>(mesh.indices()), mesh.faceCount(), positions,
                             mesh.vertexSize(), mesh.vertexCount(), epsilon, out.data(), stats);
    if (ok) adjacency.swap(out);
    return ok;
}

}  // namespace plat
