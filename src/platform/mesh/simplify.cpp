#include "simplify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <meshoptimizer.h>

#include "adjacency.h"

namespace plat {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Symmetric 4x4 quadric, upper triangle: xx xy xz xw yy yz yw zz zw ww.
struct Quadric {
    double m[10] = {};
    void addPlane(double a, double b, double c, double d, double w) {
        const double p[4] = {a, b, c, d};
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j) m[k++] += w * p[i] * p[j];
    }
    void add(const Quadric& o) {
        for (int i = 0; i < 10; ++i) m[i] += o.m[i];
    }
    double eval(const float* p) const {
        const double x = p[0], y = p[1], z = p[2];
        return m[0] * x * x + 2 * m[1] * x * y + 2 * m[2] * x * z + 2 * m[3] * x + m[4] * y * y + 2 * m[5] * y * z +
               2 * m[6] * y + m[7] * z * z + 2 * m[8] * z + m[9];
    }
};

struct Cross {
    double x, y, z;
};
Cross normalOf(const float* a, const float* b, const float* c) {
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

// Min-heap of points by cost with a position per point, so a point's entry is
// moved rather than duplicated when its cost changes; it holds at most one entry
// per point and stays small enough for the cache.
class PointHeap {
public:
    explicit PointHeap(uint32_t points) : at_(points, kNone), cost_(points, 0) {}
    bool empty() const { return heap_.empty(); }
    uint32_t top() const { return heap_[0]; }
    double cost(uint32_t p) const { return cost_[p]; }
    void set(uint32_t p, double cost) {
        cost_[p] = cost;
        if (at_[p] == kNone) {
            at_[p] = uint32_t(heap_.size());
            heap_.push_back(p);
        }
        up(at_[p]);
        down(at_[p]);
    }
    void remove(uint32_t p) {
        const uint32_t i = at_[p];
        if (i == kNone) return;
        at_[p] = kNone;
        const uint32_t last = heap_.back();
        heap_.pop_back();
        if (last == p) return;
        heap_[i] = last;
        at_[last] = i;
        up(i);
        down(at_[last]);
    }

private:
    bool less(uint32_t a, uint32_t b) const { return cost_[a] != cost_[b] ? cost_[a] < cost_[b] : a < b; }
    void place(uint32_t i, uint32_t p) {
        heap_[i] = p;
        at_[p] = i;
    }
    void up(uint32_t i) {
        const uint32_t p = heap_[i];
        while (i > 0 && less(p, heap_[(i - 1) / 2])) {
            place(i, heap_[(i - 1) / 2]);
            i = (i - 1) / 2;
        }
        place(i, p);
    }
    void down(uint32_t i) {
        const uint32_t p = heap_[i], n = uint32_t(heap_.size());
        for (;;) {
            uint32_t c = 2 * i + 1;
            if (c >= n) break;
            if (c + 1 < n && less(heap_[c + 1], heap_[c])) ++c;
            if (!less(heap_[c], p)) break;
            place(i, heap_[c]);
            i = c;
        }
        place(i, p);
    }
    std::vector<uint32_t> heap_, at_;
    std::vector<double> cost_;
};

class Collapser {
public:
    Collapser(const uint32_t* indices, const uint32_t* attributes, uint32_t faceCount, const float* positions,
              size_t stride, uint32_t vertexCount, const uint32_t* vertexClass)
        : faceCount_(faceCount), vertexCount_(vertexCount), idx_(indices, indices + size_t(faceCount) * 3),
          class_(vertexClass) {
        weld(positions, stride);
        heap_ = PointHeap(pointCount_);
        classify(attributes);
        accumulateQuadrics();
    }

    uint32_t run(uint32_t target) {
        for (uint32_t p = 0; p < pointCount_; ++p) push(p);
        std::vector<std::pair<double, uint32_t>> targets;
        while (used_ > target && !heap_.empty()) {
            const uint32_t u = heap_.top();
            neighbourCosts(u, targets);
            std::sort(targets.begin(), targets.end());
            // Costs are refreshed lazily: a collapse raises the costs of moving
            // onto its target, and the points that only see that rise keep their
            // old, lower entry. Such an entry goes back with its true cost.
            if (targets.empty() || !(targets[0].first < HUGE_VAL)) {
                heap_.remove(u);
                continue;
            }
            if (targets[0].first > heap_.cost(u)) {
                heap_.set(u, targets[0].first);
                continue;
            }
            heap_.remove(u);
            for (const auto& t : targets) {
                uint32_t wedge;
                if (!(t.first < HUGE_VAL) || !collapsible(u, t.second, wedge)) continue;
                collapse(u, t.second, wedge);
                break;
            }
            // A point that found no valid collapse waits until its neighbourhood
            // changes (a neighbour's collapse pushes it again).
        }
        return used_;
    }

    uint32_t output(uint32_t* outIndices, uint32_t* keptFaces) const {
        uint32_t n = 0;
        for (uint32_t f = 0; f < faceCount_; ++f) {
            if (deadFace_[f]) continue;
            keptFaces[n] = f;
            std::memcpy(outIndices + size_t(n) * 3, &idx_[size_t(f) * 3], 3 * sizeof(uint32_t));
            ++n;
        }
        return n;
    }
    uint32_t used() const { return used_; }

private:
    uint32_t pointOf(size_t corner) const { return pid_[idx_[corner]]; }
    uint32_t classOf(uint32_t vertex) const { return class_ ? class_[vertex] : vertex; }
    const float* pos(uint32_t p) const { return &ppos_[size_t(p) * 3]; }

    void weld(const float* positions, size_t stride) {
        std::vector<uint32_t> rep(vertexCount_);
        weldPositions(positions, stride, vertexCount_, kAdjacencyEpsilon, rep.data());
        pid_.resize(vertexCount_);
        for (uint32_t v = 0; v < vertexCount_; ++v) {
            if (rep[v] == v) {
                pid_[v] = pointCount_++;
                const float* p = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(positions) + v * stride);
                ppos_.insert(ppos_.end(), p, p + 3);
            } else {
                pid_[v] = pid_[rep[v]];
            }
        }
    }

    // Locks every position that must not move, builds the corner lists.
    void classify(const uint32_t* attributes) {
        const size_t corners = size_t(faceCount_) * 3;
        free_.assign(pointCount_, 1);
        head_.assign(pointCount_, kNone);
        next_.assign(corners, kNone);
        deadFace_.assign(faceCount_, 0);
        refs_.assign(vertexCount_, 0);
        markU_.assign(pointCount_, 0);
        markV_.assign(pointCount_, 0);
        std::vector<uint32_t> wedge(pointCount_, kNone), material(pointCount_, 0);
        for (size_t c = corners; c-- > 0;) {  // backwards, so each list runs in corner order
            const uint32_t v = idx_[c], p = pid_[v], a = attributes ? attributes[c / 3] : 0, k = classOf(v);
            next_[c] = head_[p];
            head_[p] = uint32_t(c);
            if (refs_[v]++ == 0) ++used_;
            if (wedge[p] == kNone) {
                wedge[p] = k;
                material[p] = a;
            } else if (wedge[p] != k || material[p] != a) {
                free_[p] = 0;  // seam, crease or material boundary
            }
        }
        for (uint32_t p = 0; p < pointCount_; ++p) {
            const float* x = pos(p);
            if (wedge[p] == kNone || !std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2]))
                free_[p] = 0;
        }

        for (uint32_t f = 0; f < faceCount_; ++f) {
            const uint32_t p[3] = {pointOf(f * 3), pointOf(f * 3 + 1), pointOf(f * 3 + 2)};
            if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) free_[p[0]] = free_[p[1]] = free_[p[2]] = 0;
        }

        // One closed fan of at least three faces, consistently wound: each face
        // around p, seen as (point before p, point after p), must be followed by
        // exactly one face whose point before p is this one's point after, and
        // the walk must come back through every face. Then every edge at p has
        // exactly two faces, of opposite directions and different third points
        // (a fan of two would be a face and its back), so the check is local.
        std::vector<std::pair<uint32_t, uint32_t>> fan;
        for (uint32_t p = 0; p < pointCount_; ++p) {
            if (!free_[p]) continue;
            fan.clear();
            for (uint32_t c = head_[p]; c != kNone; c = next_[c]) {
                const uint32_t base = c - c % 3;
                fan.push_back({pointOf(base + (c % 3 + 2) % 3), pointOf(base + (c % 3 + 1) % 3)});
            }
            std::sort(fan.begin(), fan.end());
            bool ok = fan.size() >= 3;
            for (size_t i = 1; i < fan.size() && ok; ++i) ok = fan[i].first != fan[i - 1].first;
            size_t steps = 1;
            uint32_t at = ok ? fan[0].second : kNone;
            for (; ok && at != fan[0].first && steps <= fan.size(); ++steps) {
                auto it = std::lower_bound(fan.begin(), fan.end(), std::make_pair(at, 0u));
                if (it == fan.end() || it->first != at) break;  // an open edge
                at = it->second;
            }
            if (!ok || at != fan[0].first || steps != fan.size()) free_[p] = 0;
        }
        selfCost_.assign(pointCount_, 0);
    }

    void accumulateQuadrics() {
        q_.assign(pointCount_, Quadric{});
        for (uint32_t f = 0; f < faceCount_; ++f) {
            const uint32_t p[3] = {pointOf(f * 3), pointOf(f * 3 + 1), pointOf(f * 3 + 2)};
            const Cross n = normalOf(pos(p[0]), pos(p[1]), pos(p[2]));
            const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (!(len > 0) || !std::isfinite(len)) continue;
            const double a = n.x / len, b = n.y / len, c = n.z / len;
            const double d = -(a * pos(p[0])[0] + b * pos(p[0])[1] + c * pos(p[0])[2]);
            for (uint32_t k : p) q_[k].addPlane(a, b, c, d, len * 0.5);
        }
        for (uint32_t p = 0; p < pointCount_; ++p) selfCost_[p] = q_[p].eval(pos(p));
    }

    // Distinct neighbours of u with the cost of moving u onto each.
    void neighbourCosts(uint32_t u, std::vector<std::pair<double, uint32_t>>& out) {
        out.clear();
        ++stamp_;
        for (uint32_t c = head_[u]; c != kNone; c = next_[c]) {
            if (deadFace_[c / 3]) continue;
            const uint32_t base = c - c % 3;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t x = pointOf(base + k);
                if (x == u || markU_[x] == stamp_) continue;
                markU_[x] = stamp_;
                // (Q_u + Q_x)(p_x), with Q_x(p_x) kept per point: points never move.
                out.push_back({q_[u].eval(pos(x)) + selfCost_[x], x});
            }
        }
    }

    void push(uint32_t p) {
        if (!free_[p]) return;
        std::vector<std::pair<double, uint32_t>>& costs = scratchCosts_;
        neighbourCosts(p, costs);
        double best = HUGE_VAL;
        for (const auto& c : costs)
            if (c.first < best) best = c.first;
        if (best < HUGE_VAL) heap_.set(p, best);
        else heap_.remove(p);
    }

    // Whether u may move onto v; wedge gets the vertex the moved corners take.
    bool collapsible(uint32_t u, uint32_t v, uint32_t& wedge) {
        ++stamp_;
        for (uint32_t c = head_[v]; c != kNone; c = next_[c]) {
            if (deadFace_[c / 3]) continue;
            const uint32_t base = c - c % 3;
            for (uint32_t k = 0; k < 3; ++k) markV_[pointOf(base + k)] = stamp_;
        }
        uint32_t edgeFaces = 0, common = 0, liveAtU = 0;
        wedge = kNone;
        for (uint32_t c = head_[u]; c != kNone; c = next_[c]) {
            const uint32_t f = c / 3, base = c - c % 3;
            if (deadFace_[f]) continue;
            ++liveAtU;
            const uint32_t x = pointOf(base + (c % 3 + 1) % 3), y = pointOf(base + (c % 3 + 2) % 3);
            if (x == v || y == v) {
                const uint32_t w = idx_[x == v ? base + (c % 3 + 1) % 3 : base + (c % 3 + 2) % 3];
                if (wedge != kNone && classOf(wedge) != classOf(w)) return false;  // the edge is a seam at v
                wedge = w;
                ++edgeFaces;
            } else {
                // The face moves from u to v: it must keep facing the same way ...
                const Cross before = normalOf(pos(u), pos(x), pos(y));
                const Cross after = normalOf(pos(v), pos(x), pos(y));
                if (!(before.x * after.x + before.y * after.y + before.z * after.z > 0)) return false;
                // ... and must not repeat a face v already has.
                if (markV_[x] == stamp_ && markV_[y] == stamp_ && hasFace(v, x, y)) return false;
            }
            for (uint32_t x2 : {x, y})
                if (x2 != v && markU_[x2] != stamp_) {
                    markU_[x2] = stamp_;
                    if (markV_[x2] == stamp_) ++common;
                }
        }
        if (edgeFaces != 2 || common != 2 || wedge == kNone) return false;
        return liveFaces_() > edgeFaces;
    }

    uint32_t liveFaces_() const { return faceCount_ - deadCount_; }

    bool hasFace(uint32_t v, uint32_t x, uint32_t y) const {
        for (uint32_t c = head_[v]; c != kNone; c = next_[c]) {
            if (deadFace_[c / 3]) continue;
            const uint32_t base = c - c % 3;
            const uint32_t a = pointOf(base + (c % 3 + 1) % 3), b = pointOf(base + (c % 3 + 2) % 3);
            if ((a == x && b == y) || (a == y && b == x)) return true;
        }
        return false;
    }

    void release(uint32_t vertex) {
        if (--refs_[vertex] == 0) --used_;
    }

    void collapse(uint32_t u, uint32_t v, uint32_t wedge) {
        std::vector<uint32_t>& moved = scratchCorners_;
        std::vector<uint32_t>& around = scratchPoints_;
        moved.clear();
        around.clear();
        ++stamp_;
        for (uint32_t c = head_[u]; c != kNone; c = next_[c]) {
            const uint32_t f = c / 3, base = c - c % 3;
            if (deadFace_[f]) continue;
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t x = pointOf(base + k);
                if (x != u && x != v && markV_[x] != stamp_) {
                    markV_[x] = stamp_;
                    around.push_back(x);
                }
            }
            if (pointOf(base + (c % 3 + 1) % 3) == v || pointOf(base + (c % 3 + 2) % 3) == v) {
                deadFace_[f] = 1;
                ++deadCount_;
                for (uint32_t k = 0; k < 3; ++k) release(idx_[base + k]);
            } else {
                if (refs_[wedge]++ == 0) ++used_;  // the edge faces may have let it go a moment ago
                release(idx_[c]);
                idx_[c] = wedge;
                moved.push_back(c);
            }
        }
        // v's list: its live corners, then the moved ones.
        uint32_t* link = &head_[v];
        for (uint32_t c = head_[v]; c != kNone; c = next_[c])
            if (!deadFace_[c / 3]) {
                *link = c;
                link = &next_[c];
            }
        for (uint32_t c : moved) {
            *link = c;
            link = &next_[c];
        }
        *link = kNone;
        head_[u] = kNone;
        free_[u] = 0;
        q_[v].add(q_[u]);
        selfCost_[v] = q_[v].eval(pos(v));

        // Costs that may have fallen: v's, and those of u's former neighbours,
        // which now see v. Every other change only raises a cost (see run()).
        push(v);
        for (uint32_t x : around) push(x);
    }

    const uint32_t faceCount_, vertexCount_;
    std::vector<uint32_t> idx_;   // corners, rewritten by collapses
    const uint32_t* class_;       // equal for vertices with equal bytes; null: each its own
    std::vector<uint32_t> pid_;   // vertex -> welded point
    std::vector<float> ppos_;     // point positions (its first vertex's)
    uint32_t pointCount_ = 0;
    std::vector<uint8_t> free_;   // may still move
    std::vector<uint32_t> head_, next_;  // corners of each point (dead faces skipped lazily)
    std::vector<uint8_t> deadFace_;
    uint32_t deadCount_ = 0;
    std::vector<uint32_t> refs_;  // corners using each vertex
    uint32_t used_ = 0;           // vertices with refs > 0
    std::vector<Quadric> q_;
    std::vector<double> selfCost_;  // q_[p] at p's own position
    std::vector<uint32_t> markU_, markV_;
    uint32_t stamp_ = 0;
    PointHeap heap_{0};
    std::vector<std::pair<double, uint32_t>> scratchCosts_;
    std::vector<uint32_t> scratchCorners_, scratchPoints_;
};

