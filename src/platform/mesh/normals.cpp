#include "normals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

namespace {

struct V3 {
    float x, y, z;
};
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Component by component: a 12-byte copy into a struct that is then read back
// in pieces stalls store forwarding.
inline V3 load(const float* base, size_t stride, uint32_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(base) + size_t(v) * stride;
    V3 p;
    std::memcpy(&p.x, b, 4);
    std::memcpy(&p.y, b + 4, 4);
    std::memcpy(&p.z, b + 8, 4);
    return p;
}

// acos for the corner weights: Abramowitz and Stegun 4.4.45 (error below 7e-5
// radians), several times cheaper than std::acos and far finer than the weights need.
inline float fastAcos(float x) {
    x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    float a = std::fabs(x);
    float r = std::sqrt(1.0f - a) * (1.5707288f + a * (-0.2121144f + a * (0.0742610f - 0.0187293f * a)));
    return x < 0 ? 3.14159265f - r : r;
}

// Unit face normal and the three corner angles (in w) of a triangle; false when
// it has no usable normal. Float first; when float could overflow or lose the
// normal in denormals, the same again in double.
__attribute__((always_inline)) inline bool faceFrame(const V3& p0, const V3& p1, const V3& p2, V3& n, V3& w) {
    V3 a = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    V3 c = {b.x - a.x, b.y - a.y, b.z - a.z};
    V3 x = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    float aa = dot(a, a), bb = dot(b, b), cc = dot(c, c), xx = dot(x, x);
    // Every product below stays well inside float range for these bounds.
    if (xx > 1e-30f && xx < 1e30f && aa < 1e18f && bb < 1e18f && cc < 1e18f) {
        float inv = 1.0f / std::sqrt(xx);
        n = {x.x * inv, x.y * inv, x.z * inv};
        w.x = fastAcos(dot(a, b) / std::sqrt(aa * bb));
        w.y = fastAcos(-dot(a, c) / std::sqrt(aa * cc));
    } else {
        double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
        double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
        double cx = bx - ax, cy = by - ay, cz = bz - az;
        double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(len > 0) || !std::isfinite(len)) return false;
        n = {float(nx / len), float(ny / len), float(nz / len)};
        double la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz),
               lc = std::sqrt(cx * cx + cy * cy + cz * cz);
        w.x = fastAcos(float((ax * bx + ay * by + az * bz) / (la * lb)));
        w.y = fastAcos(float(-(ax * cx + ay * cy + az * cz) / (la * lc)));
    }
    if (!(w.x >= 0) || !(w.y >= 0)) return false;  // NaN from infinite edges
    w.z = 3.14159265f - w.x - w.y;
    if (!(w.z > 0)) w.z = 0;
    return true;
}

// A vertex's running sum, padded to 16 bytes so the four-face step can add to
// it in one aligned load and store (the padding only ever has zeros added).
struct alignas(16) Sum : V3 {
    float unused;
};

// Adds face f's normal, weighted by each corner's angle, to its three vertices.
template <typename Index>
inline void addFace(const Index* indices, uint32_t f, const V3& n, const float w[3], Sum* sum) {
    for (int c = 0; c < 3; ++c) {
        V3& s = sum[indices[size_t(f) * 3 + c]];
        s.x += n.x * w[c];
        s.y += n.y * w[c];
        s.z += n.z * w[c];
    }
}

