#include "tangent_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "adjacency.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Eight faces at once where the processor has AVX (chosen at run time; the
// binary itself assumes only SSE2).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define POLYMEND_FRAME_AVX 1
#include <immintrin.h>
#endif

namespace plat {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Vec3 {
    float x, y, z;
};
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Unit vector, or false (out untouched) when v is zero or not finite.
inline bool unit(Vec3 v, Vec3& out) {
    const float l2 = dot(v, v);
    if (l2 > 1e-30f && l2 < 1e30f) {
        out = v * (1.0f / std::sqrt(l2));
        return true;
    }
    if (!(l2 >= 0)) return false;  // NaN
    // Very short or very long: in double, so they still normalize when finite.
    const double d2 = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    if (!(d2 > 0) || !std::isfinite(d2)) return false;
    const double inv = 1.0 / std::sqrt(d2);
    out = {float(v.x * inv), float(v.y * inv), float(v.z * inv)};
    return finite(out);
}

// atan2(y, x) for y > 0 within 1e-5 radians (a minimax polynomial for atan on
// min/max in [0, 1]): corner angles only weigh the faces, and through libm they
// were the face pass's largest cost. The SSE and AVX versions below evaluate
// the same polynomial with these constants in the same order (same bits).
constexpr float kAtan1 = 0.9998660f, kAtan3 = -0.3302995f, kAtan5 = 0.1801410f, kAtan7 = -0.0851330f,
                kAtan9 = 0.0208351f;
constexpr float kHalfPi = 1.57079637f, kPi = 3.14159274f;
inline float cornerAngle(float y, float x) {
    const float ax = std::fabs(x);
    const bool steep = y > ax;
    const float a = steep ? ax / y : y / ax;
    const float s = a * a;
    float r = a * (kAtan1 + s * (kAtan3 + s * (kAtan5 + s * (kAtan7 + s * kAtan9))));
    if (steep) r = kHalfPi - r;
    if (x < 0) r = kPi - r;
    return r;
}

// Float by float: a 12-byte copy into a Vec3 makes the compiler store and
// reload it through the stack in halves that do not forward.
inline Vec3 load3(const uint8_t* p) {
    float x, y, z;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + 4, 4);
    std::memcpy(&z, p + 8, 4);
    return {x, y, z};
}

enum : uint8_t { kHasNormal = 1, kHasPartial = 2 };

// A group is singular when its summed partials are at most t long per unit of
// weight: |sum| / weight <= t, compared squared.
inline bool singular(Vec3 sum, float weight, float t) {
    return weight > 0 && t >= 0 && dot(sum, sum) <= (t * weight) * (t * weight);
}

// All unit vectors within angle a of the first are pairwise within 2a, and
// cos 2a = 2 cos^2 a - 1: above t for every pair (see groupVertex).
inline bool pairwiseAbove(float lowest, float t) {
    if (t < -1.001f) return true;  // every dot product of unit vectors is above it
    return t >= 0 && lowest >= 0 && 2 * lowest * lowest - 1 > t + 1e-4f;
}

// The smallest dot product with the first vector that pairwiseAbove(d, t)
// accepts: it accepts d >= 0 whose float 2 d d - 1 exceeds a bound, and that
// rounding only grows with d, so one bit search over the non-negative floats
// finds it; then d passes exactly when !(d < bound). -inf when every value
// passes, +inf when none does.
inline float passBound(float t) {
    if (pairwiseAbove(-1.0f, t)) return -INFINITY;
    uint32_t lo = 0, hi = 0x7F800000u;  // +0 .. +inf; answer in [lo, hi]
    auto passes = [t](uint32_t bits) {
        float d;
        std::memcpy(&d, &bits, 4);
        return pairwiseAbove(d, t);
    };
    if (!passes(hi - 1)) return INFINITY;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (passes(mid)) hi = mid;
        else lo = mid + 1;
    }
    float d;
    std::memcpy(&d, &lo, 4);
    return d;
}

// Union-find over small index ranges; the root is always the smallest member.
struct Groups {
    std::vector<uint32_t> parent;
    void reset(size_t n) {
        parent.resize(n);
        for (size_t i = 0; i < n; ++i) parent[i] = uint32_t(i);
    }
    uint32_t find(uint32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }
    void unite(uint32_t a, uint32_t b) {
        a = find(a), b = find(b);
        if (a == b) return;
        if (a < b) parent[b] = a;
        else parent[a] = b;
    }
};

// Per face: unit normal, unit U partial, corner weights and what is valid.
struct FaceData {
    Vec3 normal, partial;
    float weight[3];  // 0 for an unusable face
    uint32_t valid;   // kHasNormal, kHasPartial
};

// Per vertex, gathered in the face pass (tangent modes): the weighted sums and
// the first face's vectors, one cache line per vertex; beside them (flags) the
// corner count and whether a later face strays from the first, so that a vertex
// whose faces all agree needs no grouping. Four-float rows so that the face pass
// adds a whole vector at once; the fourth lanes hold what rides along.
struct alignas(64) VertexSums {
    float sumN[4];    // weighted sum of the face normals; [3] stays 0
    float sumU[4];    // weighted sum of the U partials; [3]: their summed weight
    float firstN[4];  // the first usable face's normal; [3] = 0
    float firstU[4];  // the first face's U partial; [3] = 1
};
// VertexSums flags: corners (at most 3 * 2^24) in the low bits; which first
// vector is set; which kind strayed (a dot product with the first vector that
// pairwiseAbove turns down, the first itself included).
constexpr uint32_t kCornerCount = (1u << 28) - 1;
constexpr int kSeenShift = 28, kStrayShift = 30;  // two bits each: normal, partial
inline Vec3 xyz(const float* v) { return {v[0], v[1], v[2]}; }

template <class Index>
class Frame {
public:
    Frame(const MeshBuffer& mesh, const TangentFrameRequest& r) : mesh_(mesh), req_(r) {}

    bool prepare(const uint32_t* adjacency, std::string& reason);
    // One face's data; every face's into faces_ (once), or only their sums per vertex.
    void computeFace(uint32_t f, FaceData& fd) const;
#if defined(__SSE2__)
    // One face as vectors for the face pass: normal (x, y, z, 0), partial
    // (x, y, z, 1), corner weights (w0, w1, w2, 0).
    struct FaceVec {
        __m128 n, p, w;
        uint32_t valid;
    };
    static FaceVec toVec(const FaceData& fd);
    // Faces f .. f + 3 at once with the very operations of computeFace (same
    // bits); a face whose vectors are too short or long for the single-precision
    // path goes through computeFace. Without wrapping only.
    void computeFaces4(uint32_t f, FaceVec fv[4]) const;
#if defined(POLYMEND_FRAME_AVX)
    // The same for faces f .. f + 7 in 256-bit vectors: the very operations
    // again, lane for lane (no fused multiply-add), so the same bits.
    __attribute__((target("avx"))) void computeFaces8(uint32_t f, FaceVec fv[8]) const;
#endif
    void addFace(uint32_t f, const FaceVec& fv);
#else
    void addFace(uint32_t f, const FaceData& fd);
#endif
    void storeFaces();
    void sumFaces();
    void listCorners();
    // True when vertex v's faces all agree and do not cancel out: one group, from sums_.
    bool agreeing(uint32_t v) const;
    // The tangent of an agreeing vertex, from its sums.
    Vec3 agreedTangent(uint32_t v) const;
    // The same for `count` agreeing vertices, four at a time where the
    // single-precision path settles them (same bits).
    void agreedTangents(const uint32_t* v, uint32_t count, Vec3* out) const;
    void writeNormals(MeshBuffer& out);
    void writeTangentsInPlace(MeshBuffer& out);
    std::unique_ptr<MeshBuffer> splitTangents(std::string& reason);

private:
    // One group of a vertex's corners (tangent modes).
    struct Group {
        Vec3 sumU, sumN;
        float weightU;
        uint32_t out;  // output vertex (new-mesh mode), kNone until assigned
        bool singular;
    };