SimplifyResult fail(const char* why) {
    SimplifyResult r;
    r.error = why;
    return r;
}

}  // namespace

uint32_t simplifyFaces(const uint32_t* indices, const uint32_t* attributes, uint32_t faceCount,
                       const float* positions, size_t stride, uint32_t vertexCount, const uint32_t* vertexClass,
                       uint32_t targetVertexCount, uint32_t* outIndices, uint32_t* keptFaces,
                       uint32_t* usedVertices) {
    Collapser c(indices, attributes, faceCount, positions, stride, vertexCount, vertexClass);
    c.run(targetVertexCount);
    if (usedVertices) *usedVertices = c.used();
    return c.output(outIndices, keptFaces);
}

SimplifyResult simplifyMesh(const MeshBuffer& mesh, uint32_t targetVertexCount) {
    const int posOffset = float3Offset(mesh, UsagePosition, 0);
    if (posOffset < 0) return fail("the mesh has no FLOAT3 positions");
    const uint32_t faceCount = mesh.faceCount(), vertexCount = mesh.vertexCount();
    const size_t corners = size_t(faceCount) * 3, vsize = mesh.vertexSize();
    std::vector<uint32_t> idx, out, kept;
    try {
        idx.resize(corners);
        out.resize(corners);
        kept.resize(faceCount);
        for (size_t i = 0; i < corners; ++i) idx[i] = mesh.index(uint32_t(i / 3), uint32_t(i % 3));
        if (largestIndex(idx.data(), corners) >= vertexCount) return fail("a face uses a vertex that does not exist");

        // Vertices equal in every byte are one vertex to the rules (files that
        // repeat a vertex per face have no seam there).
        std::vector<uint32_t> vertexClass(vertexCount);
        meshopt_generateVertexRemap(vertexClass.data(), nullptr, vertexCount, mesh.vertices(), vertexCount, vsize);
        uint32_t used = 0;
        const uint32_t keptCount =
            simplifyFaces(idx.data(), mesh.attributes(), faceCount,
                          reinterpret_cast<const float*>(mesh.vertices() + posOffset), vsize, vertexCount,
                          vertexClass.data(), targetVertexCount, out.data(), kept.data(), &used);

        // Kept vertices in input order.
        std::vector<uint32_t> remap(vertexCount, kNone);
        for (size_t i = 0; i < size_t(keptCount) * 3; ++i) remap[out[i]] = 0;
        uint32_t n = 0;
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (remap[v] == 0) remap[v] = n++;

        SimplifyResult r;
        r.mesh = MeshBuffer::create(keptCount, n, mesh.options(), mesh.declaration());
        if (!r.mesh) return fail("cannot create the simplified mesh");
        uint8_t* vb = r.mesh->lockVertices();
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (remap[v] != kNone) std::memcpy(vb + size_t(remap[v]) * vsize, mesh.vertices() + size_t(v) * vsize, vsize);
        r.mesh->unlockVertices();
        void* ib = r.mesh->lockIndices();
        for (size_t i = 0; i < size_t(keptCount) * 3; ++i) {
            if (r.mesh->has32BitIndices())
                static_cast<uint32_t*>(ib)[i] = remap[out[i]];
            else
                static_cast<uint16_t*>(ib)[i] = uint16_t(remap[out[i]]);
        }
        r.mesh->unlockIndices();
        uint32_t* attr = r.mesh->lockAttributes();
        for (uint32_t f = 0; f < keptCount; ++f) attr[f] = mesh.attributes()[kept[f]];
        r.mesh->unlockAttributes();
        r.reachedTarget = n <= targetVertexCount;
        r.ok = true;
        return r;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to simplify the mesh");
    }
}

}  // namespace plat
