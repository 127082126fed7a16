/*
 * Tessellates every triangle of a mesh into n × n smaller triangles that lie on a cubic patch
 * built from the corner positions and normals. Positions are welded first, so each edge between
 * two points gets one cubic curve shared by every face on it. An edge whose end normals disagree
 * across faces is made straight so the sides cannot crack apart. New vertices are then shared per
 * vertex-index edge and laid out after the original vertices: first n-1 per edge, then the
 * interior points of each face. Other vertex elements are blended from the corners as blendPlan
 * decides, and a failure returns a result carrying only an error message.
 */
#include "npatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "adjacency.h"

namespace plat {

namespace {

// Patch arithmetic is done in double; store rounds back to float only when a vertex is written.
struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector, or one whose length is NaN, comes back unchanged rather than divided.
V3 normalized(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0 / l) : a;
}
// Reads three floats through memcpy, so vertex data at any stride or alignment can be read.
V3 load(const uint8_t* p) {
    float f[3];
    std::memcpy(f, p, sizeof f);
    return {f[0], f[1], f[2]};
}
void store(uint8_t* p, V3 v) {
    const float f[3] = {float(v.x), float(v.y), float(v.z)};
    std::memcpy(p, f, sizeof f);
}

// How each vertex element is blended.
enum ElemKind : uint8_t { kFloats, kUnitVector, kBytes, kShortsN, kUShortsN, kNearest };
// comps is the component count used by the float, byte and short kinds; kNearest copies size bytes
// whole.
struct Elem {
    uint32_t offset, size;
    ElemKind kind;
    uint32_t comps;
};

// Lists every declared element except POSITION 0 and NORMAL 0 at the given offsets, because the
// tessellation writes those two itself.
std::vector<Elem> blendPlan(const MeshBuffer& mesh, int posOffset, int normalOffset) {
    std::vector<Elem> plan;
    const VertexElement* decl = mesh.declaration();
    for (int i = 0; i < kMaxDeclElements && !isDeclEnd(decl[i]); ++i) {
        const VertexElement& e = decl[i];
        if (int(e.offset) == posOffset && e.usage == UsagePosition && e.usageIndex == 0) continue;
        if (int(e.offset) == normalOffset && e.usage == UsageNormal && e.usageIndex == 0) continue;
        // Starts as a nearest-corner copy; only the types matched below are blended numerically.
        Elem el{e.offset, declTypeSize(e.type), kNearest, 0};
        switch (e.type) {
            case DeclFloat1: case DeclFloat2: case DeclFloat3: case DeclFloat4:
                el.comps = uint32_t(e.type) + 1;
                el.kind = (el.comps == 3 && (e.usage == UsageNormal || e.usage == UsageTangent ||
                                             e.usage == UsageBinormal))
                              ? kUnitVector
                              : kFloats;
                break;
            case DeclColor: case DeclUByte4N: el.kind = kBytes; el.comps = 4; break;
            case DeclShort2N: case DeclShort4N: el.kind = kShortsN; el.comps = el.size / 2; break;
            case DeclUShort2N: case DeclUShort4N: el.kind = kUShortsN; el.comps = el.size / 2; break;
            default: break;  // blend indices, plain integers, halves, packed: nearest corner
        }
        plan.push_back(el);
    }
    return plan;
}

// dst = sum of w[c] * src[c] per element of the plan (count corners).
void blend(const std::vector<Elem>& plan, const uint8_t* const* src, const double* w, int count, uint8_t* dst) {
    // The corner with the largest weight wins, and ties go to the lower index (strict >), so
    // weights {0.5, 0.5} pick corner 0.
    int nearest = 0;
    for (int c = 1; c < count; ++c)
        if (w[c] > w[nearest]) nearest = c;
    for (const Elem& e : plan) {
        uint8_t* d = dst + e.offset;
        switch (e.kind) {
            case kFloats:
            case kUnitVector: {
                double acc[4] = {0, 0, 0, 0};
                for (int c = 0; c < count; ++c) {
                    float f[4];
                    std::memcpy(f, src[c] + e.offset, e.comps * sizeof(float));
                    for (uint32_t k = 0; k < e.comps; ++k) acc[k] += w[c] * f[k];
                }
                // A weighted sum of unit vectors is shorter than unit, so three-component normals,
                // tangents and binormals are rescaled; a zero sum is left as zero.
                if (e.kind == kUnitVector) {
                    const double l = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
                    if (l > 0)
                        for (int k = 0; k < 3; ++k) acc[k] /= l;
                }
                float f[4];
                for (uint32_t k = 0; k < e.comps; ++k) f[k] = float(acc[k]);
                std::memcpy(d, f, e.comps * sizeof(float));
                break;
            }
            case kBytes:
                // Each of the four bytes is blended on its own, rounded half up and clamped; e.g.
                // 0.25·10 + 0.75·11 = 10.75 gives 11.
                for (uint32_t k = 0; k < 4; ++k) {
                    double acc = 0;
                    for (int c = 0; c < count; ++c) acc += w[c] * src[c][e.offset + k];
                    d[k] = uint8_t(std::min(255.0, std::max(0.0, std::floor(acc + 0.5))));
                }
                break;
            case kShortsN:
            case kUShortsN:
                for (uint32_t k = 0; k < e.comps; ++k) {
                    double acc = 0;
                    for (int c = 0; c < count; ++c) {
                        uint16_t raw;
                        std::memcpy(&raw, src[c] + e.offset + 2 * k, 2);
                        acc += w[c] * (e.kind == kShortsN ? double(int16_t(raw)) : double(raw));
                    }
                    const double lo = e.kind == kShortsN ? -32768.0 : 0.0, hi = e.kind == kShortsN ? 32767.0 : 65535.0;
                    acc = std::min(hi, std::max(lo, std::floor(acc + 0.5)));
                    // Going through int16 first keeps the two's-complement bits of a negative
                    // value when it is stored as 16 raw bits.
                    const uint16_t raw = e.kind == kShortsN ? uint16_t(int16_t(acc)) : uint16_t(acc);
                    std::memcpy(d + 2 * k, &raw, 2);
                }
                break;
            case kNearest:
                std::memcpy(d, src[nearest] + e.offset, e.size);
                break;
        }
    }
}

// Half-edges grouped by an unordered key; gives each half-edge its group.
uint32_t groupEdges(std::vector<std::pair<uint64_t, uint32_t>>& keys, std::vector<uint32_t>& group,
                    std::vector<uint32_t>& first) {
    // Sorting the (key, half-edge) pairs places equal keys next to each other, and within a group
    // the lowest half-edge comes first. first gets that half-edge for each group, and group (sized
    // to keys beforehand) is indexed by half-edge. The return value is the number of groups.
    std::sort(keys.begin(), keys.end());
    uint32_t n = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].first != keys[i - 1].first) {
            first.push_back(keys[i].second);
            ++n;
        }
        group[keys[i].second] = n - 1;
    }
    return n;
}
// The smaller id goes in the high 32 bits, so (a, b) and (b, a) give one key.
uint64_t unordered(uint32_t a, uint32_t b) { return (uint64_t(std::min(a, b)) << 32) | std::max(a, b); }

