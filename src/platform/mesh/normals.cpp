#include "normals.h"

#include <cmath>
#include <cstring>
#include <vector>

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
        V3 n, w;
        if (!faceFrame(p0, p1, p2, n, w)) continue;  // zero area, NaN or overflow
        const uint32_t idx[3] = {i0, i1, i2};
        for (int c = 0; c < 3; ++c) {
            V3& s = sum[idx[c]];
            const float wc = c == 0 ? w.x : (c == 1 ? w.y : w.z);
            s.x += n.x * wc;
            s.y += n.y * wc;
            s.z += n.z * wc;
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
        double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        if (len > 0 && std::isfinite(len)) {
            n = {float(n.x / len), float(n.y / len), float(n.z / len)};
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
