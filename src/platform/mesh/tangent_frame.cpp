#include "tangent_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "adjacency.h"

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
// Unit vector, or false (out untouched) when v is zero, tiny or not finite.
inline bool unit(Vec3 v, Vec3& out) {
    // In double, so that vectors of very small or very large floats still normalize.
    double l2 = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    if (!(l2 > 0) || !std::isfinite(l2)) return false;
    double inv = 1.0 / std::sqrt(l2);
    out = {float(v.x * inv), float(v.y * inv), float(v.z * inv)};
    return finite(out);
}

Vec3 load3(const uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}

struct Corners {
    std::vector<uint32_t> parent;
    explicit Corners(size_t n) : parent(n) {
        for (size_t i = 0; i < n; ++i) parent[i] = uint32_t(i);
    }
    uint32_t find(uint32_t a) {
        while (parent[a] != a) {
            parent[a] = parent[parent[a]];
            a = parent[a];
        }
        return a;
    }
    // The root is always the smallest corner of its group.
    void unite(uint32_t a, uint32_t b) {
        a = find(a), b = find(b);
        if (a == b) return;
        if (a < b) parent[b] = a;
        else parent[a] = b;
    }
};

struct FaceData {
    std::vector<Vec3> normal;   // unit, per face; valid[f] bit 1
    std::vector<Vec3> partial;  // unit U partial, per face; valid[f] bit 2
    std::vector<uint8_t> valid;
    std::vector<float> weight;  // per corner; 0 for an unusable face
};

enum : uint8_t { kHasNormal = 1, kHasPartial = 2 };

class Frame {
public:
    Frame(const MeshBuffer& mesh, const TangentFrameRequest& r) : mesh_(mesh), req_(r) {}

    bool prepare(const uint32_t* adjacency, std::string& reason);
    void computeFaces();
    void group();
    void sums();
    void writeNormals(MeshBuffer& out);
    void writeTangentsInPlace(MeshBuffer& out);
    std::unique_ptr<MeshBuffer> splitTangents(std::string& reason);

    int posOff = -1, normalOff = -1, tangentOff = -1, uvOff = -1;

private:
    Vec3 pos(uint32_t v) const { return load3(mesh_.vertices() + size_t(v) * stride_ + size_t(posOff)); }
    bool compatible(uint32_t f, uint32_t g) const;
    bool compatibleSums(uint32_t a, uint32_t b) const;
    Vec3 orthogonalTangent(Vec3 partialSum, uint32_t vertex, Vec3 normalSum) const;

    const MeshBuffer& mesh_;
    const TangentFrameRequest& req_;
    bool normalsMode_ = false;
    uint32_t n_ = 0, f_ = 0, stride_ = 0;
    std::vector<uint32_t> idx_;  // 3 per face
    std::vector<uint32_t> adj_;  // 3 per face
    FaceData fd_;
    std::unique_ptr<Corners> uf_;
    std::vector<uint32_t> vertStart_, vertCorners_;  // corners of each vertex, in corner order
    // Per root corner: weighted sums of face normals and partials, and the
    // weights of the corners with a normal and with a partial.
    std::vector<Vec3> sumN_, sumU_;
    std::vector<float> wN_, wU_;
};

bool Frame::prepare(const uint32_t* adjacency, std::string& reason) {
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
    posOff = float3Offset(mesh_, UsagePosition, 0);
    if (posOff < 0) return reason = "the mesh has no FLOAT3 position", false;
    if (normalsMode_) {
        normalOff = float3Offset(mesh_, UsageNormal, uint8_t(req_.normalOut));
        if (normalOff < 0) return reason = "the mesh has no FLOAT3 normal to write", false;
        if (req_.texCoordIn >= 0) {  // partials only for the partial-edge test
            int e = declFind(mesh_.declaration(), UsageTexCoord, uint8_t(req_.texCoordIn));
            if (e < 0 || mesh_.declaration()[e].type != DeclFloat2)
                return reason = "the mesh has no FLOAT2 texture coordinates", false;
            uvOff = mesh_.declaration()[e].offset;
        }
    } else {
        tangentOff = float3Offset(mesh_, UsageTangent, uint8_t(req_.tangentOut));
        if (tangentOff < 0) return reason = "the mesh has no FLOAT3 tangent to write", false;
        int e = declFind(mesh_.declaration(), UsageTexCoord, uint8_t(req_.texCoordIn));
        if (e < 0 || mesh_.declaration()[e].type != DeclFloat2)
            return reason = "the mesh has no FLOAT2 texture coordinates", false;
        uvOff = mesh_.declaration()[e].offset;
        normalOff = float3Offset(mesh_, UsageNormal, 0);  // to orthogonalize against; may be absent
    }

    const size_t c = size_t(f_) * 3;
    idx_.resize(c);
    if (mesh_.has32BitIndices()) std::memcpy(idx_.data(), mesh_.indices(), c * 4);
    else {
        const uint16_t* s = static_cast<const uint16_t*>(mesh_.indices());
        for (size_t i = 0; i < c; ++i) idx_[i] = s[i];
    }
    if (c && largestIndex(idx_.data(), c) >= n_) return reason = "a face uses a vertex that does not exist", false;

    if (adjacency) {
        adj_.assign(adjacency, adjacency + c);
    } else if (!generateAdjacency(mesh_, kAdjacencyEpsilon, adj_)) {
        return reason = "cannot build adjacency", false;
    }
    return true;
}