// Angle-weighted face normals summed per vertex, in face order. The SSE path
// does faceFrame's float branch for four faces at once with the very same
// operations (so the same bits) and leaves faces outside its bounds to
// faceFrame.
template <typename Index>
void sumFaceNormals(const Index* indices, uint32_t faceCount, const float* positions, size_t stride,
                    uint32_t vertexCount, Sum* sum) {
    uint32_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= faceCount; f += 4) {
        // Each corner's position as one 16-byte load (x, y, z and whatever
        // follows, which is never used), then transposed into x, y and z of
        // the four faces. Only the last vertex has nothing after it to read (and
        // positions packed closer than 12 bytes apart overlap: read as floats).
        const uint8_t* const base = reinterpret_cast<const uint8_t*>(positions);
        auto corner = [&](uint32_t k, int c) {
            const uint32_t v = indices[size_t(f + k) * 3 + c];
            if (v + 1 < vertexCount && stride >= 12)
                return _mm_loadu_ps(reinterpret_cast<const float*>(base + size_t(v) * stride));
            const V3 p = load(positions, stride, v);
            return _mm_setr_ps(p.x, p.y, p.z, 0.0f);
        };
        // x, y and z of one corner of the four faces (loops spelled out: they
        // are not unrolled at -O2).
        auto corners = [&](int c, __m128& x, __m128& y, __m128& z) {
            __m128 r0 = corner(0, c), r1 = corner(1, c), r2 = corner(2, c), r3 = corner(3, c);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            x = r0, y = r1, z = r2;
        };
        __m128 p0x, p0y, p0z, p1x, p1y, p1z, p2x, p2y, p2z;
        corners(0, p0x, p0y, p0z);
        corners(1, p1x, p1y, p1z);
        corners(2, p2x, p2y, p2z);
        __m128 ax = _mm_sub_ps(p1x, p0x), ay = _mm_sub_ps(p1y, p0y), az = _mm_sub_ps(p1z, p0z);
        __m128 bx = _mm_sub_ps(p2x, p0x), by = _mm_sub_ps(p2y, p0y), bz = _mm_sub_ps(p2z, p0z);
        __m128 cx = _mm_sub_ps(bx, ax), cy = _mm_sub_ps(by, ay), cz = _mm_sub_ps(bz, az);
        __m128 xx_ = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        __m128 xy_ = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        __m128 xz_ = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        auto dot4 = [](__m128 x0, __m128 y0, __m128 z0, __m128 x1, __m128 y1, __m128 z1) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, x1), _mm_mul_ps(y0, y1)), _mm_mul_ps(z0, z1));
        };
        __m128 aa = dot4(ax, ay, az, ax, ay, az), bb = dot4(bx, by, bz, bx, by, bz), cc = dot4(cx, cy, cz, cx, cy, cz);
        __m128 xx = dot4(xx_, xy_, xz_, xx_, xy_, xz_);
        const __m128 big = _mm_set1_ps(1e18f);
        __m128 fast = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(xx, _mm_set1_ps(1e-30f)), _mm_cmplt_ps(xx, _mm_set1_ps(1e30f))),
                                 _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(aa, big), _mm_cmplt_ps(bb, big)), _mm_cmplt_ps(cc, big)));
        int fastMask = _mm_movemask_ps(fast);
        if (fastMask == 0) {
            for (int k = 0; k < 4; ++k) {
                const Index* c = indices + size_t(f + k) * 3;
                V3 n, w;
                if (faceFrame(load(positions, stride, c[0]), load(positions, stride, c[1]),
                              load(positions, stride, c[2]), n, w)) {
                    const float wc[3] = {w.x, w.y, w.z};
                    addFace(indices, f + k, n, wc, sum);
                }
            }
            continue;
        }
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(xx));
        __m128 nx = _mm_mul_ps(xx_, inv), ny = _mm_mul_ps(xy_, inv), nz = _mm_mul_ps(xz_, inv);
        __m128 cos0 = _mm_div_ps(dot4(ax, ay, az, bx, by, bz), _mm_sqrt_ps(_mm_mul_ps(aa, bb)));
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128 cos1 = _mm_div_ps(_mm_xor_ps(dot4(ax, ay, az, cx, cy, cz), sign), _mm_sqrt_ps(_mm_mul_ps(aa, cc)));
        // fastAcos, lane by lane the same operations.
        auto acos4 = [&](__m128 x) {
            x = _mm_min_ps(one, _mm_max_ps(_mm_set1_ps(-1.0f), x));  // keeps a NaN, as the scalar clamp does
            __m128 a = _mm_andnot_ps(sign, x);
            __m128 poly = _mm_sub_ps(_mm_set1_ps(0.0742610f), _mm_mul_ps(_mm_set1_ps(0.0187293f), a));
            poly = _mm_add_ps(_mm_set1_ps(-0.2121144f), _mm_mul_ps(a, poly));
            poly = _mm_add_ps(_mm_set1_ps(1.5707288f), _mm_mul_ps(a, poly));
            __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_sub_ps(one, a)), poly);
            __m128 neg = _mm_cmplt_ps(x, _mm_setzero_ps());
            __m128 flipped = _mm_sub_ps(_mm_set1_ps(3.14159265f), r);
            return _mm_or_ps(_mm_and_ps(neg, flipped), _mm_andnot_ps(neg, r));
        };
        __m128 w0 = acos4(cos0), w1 = acos4(cos1);
        // The third angle, and faces whose angles came out NaN (infinite edges)
        // dropped, as faceFrame does.
        __m128 w2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(3.14159265f), w0), w1);
        w2 = _mm_and_ps(w2, _mm_cmpgt_ps(w2, _mm_setzero_ps()));
        const __m128 zero = _mm_setzero_ps();
        const int usable = fastMask & _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_cmpge_ps(w1, zero)));
        // What each corner adds, as (x, y, z, 0) per face: [corner][face].
        __m128 add[3][4];
        auto perFace = [&](int c, __m128 w) {
            __m128 r0 = _mm_mul_ps(nx, w), r1 = _mm_mul_ps(ny, w), r2 = _mm_mul_ps(nz, w), r3 = zero;
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            add[c][0] = r0, add[c][1] = r1, add[c][2] = r2, add[c][3] = r3;
        };
        perFace(0, w0);
        perFace(1, w1);
        perFace(2, w2);
        auto addCorner = [&](int k, int c) {
            float* s = &sum[indices[size_t(f + k) * 3 + c]].x;
            _mm_store_ps(s, _mm_add_ps(_mm_load_ps(s), add[c][k]));
        };
        for (int k = 0; k < 4; ++k) {
            if (usable & (1 << k)) {
                addCorner(k, 0);
                addCorner(k, 1);
                addCorner(k, 2);
            } else if (!(fastMask & (1 << k))) {
                const Index* c = indices + size_t(f + k) * 3;
                V3 n, wf;
                if (faceFrame(load(positions, stride, c[0]), load(positions, stride, c[1]),
                              load(positions, stride, c[2]), n, wf)) {
                    const float wc[3] = {wf.x, wf.y, wf.z};
                    addFace(indices, f + k, n, wc, sum);
                }
            }
        }
    }