// Middle normal coefficient of an edge: the paper's quadratic term on a curved
// edge; N0 + N1 on a straight one, which makes the normal linear along it.
V3 edgeNormal(V3 p0, V3 p1, V3 n0, V3 n1, bool curved) {
    // On a straight edge, n0·r² + n1·t² + (n0 + n1)·r·t equals n0·r + n1·t because r + t = 1.
    if (!curved) return n0 + n1;
    const V3 d = p1 - p0;
    const double dd = dot(d, d);
    // Reflects n0 + n1 in the plane perpendicular to the edge; a zero-length edge skips the
    // reflection.
    const double v = dd > 0 ? 2.0 * dot(d, n0 + n1) / dd : 0.0;
    return normalized(n0 + n1 - d * v);
}

// Two unit normals closer than about one degree count as the same normal.
constexpr double kSameNormalCos = 0.99985;

NPatchResult fail(const char* why) {
    NPatchResult r;
    r.error = why;
    return r;
}

}  // namespace

// Rounds to the nearest count and rejects anything below 0.5, at or above the maximum plus 0.5, or
// NaN: 2.4 gives 2, 2.5 gives 3, 0.49 gives 0.
uint32_t npatchSegmentCount(float segments) {
    if (!(segments >= 0.5f) || !(segments < float(kMaxNPatchSegments) + 0.5f)) return 0;
    return uint32_t(std::floor(double(segments) + 0.5));
}