void Frame::computeFaces() {
    const size_t nf = f_;
    fd_.normal.assign(nf, Vec3{0, 0, 0});
    fd_.partial.assign(nf, Vec3{0, 0, 0});
    fd_.valid.assign(nf, 0);
    fd_.weight.assign(nf * 3, 0.0f);
    const bool byArea = (req_.options & kTangentWeightByArea) != 0;
    const bool wrapU = (req_.options & kTangentWrapU) != 0, wrapV = (req_.options & kTangentWrapV) != 0;
    const uint8_t* vb = mesh_.vertices();
    for (uint32_t f = 0; f < f_; ++f) {
        const uint32_t* t = &idx_[size_t(f) * 3];
        const Vec3 p0 = pos(t[0]), p1 = pos(t[1]), p2 = pos(t[2]);
        const Vec3 e1 = p1 - p0, e2 = p2 - p0;
        const Vec3 cr = cross(e1, e2);
        Vec3 nrm;
        if (!unit(cr, nrm)) continue;  // no area, or NaN / infinite corners
        const float crossLen = dot(cr, nrm);
        fd_.normal[f] = nrm;
        uint8_t valid = kHasNormal;
        if (byArea) {
            const float w = 0.5f * crossLen;
            if (!(w > 0) || !std::isfinite(w)) continue;
            fd_.weight[size_t(f) * 3] = fd_.weight[size_t(f) * 3 + 1] = fd_.weight[size_t(f) * 3 + 2] = w;
        } else {
            // Corner angle = atan2(|a x b|, a . b); |a x b| is twice the area at every corner.
            const Vec3 e3 = p2 - p1;
            fd_.weight[size_t(f) * 3] = std::atan2(crossLen, dot(e1, e2));
            fd_.weight[size_t(f) * 3 + 1] = std::atan2(crossLen, -dot(e1, e3));
            fd_.weight[size_t(f) * 3 + 2] = std::atan2(crossLen, dot(e2, e3));
        }
        if (uvOff >= 0) {
            float uv[3][2];
            for (int k = 0; k < 3; ++k) std::memcpy(uv[k], vb + size_t(t[k]) * stride_ + size_t(uvOff), 8);
            float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
            float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
            if (wrapU) du1 -= std::floor(du1 + 0.5f), du2 -= std::floor(du2 + 0.5f);
            if (wrapV) dv1 -= std::floor(dv1 + 0.5f), dv2 -= std::floor(dv2 + 0.5f);
            const float det = du1 * dv2 - du2 * dv1;
            // dP/du = (e1 dv2 - e2 dv1) / det; only its direction is kept, so the
            // division is a sign.
            Vec3 num = e1 * dv2 - e2 * dv1;
            if (det < 0) num = num * -1.0f;
            Vec3 u;
            if (det != 0 && std::isfinite(det) && unit(num, u)) {
                fd_.partial[f] = u;
                valid |= kHasPartial;
            }
        }
        fd_.valid[f] = valid;
    }
}

bool Frame::compatible(uint32_t f, uint32_t g) const {
    const uint8_t a = fd_.valid[f], b = fd_.valid[g];
    if ((a & kHasNormal) && (b & kHasNormal) && !(dot(fd_.normal[f], fd_.normal[g]) > req_.normalEdgeThreshold))
        return false;
    if ((a & kHasPartial) && (b & kHasPartial) && !(dot(fd_.partial[f], fd_.partial[g]) > req_.partialEdgeThreshold))
        return false;
    return true;
}