#endif
    for (; f < faceCount; ++f) {
        const Index* c = indices + size_t(f) * 3;
        V3 n, w;
        if (!faceFrame(load(positions, stride, c[0]), load(positions, stride, c[1]), load(positions, stride, c[2]), n,
                       w))
            continue;  // zero area, NaN or overflow
        const float wc[3] = {w.x, w.y, w.z};
        addFace(indices, f, n, wc, sum);
    }
}

// A point shared by more vertices than this is smoothed through direction bins
// (below) instead of pair by pair; only broken or hostile files have such points
// (the pole of a UV sphere with 1000 slices has 1000).
constexpr uint32_t kPairwiseGroupLimit = 1024;

// Smooths the vertices `members[0..count)` of one point: each takes in every
// other member whose own sum lies within the crease of its own. out[i] starts as
// the sum of members[i] and receives what it takes in. Pair by pair up
// to kPairwiseGroupLimit members; beyond, the members are binned by the
// direction of their sum (a cube map of 6 x 16 x 16 bins) and each takes in the
// whole bins whose summed direction is within the crease, so the work is bounded
// by members times bins.
void smoothGroup(const uint32_t* members, uint32_t count, const Sum* sum, float creaseCos, V3* out,
                 std::vector<uint32_t>& scratch, std::vector<V3>& binSums) {
    if (count <= kPairwiseGroupLimit) {
        // The test is symmetric, so each pair is looked at once.
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t u = members[i];
            V3 su = sum[u];
            float lu = std::sqrt(dot(su, su));
            if (!(lu > 0)) continue;
            for (uint32_t j = i + 1; j < count; ++j) {
                uint32_t v = members[j];
                V3 sv = sum[v];
                float lv = std::sqrt(dot(sv, sv));
                if (!(lv > 0) || dot(su, sv) < creaseCos * lu * lv) continue;
                out[i].x += sv.x, out[i].y += sv.y, out[i].z += sv.z;
                out[j].x += su.x, out[j].y += su.y, out[j].z += su.z;
            }
        }
        return;
    }
    constexpr uint32_t kSide = 16, kBins = 6 * kSide * kSide;
    binSums.assign(kBins, V3{0, 0, 0});
    scratch.assign(count, kBins);  // bin of each member; kBins: no usable sum
    for (uint32_t i = 0; i < count; ++i) {
        V3 s = sum[members[i]];
        float ax = std::fabs(s.x), ay = std::fabs(s.y), az = std::fabs(s.z);
        float m = std::max(ax, std::max(ay, az));
        if (!(m > 0) || !std::isfinite(m)) continue;
        int face;
        float u, v;
        if (m == ax) face = s.x > 0 ? 0 : 1, u = s.y / m, v = s.z / m;
        else if (m == ay) face = s.y > 0 ? 2 : 3, u = s.x / m, v = s.z / m;
        else face = s.z > 0 ? 4 : 5, u = s.x / m, v = s.y / m;
        auto cell = [](float t) { return std::min(kSide - 1, uint32_t((t + 1.0f) * 0.5f * kSide)); };
        uint32_t b = (uint32_t(face) * kSide + cell(u)) * kSide + cell(v);
        scratch[i] = b;
        binSums[b].x += s.x, binSums[b].y += s.y, binSums[b].z += s.z;
    }
    std::vector<uint32_t> used;
    for (uint32_t b = 0; b < kBins; ++b)
        if (dot(binSums[b], binSums[b]) > 0) used.push_back(b);
    for (uint32_t i = 0; i < count; ++i) {
        if (scratch[i] == kBins) continue;
        uint32_t u = members[i];
        V3 su = sum[u];
        float lu = std::sqrt(dot(su, su));
        V3 acc = out[i];
        for (uint32_t b : used) {
            V3 sb = binSums[b];
            if (b == scratch[i]) sb.x -= su.x, sb.y -= su.y, sb.z -= su.z;
            float lb = std::sqrt(dot(sb, sb));
            if (!(lb > 0) || dot(su, sb) < creaseCos * lu * lb) continue;
            acc.x += sb.x, acc.y += sb.y, acc.z += sb.z;
        }
        out[i] = acc;
    }
}

