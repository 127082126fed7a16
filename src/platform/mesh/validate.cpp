/*
 * Checks a triangle mesh and reports its faults by kind: indices out of range, faces using a
 * vertex twice, faces without area, non-finite positions, adjacency entries that disagree with the
 * mesh, non-manifold edges, bowtie vertices, and duplicate or back-to-back faces. Each
 * validateMesh overload passes 16-bit or 32-bit indices to validateWide. validateWide stops after
 * the range check if any index is bad. Otherwise it maps positions to representatives with
 * weldPositions, builds its own adjacency, and runs findCornerFans and findRepeatedFaces on it.
 * Report counts every issue but keeps text only for the first lines of each kind. With a
 * MeshAnalysis, the scratch arrays outlive the call through its storage.
 */
#include "validate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace plat {

// Counts issues past the per-kind line limit too, since add increments the count on every call.
uint32_t ValidationResult::total() const {
    uint32_t n = 0;
    for (uint32_t c : counts) n += c;
    return n;
}

namespace {

// What the "... and N more" line calls each kind.
const char* const kKindPlural[kMeshIssueKinds] = {
    "indices out of range", "faces using a vertex twice", "faces without area", "vertices with a bad position",
    "adjacency errors",     "non-manifold edges",         "bowtie vertices",    "duplicate faces",
    "back-to-back faces",
};

// add counts and formats; finish fills byKind and the combined report, so it runs once, after the
// last add.
class Report {
public:
    explicit Report(ValidationResult& r) : r_(r) {}
    void add(MeshIssue kind, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
        // The count rises for every issue so totals stay exact, but only issues numbered below the
        // limit before the increment get a line; vsnprintf cuts a line at 255 characters.
        if (r_.counts[kind]++ >= kReportLinesPerKind) return;
        char line[256];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        lines_[kind] += line;
        lines_[kind] += '\n';
    }
    void finish() {
        for (int k = 0; k < kMeshIssueKinds; ++k) {
            std::string& text = r_.byKind[k];
            // Kinds are appended in enum order, so the report lists each kind's issues together
            // whatever order they were found in.
            text = lines_[k];
            // A kind counted 3 past the limit adds "... and 3 more" followed by its plural name.
            if (r_.counts[k] > kReportLinesPerKind) {
                char line[128];
                std::snprintf(line, sizeof line, "... and %u more %s\n", r_.counts[k] - kReportLinesPerKind,
                              kKindPlural[k]);
                text += line;
            }
            r_.report += text;
        }
    }

private:
    ValidationResult& r_;
    std::string lines_[kMeshIssueKinds];
};

struct D3 {
    double x, y, z;
};
// Reads three floats at byte offset v * stride through memcpy, so positions need no float
// alignment, and widens them to double for the area test.
inline D3 loadD(const float* base, size_t stride, uint32_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(base) + size_t(v) * stride;
    float x, y, z;
    std::memcpy(&x, b, 4);
    std::memcpy(&y, b + 4, 4);
    std::memcpy(&z, b + 8, 4);
    return {x, y, z};
}
inline bool finite3(const D3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Shared body of every validateMesh overload. It returns with usable false, running no further
// checks, when the mesh is empty, has too many faces, or has any index out of range.
template <typename Index>
ValidationResult validateWide(const Index* indices, uint32_t faceCount, const float* positions, size_t stride,
                              uint32_t vertexCount, const uint32_t* adjacency, float epsilon, MeshAnalysis* keep) {
    ValidationResult result;
    Report report(result);
    if (vertexCount == 0 || faceCount == 0) {
        result.report = vertexCount == 0 ? "mesh has no vertices\n" : "mesh has no faces\n";
        return result;
    }
    const size_t corners = size_t(faceCount) * 3;
    if (corners >= 0x80000000u) {  // corners are numbered in 31 bits, as in adjacency
        result.report = "mesh has too many faces\n";
        return result;
    }
    // The faces at fault are looked for only when there are some.
    if (largestIndex(indices, corners) >= vertexCount)
        for (size_t i = 0; i < corners; ++i)
            if (indices[i] >= vertexCount)
                report.add(IssueIndexOutOfRange,
                           "face %zu: vertex index %u is out of range (the mesh has %u vertices)", i / 3,
                           uint32_t(indices[i]), vertexCount);
    // Every later step uses indices as subscripts into per-vertex arrays, so one bad index stops
    // validation here.
    if (result.counts[IssueIndexOutOfRange]) {
        report.finish();
        return result;  // nothing else can be checked safely
    }
    result.usable = true;

    // Every per-vertex, per-face and per-corner array of this call in one
    // block: few allocations, and the allocator keeps a block this size around
    // for the next call instead of handing it back and faulting it in again.
    // Indices are widened into it unless they are 32-bit and stay unchanged.
    const bool copyIndices = sizeof(Index) != 4 || keep;
    // Rep and fans take a word per vertex, own and fan a word per corner, repeatOf a word per
    // face, and wide a word per corner when copying. Then come one byte per vertex (finite) and
    // one per face (kind). (v + f) / 4 + 2 words covers those bytes: v = 1, f = 1 needs 2 bytes
    // and gets 2 words.
    const size_t words = size_t(vertexCount) * 2 + corners * (copyIndices ? 3 : 2) + faceCount +
                         (size_t(vertexCount) + faceCount) / 4 + 2;
    std::unique_ptr<uint32_t[]> block(new uint32_t[words]);
    uint32_t* const rep = block.get();
    uint32_t* const fans = rep + vertexCount;
    uint32_t* const own = fans + vertexCount;
    uint32_t* const fan = own + corners;
    uint32_t* const repeatOf = fan + corners;
    uint32_t* const wide = repeatOf + faceCount;
    uint8_t* const finite = reinterpret_cast<uint8_t*>(wide + (copyIndices ? corners : 0));
    uint8_t* const kind = finite + vertexCount;
    const uint32_t* idx = wide;
    if constexpr (std::is_same_v<Index, uint32_t>)
        if (!copyIndices) idx = indices;
    if (copyIndices) std::copy(indices, indices + corners, wide);

    // Vertices sharing a representative in rep are treated below as one position.
    weldPositions(positions, stride, vertexCount, epsilon, rep);

    for (uint32_t v = 0; v < vertexCount; ++v) {
        finite[v] = finite3(loadD(positions, stride, v));
        if (!finite[v]) report.add(IssueNonFinitePosition, "vertex %u: position is NaN or infinite", v);
    }

    // Degenerate faces.
    for (uint32_t f = 0; f < faceCount; ++f) {
        const uint32_t* c = idx + size_t(f) * 3;
        // Names the repeated vertex: c[0] when it matches either other corner, else c[1], which
        // then equals c[2].
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
            uint32_t v = c[0] == c[1] || c[0] == c[2] ? c[0] : c[1];
            report.add(IssueRepeatedIndex, "face %u: uses vertex %u twice", f, v);
            continue;
        }
        if (!(finite[c[0]] & finite[c[1]] & finite[c[2]])) continue;  // reported per vertex
        D3 p0 = loadD(positions, stride, c[0]), p1 = loadD(positions, stride, c[1]), p2 = loadD(positions, stride, c[2]);
        bool samePoint = rep[c[0]] == rep[c[1]] || rep[c[1]] == rep[c[2]] || rep[c[2]] == rep[c[0]];
        D3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // Only an exact zero cross product counts as no area. Corners (0,0,0), (1,1,1), (2,2,2)
        // give a = (1,1,1), b = (2,2,2) and a zero cross product.
        D3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        if (samePoint || (n.x == 0 && n.y == 0 && n.z == 0))
            report.add(IssueZeroArea, "face %u: has no area (%s)", f,
                       samePoint ? "two corners at one position" : "corners in a line");
    }

    // Our own pairing: edge statistics and the fans for bowties, whatever the
    // adjacency handed in looks like.
    AdjacencyStats stats;
    // own and the edge statistics come from the representatives alone, so the fan and non-manifold
    // checks run whatever adjacency was passed in, or none.
    adjacencyFromPointReps(idx, faceCount, rep, vertexCount, own, &stats);

    // An adjacency equal to ours is consistent by construction.
    if (adjacency && std::memcmp(adjacency, own, corners * sizeof(uint32_t)) != 0) {
        // Each entry meets the tests in order: out of range, itself, sharing the edge's two ends,
        // listing f back. The first failure is reported and the rest are skipped for that entry.
        for (uint32_t f = 0; f < faceCount; ++f)
            for (uint32_t e = 0; e < 3; ++e) {
                uint32_t g = adjacency[f * 3 + e];
                if (g == kNoNeighbour) continue;
                if (g >= faceCount) {
                    report.add(IssueBadAdjacency, "face %u, edge %u: neighbour %u does not exist", f, e, g);
                    continue;
                }
                if (g == f) {
                    report.add(IssueBadAdjacency, "face %u, edge %u: lists the face as its own neighbour", f, e);
                    continue;
                }
                // Edge e runs from corner e to corner e + 1. Ends are compared by representative,
                // so a neighbour across a seam of split vertices still shares the edge.
                uint32_t a = rep[idx[f * 3 + e]], b = rep[idx[f * 3 + (e + 1) % 3]];
                const uint32_t* gc = idx + size_t(g) * 3;
                bool hasA = rep[gc[0]] == a || rep[gc[1]] == a || rep[gc[2]] == a;
                bool hasB = rep[gc[0]] == b || rep[gc[1]] == b || rep[gc[2]] == b;
                if (!hasA || !hasB) {
                    report.add(IssueBadAdjacency, "face %u, edge %u: neighbour %u does not share this edge", f, e, g);
                    continue;
                }
                const uint32_t* ga = adjacency + size_t(g) * 3;
                if (ga[0] != f && ga[1] != f && ga[2] != f)
                    report.add(IssueBadAdjacency, "face %u, edge %u: neighbour %u does not list face %u back", f, e,
                               g, f);
            }
    }

    // The face and edge are derived from the half-edge index as halfEdge / 3 and halfEdge % 3.
    for (const AdjacencyStats::Edge& e : stats.nonManifoldEdges)
        report.add(IssueNonManifoldEdge, "face %u, edge %u: edge is shared by %u faces", e.halfEdge / 3,
                   e.halfEdge % 3, e.faceCount);

    findCornerFans(idx, faceCount, own, fan);
    // Fans per vertex: corners that are their own fan's root.
    std::fill(fans, fans + vertexCount, 0u);
    // A corner is its fan's root exactly when fan[i] == i, so this counts each vertex's separate
    // fans; more than one means its faces do not all connect through shared edges.
    for (size_t i = 0; i < corners; ++i)
        if (fan[i] == i) ++fans[idx[i]];
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (fans[v] > 1)
            report.add(IssueBowtie, "vertex %u: bowtie, its faces form %u fans that do not touch", v, fans[v]);

    findRepeatedFaces(idx, faceCount, vertexCount, repeatOf, kind);
    // The first face of a repeat group stays kFaceRepeatNone, so a pair of faces yields one issue.
    for (uint32_t f = 0; f < faceCount; ++f) {
        if (kind[f] == kFaceRepeatSame)
            report.add(IssueDuplicateFace, "face %u: duplicate of face %u", f, repeatOf[f]);
        else if (kind[f] == kFaceRepeatReversed)
            report.add(IssueBackToBack, "face %u: back-to-back with face %u (same vertices, reversed)", f,
                       repeatOf[f]);
    }
    report.finish();
    // The pointers are taken before block is moved; moving the unique_ptr keeps the same memory,
    // so they stay valid while keep->storage lives.
    if (keep) {
        keep->indices = wide;
        keep->pointRep = rep;
        keep->adjacency = own;
        keep->fan = fan;
        keep->repeatOf = repeatOf;
        keep->repeatKind = kind;
        keep->storage = std::move(block);
    }
    return result;
}

}  // namespace