void Frame::group() {
    const size_t c = size_t(f_) * 3;
    uf_ = std::make_unique<Corners>(c);
    Corners& uf = *uf_;
    // Corners of one vertex in one face.
    for (uint32_t f = 0; f < f_; ++f) {
        const uint32_t* t = &idx_[size_t(f) * 3];
        if (t[0] == t[1]) uf.unite(f * 3, f * 3 + 1);
        if (t[1] == t[2]) uf.unite(f * 3 + 1, f * 3 + 2);
        if (t[0] == t[2]) uf.unite(f * 3, f * 3 + 2);
    }
    // Across the edges the adjacency names.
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
                if (match[e] != kNone || !normalsMode_) continue;
                // Another vertex at the same position (a seam): normals mode joins it.
                const Vec3 p = pos(v);
                for (uint32_t y = 0; y < 3 && match[e] == kNone; ++y) {
                    const Vec3 d = pos(idx_[size_t(g) * 3 + y]) - p;
                    if (std::fabs(d.x) <= tol && std::fabs(d.y) <= tol && std::fabs(d.z) <= tol) match[e] = y;
                }
            }
            if (normalsMode_) {
                // Only a neighbour that really has this edge (both ends, two corners).
                if (match[0] == kNone || match[1] == kNone || match[0] == match[1]) continue;
            }
            for (int e = 0; e < 2; ++e)
                if (match[e] != kNone) uf.unite(f * 3 + ends[e], g * 3 + match[e]);
        }
    }
    // Corners of each vertex, in corner order (counting sort).
    vertStart_.assign(size_t(n_) + 1, 0);
    for (size_t i = 0; i < c; ++i) ++vertStart_[idx_[i] + 1];
    for (uint32_t v = 0; v < n_; ++v) vertStart_[v + 1] += vertStart_[v];
    vertCorners_.resize(c);
    {
        std::vector<uint32_t> fill(vertStart_.begin(), vertStart_.end() - 1);
        for (size_t i = 0; i < c; ++i) vertCorners_[fill[idx_[i]]++] = uint32_t(i);
    }
    if (normalsMode_) {
        for (uint32_t v = 0; v < n_; ++v)
            for (uint32_t i = vertStart_[v] + 1; i < vertStart_[v + 1]; ++i)
                uf.unite(vertCorners_[vertStart_[v]], vertCorners_[i]);
    }
}

void Frame::sums() {
    const size_t c = size_t(f_) * 3;
    sumN_.assign(c, Vec3{0, 0, 0});
    sumU_.assign(c, Vec3{0, 0, 0});
    wN_.assign(c, 0.0f);
    wU_.assign(c, 0.0f);
    Corners& uf = *uf_;
    for (size_t i = 0; i < c; ++i) {
        const uint32_t f = uint32_t(i / 3), r = uf.find(uint32_t(i));
        const float w = fd_.weight[i];
        if (!(w > 0)) continue;
        if (fd_.valid[f] & kHasNormal) sumN_[r] = sumN_[r] + fd_.normal[f] * w, wN_[r] += w;
        if (fd_.valid[f] & kHasPartial) sumU_[r] = sumU_[r] + fd_.partial[f] * w, wU_[r] += w;
    }
    if (normalsMode_) return;
    // Groups of one vertex that no edge joined (a pinch, or no adjacency): joined
    // when their sums agree.
    std::vector<uint32_t> roots;
    for (uint32_t v = 0; v < n_; ++v) {
        const uint32_t b = vertStart_[v], e = vertStart_[v + 1];
        if (e - b < 2) continue;
        roots.clear();
        for (uint32_t i = b; i < e; ++i) {
            uint32_t r = uf.find(vertCorners_[i]);
            if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
            if (roots.size() > 64) break;  // hostile fans: leave the rest split
        }
        for (size_t a = 0; a < roots.size(); ++a) {
            if (uf.find(roots[a]) != roots[a]) continue;
            for (size_t x = a + 1; x < roots.size(); ++x) {
                const uint32_t ra = roots[a], rb = roots[x];
                if (uf.find(rb) != rb || !compatibleSums(ra, rb)) continue;
                uf.unite(ra, rb);  // ra < rb: ra stays the root
                sumN_[ra] = sumN_[ra] + sumN_[rb], wN_[ra] += wN_[rb];
                sumU_[ra] = sumU_[ra] + sumU_[rb], wU_[ra] += wU_[rb];
            }
        }
    }
}

