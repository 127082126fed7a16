#include "tangent_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "adjacency.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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
// were the face pass's largest cost.
inline float cornerAngle(float y, float x) {
    const float ax = std::fabs(x);
    const bool steep = y > ax;
    const float a = steep ? ax / y : y / ax;
    const float s = a * a;
    float r = a * (0.9998660f + s * (-0.3302995f + s * (0.1801410f + s * (-0.0851330f + s * 0.0208351f))));
    if (steep) r = 1.57079637f - r;
    if (x < 0) r = 3.14159274f - r;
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

// Per vertex, gathered in the face pass (tangent modes): the weighted sums, the
// first face's vectors, and how far the others stray from them, so that a vertex
// whose faces all agree needs no grouping.
struct VertexSums {
    Vec3 sumN, sumU, firstN, firstU;
    float weightU, minN, minU;  // min: lowest dot product with the first vector
    uint32_t corners;           // bit 31: firstN set, bit 30: firstU set
};
constexpr uint32_t kFirstN = 1u << 31, kFirstU = 1u << 30, kCornerCount = kFirstU - 1;

template <class Index>
class Frame {
public:
    Frame(const MeshBuffer& mesh, const TangentFrameRequest& r) : mesh_(mesh), req_(r) {}

    bool prepare(const uint32_t* adjacency, std::string& reason);
    // One face's data; every face's into faces_ (once), or only their sums per vertex.
    void computeFace(uint32_t f, FaceData& fd) const;
    // Faces f .. f + 3 at once with the very operations of computeFace (same
    // bits); a face whose vectors are too short or long for the single-precision
    // path goes through computeFace. Without wrapping only.
    void computeFaces4(uint32_t f, FaceData fd[4]) const;
    void storeFaces();
    void sumFaces();
    void listCorners();
    // True when vertex v's faces all agree and do not cancel out: one group, from sums_.
    bool agreeing(uint32_t v) const;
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
        const float w2 = std::max(0.0f, 3.14159274f - w0 - w1);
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

template <class Index>
void Frame<Index>::computeFaces4(uint32_t f, FaceData fd[4]) const {
#if defined(__SSE2__)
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
            __m128 r = add(_mm_set1_ps(-0.0851330f), mul(q, _mm_set1_ps(0.0208351f)));
            r = add(_mm_set1_ps(0.1801410f), mul(q, r));
            r = add(_mm_set1_ps(-0.3302995f), mul(q, r));
            r = add(_mm_set1_ps(0.9998660f), mul(q, r));
            r = mul(a, r);
            r = blend(steep, sub(_mm_set1_ps(1.57079637f), r), r);
            return blend(_mm_cmplt_ps(x, zero), sub(_mm_set1_ps(3.14159274f), r), r);
        };
        w0 = angle(crossLen, dot3(e1x, e1y, e1z, e2x, e2y, e2z));
        w1 = angle(crossLen, _mm_xor_ps(sign, dot3(e1x, e1y, e1z, e3x, e3y, e3z)));
        w2 = _mm_max_ps(sub(sub(_mm_set1_ps(3.14159274f), w0), w1), zero);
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
    alignas(16) float o[13][4];
    _mm_store_ps(o[0], nx), _mm_store_ps(o[1], ny), _mm_store_ps(o[2], nz);
    _mm_store_ps(o[3], mul(mx, minv)), _mm_store_ps(o[4], mul(my, minv)), _mm_store_ps(o[5], mul(mz, minv));
    _mm_store_ps(o[6], w0), _mm_store_ps(o[7], w1), _mm_store_ps(o[8], w2);
    _mm_store_ps(o[9], regular), _mm_store_ps(o[10], usable), _mm_store_ps(o[11], detOk);
    _mm_store_ps(o[12], _mm_or_ps(mRegular, _mm_andnot_ps(detOk, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
    for (int j = 0; j < 4; ++j) {
        uint32_t bits[4];
        std::memcpy(bits, &o[9][j], 4), std::memcpy(bits + 1, &o[10][j], 4), std::memcpy(bits + 2, &o[11][j], 4);
        std::memcpy(bits + 3, &o[12][j], 4);
        // Lanes the single-precision path cannot settle alike go the scalar way.
        if (!bits[0] || (bits[1] && !bits[3])) {
            computeFace(f + j, fd[j]);
            continue;
        }
        FaceData& d = fd[j];
        d.normal = {o[0][j], o[1][j], o[2][j]};
        d.partial = Vec3{0, 0, 0};
        if (!bits[1]) {
            d.weight[0] = d.weight[1] = d.weight[2] = 0;
            d.valid = 0;
            continue;
        }
        d.weight[0] = o[6][j], d.weight[1] = o[7][j], d.weight[2] = o[8][j];
        d.valid = kHasNormal;
        if (bits[2]) d.partial = {o[3][j], o[4][j], o[5][j]}, d.valid |= kHasPartial;
    }
#else
    for (uint32_t j = 0; j < 4; ++j) computeFace(f + j, fd[j]);
#endif
}

template <class Index>
void Frame<Index>::storeFaces() {
    if (faces_) return;
    faces_.reset(new FaceData[f_]);
    for (uint32_t f = 0; f < f_; ++f) computeFace(f, faces_[f]);
}

template <class Index>
void Frame<Index>::sumFaces() {
    // Zeroed by writing (calloc's untouched pages would fault twice: read, then write).
    sums_.reset(new VertexSums[n_]);
    std::memset(static_cast<void*>(sums_.get()), 0, sizeof(VertexSums) * n_);
    const bool wide = !(req_.options & kTangentWrapUV) && uvOff_ >= 0;
    FaceData block[4];
    for (uint32_t f = 0; f < f_; ++f) {
        if ((f & 3) == 0) {
            if (wide && f + 4 <= f_) computeFaces4(f, block);
            else
                for (uint32_t j = 0; j < 4 && f + j < f_; ++j) computeFace(f + j, block[j]);
        }
        const FaceData& fd = block[f & 3];
        const Index* t = idx_ + size_t(f) * 3;
        for (int k = 0; k < 3; ++k) {
            VertexSums& a = sums_[t[k]];
            const float w = fd.weight[k];
            ++a.corners;
            if (!(fd.valid & kHasNormal)) continue;  // an unusable face adds nothing
            if (!(a.corners & kFirstN)) {
                a.firstN = fd.normal, a.minN = 1, a.corners |= kFirstN;
            } else {
                a.minN = std::min(a.minN, dot(a.firstN, fd.normal));
            }
            a.sumN = a.sumN + fd.normal * w;
            if (!(fd.valid & kHasPartial)) continue;
            if (!(a.corners & kFirstU)) {
                a.firstU = fd.partial, a.minU = 1, a.corners |= kFirstU;
            } else {
                a.minU = std::min(a.minU, dot(a.firstU, fd.partial));
            }
            a.sumU = a.sumU + fd.partial * w;
            a.weightU += w;
        }
    }
}

// All unit vectors within angle a of the first are pairwise within 2a, and
// cos 2a = 2 cos^2 a - 1: above t for every pair (see groupVertex).
inline bool pairwiseAbove(float lowest, float t) {
    if (t < -1.001f) return true;  // every dot product of unit vectors is above it
    return t >= 0 && lowest >= 0 && 2 * lowest * lowest - 1 > t + 1e-4f;
}

template <class Index>
bool Frame<Index>::agreeing(uint32_t v) const {
    const VertexSums& a = sums_[v];
    if ((a.corners & kCornerCount) > 64) return false;
    if ((a.corners & kFirstN) && !pairwiseAbove(a.minN, req_.normalEdgeThreshold)) return false;
    if ((a.corners & kFirstU) && !pairwiseAbove(a.minU, req_.partialEdgeThreshold)) return false;
    return !singular(a.sumU, a.weightU, req_.singularPointThreshold);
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
        if (agreeing(v)) tangent[v] = orthogonalTangent(sums_[v].sumU, sums_[v].weightU, v, sums_[v].sumN);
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
    std::memcpy(ovb, vb_, size_t(n_) * stride_);
    for (uint32_t v = 0, m = 0; v < n_; ++v) {
        Vec3 t;
        if (m < marked_.size() && marked_[m] == v) t = own[m++];
        else t = orthogonalTangent(sums_[v].sumU, sums_[v].weightU, v, sums_[v].sumN);
        std::memcpy(ovb + size_t(v) * stride_ + size_t(tangentOff_), &t, 12);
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