// Groups corners into fans: corners of one vertex index linked across shared edges. On return,
// fan[i] is the smallest corner of i's fan. adjacency needs faceCount * 3 entries; entries at or
// above faceCount are ignored.
void findCornerFans(const uint32_t* idx, uint32_t faceCount, const uint32_t* adjacency, uint32_t* fan) {
    const size_t corners = size_t(faceCount) * 3;
    // Union-find over the corners, built in `fan` itself. The smaller root
    // wins, so every root is its set's smallest corner and every link points to
    // a smaller corner; path halving keeps that.
    uint32_t* const parent = fan;
    for (size_t i = 0; i < corners; ++i) parent[i] = uint32_t(i);
    // Path halving points x at its grandparent, which is smaller still, so every link keeps
    // pointing downwards.
    auto find = [parent](uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (uint32_t f = 0; f < faceCount; ++f) {
        const uint32_t* c = idx + size_t(f) * 3;
        const uint32_t base = f * 3;
        // The roots of this face's corners, kept up to date as they merge.
        uint32_t root[3] = {find(base), find(base + 1), find(base + 2)};
        // root[k] may be stale after an earlier join in this face, so it is walked up before
        // merging and refreshed afterwards.
        auto join = [&](int k, uint32_t y) {
            uint32_t rx = root[k];
            while (parent[rx] != rx) rx = parent[rx];
            const uint32_t ry = find(y);
            if (rx < ry) {
                parent[ry] = rx;
            } else if (ry < rx) {
                parent[rx] = ry;
                rx = ry;
            }
            root[k] = rx;
        };
        // A face that uses a vertex twice touches itself.
        if (c[0] == c[1]) join(0, base + 1);
        if (c[0] == c[2]) join(0, base + 2);
        if (c[1] == c[2]) join(1, base + 2);
        // Edge e (corner e to corner e + 1) joins both its corners with the
        // corners of the same vertices in the face across it; each pair of
        // faces is read from its lower face only.
        for (int e = 0; e < 3; ++e) {
            const uint32_t g = adjacency[base + e];
            // A pair of faces is joined only when read from its lower face; an entry naming an
            // earlier face is skipped.
            if (g >= faceCount || g <= f) continue;
            const int e1 = e == 2 ? 0 : e + 1;
            const uint32_t* d = idx + size_t(g) * 3;
            for (uint32_t k = 0; k < 3; ++k) {
                // Joins by exact vertex index, not by position, so the corners of split vertices
                // at a seam stay in separate fans.
                if (d[k] == c[e]) join(e, g * 3 + k);
                if (d[k] == c[e1]) join(e1, g * 3 + k);
            }
        }
    }
    // Links point to smaller corners, so in increasing order each corner's
    // parent already holds its root.
    for (size_t i = 0; i < corners; ++i) fan[i] = fan[fan[i]];
}

// Marks each face that repeats an earlier one on the same three vertex indices. kFaceRepeatSame
// means the same winding as an earlier face; kFaceRepeatReversed means the first face of the
// opposite winding. repeatOf names the face repeated. Faces using a vertex twice, and faces
// repeating nothing, keep kFaceRepeatNone and kNoNeighbour.
void findRepeatedFaces(const uint32_t* idx, uint32_t faceCount, uint32_t vertexCount, uint32_t* repeatOf,
                       uint8_t* kind) {
    struct Key {
        uint32_t mid, max, face;
        bool odd;  // winding relative to (min, mid, max)
    };
    // Bucket faces by their smallest index (counting sort keeps face order).
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    auto smallest = [&](uint32_t f) { return std::min(idx[f * 3], std::min(idx[f * 3 + 1], idx[f * 3 + 2])); };
    auto usable = [&](uint32_t f) {
        const uint32_t* c = idx + size_t(f) * 3;
        return c[0] != c[1] && c[1] != c[2] && c[2] != c[0];
    };
    for (uint32_t f = 0; f < faceCount; ++f) {
        repeatOf[f] = kNoNeighbour;
        kind[f] = kFaceRepeatNone;
        if (usable(f)) ++start[smallest(f) + 1];
    }
    for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    // Allocates at least one element, so the allocation is not empty when no face is usable.
    std::unique_ptr<Key[]> keys(new Key[start[vertexCount] ? start[vertexCount] : 1]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t f = 0; f < faceCount; ++f) {
        if (!usable(f)) continue;
        const uint32_t* c = idx + size_t(f) * 3;
        int m = c[0] < c[1] ? (c[0] < c[2] ? 0 : 2) : (c[1] < c[2] ? 1 : 2);
        // Face (5, 2, 9) starts at m = 1, with x = 9 and y = 5, giving mid 5, max 9 and odd true.
        // Face (2, 5, 9) gives odd false, the opposite winding.
        uint32_t x = c[(m + 1) % 3], y = c[(m + 2) % 3];  // the rotation that starts at the smallest
        keys[fill[c[m]]++] = Key{std::min(x, y), std::max(x, y), f, x > y};
    }
    // Face is the last key, so the order is total: insertion sort and std::sort give the same
    // sequence, with the lowest face first in each group.
    auto less = [](const Key& a, const Key& b) {
        return a.mid != b.mid ? a.mid < b.mid : (a.max != b.max ? a.max < b.max : a.face < b.face);
    };
    for (uint32_t v = 0; v < vertexCount; ++v) {
        Key* first = keys.get() + start[v];
        Key* last = keys.get() + start[v + 1];
        if (last - first < 2) continue;
        if (last - first <= 16) {
            for (Key* i = first + 1; i < last; ++i) {
                const Key x = *i;
                Key* j = i;
                for (; j > first && less(x, j[-1]); --j) *j = j[-1];
                *j = x;
            }
        } else {
            std::sort(first, last, less);
        }
        // A group is a run of keys with the same three vertices.
        for (Key* g = first; g < last;) {
            Key* gEnd = g + 1;
            while (gEnd < last && gEnd->mid == g->mid && gEnd->max == g->max) ++gEnd;
            // Per winding, the first face seen; the group's first face is g.
            uint32_t firstOf[2] = {kNoNeighbour, kNoNeighbour};
            firstOf[g->odd] = g->face;
            // Faces 3 (2,5,9), 7 (5,2,9) and 8 (9,2,5): 7 has the other winding and becomes
            // reversed of 3; 8 matches 3's winding and becomes same, repeating 3.
            for (Key* k = g + 1; k < gEnd; ++k) {
                if (firstOf[k->odd] != kNoNeighbour) {
                    kind[k->face] = kFaceRepeatSame;
                    repeatOf[k->face] = firstOf[k->odd];
                } else {
                    kind[k->face] = kFaceRepeatReversed;
                    // Only g's winding was seen so far, so g is the opposite-wound face; k then
                    // becomes the first face of its own winding.
                    repeatOf[k->face] = g->face;
                    firstOf[k->odd] = k->face;
                }
            }
            g = gEnd;
        }
    }
}

// Raw-array overloads keep no analysis.
ValidationResult validateMesh(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                              uint32_t vertexCount, const uint32_t* adjacency, float epsilon) {
    return validateWide(indices, faceCount, positions, stride, vertexCount, adjacency, epsilon, nullptr);
}

ValidationResult validateMesh(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t stride,
                              uint32_t vertexCount, const uint32_t* adjacency, float epsilon) {
    return validateWide(indices, faceCount, positions, stride, vertexCount, adjacency, epsilon, nullptr);
}

// Positions come from the POSITION element with usage index 0, with the vertex size as stride, and
// the mesh decides the index width; only this overload fills analysis.
ValidationResult validateMesh(const MeshBuffer& mesh, const uint32_t* adjacency, float epsilon,
                              MeshAnalysis* analysis) {
    int pos = float3Offset(mesh, UsagePosition, 0);
    // Without FLOAT3 positions, the result keeps usable false and all counts zero.
    if (pos < 0) {
        ValidationResult r;
        r.report = "mesh has no FLOAT3 positions\n";
        return r;
    }
    const float* positions = reinterpret_cast<const float*>(mesh.vertices() + pos);
    if (mesh.has32BitIndices())
        return validateWide(static_cast<const uint32_t*>(mesh.indices()), mesh.faceCount(), positions,
                            mesh.vertexSize(), mesh.vertexCount(), adjacency, epsilon, analysis);
    return validateWide(static_cast<const uint16_t*>(mesh.indices()), mesh.faceCount(), positions,
                        mesh.vertexSize(), mesh.vertexCount(), adjacency, epsilon, analysis);
}

}  // namespace plat