bool Frame::compatibleSums(uint32_t a, uint32_t b) const {
    Vec3 x, y;
    if (unit(sumN_[a], x) && unit(sumN_[b], y) && !(dot(x, y) > req_.normalEdgeThreshold)) return false;
    if (unit(sumU_[a], x) && unit(sumU_[b], y) && !(dot(x, y) > req_.partialEdgeThreshold)) return false;
    return true;
}

void Frame::writeNormals(MeshBuffer& out) {
    uint8_t* vb = out.lockVertices();
    Corners& uf = *uf_;
    for (uint32_t v = 0; v < n_; ++v) {
        const uint32_t b = vertStart_[v], e = vertStart_[v + 1];
        uint8_t* dst = vb + size_t(v) * stride_ + size_t(normalOff);
        Vec3 result;
        bool done = false;
        if (b < e) {
            const uint32_t r = uf.find(vertCorners_[b]);
            const float w = wN_[r];
            const float len = std::sqrt(dot(sumN_[r], sumN_[r]));
            // Shared unless the faces cancel out (or the group is singular).
            if (w > 0 && len > 1e-6f * w && !(len / w <= req_.singularPointThreshold)) done = unit(sumN_[r], result);
            if (!done) {
                Vec3 own{0, 0, 0};
                uint32_t heaviest = kNone;
                float wmax = 0;
                for (uint32_t i = b; i < e; ++i) {
                    const uint32_t c = vertCorners_[i], f = c / 3;
                    if (!(fd_.valid[f] & kHasNormal) || !(fd_.weight[c] > 0)) continue;
                    own = own + fd_.normal[f] * fd_.weight[c];
                    if (fd_.weight[c] > wmax) wmax = fd_.weight[c], heaviest = f;
                }
                float ownLen = std::sqrt(dot(own, own));
                if (wmax > 0 && ownLen > 1e-6f * wmax) done = unit(own, result);
                if (!done && heaviest != kNone) result = fd_.normal[heaviest], done = true;
            }
        }
        if (!done) {
            Vec3 old = load3(dst);
            float l = dot(old, old);
            result = (std::isfinite(l) && std::fabs(l - 1.0f) < 1e-3f) ? old : Vec3{0, 0, 1};
        }
        std::memcpy(dst, &result, 12);
    }
    out.unlockVertices();
}

Vec3 Frame::orthogonalTangent(Vec3 partialSum, uint32_t vertex, Vec3 normalSum) const {
    Vec3 t;
    if (!unit(partialSum, t)) return Vec3{0, 0, 0};
    if (req_.options & kTangentOrthogonalizeFromU) return t;
    Vec3 nrm{0, 0, 0};
    bool have = normalOff >= 0 && unit(load3(mesh_.vertices() + size_t(vertex) * stride_ + size_t(normalOff)), nrm);
    if (!have) have = unit(normalSum, nrm);
    if (!have) return t;
    Vec3 o;
    // Parallel to the normal (within about a degree): no tangent can be formed.
    Vec3 d = t - nrm * dot(nrm, t);
    if (dot(d, d) < 1e-4f || !unit(d, o)) return Vec3{0, 0, 0};
    return o;
}

void Frame::writeTangentsInPlace(MeshBuffer& out) {
    // Computed before the lock: orthogonalTangent reads the same vertex data.
    std::vector<Vec3> tangent(n_, Vec3{0, 0, 0});
    Corners& uf = *uf_;
    for (uint32_t v = 0; v < n_; ++v) {
        const uint32_t b = vertStart_[v], e = vertStart_[v + 1];
        uint32_t best = kNone;
        for (uint32_t i = b; i < e; ++i) {
            const uint32_t r = uf.find(vertCorners_[i]);
            if (best == kNone || wU_[r] > wU_[best]) best = r;
        }
        if (best == kNone || !(wU_[best] > 0)) continue;
        Vec3 s = sumU_[best];
        const float len = std::sqrt(dot(s, s));
        if (len / wU_[best] <= req_.singularPointThreshold) {
            float wmax = 0;
            for (uint32_t i = b; i < e; ++i) {
                const uint32_t c = vertCorners_[i];
                if (uf.find(c) == best && (fd_.valid[c / 3] & kHasPartial) && fd_.weight[c] > wmax)
                    wmax = fd_.weight[c], s = fd_.partial[c / 3];
            }
        }
        tangent[v] = orthogonalTangent(s, v, sumN_[best]);
    }
    uint8_t* vb = out.lockVertices();
    for (uint32_t v = 0; v < n_; ++v) std::memcpy(vb + size_t(v) * stride_ + size_t(tangentOff), &tangent[v], 12);
    out.unlockVertices();
}