// Unit normal of one sum, in double so no sum can overflow; a vertex without a
// usable face keeps its old normal when that is unit length, else gets (0, 0, 1).
inline void writeNormal(V3 n, uint8_t* dst) {
    double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    if (len > 0 && std::isfinite(len)) {
        n = {float(n.x / len), float(n.y / len), float(n.z / len)};
    } else {
        V3 old;
        std::memcpy(&old, dst, sizeof old);
        float l2 = dot(old, old);
        n = (std::isfinite(l2) && std::fabs(l2 - 1.0f) < 1e-3f) ? old : V3{0, 0, 1};
    }
    std::memcpy(dst, &n.x, 4);
    std::memcpy(dst + 4, &n.y, 4);
    std::memcpy(dst + 8, &n.z, 4);
}

// writeNormal for every vertex; two at a time in SSE2 doubles, the very same
// operations, when both have a usable sum.
void writeNormals(const Sum* sum, uint32_t vertexCount, float* normals, size_t stride) {
    uint8_t* const base = reinterpret_cast<uint8_t*>(normals);
    uint32_t v = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd(), inf = _mm_set1_pd(HUGE_VAL);
    for (; v + 2 <= vertexCount; v += 2) {
        const V3 a = sum[v], b = sum[v + 1];
        __m128d x = _mm_set_pd(b.x, a.x), y = _mm_set_pd(b.y, a.y), z = _mm_set_pd(b.z, a.z);
        __m128d len = _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)), _mm_mul_pd(z, z)));
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(len, zero), _mm_cmplt_pd(len, inf))) != 3) {
            writeNormal(a, base + size_t(v) * stride);
            writeNormal(b, base + size_t(v + 1) * stride);
            continue;
        }
        alignas(16) float r[3][4];
        _mm_store_ps(r[0], _mm_cvtpd_ps(_mm_div_pd(x, len)));
        _mm_store_ps(r[1], _mm_cvtpd_ps(_mm_div_pd(y, len)));
        _mm_store_ps(r[2], _mm_cvtpd_ps(_mm_div_pd(z, len)));
        for (int k = 0; k < 2; ++k) {
            uint8_t* dst = base + size_t(v + k) * stride;
            std::memcpy(dst, &r[0][k], 4);
            std::memcpy(dst + 4, &r[1][k], 4);
            std::memcpy(dst + 8, &r[2][k], 4);
        }
    }
#endif
    for (; v < vertexCount; ++v) writeNormal(sum[v], base + size_t(v) * stride);
}

