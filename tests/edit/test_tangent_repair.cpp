/*
 * Tests the tangent-repair helpers. These are samePosition's per-axis tolerance, faceTangent's
 * texture-orientation check, and fixDegenerateTangents, which rebuilds every tangent shorter than
 * 0.5 from the vertex's faces and same-position neighbours and then makes it perpendicular to the
 * normal. Meshes are built with FrameMesh and read and written through tangentOf and setTangent,
 * which assume a 44-byte vertex with the tangent at byte 24. referenceRepair reproduces the repair
 * with an all-pairs neighbour search, and the last test requires identical bits from
 * fixDegenerateTangents on a random, crowded mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "../platform/mesh/tangent_fixtures.h"
#include "edit/same_position.h"
#include "edit/tangent_repair.h"

using fixtures::FrameMesh;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct T3 {
    float x, y, z;
};
// Stride 44 with the tangent at byte 24, between the 24 bytes of position and normal and the 8
// bytes of texture coordinates at 36, which the byte checks in the Cases test rely on.
T3 tangentOf(const plat::MeshBuffer& m, uint32_t v) {
    T3 t;
    std::memcpy(&t, m.vertices() + size_t(v) * 44 + 24, 12);
    return t;
}
// Takes one vertex lock and releases it for each write.
void setTangent(plat::MeshBuffer& m, uint32_t v, T3 t) {
    std::memcpy(m.lockVertices() + size_t(v) * 44 + 24, &t, 12);
    m.unlockVertices();
}
float len(T3 t) { return std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z); }

}  // namespace

TEST(SamePosition, StrictPerAxisInSinglePrecision) {
    const float e = 2.3841858e-7f;  // 2^-22
    struct Case {
        float a[3], b[3], tolerance;
        bool same;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, e, true},
        {{1, 2, 3}, {1, 2, 3}, 0, false},  // strict: a zero tolerance matches nothing
        {{0, 0, 0}, {e / 2, -e / 2, 0}, e, true},
        {{0, 0, 0}, {0, e, 0}, e, false},  // exactly the tolerance apart
        {{0, 0, 0}, {0, 0, -e}, e, false},
        {{1, 1, 1}, {1, 1, 1 + 2 * e}, 4 * e, true},
        {{kNaN, 0, 0}, {kNaN, 0, 0}, e, false},
        {{kInf, 0, 0}, {kInf, 0, 0}, e, false},
    };
    // A case matches only when every axis differs by strictly less than the tolerance, so a
    // tolerance of zero matches nothing. NaN and infinite coordinates match nothing, not even
    // themselves.
    for (const Case& c : cases) EXPECT_EQ(samePosition(c.a, c.b, c.tolerance), c.same) << c.b[0] << " " << c.b[1] << " " << c.b[2];
}

TEST(FaceTangent, PositiveTextureOrientationOnly) {
    // This is 2^-23. With texture edges (eps, 0) and (eps, 1) the determinant is eps times 1 minus
    // eps times 0, which is exactly eps. That value is rejected, while twice it is accepted.
    // Swapped corners give -1 and are rejected, so only positive orientation counts. In the turned
    // case, edges (0,0,4) and (0,3,4) with texture edges (2,0) and (2,1) have determinant 2 and
    // tangent (0,0,2)/2, which is unit (0,0,1).
    const float eps = 1.1920929e-7f;
    struct Case {
        const char* name;
        TangentCorner v[3];
        bool ok;
        T3 expected;
    } cases[] = {
        {"the reference triangle", {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{1, 1, 0}, {1, 1}}}, true, {1, 0, 0}},
        {"second and third corners swapped", {{{0, 0, 0}, {0, 0}}, {{1, 1, 0}, {1, 1}}, {{1, 0, 0}, {1, 0}}}, false, {}},
        {"equal texture coordinates", {{{0, 0, 0}, {5, 5}}, {{1, 0, 0}, {5, 5}}, {{1, 1, 0}, {5, 5}}}, false, {}},
        {"determinant exactly 2^-23", {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {eps, 0}}, {{1, 1, 0}, {eps, 1}}}, false, {}},
        {"determinant 2^-22", {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {2 * eps, 0}}, {{1, 1, 0}, {2 * eps, 1}}}, true, {1, 0, 0}},
        {"scaled and turned", {{{0, 0, 0}, {0, 0}}, {{0, 0, 4}, {2, 0}}, {{0, 3, 4}, {2, 1}}}, true, {0, 0, 1}},
        {"NaN texture coordinate", {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {kNaN, 0}}, {{1, 1, 0}, {1, 1}}}, false, {}},
        {"infinite position", {{{0, 0, 0}, {0, 0}}, {{kInf, 0, 0}, {1, 0}}, {{1, 1, 0}, {1, 1}}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float t[3] = {9, 9, 9};
        ASSERT_EQ(faceTangent(c.v[0], c.v[1], c.v[2], t), c.ok);
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(t[0], c.expected.x);
        EXPECT_FLOAT_EQ(t[1], c.expected.y);
        EXPECT_FLOAT_EQ(t[2], c.expected.z);
    }
}

TEST(FixDegenerateTangents, Cases) {
    // Face 0 over vertices 0, 1, 2 gives the face tangent (1, 0, 0); vertex 3 sits
    // on vertex 0's position with its normal; vertex 4 is alone and in no face.
    const float up[3] = {0, 0, 1};
    // The base mesh is rebuilt for each case, so one case's edit cannot leak into the next.
    auto base = [&] {
        FrameMesh m;
        const float p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {1, 1, 0}, p4[3] = {7, 7, 7};
        m.add(p0, up, 0, 0), m.add(p1, up, 1, 0), m.add(p2, up, 1, 1), m.add(p0, up, 0, 0), m.add(p4, up, 0, 0);
        m.idx = {0, 1, 2};
        return m;
    };
    // Worked examples. In the neighbour case, vertex 0 gets face tangent (1,0,0) and vertex 3's
    // (0,3,0) is normalized in place to (0,1,0) and added, so (1,1,0) normalized gives 0.7071 in x
    // and y. In the leaning case, (1,0,0) minus 0.6 times (0.6,0,0.8) is (0.64,0,-0.48), with
    // length 0.8 left as it is.
    struct Case {
        const char* name;
        // Runs before toBuffer, so it edits the data the buffer is built from; nrm[9..11] is
        // vertex 3's normal, and (0.1, 0, 0.995) against (0,0,1) gives 0.995, below 0.999.
        void (*edit)(FrameMesh&);
        T3 before[5];
        T3 after[5];
    } cases[] = {
        {"length exactly 0.5 is kept, a shorter one rebuilt",
         nullptr,
         {{0.5f, 0, 0}, {0, 0.49999997f, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
         {{0.5f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"no face and no neighbour gives zero",
         nullptr,
         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0.1f, 0}},
         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"a matching neighbour is normalized in place and summed",
         nullptr,
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 3, 0}, {0, 1, 0}},
         {{0.70710677f, 0.70710677f, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"a neighbour whose normal disagrees is neither used nor touched",
         [](FrameMesh& m) { m.nrm[9] = 0.1f, m.nrm[11] = 0.995f; },
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 3, 0}, {0, 1, 0}},
         {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 3, 0}, {0, 1, 0}}},
        {"a mirrored face adds nothing",
         [](FrameMesh& m) { m.idx = {0, 2, 1}; },
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
         {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        {"made perpendicular to a leaning normal, not normalized again",
         [](FrameMesh& m) { m.nrm[0] = 0.6f, m.nrm[1] = 0, m.nrm[2] = 0.8f; },
         {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
         {{0.64f, 0, -0.48f}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameMesh m = base();
        if (c.edit) c.edit(m);
        auto mesh = m.toBuffer();
        for (uint32_t v = 0; v < 5; ++v) setTangent(*mesh, v, c.before[v]);
        // Snapshot of all five vertices, taken after the tangents are written, for the checks that
        // only the tangent bytes change.
        std::vector<uint8_t> before(mesh->vertices(), mesh->vertices() + 5 * 44);
        ASSERT_TRUE(fixDegenerateTangents(*mesh));
        for (uint32_t v = 0; v < 5; ++v) {
            T3 t = tangentOf(*mesh, v);
            EXPECT_NEAR(t.x, c.after[v].x, 1e-6f) << v;
            EXPECT_NEAR(t.y, c.after[v].y, 1e-6f) << v;
            EXPECT_NEAR(t.z, c.after[v].z, 1e-6f) << v;
            // Nothing but the tangent changes.
            EXPECT_EQ(std::memcmp(mesh->vertices() + v * 44, before.data() + v * 44, 24), 0);
            // Bytes 36 to 43 are the texture coordinates.
            EXPECT_EQ(std::memcmp(mesh->vertices() + v * 44 + 36, before.data() + v * 44 + 36, 8), 0);
        }
        // Every lock the repair took must have been released.
        EXPECT_EQ(mesh->openLocks(), 0);
    }
}

TEST(FixDegenerateTangents, SplitCubeCornersUseOnlyTheirOwnSide) {
    // Every tangent zeroed on a cube whose sides have their own vertices: each
    // corner is rebuilt from its own side's faces (the copies on the other sides
    // have normals 90 degrees away), so it lies in that side: unit length and
    // perpendicular to the side's normal. Faces mapped mirrored add nothing, so
    // some vertices may end at zero, but never at anything in between.
    fixtures::TestMesh c = fixtures::splitCube();
    FrameMesh m;
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (uint32_t v = 0; v < 24; ++v) {
        const float* p = c.p(v);
        // Four vertices per side: the normal's axis is side / 2, positive on even sides and
        // negative on odd ones.
        uint32_t side = v / 4;
        float n[3] = {0, 0, 0};
        n[side / 2] = (side == 0 || side == 2 || side == 4) ? 1.0f : -1.0f;
        m.add(p, n, uv[v % 4][0], uv[v % 4][1]);
    }
    m.idx = c.idx;
    auto mesh = m.toBuffer();
    ASSERT_TRUE(fixDegenerateTangents(*mesh));
    int rebuilt = 0;
    for (uint32_t v = 0; v < 24; ++v) {
        T3 t = tangentOf(*mesh, v);
        const float* n = &m.nrm[v * 3];
        float l = len(t);
        // A length is either 0 or 1 within 1e-6, never a partial rebuild.
        EXPECT_TRUE(l == 0 || std::fabs(l - 1) < 1e-6f) << v << ": " << l;
        EXPECT_NEAR(t.x * n[0] + t.y * n[1] + t.z * n[2], 0.0f, 1e-6f) << v;
        rebuilt += l > 0;
    }
    // At least half of the 24 corners must have been rebuilt.
    EXPECT_GE(rebuilt, 12);
}

TEST(FixDegenerateTangents, MissingElementsLeaveTheMeshAlone) {
    const plat::VertexElement noTangent[] = {
        {0, 0, plat::DeclFloat3, 0, plat::UsagePosition, 0},
        {0, 12, plat::DeclFloat3, 0, plat::UsageNormal, 0},
        {0, 24, plat::DeclFloat2, 0, plat::UsageTexCoord, 0},
        plat::kDeclEnd,
    };
    auto mesh = plat::MeshBuffer::create(1, 3, 0, noTangent);
    ASSERT_TRUE(mesh);
    uint64_t revision = mesh->revision();
    // With no tangent element the repair returns false, and the revision is unchanged.
    EXPECT_FALSE(fixDegenerateTangents(*mesh));
    EXPECT_EQ(mesh->revision(), revision);
}

namespace {
// The pass exactly as the editor has always run it: every broken vertex against
// every vertex, in order. Used to check the grid search finds the same pairs.
void referenceRepair(std::vector<float>& t, const std::vector<float>& p, const std::vector<float>& nrm,
                     const std::vector<float>& uv, const std::vector<uint32_t>& idx) {
    const size_t n = p.size() / 3;
    // A zero vector is left as it is instead of being divided into NaN.
    auto norm = [](float* v) {
        float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
    };
    std::vector<bool> broken(n);
    std::vector<float> sum(n * 3, 0.0f);
    // A length under 0.5 marks the vertex broken and zeroes it, so face sums start from zero;
    // exactly 0.5 is kept.
    for (size_t i = 0; i < n; ++i) {
        float* ti = &t[i * 3];
        if (std::sqrt(ti[0] * ti[0] + ti[1] * ti[1] + ti[2] * ti[2]) < 0.5f) broken[i] = true, ti[0] = ti[1] = ti[2] = 0;
    }
    // Only faces that faceTangent accepts contribute, and only to broken corners; a face that
    // names a vertex twice adds to it twice.
    for (size_t f = 0; f < idx.size() / 3; ++f) {
        TangentCorner c[3];
        for (int k = 0; k < 3; ++k) {
            std::memcpy(c[k].position, &p[idx[f * 3 + k] * 3], 12);
            std::memcpy(c[k].uv, &uv[idx[f * 3 + k] * 2], 8);
        }
        float ft[3];
        if (!faceTangent(c[0], c[1], c[2], ft)) continue;
        for (int k = 0; k < 3; ++k)
            if (broken[idx[f * 3 + k]])
                for (int a = 0; a < 3; ++a) t[idx[f * 3 + k] * 3 + a] += ft[a];
    }
    for (size_t i = 0; i < n; ++i) {
        if (!broken[i]) continue;
        // Neighbours are all other vertices within 2^-22 on each axis whose normal has dot product
        // at least 0.999. The neighbour's tangent is normalized in place before it is added, so
        // later broken vertices see the normalized value, and the visiting order shapes the bits.
        for (size_t j = 0; j < n; ++j) {
            const float* ni = &nrm[i * 3];
            const float* nj = &nrm[j * 3];
            if (samePosition(&p[j * 3], &p[i * 3], 2.3841858e-7f) && ni[0] * nj[0] + ni[1] * nj[1] + ni[2] * nj[2] >= 0.999f &&
                j != i) {
                norm(&t[j * 3]);
                for (int a = 0; a < 3; ++a) sum[i * 3 + a] += t[j * 3 + a];
            }
        }
    }
    // The tangent is normalized, the neighbour sum added, and the result normalized again. Then w
    // = t x (n - t), which equals t x n, and n x (w - n) gives t - (n.t)n for a unit normal. This
    // form is kept because the test compares bits, and an equal formula could round differently.
    // The result is not normalized afterwards.
    for (size_t i = 0; i < n; ++i) {
        if (!broken[i]) continue;
        float* ti = &t[i * 3];
        const float* nr = &nrm[i * 3];
        norm(ti);
        for (int a = 0; a < 3; ++a) ti[a] = ti[a] + sum[i * 3 + a];
        norm(ti);
        float d[3] = {nr[0] - ti[0], nr[1] - ti[1], nr[2] - ti[2]};
        float w[3] = {ti[1] * d[2] - ti[2] * d[1], ti[2] * d[0] - ti[0] * d[2], ti[0] * d[1] - ti[1] * d[0]};
        float e[3] = {w[0] - nr[0], w[1] - nr[1], w[2] - nr[2]};
        ti[0] = nr[1] * e[2] - nr[2] * e[1], ti[1] = nr[2] * e[0] - nr[0] * e[2], ti[2] = nr[0] * e[1] - nr[1] * e[0];
    }
}
}  // namespace

TEST(FixDegenerateTangents, SameBitsAsComparingEveryPair) {
    // Crowded positions on a coarse lattice (with near misses a tolerance or so
    // apart), normals from a few directions, half the tangents short.
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> cell(0, 3), dir(0, 2), coin(0, 1), pick(0, 599);
    const float eps = 2.3841858e-7f;
    // Offsets of 0, half, one and one and a half tolerances land under, exactly on, and beyond the
    // 2^-22 boundary of samePosition.
    const float jitter[4] = {0, eps * 0.5f, eps, eps * 1.5f};
    // The first two normals have dot product 0.9992, at or above 0.999, so they pair; the third is
    // 90 degrees from both.
    const float dirs[3][3] = {{0, 0, 1}, {0, 0.04f, 0.9992f}, {1, 0, 0}};
    FrameMesh m;
    for (int i = 0; i < 600; ++i) {
        float p[3] = {float(cell(rng)) + jitter[cell(rng)], float(cell(rng)), 0.25f + jitter[cell(rng)]};
        m.add(p, dirs[dir(rng)], float(cell(rng)) * 0.3f, float(cell(rng)) * 0.7f);
    }
    // Indices are random, so some faces may repeat a vertex or be mapped mirrored and add nothing.
    for (int f = 0; f < 300; ++f) m.idx.insert(m.idx.end(), {uint32_t(pick(rng)), uint32_t(pick(rng)), uint32_t(pick(rng))});
    std::vector<float> t(600 * 3);
    for (int i = 0; i < 600; ++i) {
        // The tangent has length s: 0.3 is broken and 1.7 is kept.
        float s = coin(rng) ? 0.3f : 1.7f;
        t[i * 3] = s * 0.6f, t[i * 3 + 1] = -s * 0.8f, t[i * 3 + 2] = 0;
    }
    auto mesh = m.toBuffer();
    // Copied into the mesh before referenceRepair rewrites t in place.
    for (uint32_t v = 0; v < 600; ++v) setTangent(*mesh, v, T3{t[v * 3], t[v * 3 + 1], t[v * 3 + 2]});
    referenceRepair(t, m.pos, m.nrm, m.uv, m.idx);
    ASSERT_TRUE(fixDegenerateTangents(*mesh));
    // memcmp compares bits, so even 0 against -0 or a different rounding fails.
    for (uint32_t v = 0; v < 600; ++v) ASSERT_EQ(std::memcmp(mesh->vertices() + v * 44 + 24, &t[v * 3], 12), 0) << v;
}
