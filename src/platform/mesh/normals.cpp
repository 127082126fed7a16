#include "normals.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace plat {

namespace {

struct V3 {
    float x, y, z;
};
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline V3 load(const float* base, size_t stride, uint32_t v) {
    V3 p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(base) + size_t(v) * stride, sizeof p);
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

template <typename Index>
bool compute(const Index* indices, uint32_t faceCount, const float* positions, size_t positionStride,
             uint32_t vertexCount, float* normals, size_t normalStride, const NormalOptions& options,
             const uint32_t* pointRep) {
    const size_t corners = size_t(faceCount) * 3;
    for (size_t i = 0; i < corners; ++i)
        if (indices[i] >= vertexCount) return false;

    // Angle-weighted sum of face normals per vertex, from its own faces.
    std::vector<V3> sum(vertexCount, V3{0, 0, 0});
    for (uint32_t f = 0; f < faceCount; ++f) {
        uint32_t i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
        V3 p0 = load(positions, positionStride, i0), p1 = load(positions, positionStride, i1),
           p2 = load(positions, positionStride, i2);
        V3 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
        V3 n = cross(e0, p2 - p0);
        float len = std::sqrt(dot(n, n));
        if (!(len > 0) || !std::isfinite(len)) continue;  // zero area, NaN or overflow
        float l0 = std::sqrt(dot(e0, e0)), l1 = std::sqrt(dot(e1, e1)), l2 = std::sqrt(dot(e2, e2));
        float a0 = fastAcos(-dot(e0, e2) / (l0 * l2));
        float a1 = fastAcos(-dot(e1, e0) / (l1 * l0));
        float a2 = 3.14159265f - a0 - a1;
        if (!(a2 > 0)) a2 = 0;
        float inv = 1.0f / len;
        n = {n.x * inv, n.y * inv, n.z * inv};
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) continue;
        const uint32_t idx[3] = {i0, i1, i2};
        const float w[3] = {a0, a1, a2};
        for (int c = 0; c < 3; ++c) {
            V3& s = sum[idx[c]];
            s.x += n.x * w[c];
            s.y += n.y * w[c];
            s.z += n.z * w[c];
        }
    }

    std::vector<uint32_t> welded;
    if (!pointRep) {
        welded.resize(vertexCount);
        weldPositions(positions, positionStride, vertexCount, options.weldEpsilon, welded.data());
        pointRep = welded.data();
    }

    // Members of each point that holds more than one vertex, by counting sort on
    // the point id; points of one vertex need no extra work.
    std::vector<uint32_t> groupStart(size_t(vertexCount) + 1, 0);
    bool anyShared = false;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        uint32_t r = pointRep[v] < vertexCount ? pointRep[v] : v;
        if (++groupStart[r + 1] > 1) anyShared = true;
    }
    std::vector<V3> out;
    if (anyShared) {
        for (uint32_t v = 0; v < vertexCount; ++v) groupStart[v + 1] += groupStart[v];
        std::vector<uint32_t> members(vertexCount), fill(groupStart.begin(), groupStart.end() - 1);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            uint32_t r = pointRep[v] < vertexCount ? pointRep[v] : v;
            members[fill[r]++] = v;
        }
        float deg = std::isfinite(options.creaseAngleDegrees) ? options.creaseAngleDegrees : 0.0f;
        deg = deg < 0 ? 0 : (deg > 180 ? 180 : deg);
        const float creaseCos = std::cos(deg * 3.14159265f / 180.0f);
        out = sum;
        for (uint32_t r = 0; r < vertexCount; ++r) {
            uint32_t b = groupStart[r], e = groupStart[r + 1];
            if (e - b < 2) continue;
            // Each member takes in every other member whose own sum lies within
            // the crease angle of its own; the test is symmetric, so each pair is
            // looked at once.
            for (uint32_t i = b; i < e; ++i) {
                uint32_t u = members[i];
                V3 su = sum[u];
                float lu = std::sqrt(dot(su, su));
                if (!(lu > 0)) continue;
                for (uint32_t j = i + 1; j < e; ++j) {
                    uint32_t v = members[j];
                    V3 sv = sum[v];
                    float lv = std::sqrt(dot(sv, sv));
                    if (!(lv > 0) || dot(su, sv) < creaseCos * lu * lv) continue;
                    out[u].x += sv.x, out[u].y += sv.y, out[u].z += sv.z;
                    out[v].x += su.x, out[v].y += su.y, out[v].z += su.z;
                }
            }
        }
    } else {
        out.swap(sum);
    }

    for (uint32_t v = 0; v < vertexCount; ++v) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(normals) + size_t(v) * normalStride;
        V3 n = out[v];
        float len = std::sqrt(dot(n, n));
        if (len > 0 && std::isfinite(len)) {
            float inv = 1.0f / len;
            n = {n.x * inv, n.y * inv, n.z * inv};
        } else {
            // No usable face: keep a unit normal, else a fixed one.
            V3 old;
            std::memcpy(&old, dst, sizeof old);
            float l2 = dot(old, old);
            n = (std::isfinite(l2) && std::fabs(l2 - 1.0f) < 1e-3f) ? old : V3{0, 0, 1};
        }
        std::memcpy(dst, &n, sizeof n);
    }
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