template <typename Index>
bool compute(const Index* indices, uint32_t faceCount, const float* positions, size_t positionStride,
             uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options,
             const uint32_t* pointRep) {
    if (faceCount && largestIndex(indices, size_t(faceCount) * 3) >= vertexCount) return false;

    // Angle-weighted sum of face normals per vertex, from its own faces.
    std::unique_ptr<Sum[]> sum(new Sum[vertexCount ? vertexCount : 1]());
    sumFaceNormals(indices, faceCount, positions, positionStride, vertexCount, sum.get());

    std::vector<uint32_t> welded;
    if (!pointRep) {
        welded.resize(vertexCount);
        weldPositions(positions, positionStride, vertexCount, options.weldEpsilon, welded.data());
        pointRep = welded.data();
    }

    // Points that hold more than one vertex. Welded ids (pointRep[v] <= v, and
    // the representative its own) give them straight from the vertices that are
    // not their own representative; any other id scheme is grouped by a counting
    // sort over all ids. Either way a point's members are in vertex order.
    std::vector<uint32_t> others;  // vertices that are not their point's id
    bool weldIds = true;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint32_t r = pointRep[v];
        if (r == v || r >= vertexCount) continue;
        others.push_back(v);
        weldIds &= r < v && pointRep[r] == r;
    }
    if (others.empty()) {
        writeNormals(sum.get(), vertexCount, normals, normalStride);
        return true;
    }
    std::vector<uint32_t> members, groupStart;  // group g: members[groupStart[g] .. groupStart[g + 1])
    if (weldIds) {
        std::vector<std::pair<uint32_t, uint32_t>> byPoint(others.size());
        for (size_t i = 0; i < others.size(); ++i) byPoint[i] = {pointRep[others[i]], others[i]};
        std::sort(byPoint.begin(), byPoint.end());
        for (size_t i = 0; i < byPoint.size(); ++i) {
            if (i == 0 || byPoint[i].first != byPoint[i - 1].first) {
                groupStart.push_back(uint32_t(members.size()));
                members.push_back(byPoint[i].first);  // the representative, smallest of its point
            }
            members.push_back(byPoint[i].second);
        }
    } else {
        std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
        auto id = [&](uint32_t v) { return pointRep[v] < vertexCount ? pointRep[v] : v; };
        for (uint32_t v = 0; v < vertexCount; ++v) ++start[id(v) + 1];
        for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
        std::vector<uint32_t> all(vertexCount), fill(start.begin(), start.end() - 1);
        for (uint32_t v = 0; v < vertexCount; ++v) all[fill[id(v)]++] = v;
        for (uint32_t r = 0; r < vertexCount; ++r)
            if (start[r + 1] - start[r] >= 2) {
                groupStart.push_back(uint32_t(members.size()));
                members.insert(members.end(), all.begin() + start[r], all.begin() + start[r + 1]);
            }
    }
    groupStart.push_back(uint32_t(members.size()));

    float deg = std::isfinite(options.creaseAngleDegrees) ? options.creaseAngleDegrees : 0.0f;
    deg = deg < 0 ? 0 : (deg > 180 ? 180 : deg);
    const float creaseCos = std::cos(deg * 3.14159265f / 180.0f);
    // Each point's members read only their own sums, so a point's results can
    // go back into `sum` before the next point is done.
    std::vector<uint32_t> scratch;
    std::vector<V3> binSums, out;
    for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
        const uint32_t* m = members.data() + groupStart[g];
        const uint32_t count = groupStart[g + 1] - groupStart[g];
        out.resize(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = sum[m[i]];
        smoothGroup(m, count, sum.get(), creaseCos, out.data(), scratch, binSums);
        for (uint32_t i = 0; i < count; ++i) static_cast<V3&>(sum[m[i]]) = out[i];
    }
    writeNormals(sum.get(), vertexCount, normals, normalStride);
    return true;
}

}  // namespace

bool computeNormals(const uint16_t* indices, uint32_t faceCount, const float* positions, size_t positionStride,
                    uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options,
                    const uint32_t* pointRep) {
    return compute(indices, faceCount, positions, positionStride, vertexCount, normals, normalStride, options,
                   pointRep);
}
bool computeNormals(const uint32_t* indices, uint32_t faceCount, const float* positions, size_t positionStride,
                    uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options,
                    const uint32_t* pointRep) {
    return compute(indices, faceCount, positions, positionStride, vertexCount, normals, normalStride, options,
                   pointRep);
}

bool computeNormals(MeshBuffer& mesh, const NormalOptions& options) {
    int pos = float3Offset(mesh, UsagePosition, 0), nrm = float3Offset(mesh, UsageNormal, 0);
    if (pos < 0 || nrm < 0) return false;
    // Check before locking, so a refusal leaves the revision alone.
    for (uint32_t f = 0; f < mesh.faceCount(); ++f)
        for (uint32_t c = 0; c < 3; ++c)
            if (mesh.index(f, c) >= mesh.vertexCount()) return false;
    uint8_t* v = mesh.lockVertices();
    const float* positions = reinterpret_cast<const float*>(v + pos);
    float* normals = reinterpret_cast<float*>(v + nrm);
    bool ok = mesh.has32BitIndices()
                  ? compute(static_cast<const uint32_t*>(mesh.indices()), mesh.faceCount(), positions,
                            mesh.vertexSize(), mesh.vertexCount(), normals, mesh.vertexSize(), options, nullptr)
                  : compute(static_cast<const uint16_t*>(mesh.indices()), mesh.faceCount(), positions,
                            mesh.vertexSize(), mesh.vertexCount(), normals, mesh.vertexSize(), options, nullptr);
    mesh.unlockVertices();
    return ok;
}

}  // namespace plat