    Vec3 pos(uint32_t v) const { return load3(vb_ + size_t(v) * stride_ + size_t(posOff_)); }
    bool compatible(uint32_t f, uint32_t g) const;
    bool compatibleSums(const Group& a, const Group& b) const;
    // The unit tangent from a weighted sum of unit partials (weight: the sum of
    // the weights); zero when the partials cancel out (shorter than 1e-3 of the
    // weight) or lie along the normal.
    Vec3 orthogonalTangent(Vec3 partialSum, float weight, uint32_t vertex, Vec3 normalSum) const;
    // The adjacency, made here on first use when the caller gave none.
    const uint32_t* adjacency();
    // Lists the corners of the vertices that agreeing() turns down (marked_),
    // in corner order, with their faces' data.
    void listDisagreeing();
    // Groups the corners of the m-th disagreeing vertex into groups_, with
    // groupOf_[i] for its i-th corner; L_/faceOf_ point at its corners and
    // their faces' data.
    void groupVertex(uint32_t m);
    bool compatible(const FaceData& a, const FaceData& b) const;

    const MeshBuffer& mesh_;
    const TangentFrameRequest& req_;
    const uint8_t* vb_ = nullptr;
    int posOff_ = -1, normalOff_ = -1, tangentOff_ = -1, uvOff_ = -1;
    bool normalsMode_ = false;
    uint32_t n_ = 0, f_ = 0, stride_ = 0;
    const Index* idx_ = nullptr;  // 3 per face
    const uint32_t* adj_ = nullptr;
    bool adjacencyTried_ = false;
    std::vector<uint32_t> ownAdjacency_;
    std::unique_ptr<FaceData[]> faces_;
    std::unique_ptr<VertexSums[]> sums_;  // tangent modes
    std::unique_ptr<uint32_t[]> flags_;   // per vertex, beside sums_
    float passN_ = 0, passU_ = 0;         // passBound of the two edge thresholds
    uint32_t firstStray_ = 0;             // the kinds whose first vector alone strays
    std::vector<uint32_t> vertStart_, vertCorners_;  // corners of each vertex, in corner order
    // Corners of the disagreeing vertices: marked_[m] is the vertex, its corners
    // markCorners_[markStart_[m] .. markStart_[m + 1]) and their faces' data
    // markFaces_ in the same places.
    std::vector<uint32_t> marked_, markStart_, markCorners_;
    std::vector<FaceData> markFaces_;
    const uint32_t* L_ = nullptr;
    const FaceData* faceOf_ = nullptr;
    // Scratch of groupVertex.
    Groups local_;
    std::vector<uint32_t> groupOf_, into_;
    std::vector<Group> groups_;
};

template <class Index>
bool Frame<Index>::prepare(const uint32_t* adjacency, std::string& reason) {
    const uint32_t opts = req_.options;
    normalsMode_ = (opts & kTangentCalculateNormals) != 0;
    if (normalsMode_) {
        if (req_.normalOut < 0 || req_.tangentOut >= 0 || !(opts & kTangentGenerateInPlace))
            return reason = "normals are computed in place and alone", false;
    } else if (req_.tangentOut < 0 || req_.texCoordIn < 0 || req_.normalOut >= 0) {
        return reason = "tangents need a texture input and a tangent output, and no normal output", false;
    }
    if (req_.normalOut > 255 || req_.tangentOut > 255 || req_.texCoordIn > 255)
        return reason = "usage index out of range", false;

    n_ = mesh_.vertexCount(), f_ = mesh_.faceCount(), stride_ = mesh_.vertexSize();
    vb_ = mesh_.vertices();
    posOff_ = float3Offset(mesh_, UsagePosition, 0);
    if (posOff_ < 0) return reason = "the mesh has no FLOAT3 position", false;
    if (req_.texCoordIn >= 0) {
        int e = declFind(mesh_.declaration(), UsageTexCoord, uint8_t(req_.texCoordIn));
        if (e < 0 || mesh_.declaration()[e].type != DeclFloat2)
            return reason = "the mesh has no FLOAT2 texture coordinates", false;
        uvOff_ = mesh_.declaration()[e].offset;
    }
    if (normalsMode_) {
        normalOff_ = float3Offset(mesh_, UsageNormal, uint8_t(req_.normalOut));
        if (normalOff_ < 0) return reason = "the mesh has no FLOAT3 normal to write", false;
    } else {
        tangentOff_ = float3Offset(mesh_, UsageTangent, uint8_t(req_.tangentOut));
        if (tangentOff_ < 0) return reason = "the mesh has no FLOAT3 tangent to write", false;
        normalOff_ = float3Offset(mesh_, UsageNormal, 0);  // to orthogonalize against; may be absent
    }
    idx_ = static_cast<const Index*>(mesh_.indices());
    const size_t c = size_t(f_) * 3;
    if (c && largestIndex(idx_, c) >= n_) return reason = "a face uses a vertex that does not exist", false;
    adj_ = adjacency;
    adjacencyTried_ = adjacency != nullptr;
    // Normals always need it; tangent modes only for vertices whose faces disagree.
    if (normalsMode_ && !this->adjacency()) return reason = "cannot build adjacency", false;
    return true;
}

template <class Index>
const uint32_t* Frame<Index>::adjacency() {
    if (!adjacencyTried_) {
        adjacencyTried_ = true;
        if (generateAdjacency(mesh_, kAdjacencyEpsilon, ownAdjacency_)) adj_ = ownAdjacency_.data();
    }
    return adj_;
}

template <class Index>
void Frame<Index>::computeFace(uint32_t f, FaceData& fd) const {
    const bool byArea = (req_.options & kTangentWeightByArea) != 0;
    const bool wrapU = (req_.options & kTangentWrapU) != 0, wrapV = (req_.options & kTangentWrapV) != 0;
    fd.valid = 0;
    fd.normal = fd.partial = Vec3{0, 0, 0};
    fd.weight[0] = fd.weight[1] = fd.weight[2] = 0;
    const Index* t = idx_ + size_t(f) * 3;
    const Vec3 p0 = pos(t[0]), p1 = pos(t[1]), p2 = pos(t[2]);
    const Vec3 e1 = p1 - p0, e2 = p2 - p0;
    const Vec3 cr = cross(e1, e2);
    if (!unit(cr, fd.normal)) return;  // no area, or NaN / infinite corners
    const float crossLen = dot(cr, fd.normal);
    if (byArea) {
        const float a = 0.5f * crossLen;
        if (!(a > 0) || !std::isfinite(a)) return;
        fd.weight[0] = fd.weight[1] = fd.weight[2] = a;
    } else {
        // |a x b| is twice the area at every corner.
        const Vec3 e3 = p2 - p1;
        // The third angle from the other two (they sum to pi).
        const float w0 = cornerAngle(crossLen, dot(e1, e2)), w1 = cornerAngle(crossLen, -dot(e1, e3));
        const float w2 = std::max(0.0f, kPi - w0 - w1);
        if (!(w0 >= 0 && w1 >= 0 && w2 >= 0)) return;  // overflowed dot products
        fd.weight[0] = w0, fd.weight[1] = w1, fd.weight[2] = w2;
    }
    fd.valid = kHasNormal;
    if (uvOff_ >= 0) {
        float uv[3][2];
        for (int k = 0; k < 3; ++k) std::memcpy(uv[k], vb_ + size_t(t[k]) * stride_ + size_t(uvOff_), 8);
        float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
        float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
        if (wrapU) du1 -= std::floor(du1 + 0.5f), du2 -= std::floor(du2 + 0.5f);
        if (wrapV) dv1 -= std::floor(dv1 + 0.5f), dv2 -= std::floor(dv2 + 0.5f);
        const float det = du1 * dv2 - du2 * dv1;
        // dP/du = (e1 dv2 - e2 dv1) / det; only its direction is kept, so the
        // division is a sign.
        Vec3 num = e1 * dv2 - e2 * dv1;
        if (det < 0) num = num * -1.0f;
        if (det != 0 && std::isfinite(det) && unit(num, fd.partial)) fd.valid |= kHasPartial;
    }
}

#if defined(__SSE2__)
template <class Index>
typename Frame<Index>::FaceVec Frame<Index>::toVec(const FaceData& fd) {
    return FaceVec{_mm_setr_ps(fd.normal.x, fd.normal.y, fd.normal.z, 0.0f),
                   _mm_setr_ps(fd.partial.x, fd.partial.y, fd.partial.z, 1.0f),
                   _mm_setr_ps(fd.weight[0], fd.weight[1], fd.weight[2], 0.0f), fd.valid};
}