NPatchResult tessellateNPatches(const MeshBuffer& mesh, float segments, bool quadraticNormals) {
    const uint32_t n = npatchSegmentCount(segments);
    if (!n) return fail("the number of segments must be from 1 to 256");
    const int posOffset = float3Offset(mesh, UsagePosition, 0);
    if (posOffset < 0) return fail("the mesh has no FLOAT3 positions");
    // Normals are optional; without them every entry of normal stays zero and no normal is
    // written.
    const int normalOffset = float3Offset(mesh, UsageNormal, 0);
    const uint32_t V = mesh.vertexCount(), F = mesh.faceCount();
    const size_t corners = size_t(F) * 3, vsize = mesh.vertexSize();
    const uint8_t* src = mesh.vertices();
    try {
        std::vector<uint32_t> idx(corners);
        // Indices are widened to 32 bits so 16- and 32-bit meshes share one path.
        for (size_t i = 0; i < corners; ++i) idx[i] = mesh.index(uint32_t(i / 3), uint32_t(i % 3));
        if (largestIndex(idx.data(), corners) >= V) return fail("a face uses a vertex that does not exist");

        // Welded points, their positions, and unit vertex normals.
        std::vector<uint32_t> rep(V);
        weldPositions(reinterpret_cast<const float*>(src + posOffset), vsize, V, kAdjacencyEpsilon, rep.data());
        std::vector<V3> normal(V);
        if (normalOffset >= 0)
            for (uint32_t v = 0; v < V; ++v) normal[v] = normalized(load(src + size_t(v) * vsize + normalOffset));
        // Positions are read through the welded representative, so split copies of a point sample
        // exactly the same place and seam curves match.
        auto P = [&](uint32_t v) { return load(src + size_t(rep[v]) * vsize + posOffset); };

        // Edges by position: one curve each, shared by every face on it.
        std::vector<std::pair<uint64_t, uint32_t>> keys(corners);
        std::vector<uint32_t> pointEdge(corners), pointEdgeFirst, vertexEdge(corners), vertexEdgeFirst;
        for (size_t h = 0; h < corners; ++h)
            keys[h] = {unordered(rep[idx[h]], rep[idx[h - h % 3 + (h % 3 + 1) % 3]]), uint32_t(h)};
        const uint32_t PE = groupEdges(keys, pointEdge, pointEdgeFirst);
        // Curved edges need one normal per end on every face; the end with the
        // smaller point id is the start of the curve.
        std::vector<uint8_t> curved(PE, 1);
        // Ordering by point id makes both faces on an edge agree on its start whatever their
        // winding.
        auto ends = [&](size_t h, uint32_t& a, uint32_t& b) {  // vertices of h at the start and the end
            uint32_t v0 = idx[h], v1 = idx[h - h % 3 + (h % 3 + 1) % 3];
            if (rep[v0] > rep[v1]) std::swap(v0, v1);
            a = v0;
            b = v1;
        };
        // Each half-edge's end normals are compared with those of its group's first half-edge. One
        // mismatch flattens the edge for every face on it, so both sides follow the same straight
        // curve.
        for (size_t h = 0; h < corners; ++h) {
            uint32_t a, b, a0, b0;
            ends(h, a, b);
            ends(pointEdgeFirst[pointEdge[h]], a0, b0);
            // Exporters round the two sides of a texture seam apart by a few units
            // in the last place; that is no hard edge. NaN compares as hard.
            if (!(dot(normal[a], normal[a0]) >= kSameNormalCos) || !(dot(normal[b], normal[b0]) >= kSameNormalCos))
                curved[pointEdge[h]] = 0;
        }
        std::vector<V3> control(size_t(PE) * 2);  // near the start, near the end
        std::vector<V3> edgePoint(size_t(PE) * (n - 1));
        for (uint32_t e = 0; e < PE; ++e) {
            uint32_t a, b;
            ends(pointEdgeFirst[e], a, b);
            const V3 pa = P(a), pb = P(b);
            // Straight edges use the thirds of the segment. Curved ones remove from each third the
            // part of the edge along that end's normal, which puts the control point in the end's
            // tangent plane.
            V3 c1 = (pa * 2 + pb) * (1.0 / 3), c2 = (pb * 2 + pa) * (1.0 / 3);
            if (curved[e]) {
                c1 = c1 - normal[a] * (dot(pb - pa, normal[a]) / 3);
                c2 = c2 - normal[b] * (dot(pa - pb, normal[b]) / 3);
            }
            control[e * 2] = c1;
            control[e * 2 + 1] = c2;
            // The n-1 inner samples run from start to end at t = s/n; with n = 4 that is 0.25, 0.5
            // and 0.75.
            for (uint32_t s = 1; s < n; ++s) {
                const double t = double(s) / n, r = 1 - t;
                edgePoint[size_t(e) * (n - 1) + s - 1] =
                    pa * (r * r * r) + c1 * (3 * r * r * t) + c2 * (3 * r * t * t) + pb * (t * t * t);
            }
        }

        // Edges by vertex pair: the new vertices on them, shared by both faces.
        for (size_t h = 0; h < corners; ++h) keys[h] = {unordered(idx[h], idx[h - h % 3 + (h % 3 + 1) % 3]), uint32_t(h)};
        // Grouping by vertex index rather than point gives each side of a seam its own edge
        // vertices with its own attributes, while their positions still come from the shared point
        // curve.
        const uint32_t VE = groupEdges(keys, vertexEdge, vertexEdgeFirst);

        // Interior points have all three grid steps at least 1: (n-1)(n-2)/2 per face, so 0 for n
        // = 1 or 2, 1 for n = 3 and 3 for n = 4. The n > 1 test keeps n - 2 from wrapping.
        const uint64_t interior = uint64_t(n - 1) * (n > 1 ? n - 2 : 0) / 2;
        // For one triangle with n = 3: 3 + 3·2 + 1 = 10 vertices and 9 faces.
        const uint64_t vertexTotal = uint64_t(V) + uint64_t(VE) * (n - 1) + uint64_t(F) * interior;
        const uint64_t faceTotal = uint64_t(F) * n * n;
        // The new mesh takes the source's options, so with 16-bit indices every new vertex id must
        // fit in 16 bits.
        if (!mesh.has32BitIndices() && vertexTotal > 65535)
            return fail("the tessellated mesh would have more than 65535 vertices");
        if (vertexTotal > MeshBuffer::kMaxVertices || faceTotal > MeshBuffer::kMaxFaces)
            return fail("the tessellated mesh would be too large");

        NPatchResult r;
        r.segments = n;
        r.mesh = MeshBuffer::create(uint32_t(faceTotal), uint32_t(vertexTotal), mesh.options(), mesh.declaration());
        if (!r.mesh) return fail("cannot create the tessellated mesh");
        const std::vector<Elem> plan = blendPlan(mesh, posOffset, normalOffset);
        uint8_t* out = r.mesh->lockVertices();
        // The original vertices keep their ids and contents as the first V vertices.
        std::memcpy(out, src, size_t(V) * vsize);

        // Normalizes before storing and does nothing when the mesh has no NORMAL 0 element.
        auto writeNormal = [&](uint8_t* vtx, V3 nrm) {
            if (normalOffset >= 0) store(vtx + normalOffset, normalized(nrm));
        };
        // Points inside each vertex edge, from its smaller vertex to its larger.
        const uint32_t edgeBase = V;
        // Edge e's points sit at edgeBase + e·(n-1) + s - 1 and run from its smaller vertex index
        // a toward b, at t = s/n from a.
        for (uint32_t e = 0; e < VE; ++e) {
            const size_t h = vertexEdgeFirst[e];
            uint32_t a = idx[h], b = idx[h - h % 3 + (h % 3 + 1) % 3];
            if (a > b) std::swap(a, b);
            const uint32_t pe = pointEdge[h];
            // When a's point id is larger, the curve runs from b; sample s from a is then curve
            // step n - s, e.g. n = 4 and s = 1 read curve step 3.
            const bool forward = rep[a] <= rep[b];  // the curve runs from a to b
            const V3 mid = edgeNormal(P(a), P(b), normal[a], normal[b], curved[pe]);
            const uint8_t* ends2[2] = {src + size_t(a) * vsize, src + size_t(b) * vsize};
            for (uint32_t s = 1; s < n; ++s) {
                const double t = double(s) / n, w[2] = {1 - t, t};
                uint8_t* vtx = out + size_t(edgeBase + e * (n - 1) + s - 1) * vsize;
                blend(plan, ends2, w, 2, vtx);
                store(vtx + posOffset, edgePoint[size_t(pe) * (n - 1) + (forward ? s : n - s) - 1]);
                // The quadratic normal is n_a·r² + n_b·t² + mid·r·t; otherwise it is linear.
                writeNormal(vtx, quadraticNormals ? normal[a] * (w[0] * w[0]) + normal[b] * (w[1] * w[1]) + mid * (w[0] * w[1])
                                                  : normal[a] * w[0] + normal[b] * w[1]);
            }
        }

        // Each face: control net, interior points, then its n^2 triangles.
        const uint32_t interiorBase = uint32_t(uint64_t(V) + uint64_t(VE) * (n - 1));
        // Numbers the interior grid points (j, l) with j, l ≥ 1 and j + l < n row by row, in a
        // table indexed j·(n+1) + l.
        std::vector<uint32_t> interiorId(size_t(n + 1) * (n + 1), 0);
        {
            uint32_t k = 0;
            for (uint32_t j = 1; j + 1 < n; ++j)
                for (uint32_t l = 1; j + l < n; ++l) interiorId[j * (n + 1) + l] = k++;
        }
        void* ibRaw = r.mesh->lockIndices();
        uint32_t* attrOut = r.mesh->lockAttributes();
        size_t written = 0;
        for (uint32_t f = 0; f < F; ++f) {
            const uint32_t* c = &idx[size_t(f) * 3];
            V3 p[3], nr[3], near[3][2];  // near[k]: control points of edge k near its corner k and k+1
            V3 mid[3];
            for (uint32_t k = 0; k < 3; ++k) {
                p[k] = P(c[k]);
                nr[k] = normal[c[k]];
            }
            for (uint32_t k = 0; k < 3; ++k) {
                // Half-edge f·3 + k is this face's edge from corner k to corner k+1.
                const uint32_t pe = pointEdge[size_t(f) * 3 + k], k1 = (k + 1) % 3;
                const bool forward = rep[c[k]] <= rep[c[k1]];
                // Control points are kept in curve order and swapped when the face runs along the
                // edge backwards, so near[k][0] is always the one next to corner k.
                near[k][0] = control[pe * 2 + (forward ? 0 : 1)];
                near[k][1] = control[pe * 2 + (forward ? 1 : 0)];
                mid[k] = edgeNormal(p[k], p[k1], nr[k], nr[k1], curved[pe]);
            }
            const V3 b210 = near[0][0], b120 = near[0][1], b021 = near[1][0], b012 = near[1][1], b102 = near[2][0],
                     b201 = near[2][1];
            // The centre control point moves the mean of the six edge control points away from the
            // centroid by half their difference.
            const V3 E = (b210 + b120 + b021 + b012 + b102 + b201) * (1.0 / 6);
            const V3 Vc = (p[0] + p[1] + p[2]) * (1.0 / 3);
            const V3 b111 = E + (E - Vc) * 0.5;
            const uint8_t* corner[3] = {src + size_t(c[0]) * vsize, src + size_t(c[1]) * vsize,
                                        src + size_t(c[2]) * vsize};
            const uint32_t base = interiorBase + uint32_t(uint64_t(f) * interior);
            for (uint32_t j = 1; j + 1 < n; ++j)
                for (uint32_t l = 1; j + l < n; ++l) {
                    // u, v and w are the weights of corners 0, 1 and 2, and they sum to 1.
                    const double v = double(j) / n, w = double(l) / n, u = double(n - j - l) / n;
                    const double wt[3] = {u, v, w};
                    uint8_t* vtx = out + size_t(base + interiorId[j * (n + 1) + l]) * vsize;
                    blend(plan, corner, wt, 3, vtx);
                    const V3 pos = p[0] * (u * u * u) + p[1] * (v * v * v) + p[2] * (w * w * w) +
                                   b210 * (3 * u * u * v) + b120 * (3 * u * v * v) + b201 * (3 * u * u * w) +
                                   b021 * (3 * v * v * w) + b102 * (3 * u * w * w) + b012 * (3 * v * w * w) +
                                   b111 * (6 * u * v * w);
                    store(vtx + posOffset, pos);
                    writeNormal(vtx, quadraticNormals ? nr[0] * (u * u) + nr[1] * (v * v) + nr[2] * (w * w) +
                                                            mid[0] * (u * v) + mid[1] * (v * w) + mid[2] * (w * u)
                                                      : nr[0] * u + nr[1] * v + nr[2] * w);
                }

            // Grid point (i, j, k), i + j + k = n, weights of corners 0, 1, 2.
            auto edgeVertex = [&](uint32_t k, uint32_t s) {  // s steps from corner k toward corner k+1
                // Uses the same smaller-to-larger index order as the edge loop above, so a face
                // running from the larger index counts steps from the other end.
                const uint32_t e = vertexEdge[size_t(f) * 3 + k];
                const uint32_t from = c[k], to = c[(k + 1) % 3];
                const uint32_t step = from <= to ? s : n - s;
                return edgeBase + e * (n - 1) + step - 1;
            };
            // Grid point (j, l) is a corner when one weight is n. With l = 0 it is on edge 0 (j
            // steps from corner 0), with i = 0 on edge 1, with j = 0 on edge 2, and otherwise it
            // is interior.
            auto grid = [&](uint32_t j, uint32_t l) -> uint32_t {
                const uint32_t i = n - j - l;
                if (i == n) return c[0];
                if (j == n) return c[1];
                if (l == n) return c[2];
                if (l == 0) return edgeVertex(0, j);
                if (i == 0) return edgeVertex(1, l);
                if (j == 0) return edgeVertex(2, i);
                return base + interiorId[j * (n + 1) + l];
            };
            // Writes the triple in the output index width and gives each small triangle the
            // attribute of its source face f.
            auto emit = [&](uint32_t a, uint32_t b, uint32_t cc) {
                if (r.mesh->has32BitIndices()) {
                    uint32_t* ib = static_cast<uint32_t*>(ibRaw) + written;
                    ib[0] = a, ib[1] = b, ib[2] = cc;
                } else {
                    uint16_t* ib = static_cast<uint16_t*>(ibRaw) + written;
                    ib[0] = uint16_t(a), ib[1] = uint16_t(b), ib[2] = uint16_t(cc);
                }
                attrOut[written / 3] = mesh.attributes()[f];
                written += 3;
            };
            // Each row gives n - j upward triangles and n - j - 1 downward ones, n² per face in
            // all. Starting at corner 0, then toward 1, then toward 2, they keep the source
            // winding.
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t l = 0; j + l < n; ++l) {
                    emit(grid(j, l), grid(j + 1, l), grid(j, l + 1));
                    if (j + l + 2 <= n) emit(grid(j + 1, l), grid(j + 1, l + 1), grid(j, l + 1));
                }
        }
        r.mesh->unlockAttributes();
        r.mesh->unlockIndices();
        r.mesh->unlockVertices();
        r.ok = true;
        return r;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to tessellate the mesh");
    }
}

}  // namespace plat