std::unique_ptr<MeshBuffer> Frame::splitTangents(std::string& reason) {
    Corners& uf = *uf_;
    const size_t c = size_t(f_) * 3;
    std::vector<uint8_t> singular(c, 0);  // per root
    for (size_t i = 0; i < c; ++i) {
        if (uf.find(uint32_t(i)) != i || !(wU_[i] > 0)) continue;
        const float len = std::sqrt(dot(sumU_[i], sumU_[i]));
        singular[i] = len / wU_[i] <= req_.singularPointThreshold;
    }
    // Output vertex of every corner; source vertex and tangent of every output vertex.
    std::vector<uint32_t> cornerOut(c), rootOut(c, kNone), source(n_);
    std::vector<Vec3> tangent(n_, Vec3{0, 0, 0});
    for (uint32_t v = 0; v < n_; ++v) source[v] = v;
    const uint64_t limit = mesh_.has32BitIndices() ? MeshBuffer::kMaxVertices : 65535u;
    uint64_t next = n_;
    for (uint32_t v = 0; v < n_; ++v) {
        bool first = true;
        uint32_t lastFace = kNone, lastOut = kNone;
        for (uint32_t i = vertStart_[v]; i < vertStart_[v + 1]; ++i) {
            const uint32_t corner = vertCorners_[i], r = uf.find(corner), f = corner / 3;
            uint32_t o;
            Vec3 t;
            if (!singular[r]) {
                if (rootOut[r] != kNone) {
                    cornerOut[corner] = rootOut[r];
                    continue;
                }
                t = orthogonalTangent(sumU_[r], v, sumN_[r]);
            } else {
                // One vertex per face (corners of one face are next to each other).
                if (f == lastFace) {
                    cornerOut[corner] = lastOut;
                    continue;
                }
                t = (fd_.valid[f] & kHasPartial) ? orthogonalTangent(fd_.partial[f], v, fd_.normal[f]) : Vec3{0, 0, 0};
            }
            if (first) {
                o = v;
                first = false;
            } else {
                if (next >= limit) {
                    reason = "the tangents need more vertices than the mesh's indices can address";
                    return nullptr;
                }
                o = uint32_t(next++);
                source.push_back(v);
                tangent.push_back(t);
            }
            if (o == v) tangent[v] = t;
            if (singular[r]) lastFace = f, lastOut = o;
            else rootOut[r] = o;
            cornerOut[corner] = o;
        }
    }
    const uint32_t total = uint32_t(next);
    auto out = MeshBuffer::create(f_, total, mesh_.options(), mesh_.declaration());
    if (!out) {
        reason = "cannot create the mesh with the split vertices";
        return nullptr;
    }
    uint8_t* vb = out->lockVertices();
    const uint8_t* src = mesh_.vertices();
    for (uint32_t o = 0; o < total; ++o) {
        std::memcpy(vb + size_t(o) * stride_, src + size_t(source[o]) * stride_, stride_);
        std::memcpy(vb + size_t(o) * stride_ + size_t(tangentOff), &tangent[o], 12);
    }
    out->unlockVertices();
    void* ib = out->lockIndices();
    if (out->has32BitIndices()) std::memcpy(ib, cornerOut.data(), c * 4);
    else
        for (size_t i = 0; i < c; ++i) static_cast<uint16_t*>(ib)[i] = uint16_t(cornerOut[i]);
    out->unlockIndices();
    std::memcpy(out->lockAttributes(), mesh_.attributes(), size_t(f_) * 4);
    out->unlockAttributes();
    return out;
}

}  // namespace

TangentFrameResult computeTangentFrame(MeshBuffer& mesh, const uint32_t* adjacency, const TangentFrameRequest& request) {
    TangentFrameResult result;
    Frame frame(mesh, request);
    if (!frame.prepare(adjacency, result.reason)) return result;
    frame.computeFaces();
    frame.group();
    frame.sums();
    if (request.options & kTangentCalculateNormals) {
        frame.writeNormals(mesh);
    } else if (request.options & kTangentGenerateInPlace) {
        frame.writeTangentsInPlace(mesh);
    } else {
        result.mesh = frame.splitTangents(result.reason);
        if (!result.mesh) return result;
    }
    result.ok = true;
    return result;
}

}  // namespace plat