template <class Index>
void Frame<Index>::computeFaces4(uint32_t f, FaceVec fv[4]) const {
    const Index* t = idx_ + size_t(f) * 3;
    // Corner k of the four faces as x, y, z, u, v vectors: each vertex's position
    // in one load (when 16 bytes fit in the vertex) and its (u, v) in half of one.
    __m128 X[3], Y[3], Z[3], U[3], V[3];
    const bool wideLoad = uint32_t(posOff_) + 16 <= stride_;
    for (int k = 0; k < 3; ++k) {
        const uint8_t* v[4];
        for (int j = 0; j < 4; ++j) v[j] = vb_ + size_t(t[j * 3 + k]) * stride_;
        if (wideLoad) {
            __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(v[0] + posOff_));
            __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(v[1] + posOff_));
            __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(v[2] + posOff_));
            __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(v[3] + posOff_));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            X[k] = r0, Y[k] = r1, Z[k] = r2;
        } else {
            float p[4][3];
            for (int j = 0; j < 4; ++j) std::memcpy(p[j], v[j] + posOff_, 12);
            X[k] = _mm_setr_ps(p[0][0], p[1][0], p[2][0], p[3][0]);
            Y[k] = _mm_setr_ps(p[0][1], p[1][1], p[2][1], p[3][1]);
            Z[k] = _mm_setr_ps(p[0][2], p[1][2], p[2][2], p[3][2]);
        }
        const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v[0] + uvOff_)),
                                       reinterpret_cast<const __m64*>(v[1] + uvOff_));
        const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v[2] + uvOff_)),
                                       reinterpret_cast<const __m64*>(v[3] + uvOff_));
        U[k] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        V[k] = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    const __m128 x0 = X[0], x1 = X[1], x2 = X[2];
    const __m128 y0 = Y[0], y1 = Y[1], y2 = Y[2];
    const __m128 z0 = Z[0], z1 = Z[1], z2 = Z[2];
    const __m128 e1x = _mm_sub_ps(x1, x0), e1y = _mm_sub_ps(y1, y0), e1z = _mm_sub_ps(z1, z0);
    const __m128 e2x = _mm_sub_ps(x2, x0), e2y = _mm_sub_ps(y2, y0), e2z = _mm_sub_ps(z2, z0);
    auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    auto sub = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
    auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    auto dot3 = [&](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
        return add(add(mul(ax, bx), mul(ay, by)), mul(az, bz));
    };
    auto blend = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
    // Normal: cross(e1, e2) / |cross|.
    const __m128 cx = sub(mul(e1y, e2z), mul(e1z, e2y)), cy = sub(mul(e1z, e2x), mul(e1x, e2z)),
                 cz = sub(mul(e1x, e2y), mul(e1y, e2x));
    const __m128 l2 = dot3(cx, cy, cz, cx, cy, cz);
    const __m128 lo = _mm_set1_ps(1e-30f), hi = _mm_set1_ps(1e30f), zero = _mm_setzero_ps();
    const __m128 regular = _mm_and_ps(_mm_cmpgt_ps(l2, lo), _mm_cmplt_ps(l2, hi));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(l2));
    const __m128 nx = mul(cx, inv), ny = mul(cy, inv), nz = mul(cz, inv);
    const __m128 crossLen = dot3(cx, cy, cz, nx, ny, nz);
    __m128 w0, w1, w2, usable;
    if (req_.options & kTangentWeightByArea) {
        const __m128 a = mul(_mm_set1_ps(0.5f), crossLen);
        usable = _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_cmplt_ps(a, _mm_set1_ps(INFINITY)));
        w0 = w1 = w2 = a;
    } else {
        const __m128 e3x = sub(x2, x1), e3y = sub(y2, y1), e3z = sub(z2, z1);
        const __m128 sign = _mm_set1_ps(-0.0f);
        auto angle = [&](__m128 y, __m128 x) {
            const __m128 ax = _mm_andnot_ps(sign, x);
            const __m128 steep = _mm_cmpgt_ps(y, ax);
            const __m128 a = _mm_div_ps(blend(steep, ax, y), blend(steep, y, ax));
            const __m128 q = mul(a, a);
            __m128 r = add(_mm_set1_ps(kAtan7), mul(q, _mm_set1_ps(kAtan9)));
            r = add(_mm_set1_ps(kAtan5), mul(q, r));
            r = add(_mm_set1_ps(kAtan3), mul(q, r));
            r = add(_mm_set1_ps(kAtan1), mul(q, r));
            r = mul(a, r);
            r = blend(steep, sub(_mm_set1_ps(kHalfPi), r), r);
            return blend(_mm_cmplt_ps(x, zero), sub(_mm_set1_ps(kPi), r), r);
        };
        w0 = angle(crossLen, dot3(e1x, e1y, e1z, e2x, e2y, e2z));
        w1 = angle(crossLen, _mm_xor_ps(sign, dot3(e1x, e1y, e1z, e3x, e3y, e3z)));
        w2 = _mm_max_ps(sub(sub(_mm_set1_ps(kPi), w0), w1), zero);
        usable = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_cmpge_ps(w1, zero)), _mm_cmpge_ps(w2, zero));
    }
    // U partial: (e1 dv2 - e2 dv1), its sign flipped where det < 0.
    const __m128 u0 = U[0], u1 = U[1], u2 = U[2];
    const __m128 v0 = V[0], v1 = V[1], v2 = V[2];
    const __m128 du1 = sub(u1, u0), dv1 = sub(v1, v0), du2 = sub(u2, u0), dv2 = sub(v2, v0);
    const __m128 det = sub(mul(du1, dv2), mul(du2, dv1));
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(det, zero), _mm_set1_ps(-0.0f));
    const __m128 mx = _mm_xor_ps(sub(mul(e1x, dv2), mul(e2x, dv1)), flip);
    const __m128 my = _mm_xor_ps(sub(mul(e1y, dv2), mul(e2y, dv1)), flip);
    const __m128 mz = _mm_xor_ps(sub(mul(e1z, dv2), mul(e2z, dv1)), flip);
    const __m128 m2 = dot3(mx, my, mz, mx, my, mz);
    const __m128 detOk = _mm_and_ps(_mm_cmpneq_ps(det, zero),
                                    _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), det), _mm_set1_ps(INFINITY)));
    const __m128 mRegular = _mm_and_ps(_mm_cmpgt_ps(m2, lo), _mm_cmplt_ps(m2, hi));
    const __m128 minv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(m2));
    // Back to one face per vector: (x, y, z, 0 or 1) rows.
    __m128 n0 = nx, n1 = ny, n2 = nz, n3 = zero;
    _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 p0 = mul(mx, minv), p1 = mul(my, minv), p2 = mul(mz, minv), p3 = one;
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 q0 = w0, q1 = w1, q2 = w2, q3 = zero;
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    const __m128 n[4] = {n0, n1, n2, n3}, p[4] = {p0, p1, p2, p3}, w[4] = {q0, q1, q2, q3};
    const int regularBits = _mm_movemask_ps(regular), usableBits = _mm_movemask_ps(usable),
              partialBits = _mm_movemask_ps(detOk), settled = _mm_movemask_ps(_mm_or_ps(mRegular, _mm_andnot_ps(detOk, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
    // Lanes the single-precision path cannot settle alike go the scalar way.
    const int scalar = ~regularBits | (usableBits & ~settled);
    for (int j = 0; j < 4; ++j) {
        if (scalar >> j & 1) {
            FaceData fd;
            computeFace(f + j, fd);
            fv[j] = toVec(fd);
            continue;
        }
        const uint32_t usableLane = usableBits >> j & 1;
        fv[j] = FaceVec{n[j], p[j], w[j],
                        usableLane ? kHasNormal | ((partialBits >> j & 1) ? uint32_t(kHasPartial) : 0u) : 0u};
    }
}
#endif

#if defined(POLYMEND_FRAME_AVX)
// Helpers of computeFaces8 (lambdas would not take its target).
#define POLYMEND_AVX static inline __attribute__((target("avx"), always_inline))
namespace avx {
POLYMEND_AVX __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
POLYMEND_AVX __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
POLYMEND_AVX __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
POLYMEND_AVX __m256 set(float x) { return _mm256_set1_ps(x); }
POLYMEND_AVX __m256 dot3(__m256 ax, __m256 ay, __m256 az, __m256 bx, __m256 by, __m256 bz) {
    return add(add(mul(ax, bx), mul(ay, by)), mul(az, bz));
}
POLYMEND_AVX __m256 blend(__m256 mask, __m256 a, __m256 b) {
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
// The SSE comparisons: greater, less and greater-or-equal are ordered.
POLYMEND_AVX __m256 gt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
POLYMEND_AVX __m256 lt(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
POLYMEND_AVX __m256 ge(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
POLYMEND_AVX __m256 pair(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
POLYMEND_AVX __m128 half(__m256 v, bool high) { return high ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v); }
// Four rows transposed in each half.
POLYMEND_AVX void transpose(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
// (u, v) of two vertices in one vector.
POLYMEND_AVX __m128 uv2(const uint8_t* a, const uint8_t* b) {
    return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                        reinterpret_cast<const __m64*>(b));
}
// cornerAngle on eight lanes, as computeFaces4's.
POLYMEND_AVX __m256 angle(__m256 y, __m256 x) {
    const __m256 sign = set(-0.0f), zero = _mm256_setzero_ps();
    const __m256 ax = _mm256_andnot_ps(sign, x);
    const __m256 steep = gt(y, ax);
    const __m256 a = _mm256_div_ps(blend(steep, ax, y), blend(steep, y, ax));
    const __m256 q = mul(a, a);
    __m256 r = add(set(kAtan7), mul(q, set(kAtan9)));
    r = add(set(kAtan5), mul(q, r));
    r = add(set(kAtan3), mul(q, r));
    r = add(set(kAtan1), mul(q, r));
    r = mul(a, r);
    r = blend(steep, sub(set(kHalfPi), r), r);
    return blend(lt(x, zero), sub(set(kPi), r), r);
}
}  // namespace avx
#undef POLYMEND_AVX

template <class Index>
__attribute__((target("avx"))) void Frame<Index>::computeFaces8(uint32_t f, FaceVec fv[8]) const {
    using namespace avx;
    const Index* t = idx_ + size_t(f) * 3;
    // Rows as in computeFaces4, faces 0-3 in the low half and 4-7 in the high
    // half of each vector.
    __m256 X[3], Y[3], Z[3], U[3], V[3];
    const bool wideLoad = uint32_t(posOff_) + 16 <= stride_;
    for (int k = 0; k < 3; ++k) {
        const uint8_t* v[8];
        for (int j = 0; j < 8; ++j) v[j] = vb_ + size_t(t[j * 3 + k]) * stride_;
        if (wideLoad) {
            __m256 r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = pair(_mm_loadu_ps(reinterpret_cast<const float*>(v[j] + posOff_)),
                            _mm_loadu_ps(reinterpret_cast<const float*>(v[j + 4] + posOff_)));
            transpose(r[0], r[1], r[2], r[3]);
            X[k] = r[0], Y[k] = r[1], Z[k] = r[2];
        } else {
            float p[8][3];
            for (int j = 0; j < 8; ++j) std::memcpy(p[j], v[j] + posOff_, 12);
            X[k] = _mm256_setr_ps(p[0][0], p[1][0], p[2][0], p[3][0], p[4][0], p[5][0], p[6][0], p[7][0]);
            Y[k] = _mm256_setr_ps(p[0][1], p[1][1], p[2][1], p[3][1], p[4][1], p[5][1], p[6][1], p[7][1]);
            Z[k] = _mm256_setr_ps(p[0][2], p[1][2], p[2][2], p[3][2], p[4][2], p[5][2], p[6][2], p[7][2]);
        }
        const __m256 lo = pair(uv2(v[0] + uvOff_, v[1] + uvOff_), uv2(v[4] + uvOff_, v[5] + uvOff_));
        const __m256 hi = pair(uv2(v[2] + uvOff_, v[3] + uvOff_), uv2(v[6] + uvOff_, v[7] + uvOff_));
        U[k] = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        V[k] = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    const __m256 x0 = X[0], x1 = X[1], x2 = X[2];
    const __m256 y0 = Y[0], y1 = Y[1], y2 = Y[2];
    const __m256 z0 = Z[0], z1 = Z[1], z2 = Z[2];
    const __m256 e1x = sub(x1, x0), e1y = sub(y1, y0), e1z = sub(z1, z0);
    const __m256 e2x = sub(x2, x0), e2y = sub(y2, y0), e2z = sub(z2, z0);
    const __m256 cx = sub(mul(e1y, e2z), mul(e1z, e2y)), cy = sub(mul(e1z, e2x), mul(e1x, e2z)),
                 cz = sub(mul(e1x, e2y), mul(e1y, e2x));
    const __m256 l2 = dot3(cx, cy, cz, cx, cy, cz);
    const __m256 zero = _mm256_setzero_ps(), lo = set(1e-30f), hi = set(1e30f);
    const __m256 regular = _mm256_and_ps(gt(l2, lo), lt(l2, hi));
    const __m256 inv = _mm256_div_ps(set(1.0f), _mm256_sqrt_ps(l2));
    const __m256 nx = mul(cx, inv), ny = mul(cy, inv), nz = mul(cz, inv);
    const __m256 crossLen = dot3(cx, cy, cz, nx, ny, nz);
    __m256 w0, w1, w2, usable;
    if (req_.options & kTangentWeightByArea) {
        const __m256 a = mul(set(0.5f), crossLen);
        usable = _mm256_and_ps(gt(a, zero), lt(a, set(INFINITY)));
        w0 = w1 = w2 = a;
    } else {
        const __m256 e3x = sub(x2, x1), e3y = sub(y2, y1), e3z = sub(z2, z1);
        w0 = angle(crossLen, dot3(e1x, e1y, e1z, e2x, e2y, e2z));
        w1 = angle(crossLen, _mm256_xor_ps(set(-0.0f), dot3(e1x, e1y, e1z, e3x, e3y, e3z)));
        w2 = _mm256_max_ps(sub(sub(set(kPi), w0), w1), zero);
        usable = _mm256_and_ps(_mm256_and_ps(ge(w0, zero), ge(w1, zero)), ge(w2, zero));
    }
    const __m256 du1 = sub(U[1], U[0]), dv1 = sub(V[1], V[0]), du2 = sub(U[2], U[0]), dv2 = sub(V[2], V[0]);
    const __m256 det = sub(mul(du1, dv2), mul(du2, dv1));
    const __m256 flip = _mm256_and_ps(lt(det, zero), set(-0.0f));
    const __m256 mx = _mm256_xor_ps(sub(mul(e1x, dv2), mul(e2x, dv1)), flip);
    const __m256 my = _mm256_xor_ps(sub(mul(e1y, dv2), mul(e2y, dv1)), flip);
    const __m256 mz = _mm256_xor_ps(sub(mul(e1z, dv2), mul(e2z, dv1)), flip);
    const __m256 m2 = dot3(mx, my, mz, mx, my, mz);
    // cmpneq is unordered in SSE: NaN differs from zero.
    const __m256 detOk = _mm256_and_ps(_mm256_cmp_ps(det, zero, _CMP_NEQ_UQ),
                                       lt(_mm256_andnot_ps(set(-0.0f), det), set(INFINITY)));
    const __m256 mRegular = _mm256_and_ps(gt(m2, lo), lt(m2, hi));
    const __m256 minv = _mm256_div_ps(set(1.0f), _mm256_sqrt_ps(m2));
    __m256 n[4] = {nx, ny, nz, zero}, p[4] = {mul(mx, minv), mul(my, minv), mul(mz, minv), set(1.0f)},
           w[4] = {w0, w1, w2, zero};
    transpose(n[0], n[1], n[2], n[3]);
    transpose(p[0], p[1], p[2], p[3]);
    transpose(w[0], w[1], w[2], w[3]);
    const int usableBits = _mm256_movemask_ps(usable), partialBits = _mm256_movemask_ps(detOk);
    const int settled = _mm256_movemask_ps(_mm256_or_ps(mRegular, _mm256_andnot_ps(detOk, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))));
    const int scalar = ~_mm256_movemask_ps(regular) | (usableBits & ~settled);
    for (int j = 0; j < 8; ++j) {
        if (scalar >> j & 1) {
            FaceData fd;
            computeFace(f + j, fd);
            fv[j] = toVec(fd);
            continue;
        }
        // Face j is row j % 4 of the low (j < 4) or high half.
        const int r = j & 3;
        const bool high = j >= 4;
        fv[j] = FaceVec{half(n[r], high), half(p[r], high), half(w[r], high),
                        (usableBits >> j & 1) ? kHasNormal | ((partialBits >> j & 1) ? uint32_t(kHasPartial) : 0u) : 0u};
    }
}

#endif

template <class Index>
void Frame<Index>::storeFaces() {
    if (faces_) return;
    faces_.reset(new FaceData[f_]);
    for (uint32_t f = 0; f < f_; ++f) computeFace(f, faces_[f]);
}

template <class Index>
void Frame<Index>::sumFaces() {
    // sums_ is left as allocated: a vertex's line is first written at its first
    // corner (flags_ counts them), and a vertex without faces is never read.
    // flags_ is zeroed by writing (calloc's untouched pages would fault twice:
    // read, then write).
    sums_.reset(new VertexSums[n_]);
    flags_.reset(new uint32_t[n_]);
    std::memset(flags_.get(), 0, sizeof(uint32_t) * n_);
    passN_ = passBound(req_.normalEdgeThreshold), passU_ = passBound(req_.partialEdgeThreshold);
    firstStray_ = uint32_t(!pairwiseAbove(1.0f, req_.normalEdgeThreshold)) |
                  uint32_t(!pairwiseAbove(1.0f, req_.partialEdgeThreshold)) << 1;
#if defined(__SSE2__)
    const bool wide = !(req_.options & kTangentWrapUV) && uvOff_ >= 0;
    // A chunk of faces is computed before any is added: the long division and
    // square-root chains of one block of four then overlap the next block's
    // instead of waiting behind the scattered additions.
    constexpr uint32_t kChunk = 64;
    FaceVec chunk[kChunk];
    uint32_t f = 0;
#if defined(POLYMEND_FRAME_AVX)
    static const bool avx = __builtin_cpu_supports("avx");
#endif
    if (wide)
        for (; f + kChunk <= f_; f += kChunk) {
#if defined(POLYMEND_FRAME_AVX)
            if (avx)
                for (uint32_t j = 0; j < kChunk; j += 8) computeFaces8(f + j, chunk + j);
            else
#endif
                for (uint32_t j = 0; j < kChunk; j += 4) computeFaces4(f + j, chunk + j);
            for (uint32_t j = 0; j < kChunk; ++j) addFace(f + j, chunk[j]);
        }
    for (; f < f_; ++f) {
        FaceData fd;
        computeFace(f, fd);
        addFace(f, toVec(fd));
    }
#else
    for (uint32_t f = 0; f < f_; ++f) {
        FaceData fd;
        computeFace(f, fd);
        addFace(f, fd);
    }
#endif
}

// A face's share of its corners' sums. The first face of a vertex sets its first
// vectors; every later one is compared with them: one dot product per kind,
// exactly as dot() rounds it, accepted when !(d < bound) (passBound). A face
// without a usable normal only counts.
#if defined(__SSE2__)
template <class Index>
inline __attribute__((always_inline)) void Frame<Index>::addFace(uint32_t f, const FaceVec& fv) {
    const Index* t = idx_ + size_t(f) * 3;
    const __m128 zero = _mm_setzero_ps();
    if (!(fv.valid & kHasNormal)) {
        for (int k = 0; k < 3; ++k) {
            if (!(flags_[t[k]] & kCornerCount)) _mm_store_ps(sums_[t[k]].sumN, zero), _mm_store_ps(sums_[t[k]].sumU, zero);
            ++flags_[t[k]];
        }
        return;
    }
    const uint32_t present = (fv.valid & kHasPartial) ? 3u : 1u;  // bit 0: normal, bit 1: partial
    const __m128 bound = _mm_setr_ps(passN_, passU_, 0.0f, 0.0f);
    const __m128 w[3] = {_mm_shuffle_ps(fv.w, fv.w, 0x00), _mm_shuffle_ps(fv.w, fv.w, 0x55),
                         _mm_shuffle_ps(fv.w, fv.w, 0xAA)};
    for (int k = 0; k < 3; ++k) {
        VertexSums& a = sums_[t[k]];
        uint32_t& flags = flags_[t[k]];
        const uint32_t fl = flags;
        // sum + vector * weight per lane, as the Vec3 operators round it (from
        // zero at the vertex's first corner, which is when its line is first
        // written); the partial's fourth lane (1) adds the weight to the summed
        // weight.
        const bool first = !(fl & kCornerCount);
        _mm_store_ps(a.sumN, _mm_add_ps(first ? zero : _mm_load_ps(a.sumN), _mm_mul_ps(fv.n, w[k])));
        if (present & 2) _mm_store_ps(a.sumU, _mm_add_ps(first ? zero : _mm_load_ps(a.sumU), _mm_mul_ps(fv.p, w[k])));
        else if (first) _mm_store_ps(a.sumU, zero);
        const uint32_t seen = fl >> kSeenShift & 3, compare = seen & present;
        uint32_t stray = 0;
        if (compare) {
            // Both dot products at once, each summed (x + y) + z like dot().
            const __m128 pn = _mm_mul_ps(_mm_load_ps(a.firstN), fv.n), pu = _mm_mul_ps(_mm_load_ps(a.firstU), fv.p);
            const __m128 lo = _mm_unpacklo_ps(pn, pu), hi = _mm_unpackhi_ps(pn, pu);
            const __m128 d = _mm_add_ps(_mm_add_ps(lo, _mm_movehl_ps(lo, lo)), hi);  // (normals, partials, -, -)
            stray = compare & ~uint32_t(_mm_movemask_ps(_mm_cmpnlt_ps(d, bound)));
        }
        if (const uint32_t fresh = present & ~seen) {
            if (fresh & 1) _mm_store_ps(a.firstN, fv.n);
            if (fresh & 2) _mm_store_ps(a.firstU, fv.p);
            stray |= fresh & firstStray_;
        }
        flags = (fl + 1) | present << kSeenShift | stray << kStrayShift;
    }
}
#else
template <class Index>
void Frame<Index>::addFace(uint32_t f, const FaceData& fd) {
    const Index* t = idx_ + size_t(f) * 3;
    if (!(fd.valid & kHasNormal)) {
        for (int k = 0; k < 3; ++k) {
            if (!(flags_[t[k]] & kCornerCount)) std::memset(&sums_[t[k]], 0, sizeof(VertexSums));
            ++flags_[t[k]];
        }
        return;
    }
    const uint32_t present = (fd.valid & kHasPartial) ? 3u : 1u;
    for (int k = 0; k < 3; ++k) {
        VertexSums& a = sums_[t[k]];
        uint32_t& flags = flags_[t[k]];
        const uint32_t fl = flags;
        if (!(fl & kCornerCount)) std::memset(&a, 0, sizeof a);  // first written at the first corner
        const float w = fd.weight[k];
        for (int i = 0; i < 3; ++i) a.sumN[i] = a.sumN[i] + (&fd.normal.x)[i] * w;
        if (present & 2) {
            for (int i = 0; i < 3; ++i) a.sumU[i] = a.sumU[i] + (&fd.partial.x)[i] * w;
            a.sumU[3] += w;
        }
        const uint32_t seen = fl >> kSeenShift & 3, compare = seen & present;
        uint32_t stray = 0;
        if ((compare & 1) && dot(xyz(a.firstN), fd.normal) < passN_) stray |= 1;
        if ((compare & 2) && dot(xyz(a.firstU), fd.partial) < passU_) stray |= 2;
        if (const uint32_t fresh = present & ~seen) {
            if (fresh & 1) std::memcpy(a.firstN, &fd.normal, 12);
            if (fresh & 2) std::memcpy(a.firstU, &fd.partial, 12), a.firstU[3] = 1;
            stray |= fresh & firstStray_;
        }
        flags = (fl + 1) | present << kSeenShift | stray << kStrayShift;
    }
}
#endif

template <class Index>
bool Frame<Index>::agreeing(uint32_t v) const {
    const uint32_t fl = flags_[v];
    if (!(fl & kCornerCount)) return true;  // no face: its sums (never written) are zero
    if ((fl & kCornerCount) > 64 || (fl >> kStrayShift)) return false;
    return !singular(xyz(sums_[v].sumU), sums_[v].sumU[3], req_.singularPointThreshold);
}

template <class Index>
void Frame<Index>::agreedTangents(const uint32_t* v, uint32_t count, Vec3* out) const {
    uint32_t i = 0;
#if defined(__SSE2__)
    // orthogonalTangent's common path on four vertices: the vertex normal (or,
    // without a NORMAL element, the summed face normals) and the summed partial
    // both of a length single precision handles; a lane that needs anything
    // else, or a vertex without faces, goes through agreedTangent.
    const bool simd = !(req_.options & kTangentOrthogonalizeFromU);
    const bool wideNormal = normalOff_ >= 0 && uint32_t(normalOff_) + 16 <= stride_;
    auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    auto inRange = [](__m128 x) {
        return _mm_and_ps(_mm_cmpgt_ps(x, _mm_set1_ps(1e-30f)), _mm_cmplt_ps(x, _mm_set1_ps(1e30f)));
    };
    for (; simd && i + 4 <= count; i += 4) {
        const uint32_t* w = v + i;
        auto faceless = [&](int j) { return !(flags_[w[j]] & kCornerCount); };
        if (faceless(0) || faceless(1) || faceless(2) || faceless(3)) {
            for (int j = 0; j < 4; ++j) out[i + j] = agreedTangent(w[j]);
            continue;
        }
        __m128 sx = _mm_load_ps(sums_[w[0]].sumU), sy = _mm_load_ps(sums_[w[1]].sumU),
               sz = _mm_load_ps(sums_[w[2]].sumU), weight = _mm_load_ps(sums_[w[3]].sumU);
        _MM_TRANSPOSE4_PS(sx, sy, sz, weight);
        __m128 nx, ny, nz, n3;
        if (normalOff_ < 0) {
            nx = _mm_load_ps(sums_[w[0]].sumN), ny = _mm_load_ps(sums_[w[1]].sumN);
            nz = _mm_load_ps(sums_[w[2]].sumN), n3 = _mm_load_ps(sums_[w[3]].sumN);
        } else if (wideNormal) {
            auto at = [&](int j) { return _mm_loadu_ps(reinterpret_cast<const float*>(vb_ + size_t(w[j]) * stride_ + size_t(normalOff_))); };
            nx = at(0), ny = at(1), nz = at(2), n3 = at(3);
        } else {
            auto at = [&](int j) {
                const Vec3 n = load3(vb_ + size_t(w[j]) * stride_ + size_t(normalOff_));
                return _mm_setr_ps(n.x, n.y, n.z, 0.0f);
            };
            nx = at(0), ny = at(1), nz = at(2), n3 = at(3);
        }
        _MM_TRANSPOSE4_PS(nx, ny, nz, n3);
        const __m128 ss = add(add(mul(sx, sx), mul(sy, sy)), mul(sz, sz));
        const __m128 some = _mm_cmpgt_ps(ss, mul(mul(_mm_set1_ps(1e-6f), weight), weight));
        const __m128 nn = add(add(mul(nx, nx), mul(ny, ny)), mul(nz, nz));
        const __m128 k = _mm_div_ps(add(add(mul(nx, sx), mul(ny, sy)), mul(nz, sz)), nn);
        const __m128 dx = _mm_sub_ps(sx, mul(nx, k)), dy = _mm_sub_ps(sy, mul(ny, k)), dz = _mm_sub_ps(sz, mul(nz, k));
        const __m128 dd = add(add(mul(dx, dx), mul(dy, dy)), mul(dz, dz));
        const __m128 keep = _mm_cmpge_ps(dd, mul(_mm_set1_ps(1e-4f), ss));
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(dd));
        // Lanes with a partial whose normal, partial or projected length is out
        // of single-precision range take the scalar way.
        const __m128 settled = _mm_and_ps(_mm_and_ps(inRange(nn), inRange(ss)),
                                          _mm_or_ps(inRange(dd), _mm_andnot_ps(keep, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
        const int scalar = _mm_movemask_ps(some) & ~_mm_movemask_ps(settled);
        const __m128 put = _mm_and_ps(some, keep);
        __m128 tx = _mm_and_ps(put, mul(dx, inv)), ty = _mm_and_ps(put, mul(dy, inv)), tz = _mm_and_ps(put, mul(dz, inv)),
               t3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(tx, ty, tz, t3);
        alignas(16) float rows[4][4];
        _mm_store_ps(rows[0], tx), _mm_store_ps(rows[1], ty), _mm_store_ps(rows[2], tz), _mm_store_ps(rows[3], t3);
        for (int j = 0; j < 4; ++j)
            out[i + j] = (scalar >> j & 1) ? agreedTangent(w[j]) : Vec3{rows[j][0], rows[j][1], rows[j][2]};
    }
#endif
    for (; i < count; ++i) out[i] = agreedTangent(v[i]);
}

template <class Index>
Vec3 Frame<Index>::agreedTangent(uint32_t v) const {
    if (!(flags_[v] & kCornerCount)) return Vec3{0, 0, 0};  // as orthogonalTangent gives for zero sums
    const VertexSums& a = sums_[v];
    return orthogonalTangent(xyz(a.sumU), a.sumU[3], v, xyz(a.sumN));
}

template <class Index>
void Frame<Index>::listCorners() {
    if (!vertStart_.empty()) return;
    // Counting sort: vertStart_[v + 1] first counts, then (filled from the back)
    // ends up as the start of v + 1.
    const size_t c = size_t(f_) * 3;
    vertStart_.assign(size_t(n_) + 1, 0);
    for (size_t i = 0; i < c; ++i) ++vertStart_[size_t(idx_[i]) + 1];
    for (uint32_t v = 0; v < n_; ++v) vertStart_[v + 1] += vertStart_[v];
    vertCorners_.resize(c);
    for (size_t i = c; i-- > 0;) vertCorners_[--vertStart_[size_t(idx_[i]) + 1]] = uint32_t(i);
    // Now vertStart_[v + 1] is the start of v; shift back by one.
    for (uint32_t v = 0; v < n_; ++v) vertStart_[v] = vertStart_[v + 1];
    vertStart_[n_] = uint32_t(c);
}

template <class Index>
bool Frame<Index>::compatible(uint32_t f, uint32_t g) const {
    return compatible(faces_[f], faces_[g]);
}

template <class Index>
bool Frame<Index>::compatibleSums(const Group& a, const Group& b) const {
    Vec3 x, y;
    if (unit(a.sumN, x) && unit(b.sumN, y) && !(dot(x, y) > req_.normalEdgeThreshold)) return false;
    if (unit(a.sumU, x) && unit(b.sumU, y) && !(dot(x, y) > req_.partialEdgeThreshold)) return false;
    return true;
}

template <class Index>
void Frame<Index>::writeNormals(MeshBuffer& out) {
    // Corners join across edges, also to other vertices at the same position,
    // and every corner of one vertex joins its vertex's others: a group is a set
    // of vertices at one point.
    const size_t c = size_t(f_) * 3;
    Groups uf;
    uf.reset(c);
    const float tol = 2 * kAdjacencyEpsilon;
    for (uint32_t f = 0; f < f_; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t g = adj_[size_t(f) * 3 + k];
            if (g >= f_ || g == f || !compatible(f, g)) continue;
            const uint32_t ends[2] = {k, (k + 1) % 3};
            uint32_t match[2] = {kNone, kNone};
            for (int e = 0; e < 2; ++e) {
                const uint32_t v = idx_[size_t(f) * 3 + ends[e]];
                for (uint32_t y = 0; y < 3 && match[e] == kNone; ++y)
                    if (idx_[size_t(g) * 3 + y] == v) match[e] = y;
                const Vec3 p = pos(v);
                for (uint32_t y = 0; y < 3 && match[e] == kNone; ++y) {
                    const Vec3 d = pos(idx_[size_t(g) * 3 + y]) - p;
                    if (std::fabs(d.x) <= tol && std::fabs(d.y) <= tol && std::fabs(d.z) <= tol) match[e] = y;
                }
            }
            // Only a neighbour that really has this edge (both ends, two corners).
            if (match[0] == kNone || match[1] == kNone || match[0] == match[1]) continue;
            for (int e = 0; e < 2; ++e) uf.unite(f * 3 + ends[e], g * 3 + match[e]);
        }
    }
    for (uint32_t v = 0; v < n_; ++v)
        for (uint32_t i = vertStart_[v] + 1; i < vertStart_[v + 1]; ++i)
            uf.unite(vertCorners_[vertStart_[v]], vertCorners_[i]);
    std::vector<Vec3> sum(c, Vec3{0, 0, 0});  // per root corner
    std::vector<float> weight(c, 0.0f);
    for (size_t i = 0; i < c; ++i) {
        const FaceData& fd = faces_[i / 3];
        if (!(fd.valid & kHasNormal)) continue;
        const uint32_t r = uf.find(uint32_t(i));
        sum[r] = sum[r] + fd.normal * fd.weight[i % 3];
        weight[r] += fd.weight[i % 3];
    }

    uint8_t* vb = out.lockVertices();
    for (uint32_t v = 0; v < n_; ++v) {
        const uint32_t b = vertStart_[v], e = vertStart_[v + 1];
        uint8_t* dst = vb + size_t(v) * stride_ + size_t(normalOff_);
        Vec3 result;
        bool done = false;
        if (b < e) {
            const uint32_t r = uf.find(vertCorners_[b]);
            const float w = weight[r];
            const float len = std::sqrt(dot(sum[r], sum[r]));
            // Shared unless the faces cancel out (or the group is singular).
            if (w > 0 && len > 1e-6f * w && !(len / w <= req_.singularPointThreshold)) done = unit(sum[r], result);
            if (!done) {
                Vec3 own{0, 0, 0};
                uint32_t heaviest = kNone;
                float wmax = 0;
                for (uint32_t i = b; i < e; ++i) {
                    const uint32_t corner = vertCorners_[i], f = corner / 3;
                    const FaceData& fd = faces_[f];
                    if (!(fd.valid & kHasNormal)) continue;
                    const float cw = fd.weight[corner % 3];
                    own = own + fd.normal * cw;
                    if (cw > wmax) wmax = cw, heaviest = f;
                }
                const float ownLen = std::sqrt(dot(own, own));
                if (wmax > 0 && ownLen > 1e-6f * wmax) done = unit(own, result);
                if (!done && heaviest != kNone) result = faces_[heaviest].normal, done = true;
            }
        }
        if (!done) {
            const Vec3 old = load3(dst);
            const float l = dot(old, old);
            result = (std::isfinite(l) && std::fabs(l - 1.0f) < 1e-3f) ? old : Vec3{0, 0, 1};
        }
        std::memcpy(dst, &result, 12);
    }
    out.unlockVertices();
}

template <class Index>
bool Frame<Index>::compatible(const FaceData& a, const FaceData& b) const {
    if ((a.valid & b.valid & kHasNormal) && !(dot(a.normal, b.normal) > req_.normalEdgeThreshold)) return false;
    if ((a.valid & b.valid & kHasPartial) && !(dot(a.partial, b.partial) > req_.partialEdgeThreshold)) return false;
    return true;
}

template <class Index>
void Frame<Index>::listDisagreeing() {
    // marked_ holds the vertices in order; slot maps a vertex to its place.
    std::vector<uint32_t> slot(n_, kNone);
    for (uint32_t m = 0; m < marked_.size(); ++m) slot[marked_[m]] = m;
    markStart_.assign(marked_.size() + 1, 0);
    const size_t c = size_t(f_) * 3;
    for (size_t i = 0; i < c; ++i)
        if (slot[idx_[i]] != kNone) ++markStart_[slot[idx_[i]] + 1];
    for (size_t m = 0; m < marked_.size(); ++m) markStart_[m + 1] += markStart_[m];
    markCorners_.resize(markStart_.back());
    markFaces_.resize(markStart_.back());
    std::vector<uint32_t> fill(markStart_.begin(), markStart_.end() - 1);
    for (size_t i = 0; i < c; ++i) {
        const uint32_t m = slot[idx_[i]];
        if (m == kNone) continue;
        const uint32_t at = fill[m]++;
        markCorners_[at] = uint32_t(i);
        // Corners of one face sit next to each other when a face names v twice.
        if (at > markStart_[m] && markCorners_[at - 1] / 3 == i / 3) markFaces_[at] = markFaces_[at - 1];
        else computeFace(uint32_t(i / 3), markFaces_[at]);
    }
}

template <class Index>
void Frame<Index>::groupVertex(uint32_t m) {
    const uint32_t b = markStart_[m], k = markStart_[m + 1] - b;
    const uint32_t* L = L_ = &markCorners_[b];
    const FaceData* faces = faceOf_ = &markFaces_[b];
    groupOf_.resize(k);
    groups_.clear();
    const uint32_t* adj = adjacency();
    local_.reset(k);
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t corner = L[i], f = corner / 3, c = corner % 3;
        if (i > 0 && L[i - 1] / 3 == f) local_.unite(i, i - 1);  // one face naming v twice
        if (!adj) continue;
        // The two edges at this corner: c -> c+1 and c+2 -> c.
        const uint32_t edges[2] = {c, (c + 2) % 3};
        for (uint32_t e : edges) {
            const uint32_t g = adj[size_t(f) * 3 + e];
            if (g >= f_ || g == f) continue;
            // L is sorted by corner, so by face: the neighbour's corner of v, if any.
            const uint32_t* hit = std::lower_bound(L, L + k, g * 3);
            if (hit == L + k || *hit / 3 != g || !compatible(faces[i], faces[hit - L])) continue;
            local_.unite(i, uint32_t(hit - L));
        }
    }
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t r = local_.find(i);
        if (r == i) {
            groupOf_[i] = uint32_t(groups_.size());
            groups_.push_back(Group{{0, 0, 0}, {0, 0, 0}, 0.0f, kNone, false});
        } else {
            groupOf_[i] = groupOf_[r];  // r < i: already numbered
        }
        Group& g = groups_[groupOf_[i]];
        const FaceData& fd = faces[i];
        const float w = fd.weight[L[i] % 3];
        if (fd.valid & kHasNormal) g.sumN = g.sumN + fd.normal * w;
        if (fd.valid & kHasPartial) g.sumU = g.sumU + fd.partial * w, g.weightU += w;
    }
    // Groups that no edge joined (a pinch, or no adjacency at all) join when
    // their sums agree. Hostile fans with more groups than this leave the rest apart.
    if (groups_.size() > 1) {
        const size_t mm = std::min<size_t>(groups_.size(), 64);
        into_.resize(groups_.size());
        for (size_t a = 0; a < into_.size(); ++a) into_[a] = uint32_t(a);
        for (size_t a = 0; a < mm; ++a) {
            if (into_[a] != a) continue;
            for (size_t x = a + 1; x < mm; ++x) {
                if (into_[x] != x || !compatibleSums(groups_[a], groups_[x])) continue;
                into_[x] = uint32_t(a);
                groups_[a].sumN = groups_[a].sumN + groups_[x].sumN;
                groups_[a].sumU = groups_[a].sumU + groups_[x].sumU;
                groups_[a].weightU += groups_[x].weightU;
            }
        }
        for (uint32_t i = 0; i < k; ++i) groupOf_[i] = into_[groupOf_[i]];
    }
    for (Group& g : groups_)
        g.singular = singular(g.sumU, g.weightU, req_.singularPointThreshold);
}

template <class Index>
Vec3 Frame<Index>::orthogonalTangent(Vec3 partialSum, float weight, uint32_t vertex, Vec3 normalSum) const {
    if (!(dot(partialSum, partialSum) > 1e-6f * weight * weight)) return Vec3{0, 0, 0};
    if (req_.options & kTangentOrthogonalizeFromU) {
        Vec3 t;
        return unit(partialSum, t) ? t : Vec3{0, 0, 0};
    }
    Vec3 nrm = normalOff_ >= 0 ? load3(vb_ + size_t(vertex) * stride_ + size_t(normalOff_)) : Vec3{0, 0, 0};
    float nn = dot(nrm, nrm);
    if (!(nn > 1e-30f && nn < 1e30f)) nrm = normalSum, nn = dot(nrm, nrm);
    const float ss = dot(partialSum, partialSum);
    Vec3 t;
    if (!(nn > 1e-30f && nn < 1e30f) || !(ss > 1e-30f && ss < 1e30f)) {
        // No usable normal (or extreme lengths): the partial alone, if any.
        return unit(partialSum, t) ? t : Vec3{0, 0, 0};
    }
    // The partial without its part along the normal; parallel to the normal
    // (within about half a degree) there is no tangent to form.
    const Vec3 d = partialSum - nrm * (dot(nrm, partialSum) / nn);
    if (!(dot(d, d) >= 1e-4f * ss) || !unit(d, t)) return Vec3{0, 0, 0};
    return t;
}

template <class Index>
void Frame<Index>::writeTangentsInPlace(MeshBuffer& out) {
    // Computed before the lock: orthogonalTangent reads the same vertex data.
    std::vector<Vec3> tangent(n_, Vec3{0, 0, 0});
    for (uint32_t v = 0; v < n_; ++v) {
        if (agreeing(v)) tangent[v] = agreedTangent(v);
        else marked_.push_back(v);
    }
    if (!marked_.empty()) listDisagreeing();
    for (uint32_t m = 0; m < marked_.size(); ++m) {
        const uint32_t v = marked_[m], k = markStart_[m + 1] - markStart_[m];
        if (!k) continue;
        groupVertex(m);
        uint32_t best = groupOf_[0];
        for (uint32_t i = 1; i < k; ++i)
            if (groups_[groupOf_[i]].weightU > groups_[best].weightU) best = groupOf_[i];
        const Group& g = groups_[best];
        if (!(g.weightU > 0)) continue;
        Vec3 s = g.sumU;
        float sw = g.weightU;
        if (g.singular) {
            float wmax = 0;
            for (uint32_t i = 0; i < k; ++i) {
                const FaceData& fd = faceOf_[i];
                const float w = fd.weight[L_[i] % 3];
                if (groupOf_[i] == best && (fd.valid & kHasPartial) && w > wmax) wmax = w, s = fd.partial, sw = 1;
            }
        }
        tangent[v] = orthogonalTangent(s, sw, v, g.sumN);
    }
    uint8_t* vb = out.lockVertices();
    for (uint32_t v = 0; v < n_; ++v) std::memcpy(vb + size_t(v) * stride_ + size_t(tangentOff_), &tangent[v], 12);
    out.unlockVertices();
}

template <class Index>
std::unique_ptr<MeshBuffer> Frame<Index>::splitTangents(std::string& reason) {
    // First the vertices whose faces disagree: their groups, the output vertex of
    // each of their corners and the vertices split off; then one copy of the
    // mesh with room for those.
    for (uint32_t v = 0; v < n_; ++v)
        if (!agreeing(v)) marked_.push_back(v);
    std::vector<uint32_t> cornerOut;  // per listed corner
    std::vector<Vec3> own(marked_.size(), Vec3{0, 0, 0});  // tangent of each listed vertex itself
    std::vector<uint32_t> source;                           // of each appended vertex
    std::vector<Vec3> extra;                                // tangent of each appended vertex
    const uint64_t limit = sizeof(Index) == 2 ? 65535u : MeshBuffer::kMaxVertices;
    uint64_t next = n_;
    if (!marked_.empty()) {
        listDisagreeing();
        cornerOut.resize(markCorners_.size());
    }
    for (uint32_t m = 0; m < marked_.size(); ++m) {
        const uint32_t v = marked_[m], b = markStart_[m], k = markStart_[m + 1] - b;
        if (!k) continue;
        groupVertex(m);
        bool first = true;
        for (uint32_t i = 0; i < k; ++i) {
            Group& g = groups_[groupOf_[i]];
            if (!g.singular && g.out != kNone) {
                cornerOut[b + i] = g.out;
                continue;
            }
            // A singular group has one vertex per face; a face's corners are adjacent.
            if (g.singular && i > 0 && L_[i - 1] / 3 == L_[i] / 3) {
                cornerOut[b + i] = cornerOut[b + i - 1];
                continue;
            }
            const FaceData& fd = faceOf_[i];
            const Vec3 t = !g.singular                ? orthogonalTangent(g.sumU, g.weightU, v, g.sumN)
                           : (fd.valid & kHasPartial) ? orthogonalTangent(fd.partial, 1.0f, v, fd.normal)
                                                      : Vec3{0, 0, 0};
            uint32_t o;
            if (first) {
                o = v;
                first = false;
                own[m] = t;
            } else {
                if (next >= limit) {
                    reason = "the tangents need more vertices than the mesh's indices can address";
                    return nullptr;
                }
                o = uint32_t(next++);
                source.push_back(v);
                extra.push_back(t);
            }
            if (!g.singular) g.out = o;
            cornerOut[b + i] = o;
        }
    }

    const uint32_t total = uint32_t(next);
    auto out = MeshBuffer::create(f_, total, mesh_.options(), mesh_.declaration());
    if (!out) {
        reason = "cannot create the mesh";
        return nullptr;
    }
    uint8_t* ovb = out->lockVertices();
    // A block of vertices is copied, then its tangents are written: the normals
    // orthogonalTangent reads are then still in the first-level cache.
    constexpr uint32_t kBlock = 64;
    uint32_t agreed[kBlock];
    Vec3 tangents[kBlock];
    for (uint32_t b = 0, m = 0; b < n_; b += kBlock) {
        const uint32_t e = std::min(n_, b + kBlock);
        std::memcpy(ovb + size_t(b) * stride_, vb_ + size_t(b) * stride_, size_t(e - b) * stride_);
        uint32_t count = 0;
        for (uint32_t v = b; v < e; ++v) {
            if (m < marked_.size() && marked_[m] == v) std::memcpy(ovb + size_t(v) * stride_ + size_t(tangentOff_), &own[m++], 12);
            else agreed[count++] = v;
        }
        agreedTangents(agreed, count, tangents);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(ovb + size_t(agreed[i]) * stride_ + size_t(tangentOff_), &tangents[i], 12);
    }
    for (uint32_t o = n_; o < total; ++o) {
        std::memcpy(ovb + size_t(o) * stride_, vb_ + size_t(source[o - n_]) * stride_, stride_);
        std::memcpy(ovb + size_t(o) * stride_ + size_t(tangentOff_), &extra[o - n_], 12);
    }
    out->unlockVertices();
    Index* oib = static_cast<Index*>(out->lockIndices());
    std::memcpy(oib, idx_, size_t(f_) * 3 * sizeof(Index));  // corners of agreeing vertices stay
    for (size_t i = 0; i < cornerOut.size(); ++i) oib[markCorners_[i]] = Index(cornerOut[i]);
    out->unlockIndices();
    std::memcpy(out->lockAttributes(), mesh_.attributes(), size_t(f_) * 4);
    out->unlockAttributes();
    return out;
}

template <class Index>
TangentFrameResult run(MeshBuffer& mesh, const uint32_t* adjacency, const TangentFrameRequest& request) {
    TangentFrameResult result;
    Frame<Index> frame(mesh, request);
    if (!frame.prepare(adjacency, result.reason)) return result;
    if (request.options & kTangentCalculateNormals) {
        frame.storeFaces();
        frame.listCorners();
        frame.writeNormals(mesh);
    } else if (request.options & kTangentGenerateInPlace) {
        frame.sumFaces();
        frame.writeTangentsInPlace(mesh);
    } else {
        frame.sumFaces();
        result.mesh = frame.splitTangents(result.reason);
        if (!result.mesh) return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

TangentFrameResult computeTangentFrame(MeshBuffer& mesh, const uint32_t* adjacency, const TangentFrameRequest& request) {
    return mesh.has32BitIndices() ? run<uint32_t>(mesh, adjacency, request) : run<uint16_t>(mesh, adjacency, request);
}

}  // namespace plat
